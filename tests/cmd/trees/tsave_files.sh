# Tree files end to end: a parenthetical file (header, trees ended by "*", the last by ";",
# then "proc-;"), closing a file with no tree (no ";" line), appending a second block that a
# procedure never reaches, "save /" and "save -", the one-shot "tsave *=", a compact file
# byte for byte and read back identical, an incomplete tree completed for it, appending to a
# missing compact file, the auto-save settings, and a data file whose name holds a quote.
export LC_ALL=C
run() { "$ZEM" bground "log stdout; $1 zzz;" </dev/null; echo "status $?"; }
show() { echo "--- $1"; cat "$1"; }
run "proc _ten_taxa.dat; tread (((A B) (C (D E))) ((F G) (H (I J)))) * (A B C (D E) F G H I J) *
     (J (I (H (G (F (E (D (C (A B))))))))); tsave *p.tre; save; tsave/; tsave *e.tre; tsave/;
     tsave *p.tre +; save /; save - 0; tsave /; tsave *= all.tre;"
show p.tre
show e.tre
show all.tre
run "proc _ten_taxa.dat; proc p.tre;"
echo "=== compact round trip"
run "proc _ten_taxa.dat; proc all.tre; tsave c.ctf; save; tsave/; shortread c.ctf; tsave *back.tre;
     save 3 4 5; tsave/;"
od -An -tx1 c.ctf
show back.tre
echo "=== the worked records"
run "proc _four.dat; tread ((t0 t1)(t2 t3)) * (t0 t1 t2 t3); tsave w.ctf; save; tsave /;"
od -An -tx1 w.ctf
echo "=== incomplete trees and appending"
run "proc _five.dat; tread (t0 (t1 t2)) * ((t0 t1) t2 t3 t4); tsave m.ctf +; save; tsave /;
     shortread m.ctf; tplot *;"
od -An -tx1 m.ctf
echo "=== auto-save"
run "proc _five.dat; tsave ! 1:30 keep; tsave ! 0; tsave ! 0 ignored;"
echo "=== a quote in the data file's name"
cp _ten_taxa.dat "it's.dat"
run "proc it's.dat; tread (A (B C)) * (A B (C D)); tsave *q.tre; save; tsave/;"
show q.tre
run "proc it's.dat; proc q.tre;"
