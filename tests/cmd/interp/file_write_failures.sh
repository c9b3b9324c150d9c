# Writes that fail are failures, never "saved": every file writer checks its writes and its
# close and ends the command with "Error writing file NAME" (status 255 in background). On
# /dev/full (a full disk) the tree files of "tsave" in both forms, "export" in its three
# forms, the file of "cnames |", the drawings ("ttags &", kept open or not, "lmbox", "barplot"
# and the graph page of "var !", which stay open between commands and fail with the command
# that wrote), the output file of "dcomp" and its matrix drawing, the log and a log on the
# standard output fail at once; under a file-size limit of one kilobyte (the signal ignored,
# so the writes fail instead) a tree file that opened well fails in "save", a tag-tree
# drawing fails past its first kilobyte, and a log fails when it grows. A failed log is
# closed first, so its message goes to the standard error stream.
export LC_ALL=C
run() {
    echo "=== $1"
    "$ZEM" bground "log stdout; $1 zzz;" </dev/null 2>&1
    echo "status $?"
}
# The same, for the drawings: the line that the macro language clears with carriage returns
# is shown as it ends.
run_drawing() {
    echo "=== $1"
    "$ZEM" bground "log stdout; $1 zzz;" </dev/null 2>&1 | sed 's/^.*\r//'
    echo "status ${PIPESTATUS[0]}"
}
limited() {
    echo "=== $1 (files up to 1 kB)"
    (ulimit -f 1; trap '' XFSZ; exec "$ZEM" bground "$1 zzz;" </dev/null) 2>&1 | cat
    echo "status ${PIPESTATUS[0]}"
}
printf 'xread 1 20\n' >twenty.dat
for i in {0..19}; do printf 't%i %i\n' "$i" $((i % 2)); done >>twenty.dat
printf ';\n' >>twenty.dat
trees=$(for i in {0..99}; do
    s="t$((i % 20))"
    for j in {0..19}; do [ "$j" != $((i % 20)) ] && s="($s t$j)"; done
    printf '%s * ' "$s"
done)
printf 'tread %s;\n' "${trees% \* }" >trees.run
printf '#NEXUS\nCHARSTATELABELS 1 color / red green;\n' >labels.nex
data='proc twenty.dat; proc trees.run;'
run "$data tsave */dev/full; save; tsave/;"
run "$data tsave /dev/full; save; tsave/;"
run "$data export - /dev/full;"
run "$data export ! /dev/full;"
run "$data export = /dev/full;"
run "cnames | labels.nex /dev/full;"
tags="xread 1 4 A 0 B 1 C 0 D 1; tread ((A B)(C D)); ttags *0;"
run_drawing "$tags ttags & /dev/full;"
run_drawing "macro=; var: xy [ 7 2 ]; $tags ttags & /dev/full xysave xy;"
cp "$CMD_TESTS/landmarks/_lm2d.dat" .
run_drawing "proc _lm2d.dat; lmbox /dev/full 0 1;"
run_drawing "macro=; barplot open /dev/full; barplot close;"
run_drawing "macro=; var ! /dev/full;"
# dcomp: the combined file (a link to /dev/full), then its drawing of the differences
cp "$CMD_TESTS/dcomp/_dc_new.dat" "$CMD_TESTS/dcomp/_dc_old.dat" .
ln -s /dev/full full.dat
mkdir out && ln -s /dev/full out/matrix_differences.svg
for out in full.dat out/combined.dat; do
    echo "=== dcomp $out _dc_new.dat _dc_old.dat; (its last lines)"
    "$ZEM" bground "log stdout; dcomp $out _dc_new.dat _dc_old.dat; zzz;" </dev/null 2>&1 | tail -5
    echo "status ${PIPESTATUS[0]}"
done
echo "=== a log on /dev/full"
"$ZEM" bground "log /dev/full; quote lost; zzz;" </dev/null 2>&1
echo "status $?"
echo "=== the log on the standard output, which is /dev/full"
"$ZEM" bground "log stdout; quote lost; zzz;" </dev/null 2>&1 >/dev/full
echo "status $?"
limited "log stdout; $data tsave *parenthetical.tre; save;"
limited "log stdout; $data tsave compact.ctf; save;"
limited "log stdout; $data ttags *0; ttags & big.svg;"
limited "log big.log; $data xread *; xread *; xread *; quote not reached;"
