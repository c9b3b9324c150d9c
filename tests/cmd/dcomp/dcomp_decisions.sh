# Decisions files: the answers typed to the questions about taxa and characters are recorded
# (after the header of settings and file names), and a replay of the file asks nothing and
# reads no key and gives the same report and combined file byte for byte (the questions still
# go to the standard error stream). A file cut short is replayed up to its end and
# the next question goes to the keyboard (here the keys on the standard input). With no
# question asked only the header is written.
export LC_ALL=C
N=_dc_new.dat
O=_dc_old.dat
echo "=== record: yes to the taxon, no to the character"
printf 'yn' | "$ZEM" bground "log stdout; dcomp (t?c? >rec.ans) out.dat $N $O; zzz;" >rec.log 2>rec.err
echo "status $?"
cp out.dat recorded.dat
od -An -c rec.ans
echo "--- questions on the standard error stream"
tr -d '\r' <rec.err
echo "=== replay: no key read, same report and same combined file"
rm -f out.dat
"$ZEM" bground "log stdout; dcomp (t?c? <rec.ans) out.dat $N $O; zzz;" </dev/null >rep.log 2>rep.err
echo "status $?"
cmp out.dat recorded.dat && echo "combined files equal"
diff rec.log rep.log
echo "--- standard error stream"
tr -d '\r' <rep.err
echo "=== replay cut short, then recorded anew: the last answer is typed"
head -c -1 rec.ans >short.ans
rm -f out.dat
printf 'n' | "$ZEM" bground "log stdout; dcomp (t?c? <short.ans >again.ans) out.dat $N $O; zzz;" >/dev/null 2>short.err
echo "status $?"
cmp out.dat recorded.dat && echo "combined files equal"
cmp again.ans rec.ans && echo "decisions files equal"
grep -a "end of infile" short.err
echo "=== nothing asked: the header only"
"$ZEM" bground "log stdout; dcomp (>none.ans) out.dat $N $O; zzz;" </dev/null >/dev/null 2>&1
od -An -c none.ans
