# Every tree file of the corpus (tests/data/corpus, found next to the build folder) read into
# the matrix it belongs to: the phangorn reference trees of each matrix (from mapped/, their
# tips renamed to the names ZEM stores) and the tree files of newick/. Per file: the trees
# read and their lengths, against the lengths phangorn gives (MANIFEST.tsv). Matrices ZEM
# refuses are listed with the message. All files are read in one session (../_session.sh),
# where an error ends the case of its matrix ("error").
export LC_ALL=C
corpus=$(cd "$(dirname "$ZEM")/../tests/data/corpus" 2>/dev/null && pwd)
if [ -z "$corpus" ] || [ ! -f "$corpus/MANIFEST.tsv" ]; then
    echo "corpus not found next to the build folder"
    exit 77
fi
. "$CMD_TESTS/_session.sh"

# Columns: file, data type, phangorn's lengths of the random-addition and ratchet trees.
awk -F'\t' 'NR > 1 && $1 !~ /^newick\// { print $1 "|" $6 "|" $11 "|" $12 }' \
    "$corpus/MANIFEST.tsv" >matrices.txt
# A tree file of newick/ with its matrix.
cat >pairs.txt <<'PAIRS'
fasta/woodmouse.fasta dna newick/RAxML_bipartitions.woodmouse.tre
fasta/woodmouse.fasta dna newick/RAxML_bootstrap.woodmouse.tre
nexus/woodmouse.nxs dna newick/woodmouse.mrbayes.con.nex
nexus/woodmouse.nxs dna newick/woodmouse.mrbayes.run1.t.nex
morpho/apternodus.chars.nexus standard newick/apternodus.paup.tre
nexus/pythonidae.chars.nexus dna newick/pythonidae.reference-trees.nexus
nexus/zakonEtAl2006.11tax.nex dna newick/zakon.garli.GTRG.best.tre
PAIRS
# The sizes of the data files (in bytes), in one call.
declare -A size
while read -r bytes file; do
    size[$file]=$bytes
done < <(cd "$corpus" && { cut -d'|' -f1 "$OLDPWD/matrices.txt"; cut -d' ' -f1 "$OLDPWD/pairs.txt"; } |
    sort -u | xargs wc -c | grep -v ' total$')

# Adds case number idx: reads data file $1 (type $2) and the tree files after it, and lists
# the tree lengths.
idx=0
add_case() {
    local data=$1 type=$2 head t
    shift 2
    idx=$((idx + 1))
    # Room for the data: the largest matrices (about a megabyte of text) need 200 MB, the
    # others far less, and a smaller arena starts much faster.
    local room=40
    [ "${size[$data]}" -gt 500000 ] && room=200
    local read="proc $corpus/$data;"
    case "$data" in
    *.fasta) case "$type" in
             protein) read="nstates prot; proc &$corpus/$data;" ;;
             *) read="nstates dna; proc &$corpus/$data;" ;;
             esac ;;
    esac
    local cmds="mxram $room; $read hold 1200;"
    for t in "$@"; do
        [ -f "$corpus/$t" ] || continue
        IFS= read -r head <"$corpus/$t"
        case "$head" in '#NEXUS'*) cmds="$cmds proc $corpus/$t;" ;; *) cmds="$cmds proc [$corpus/$t;" ;; esac
    done
    # With macros on (as a session runs), "#" in a native or FASTA file would name a loop:
    # such a case runs alone, in background, where an error ends the run (status 255).
    IFS= read -r head <"$corpus/$data"
    case "${head^^}" in
    '#NEXUS'*) ;;
    *) if grep -q '#' "$corpus/$data"; then
           "$ZEM" bground "log stdout; $cmds length; zzz;" </dev/null >case$idx.txt 2>&1
           echo "$?" >status$idx.txt
           return
       fi ;;
    esac
    case_line "=== $idx" "$cmds length;"
}
while IFS='|' read -r file type _ _; do
    stem=${file%.*}
    add_case "$file" "$type" "mapped/$stem.phangorn_ra_seed1.tre" "mapped/$stem.phangorn_pratchet.tre"
done <matrices.txt
while read -r data type trees; do
    add_case "$data" "$type" "$trees"
done <pairs.txt
# What each case of the session printed, in case1.txt, case2.txt...
run_session "macro=;" | awk '/^=== / { n = $2; next } n { print >("case" n ".txt") }'

# From what ZEM printed in each case: the status (255 when it ended in an error), whether a
# matrix was read, the "Read" lines, the lengths of the trees (the table "length" prints),
# and the message of an error (a NEXUS reader's own, or the line before "Error reading FILE").
for ((i = 1; i <= idx; i++)); do
    printf 'case%d.txt\n' "$i"
done | xargs awk '
    function put() { if (name != "") printf "%d|%d|%d|%s|%s|%s|%s|%s\n", status, matrix, ones, ls, lo, hi, msg, reads }
    FNR == 1 { put(); name = FILENAME; status = 0; matrix = 0; ones = 0; ls = lo = hi = msg = reads = last = ""; f = 0 }
    $0 == "error" { status = 255 }
    /^Matrix \(/ { matrix = 1 }
    /^Read [0-9]+ trees? / { reads = reads "    " $0 "\\n"; if ($2 == 1 && $3 == "tree") ++ones }
    /^Error reading NEXUS file:/ && msg == "" { msg = $0 }
    /^Error reading / && msg == "" { msg = last }
    { last = $0 }
    /^Tree lengths/ { f = 1; h = 0; next }
    f && /^ *[0-9]/ { if (!h) { h = 1; next } for (i = 2; i <= NF; ++i) { ls = ls $i " "
                      if (lo == "" || $i + 0 < lo) lo = $i + 0; if ($i + 0 > hi) hi = $i + 0 } next }
    f && /^[A-Za-z]/ { f = 0 }
    END { put() }' >digests.txt
n=0
while IFS='|' read -r file type ra pr <&3 && IFS='|' read -r status matrix trees got _ _ msg _; do
    n=$((n + 1))
    [ -f status$n.txt ] && read -r status <status$n.txt
    if [ "$matrix" != 1 ]; then
        echo "$file: refused: $msg"
    elif [ "$status" != 0 ]; then
        echo "$file: read, then stopped: $msg"
    elif [ "$got" = "$ra $pr " ]; then
        echo "$file: $trees reference trees read, lengths $got(as phangorn)"
    else
        echo "$file: $trees reference trees read, lengths $got(phangorn $ra $pr)"
    fi
done 3<matrices.txt <digests.txt
# phangorn's lowest and highest lengths of the trees of a newick/ file are in the file's
# MANIFEST notes ("min X, max Y").
tail -n +$((n + 1)) digests.txt >pair_digests.txt
while read -r data type trees <&3 && IFS='|' read -r status _ _ _ lo hi _ reads; do
    n=$((n + 1))
    [ -f status$n.txt ] && read -r status <status$n.txt
    want=$(awk -F'\t' -v f="$trees" '$1 == f { print $15 }' "$corpus/MANIFEST.tsv" |
        sed -n 's/.*min \([0-9]*\), max \([0-9]*\).*/\1 \2/p')
    echo "$trees with $data, status $status"
    printf '%b' "$reads"
    if [ "$lo $hi" = "$want" ]; then
        echo "    lengths from $lo to $hi (as phangorn)"
    else
        echo "    lengths from $lo to $hi (phangorn $want)"
    fi
done 3<pairs.txt <pair_digests.txt
