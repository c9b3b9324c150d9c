# Stops of the scoring of complexes on stored trees, each in a background run of its own: a
# complex with direction-dependent costs on a tree not rooted on the outgroup, the same tree
# with the outgroup moved to its root, and a complex with symmetric costs on any rooting;
# then a search refused before it starts because a terminal breaks a rule (the listing
# plain and with the changes needed), the fixed-pinion search, which complexes refuse, and
# searches with complexes under a user weighting function and with members of one complex
# given different concavities. Then the warning on an outgroup whose superordinate character
# is missing, given once in a run that scores twice. Last, Wagner trees built with node
# clusters ("mult=wcluster"), which complexes refuse and disabled links allow. Then the
# wings complex of the links fixture under extended implied weighting with its members split
# between two weighting sets, and with some of them of constant weight; two user costs that
# both price one transformation (a penalty, then the absolute cost of the whole complex);
# and reconstructions iterated while unobserved applicables take new states.
export LC_ALL=C
four="xread 2 4 t0 0- t1 0- t2 10 t3 11;"
wings="xlinks wings : absent < wing_c - > < wing_s - >;"
tree="tread (Alpha (Beta (Gamma (Delta (Eps Zeta)))));"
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
vodu = 3; proc _links.dat; $wings xvodu =; xvodu [ 0 1; $tree fit;
vodu = 3; proc _links.dat; $wings xvodu =; xvodu / 0 1 2; $tree fit;
proc _links.dat; $wings xlinks : 0 1>1 1 0>1 = +1; xlinks : 0 1>1 1 0>1 2 0>1 = 3; $tree length;
proc _links.dat; $wings xlinks |1; $tree macro=; var: st[3 11]; iternucrecs 0 0 st; quote x; endrecs
LIST
