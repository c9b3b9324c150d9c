#!/bin/bash
# make_mapped.sh: rebuilds mapped/ from the reference trees next to each matrix, their tip names
# replaced by the names ZEM stores (map_tip_names.sh). Run by hand after a change to the corpus
# or to the way ZEM stores names; tests only read the result.
set -euo pipefail
cd "$(dirname "$0")"

# Matrices ZEM refuses to read: their trees would have nothing to pair with.
refused="nexus/dnaPlusGapCoding.nex nexus/replicase.nex"

rm -rf mapped
mkdir -p mapped/fasta mapped/morpho mapped/nexus
for data in fasta/*.fasta morpho/*.nex morpho/*.nexus nexus/*.nex nexus/*.nexus nexus/*.nxs; do
    [ -f "$data" ] || continue
    case " $refused " in *" $data "*) continue ;; esac
    stem=${data%.*}
    for kind in ra_seed1 pratchet; do
        tree=$stem.phangorn_$kind.tre
        [ -f "$tree" ] || continue
        ./map_tip_names.sh "$data" "$tree" >"mapped/$tree"
    done
done
echo "mapped/: $(find mapped -name '*.tre' | wc -l) trees"
