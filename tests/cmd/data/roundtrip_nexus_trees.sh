# Trees exported in a NEXUS TREES block come back the same when the file is read: names that
# need quotes, a polytomy, and a corpus file's tree (as "tplot" draws them), by name and by
# number (with names cut on output too). Skipped while the NEXUS reader skips TREES blocks.
export LC_ALL=C
corpus=$(cd "$(dirname "$ZEM")/../tests/data/corpus" 2>/dev/null && pwd)
if [ ! -f "$corpus/MANIFEST.tsv" ]; then
    echo "corpus not found next to the build folder"
    exit 77
fi
probe=$("$ZEM" bground "log stdout; proc _roundtrip_names.dat; taxname=; proc [_roundtrip_names.tre; export - p.nex; proc p.nex; zzz;" </dev/null 2>&1)
if printf '%s\n' "$probe" | grep -q "Skipping trees block"; then
    echo "the NEXUS reader skips TREES blocks"
    exit 77
fi

# The drawings of the trees read from the tree file, and of those read back from the NEXUS
# file that "export" wrote (the data set is read again first); the trees are written by name,
# or with the settings given.
check() {
    local label=$1 read=$2 trees=$3 settings=${4:-taxname=;}
    "$ZEM" bground "$read proc [$trees; $settings export - t.nex; zzz;" </dev/null >/dev/null 2>&1
    "$ZEM" bground "log stdout; $read proc [$trees; tplot; zzz;" </dev/null 2>&1 |
        sed -n '/^Tree 0:/,$p' >want.txt
    "$ZEM" bground "log stdout; $read proc t.nex; tplot; zzz;" </dev/null 2>&1 |
        sed -n '/^Tree 0:/,$p' >got.txt
    if [ ! -s want.txt ]; then
        echo "$label: nothing drawn"
    elif cmp -s want.txt got.txt; then
        echo "$label: same trees"
    else
        echo "$label: differs"
        diff want.txt got.txt | head -10
    fi
}

check "names that need quotes" "proc _roundtrip_names.dat;" _roundtrip_names.tre
check "names that need quotes, trees by number" "proc _roundtrip_names.dat;" \
    _roundtrip_names.tre "taxname-;"
check "primates" "nstates dna; proc $corpus/nexus/primates.nex;" \
    "$corpus/nexus/primates.phangorn_pratchet.tre"
# Names cut on output to two letters (three macaques written "M_"): trees by number with their
# TRANSLATE table, which names each taxon as cut.
check "primates, names cut, trees by number" "nstates dna; proc $corpus/nexus/primates.nex;" \
    "$corpus/nexus/primates.phangorn_pratchet.tre" "taxname [2;"
