# Warnings about complexes that a run gives once, each in a background run of its own: a
# complex of direction-dependent Sankoff members, one with ancestral states and one rooted on
# the outgroup, scored twice with the costs rebuilt in between (the warning comes only with
# the first scoring).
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
LIST
