# The iterators at the limits of the input stack ("mxproc", 10 sources above the bottom one),
# with the level limit raised out of the way: nine "combine", "travtree" or "iterrecs" bodies
# inside each other run (each body counts its runs), a tenth is refused while the bodies are
# captured; the matrix form of "combine" refused when its rows need more levels than remain;
# and a "combine" reached at the tenth input level, whose body finds no source left for it.
# Each refusal ends the background run with status 255.
nest() {  # nest OPENING CLOSING N: N bodies inside each other, the innermost counting
    local open="" close=""
    for _ in $(seq "$3"); do open="$open $1"; close="$close $2"; done
    echo "$open set n 'n'+1; $close"
}
run() {
    "$ZEM" bground "log /dev/null; proc _iter_five.dat; tread (t0 (t1 (t2 (t3 t4)))); log stdout;
macro=; var: a[9] b[3] m[3 4] n; set n 0;
$1
quote 'n' runs; zzz;" </dev/null | sed -n '/^Macros:/,$p' | tail -n +2 | grep -v -e '^Doing tree' -e '^Again reading from' -e '^ $'
    echo "status ${PIPESTATUS[0]}"
}
for k in 9 10; do
    echo "=== $k bodies"
    run "combine =20; $(nest 'combine 1 1 b' endcomb $k)"
    run "travtree =20; $(nest 'travtree des 0 0 a' endtrav $k)"
    run "iterrecs =20; $(nest 'iterrecs 0 0 a' endrecs $k)"
done
echo "=== matrix rows past the level limit"
run "combine =4; combine 2 1 b combine 3 ^(4,3,2) m set n 'n'+1; endcomb endcomb"
run "combine =3; combine 2 1 b combine 3 ^(4,3,2) m set n 'n'+1; endcomb endcomb"
echo "=== a combine at the tenth input level"
for i in $(seq 9); do printf 'proc _level%d.run;\n' $((i + 1)) >"_level$i.run"; done
printf 'combine 1 1 b set n 1; endcomb\n' >_level10.run
run "proc _level1.run;"
