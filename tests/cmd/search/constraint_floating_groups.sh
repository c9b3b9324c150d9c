# Group constraints against a floating tree constraint ("force ... == ..."): a taxon the tree
# leaves floating may go into any of its groups, so a positive group whose other members lie
# outside a node that holds a member and a non-member is satisfiable when those other members
# float (the group goes inside the node), and contradicts the tree only through members the
# tree holds outside the node; a negative group is forced by a node of only its members only
# when no member floats outside it. Per case: refused with the message, or the best score of
# the Wagner trees built under the constraints.
export LC_ALL=C
cat >six.dat <<'DATA'
xread
'six taxa'
4 6
t0 0000
t1 0011
t2 1100
t3 1111
t4 1010
t5 0101
;
proc/;
DATA
while read -r force; do
    out=$("$ZEM" bground "log stdout; proc six.dat; force $force; constrain=; rseed 1;
        mult=rep 2 hold 1 wagner; zzz;" </dev/null 2>&1)
    printf '%-34s ' "$force"
    echo "$out" | grep -E '^Best score:|contradictory|identical|Sorry' | head -1
done <<'CASES'
+[2 3] == (0 1 3);
+[1 3] == (0 3 2);
+[1 2] == (0 (3 1));
+[1 2 4] == (0 (1 3) (2 5));
+[1 2] = (0 (1 3) (2 4 5));
-[1 2 4] == (0 (1 2) 3);
-[1 2] == (0 (1 2) 3 4 5);
CASES
