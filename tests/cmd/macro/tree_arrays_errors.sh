# Refusals of the exchanges of tags and trees with user arrays. Each case runs on the data of
# tree_arrays.run (six taxa, so arrays of trees take 11 values) or on four or five taxa, and
# ends the background run with status 255 before the words "not reached" are printed. The
# last lines check that drawings left open for additions end whole.
export LC_ALL=C
run_cases() {
    while IFS= read -r case; do
        echo "=== $case"
        "$ZEM" bground "log stdout; $1 log /dev/null; log stdout; $case quote not reached; zzz;" </dev/null
        echo "status $?"
    done
}
six="proc _tree_arrays.dat; macro=; var: a[11] t[11] s[7] m[11 2] n[10 2] v[11 2];"
run_cases "$six" <<'CASES'
ttags *0 <;
ttags *0 < s;
ttags *0 < m;
ttags *0 <<& 9 a;
setarray 11 a 0 0 0 0 0 0 0 0 -6 0 0; ttags *0 << a;
ttags *0; ttags ); ttags => a;
setarray 11 a 0 1 2 3 4 5 6 7 8 9 10; ttags *0 < a; ttags < 8; ttags +8 x; ttags => a;
ttags *0; ttags +0 -2; ttags =>> a;
ttags *0; ttags +0 Z; ttags =>> a;
ttags *0; ttags & n.svg xysave n;
ttags *0; ttags & a.svg xysave a;
ttags *0; ttags & c.svg xysave ;
ttags *0; ttags &+ text 1 1 x;
tvault !s < 0;
tvault !t = 0;
tvault !t <;
tvault !t < 2;
tvault !t < /; tvault !t > 3;
CASES
# Under protection 0 the coordinates need dimension records; without macros no exchange.
run_cases "proc _tree_arrays.dat; macro prot 0; macro=; var: m;" <<'CASES'
ttags *0; ttags & p.svg xysave m;
CASES
run_cases "proc _tree_arrays.dat;" <<'CASES'
tvault !0 < 0;
CASES
# Arrays that hold no tree (four taxa: 7 values, root 4; five taxa: 9 values, root 5). The
# first of each is valid and is stored as tree 0.
four="xread 2 4 A 00 B 01 C 10 D 11; macro=; var: t[7];"
run_cases "$four" <<'CASES'
setarray 7 t 5 5 6 6 7 4 4; tvault !t >; tplot; quote valid;
setarray 7 t 5 5 6 6 8 4 4; tvault !t >;
setarray 7 t 5 5 6 6 4 4 4; tvault !t >;
setarray 7 t 5 5 6 0 7 4 4; tvault !t >;
setarray 7 t 5 2 6 6 7 4 4; tvault !t >;
setarray 7 t 5 5 6 6 7 2 4; tvault !t >;
setarray 7 t 4 4 5 6 7 6 5; tvault !t >;
CASES
five="xread 2 5 A 00 B 01 C 10 D 11 E 11; macro=; var: t[9];"
run_cases "$five" <<'CASES'
setarray 9 t 6 6 7 8 8 9 5 5 7; tvault !t >; tplot; quote valid;
setarray 9 t 5 5 6 7 7 8 6 5 0; tvault !t >;
setarray 9 t 5 5 6 6 8 9 7 8 7; tvault !t >;
CASES
# Not refusals: the drawing left open by "xysave" ends whole when "ttags &;" closes it, when
# the next drawing opens, and at the exit.
"$ZEM" bground "log /dev/null; $six ttags *0; ttags & one.svg xysave m; ttags &; ttags & two.svg xysave m; ttags & three.svg; ttags & four.svg xysave m; zzz;" </dev/null
for f in one two three four; do echo "=== $f.svg ends ($(grep -c "</svg>" $f.svg) end tag)"; tail -n 2 $f.svg; done
