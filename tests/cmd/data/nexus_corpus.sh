# Every NEXUS file of the corpus (tests/data/corpus, found next to the build folder) is read
# with the taxa and characters its MANIFEST lists, or refused with the reader's message. Tree
# files (no matrix) are read with their matrices in corpus_trees.sh.
export LC_ALL=C
corpus=$(cd "$(dirname "$ZEM")/../tests/data/corpus" 2>/dev/null && pwd)
if [ -z "$corpus" ] || [ ! -f "$corpus/MANIFEST.tsv" ]; then
    echo "corpus not found next to the build folder"
    exit 77
fi
tail -n +2 "$corpus/MANIFEST.tsv" | while IFS=$'\t' read -r file _ _ taxa chars _; do
    case "$file" in *.nex | *.nexus | *.nxs) ;; *) continue ;; esac
    [ "$chars" = - ] && continue
    out=$("$ZEM" bground "log stdout; proc $corpus/$file; zzz;" </dev/null 2>&1)
    status=$?
    read_line=$(printf '%s\n' "$out" | grep -o '^Matrix ([0-9]*x[0-9]*' | tail -1)
    if [ $status = 0 ] && [ "$read_line" = "Matrix (${chars}x${taxa}" ]; then
        echo "$file: $taxa taxa, $chars characters, as listed"
    elif [ -n "$read_line" ] && [ $status != 0 ]; then
        message=$(printf '%s\n' "$out" | awk '/^Error reading / { print last; exit } { last = $0 }')
        echo "$file: read as ${read_line#Matrix (}, then stopped: $message"
    elif [ $status = 0 ]; then
        echo "$file: read as ${read_line#Matrix (}, listed ${chars}x$taxa"
    else
        echo "$file: refused: $(printf '%s\n' "$out" | grep -m1 -e 'Error reading NEXUS' -e 'alien')"
    fi
done
