# Refusals of "tsave", "save" and "shortread", in one session (../_session.sh): each case
# ends at its error ("error"), having written nothing wrong. Each case first closes the tree
# file a refused case left open and drops the data ("tsave/" on data read for it, then
# "nstates 16", the default cells; all unseen). Damaged compact files are made byte by byte.
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
keep_blanks=1
run() { setup_case "=== $1" "proc _four.dat; tsave/; nstates 16;" "$1"; }
run "tsave *x.tre;"
run "proc _four.dat; save;"
run "proc _four.dat; tsave *a.tre; tsave *b.tre;"
run "proc _four.dat; tsave *;"
run "proc _four.dat; tsave *a.tre; save;"
run "proc _four.dat; tsave a.ctf; save *;"
run "proc _four.dat; tsave *a.tre; save *;"
run "proc _four.dat; tread (t0 t1 t2 t3); tsave a.ctf; save -;"
run "proc _four.dat; tsave *a.tre; tread (t0=x t1 t2 t3); tread [ &32; tread (t0=y t1 t2 t3); save *;"
run "proc _four.dat; tsave nodir/a.tre;"
run "proc _five.dat; tread (t0 t1 t2 t3 t4); tsave f.ctf; save; tsave/; proc _four.dat; tsave f.ctf +;"
run "proc _four.dat; shortread;"
run "proc _four.dat; shortread missing.ctf;"
run "proc _five.dat; tread (t0 t1 t2 t3 t4); tsave f.ctf; save; tsave/; proc _four.dat; shortread f.ctf;"
printf '\0\0' >zero.ctf
run "proc _four.dat; shortread zero.ctf;"
printf '\4\0\1\0\x34\0\1\0' >cut.ctf
run "proc _four.dat; shortread cut.ctf;"
printf '\4\0\1\0\x34\0\1\0\x06\0' >label.ctf
run "proc _four.dat; shortread label.ctf;"
printf '\4\0\x09\0' >size.ctf
run "proc _four.dat; shortread size.ctf;"
run_setup_session "macro=; report-;" | grep -v "^'\|^Matrix"
echo "=== tags saved and read back"
"$ZEM" bground "log stdout; proc _four.dat; tread (t0=x (t1=y t2)=z t3)=r; tsave *t.tre; save *; tsave/; zzz;" </dev/null | grep -v "^Reading from\|^'\|^Matrix"
cat t.tre
