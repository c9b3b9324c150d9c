# The bundled data set: 500 taxa and 1,398 nucleotide sites read through "procedure", listed
# back by "xread !" for three taxa and checked whole against the file.
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
cp "$src/examples/zilla.dat" .
"$ZEM" bground "log stdout; proc zilla.dat; mxram; xread ! 0 250 499; log/; log all.txt; xread *; log/; zzz;" </dev/null
echo "status $?"
# Every row written back equals the row read, letters in upper case.
sed -n '5,504p' zilla.dat | awk '{print $1, toupper($2)}' >in.txt
sed -n '/^1398 500/,$p' all.txt | sed -n '3,502p' | awk '{print $1, $2}' >out.txt
cmp -s in.txt out.txt && echo "all 500 rows read back unchanged"
