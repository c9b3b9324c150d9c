# Every NEXUS file of the corpus (tests/data/corpus, found next to the build folder) is read
# with the taxa and characters its MANIFEST lists, or refused with the reader's message. Tree
# files (no matrix) are read with their matrices in corpus_trees.sh. The files are read in one
# session (../_session.sh), where an error ends the file's case ("error").
export LC_ALL=C
corpus=$(cd "$(dirname "$ZEM")/../tests/data/corpus" 2>/dev/null && pwd)
if [ -z "$corpus" ] || [ ! -f "$corpus/MANIFEST.tsv" ]; then
    echo "corpus not found next to the build folder"
    exit 77
fi
. "$CMD_TESTS/_session.sh"
tail -n +2 "$corpus/MANIFEST.tsv" | while IFS=$'\t' read -r file _ _ taxa chars _; do
    case "$file" in *.nex | *.nexus | *.nxs) ;; *) continue ;; esac
    [ "$chars" = - ] && continue
    printf '%s\t%s\t%s\n' "$file" "$taxa" "$chars"
done >files.tsv
while IFS=$'\t' read -r file _ _; do
    case_line "=== $file" "proc $corpus/$file;"
done <files.tsv
# Per case: whether it ended in an error, the last "Matrix (" size, the line before the first
# "Error reading" and the first line with "Error reading NEXUS" or "alien".
run_session "macro=;" | awk -F'\t' '
    NR == FNR { file[NR] = $1; taxa[NR] = $2; chars[NR] = $3; cases = NR; next }
    /^=== / { n++; last = ""; next }
    !n { next }
    $0 == "error" { err[n] = 1 }
    match($0, /^Matrix \([0-9]*x[0-9]*/) { size[n] = substr($0, 9, RLENGTH - 8) }
    /^Error reading / && !(n in msg) { msg[n] = last }
    (/Error reading NEXUS/ || /alien/) && !(n in refusal) { refusal[n] = $0 }
    { last = $0 }
    END {
        for (i = 1; i <= cases; i++) {
            if (!err[i] && size[i] == chars[i] "x" taxa[i])
                print file[i] ": " taxa[i] " taxa, " chars[i] " characters, as listed"
            else if (size[i] != "" && err[i])
                print file[i] ": read as " size[i] ", then stopped: " msg[i]
            else if (!err[i])
                print file[i] ": read as " size[i] ", listed " chars[i] "x" taxa[i]
            else
                print file[i] ": refused: " refusal[i]
        }
    }' files.tsv -
