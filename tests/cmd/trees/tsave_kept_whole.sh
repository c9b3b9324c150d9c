# A tree file replaces the old file of its name only once it is complete: a run killed
# (kill -9) while its tree file is open, and a file-size limit ("ulimit -f") reached while
# saving, leave the old file as it was, and the limit is reported as "Error writing file NAME"
# instead of ending the run without a word. A run ended by TERM or HUP (as batch systems end
# jobs) leaves no new file behind and ends as the signal ends it, and one left by a kill -9 goes
# the next time the file is written. A run that ends while its tree file is open keeps what was
# saved.
export LC_ALL=C
trees="proc _ten_taxa.dat; tread (A B C (D E) F G H I J) * (J (A B) C D E F G H I);"
run() { "$ZEM" bground "log stdout; $trees $1" </dev/null | grep -v "^Reading from\|^'\|^Matrix"; echo "status ${PIPESTATUS[0]}"; }
strays() { echo "new files left: $(ls -A | grep -c '^\.x\.tre\.')"; }
run "tsave *x.tre; save 0; tsave/; zzz;"
cp x.tre old.tre
echo "=== killed with the file open"
# In a session of its own, so that the shell of "system" and its sleep go with it.
setsid "$ZEM" bground "$trees tsave *x.tre; save; system touch ready; sleep 10^" </dev/null >/dev/null 2>&1 &
pid=$!
for i in $(seq 400); do [ -e ready ] && break; sleep 0.05; done
{ kill -9 -- -"$pid" || kill -9 "$pid"; wait "$pid"; } 2>/dev/null
cmp -s x.tre old.tre && echo "x.tre as it was"
# the new file it left goes the next time x.tre is written (below)
run "proc x.tre; zzz;"
echo "=== a file-size limit"
saves=$(printf 'save; %.0s' $(seq 25))
# The standard output of the limited run is a pipe: a file there would meet the limit too.
(ulimit -f 1; run "tsave *x.tre; $saves tsave/; zzz;") | cat
cmp -s x.tre old.tre && echo "x.tre as it was"
strays
for sig in TERM HUP; do
    echo "=== ended by $sig with the file open"
    rm -f ready
    setsid "$ZEM" bground "$trees tsave *x.tre; save; system touch ready; sleep 10^" </dev/null >/dev/null 2>&1 &
    pid=$!
    for i in $(seq 400); do [ -e ready ] && break; sleep 0.05; done
    { kill -$sig -- -"$pid" || kill -$sig "$pid"; } 2>/dev/null
    wait "$pid"
    echo "status $?"
    cmp -s x.tre old.tre && echo "x.tre as it was"
    strays
done
echo "=== the end of the input with the file open"
run "tsave *x.tre; save;"
cat x.tre
strays
