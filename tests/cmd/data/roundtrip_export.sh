# Read, export, read again: the data and trees come back the same. The matrix is compared as
# "xread *" lists it, the trees as "tplot" draws them; protein data come back as discrete
# characters, so their exported files are compared instead (the same state numbers give the
# same file). Names that need quotes, polymorphic cells, gaps, inapplicable cells ("*") and a
# corpus morphology matrix.
export LC_ALL=C
corpus=$(cd "$(dirname "$ZEM")/../tests/data/corpus" 2>/dev/null && pwd)
if [ ! -f "$corpus/MANIFEST.tsv" ]; then
    echo "corpus not found next to the build folder"
    exit 77
fi

# listings FILE COMMANDS [FILE COMMANDS...]: runs the commands of each pair in turn in one
# run and writes to FILE what they printed from their first "xread" listing (or the line
# after their first tree drawing's heading) on.
listings() {
    local cmds="" files=""
    while [ $# -gt 1 ]; do
        : >"$1"
        files="$files $1"
        cmds="$cmds $2 quote ==listing;"
        shift 2
    done
    "$ZEM" bground "log stdout; $cmds zzz;" </dev/null 2>&1 |
        awk -v files="$files" 'BEGIN { n = split(files, file, " "); k = 1 }
            /^==listing *$/ { k++; on = 0; next }
            !on && /^xread / { on = 1 }
            !on && /^Tree 0:/ { on = 1; next }
            on && k <= n { print >file[k] }'
}

same() {
    if [ ! -s "$2" ]; then
        echo "$1: nothing listed"
    elif cmp -s "$2" "$3"; then
        echo "$1: same"
    else
        echo "$1: differs"
        diff "$2" "$3" | head -10
    fi
}

# NEXUS, Newick and FASTA (the FASTA file only for data without polymorphic cells), each read
# back with the reading settings of the first reading (gaps as a state). The export runs
# first; the listings, one after the other, in a second run.
check() {
    local label=$1 settings=$2 read=$3 trees=$4 fasta=$5
    "$ZEM" bground "$settings $read proc [$trees; taxname=; export * r.nex; export = r.tre; export ! r.fas; zzz;" \
        </dev/null >/dev/null 2>&1
    local fasta_listing=""
    [ "$fasta" = fasta ] && fasta_listing="$settings proc & r.fas; xread *;"
    listings matrix.txt "$settings $read xread *;" got.txt "$settings proc r.nex; xread *;" \
        want_trees.txt "$settings $read proc [$trees; tplot;" \
        got_trees.txt "$settings $read proc [r.tre; tplot;" got_fasta.txt "$fasta_listing"
    same "$label: matrix through NEXUS" matrix.txt got.txt
    same "$label: trees through Newick" want_trees.txt got_trees.txt
    if [ "$fasta" = fasta ]; then
        same "$label: matrix through FASTA" matrix.txt got_fasta.txt
    fi
}

check "names that need quotes" "nstates dna; nstates gaps;" "proc _roundtrip_names.dat;" \
    _roundtrip_names.tre -
check "primates" "nstates dna; nstates gaps;" "proc $corpus/nexus/primates.nex;" \
    "$corpus/nexus/primates.phangorn_pratchet.tre" fasta
check "Asher2005" "" "proc $corpus/morpho/Asher2005.nex;" \
    "$corpus/morpho/Asher2005.phangorn_pratchet.tre" -

# Protein: the file exported from the data read back is the file exported first.
for read in "proc _protein.dat;" \
    "nstates prot; nstates gaps; proc & $corpus/fasta/caenophidia_mos.chars.fasta;"; do
    "$ZEM" bground "$read export first.nex; proc first.nex; export second.nex; zzz;" </dev/null >/dev/null 2>&1
    same "protein (${read##*/}) through NEXUS" first.nex second.nex
done

# Inapplicable cells: nucleotide data read from the native form, FASTA and NEXUS (gaps missing
# or a state, read back with the settings of the first reading), and 8-state discrete data
# whose file is read back with wider cells.
while IFS='|' read -r label settings read; do
    rm -f s.nex
    "$ZEM" bground "$settings $read export s.nex; zzz;" </dev/null >/dev/null 2>&1
    listings want.txt "$settings $read xread *;" got.txt "$settings proc s.nex; xread *;"
    same "inapplicable cells ($label) through NEXUS" want.txt got.txt
done <<'LIST'
native nucleotides||proc _star_dna.dat;
FASTA nucleotides|nstates dna;|proc & _star_dna.fas;
NEXUS nucleotides||proc _star_dna.nex;
NEXUS nucleotides, gaps a state|nstates dna; nstates gaps;|proc _star_dna.nex;
8-state discrete||proc _star_num.dat;
LIST
