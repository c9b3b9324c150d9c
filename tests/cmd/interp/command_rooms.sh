# Every row of the command table ends with the file that holds its handler, so that a
# command's room is found in one step: each named file must exist and define the handler.
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
table="$src/src/interp/cmdtable.cpp"
rows=0 bad=0
while read -r handler file; do
    rows=$((rows + 1))
    if [ -z "$file" ] || ! grep -q "^void $handler()" "$src/src/$file" 2>/dev/null; then
        echo "row of $handler: its handler is not in \"$file\""
        bad=$((bad + 1))
    fi
done < <(sed -n 's/^ *{"[^"]*", *\(cmd_[a-z0-9_]*\),.*}, *\(\/\/ *\([^ ]*\)\)\{0,1\} *$/\1 \3/p' "$table")
echo "$rows rows, $bad naming another file than their handler's"
