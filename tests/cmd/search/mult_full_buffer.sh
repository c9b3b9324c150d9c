# "mult" started with the tree buffer already full stores no tree of its own: its summary gives
# the best score of the trees it holds (here the two of score 15 an earlier run left), never
# "(none)".
export LC_ALL=C
cat >six.dat <<'DATA'
xread
8 6
a 00000000
b 10110100
c 11011010
d 01101110
e 11100011
f 00111101
;
proc/;
DATA
for search in "mult=rep 2 hold 1;" "mult=rep 2 hold 1 wagner;" "mult=rep 2 hold 1 spr;" \
    "mult=rep 2 hold 1 ratchet 2;"; do
    printf '%-30s ' "$search"
    "$ZEM" bground "log stdout; proc six.dat; hold 2; rseed 1; mult=rep 2 hold 1;
        $search zzz;" </dev/null 2>&1 | grep -E '^Best score' | tail -1
done
