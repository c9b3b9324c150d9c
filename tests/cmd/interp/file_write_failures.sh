# Writes that fail are failures, never "saved": every file writer checks its writes and its
# close and ends the command with "Error writing file NAME" (status 255 in background). On
# /dev/full (a full disk) the tree files of "tsave" in both forms, "export" in its three
# forms, the file of "cnames |", the log and a log on the standard output fail at once; under
# a file-size limit of one kilobyte (the signal ignored, so the writes fail instead) a tree
# file that opened well fails in "save", and a log fails when it grows. A failed log is
# closed first, so its message goes to the standard error stream.
export LC_ALL=C
run() {
    echo "=== $1"
    "$ZEM" bground "log stdout; $1 zzz;" </dev/null 2>&1
    echo "status $?"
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
echo "=== a log on /dev/full"
"$ZEM" bground "log /dev/full; quote lost; zzz;" </dev/null 2>&1
echo "status $?"
echo "=== the log on the standard output, which is /dev/full"
"$ZEM" bground "log stdout; quote lost; zzz;" </dev/null 2>&1 >/dev/full
echo "status $?"
limited "log stdout; $data tsave *parenthetical.tre; save;"
limited "log stdout; $data tsave compact.ctf; save;"
limited "log big.log; $data xread *; xread *; xread *; quote not reached;"
