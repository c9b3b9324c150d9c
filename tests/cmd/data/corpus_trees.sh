# Every tree file of the corpus (tests/data/corpus, found next to the build folder) read into
# the matrix it belongs to: the phangorn reference trees of each matrix (from mapped/, their
# tips renamed to the names ZEM stores) and the tree files of newick/. Per file: the trees
# read and their lengths, against the lengths phangorn gives (MANIFEST.tsv). Matrices ZEM
# refuses are listed with the message.
export LC_ALL=C
corpus=$(cd "$(dirname "$ZEM")/../tests/data/corpus" 2>/dev/null && pwd)
if [ -z "$corpus" ] || [ ! -f "$corpus/MANIFEST.tsv" ]; then
    echo "corpus not found next to the build folder"
    exit 77
fi
cd "$corpus"

# The commands that read a data file.
read_data() {
    case "$1" in
    *.fasta)
        case "$2" in protein) echo "nstates prot; proc &$1;" ;; *) echo "nstates dna; proc &$1;" ;; esac ;;
    *) echo "proc $1;" ;;
    esac
}

# Reads data file $1 (type $2) and the tree files after it, and lists the tree lengths.
read_trees() {
    local data=$1 type=$2 head
    shift 2
    # Room for the data: the largest matrices (about a megabyte of text) need 200 MB, the
    # others far less, and a smaller arena starts much faster.
    local room=40
    [ "$(wc -c <"$data")" -gt 500000 ] && room=200
    local cmds="mxram $room; $(read_data "$data" "$type") hold 1200;"
    for t in "$@"; do
        [ -f "$t" ] || continue
        IFS= read -r head <"$t"
        case "$head" in '#NEXUS'*) cmds="$cmds proc $t;" ;; *) cmds="$cmds proc [$t;" ;; esac
    done
    "$ZEM" bground "log stdout; $cmds length; zzz;" </dev/null 2>&1
}

# From what ZEM printed: whether a matrix was read, the "Read" lines, the lengths of the
# trees (the table "length" prints), and the message of an error (a NEXUS reader's own, or
# the line before "Error reading FILE").
digest() {
    awk '/^Matrix \(/ { matrix = 1 }
         /^Read [0-9]+ trees? / { reads = reads "    " $0 "\\n"; if ($2 == 1 && $3 == "tree") ++ones }
         /^Error reading NEXUS file:/ && msg == "" { msg = $0 }
         /^Error reading / && msg == "" { msg = last }
         { last = $0 }
         /^Tree lengths/ { f = 1; h = 0; next }
         f && /^ *[0-9]/ { if (!h) { h = 1; next } for (i = 2; i <= NF; ++i) { ls = ls $i " "; n++
                           if (lo == "" || $i + 0 < lo) lo = $i + 0; if ($i + 0 > hi) hi = $i + 0 } next }
         f && /^[A-Za-z]/ { f = 0 }
         END { printf "%d|%d|%s|%s|%s|%s|%s\n", matrix, ones, ls, lo, hi, msg, reads }'
}

# Columns: file, data type, phangorn's lengths of the random-addition and ratchet trees.
awk -F'\t' 'NR > 1 && $1 !~ /^newick\// { print $1 "|" $6 "|" $11 "|" $12 }' MANIFEST.tsv |
    while IFS='|' read -r file type ra pr; do
        stem=${file%.*}
        out=$(read_trees "$file" "$type" "mapped/$stem.phangorn_ra_seed1.tre" \
            "mapped/$stem.phangorn_pratchet.tre")
        status=$?
        IFS='|' read -r matrix trees got _ _ msg _ <<<"$(printf '%s\n' "$out" | digest)"
        if [ "$matrix" != 1 ]; then
            echo "$file: refused: $msg"
        elif [ $status != 0 ]; then
            echo "$file: read, then stopped: $msg"
        elif [ "$got" = "$ra $pr " ]; then
            echo "$file: $trees reference trees read, lengths $got(as phangorn)"
        else
            echo "$file: $trees reference trees read, lengths $got(phangorn $ra $pr)"
        fi
    done

# A tree file of newick/ with its matrix; phangorn's lowest and highest lengths of its trees
# are in the file's MANIFEST notes ("min X, max Y").
pair() {
    local data=$1 type=$2 trees=$3 status want
    out=$(read_trees "$data" "$type" "$trees")
    status=$?
    IFS='|' read -r _ _ _ lo hi _ reads <<<"$(printf '%s\n' "$out" | digest)"
    want=$(awk -F'\t' -v f="$trees" '$1 == f { print $15 }' MANIFEST.tsv |
        sed -n 's/.*min \([0-9]*\), max \([0-9]*\).*/\1 \2/p')
    echo "$trees with $data, status $status"
    printf '%b' "$reads"
    if [ "$lo $hi" = "$want" ]; then
        echo "    lengths from $lo to $hi (as phangorn)"
    else
        echo "    lengths from $lo to $hi (phangorn $want)"
    fi
}
pair fasta/woodmouse.fasta dna newick/RAxML_bipartitions.woodmouse.tre
pair fasta/woodmouse.fasta dna newick/RAxML_bootstrap.woodmouse.tre
pair nexus/woodmouse.nxs dna newick/woodmouse.mrbayes.con.nex
pair nexus/woodmouse.nxs dna newick/woodmouse.mrbayes.run1.t.nex
pair morpho/apternodus.chars.nexus standard newick/apternodus.paup.tre
pair nexus/pythonidae.chars.nexus dna newick/pythonidae.reference-trees.nexus
pair nexus/zakonEtAl2006.11tax.nex dna newick/zakon.garli.GTRG.best.tre
