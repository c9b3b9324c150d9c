# Warnings about complexes that a run gives once, each in a background run of its own: a
# complex of direction-dependent Sankoff members, one with ancestral states and one rooted on
# the outgroup, scored twice with the costs rebuilt in between (the warning comes only with
# the first scoring). Then the arena is made so small (a fixed size, just under what the
# search with two complexes under implied weighting needs) that tree-fusing for the complexes
# cannot get its tables: the warning comes once, and both searches still run.
export LC_ALL=C
mixed="xread 3 5 t0 0-- t1 0-- t2 101 t3 110 t4 111; ccode ( 1 2; cost 1 = 0>1 1 1>0 2;
cost 2 = 0>1 1 1>0 2;"
while IFS= read -r cmd; do
    echo "=== $cmd"
    eval "text=\"$cmd\""
    "$ZEM" bground "log stdout; xlinks=3; $text zzz;" </dev/null 2>/dev/null |
        grep -v '^Matrix\|^A character can have'
    echo "status ${PIPESTATUS[0]}"
done <<'LIST'
$mixed ancstates 1; xlinks 0:0 < 1 - > < 2 - >; tread (t0 (t1 (t2 (t3 t4)))); length; ancstates 1; length;
mxram 0.228400; mxram ]; proc _directional.dat; xlinks 0:0 < 1 - > < 2 - >; xlinks 3:0 < 4 - > < 5 - >; vodu=3; rseed 1; mult=rep 1; mult=rep 1;
LIST
