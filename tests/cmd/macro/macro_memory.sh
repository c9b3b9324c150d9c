# The macro block at its limits: a block asked smaller than its arrays need grows to their
# size (reported by "macro [;"), and with about a thousand bytes of heap left each kind of
# request that does not fit is refused with its message: a loop body and variable names
# copied past the heap's end, the level arrays of an iterator, the lists of "sprit", and
# "safe ram". Each refusal ends the background run with status 255.
"$ZEM" bground "log stdout; macro [1; macro *15 200; macro=; macro [; macro-; macro *15 5000; macro [0; macro=; macro [; zzz;" </dev/null
echo "status $?"
body=""
for i in $(seq 150); do body="$body quote w$i;"; done
names=""
for i in $(seq 120); do names="$names v$i"; done
more=""
for i in $(seq 120); do more="$more w$i"; done
cases=(
  "loop 1 2 $body stop"
  "var: $names $more;"
  "travtree=200; travtree up 0 5 a quote x; endtrav"
  "var: $names; sprit 0 quote x; stop"
  "safe ram 2000;"
)
for c in "${cases[@]}"; do
    "$ZEM" bground "log stdout; macro [1; macro *15 200; proc _iter_five.dat; macro=;
tread (t0 (t1 (t2 (t3 t4)))); var: a[10]; $c quote not reached; zzz;" </dev/null |
        grep -v "^Reading\|^'five\|^Matrix\|^1 trees\|macros is\|user variables"
    echo "status ${PIPESTATUS[0]}"
done
