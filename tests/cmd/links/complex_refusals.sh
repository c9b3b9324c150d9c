# Stops of the scoring of complexes on stored trees, each in a background run of its own: a
# complex with direction-dependent costs on a tree not rooted on the outgroup, the same tree
# with the outgroup moved to its root, and a complex with symmetric costs on any rooting;
# then a search refused before it starts because a terminal breaks a rule (the listing
# plain and with the changes needed), the fixed-pinion search, which complexes refuse, and
# searches with complexes under a user weighting function and with members of one complex
# given different concavities. Then the warning on an outgroup whose superordinate character
# is missing, given once in a run that scores twice. Last, Wagner trees built with node
# clusters ("mult=wcluster"), which complexes refuse and disabled links allow.
export LC_ALL=C
four="xread 2 4 t0 0- t1 0- t2 10 t3 11;"
while IFS= read -r cmd; do
    echo "=== $cmd"
    eval "text=\"$cmd\""
    "$ZEM" bground "log stdout; xlinks=3; $text zzz;" </dev/null 2>/dev/null |
        grep -v '^Matrix\|^A character can have'
    echo "status ${PIPESTATUS[0]}"
done <<'LIST'
$four xlinks 0:0 < 1 - >; tread (t0 (t1 (t2 t3))); length; tread (t2 (t1 (t0 t3))); length;
$four xlinks 0:0 < 1 - >; outgroup 2; tread (t2 (t1 (t0 t3))); length;
$four xlinks 0:1 < 1 0 1 >; tread (t2 (t1 (t0 t3))); length;
$four xlinks 0:1 < 1 1 >; mult;
$four xlinks 0:1 < 1 1 >; report=; bbreak;
$four xlinks 0:0 < 1 - >; tread (t0 (t1 (t2 t3))); pfijo;
vodu =; proc _directional.dat; xlinks 0:0 < 1 - > < 2 - >; vodu [ 1 1 1; mult;
vodu = 3; proc _directional.dat; xlinks 0:0 < 1 - > < 2 - >; xvodu =; xvodu ( 1 / 10; mult;
xread 2 4 t0 ?- t1 0- t2 10 t3 11; xlinks 0:0 < 1 - >; tread (t0 (t1 (t2 t3))); length; length;
proc _directional.dat; xlinks 1:1 <+2 2 0 >; rseed 1; mult=wcluster 5 rep 1;
proc _directional.dat; xlinks 1:1 <+2 2 0 >; xlinks ]; rseed 1; mult=wcluster 5 rep 1 hold 1 wagner;
LIST
