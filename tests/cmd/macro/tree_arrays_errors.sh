# Refusals of the exchanges of tags and trees with user arrays, in one session
# (../_session.sh). Each case sets up the data of tree_arrays.run (six taxa, so arrays of trees
# take 11 values) or four or five taxa again, and ends at its error ("error") before the words
# "not reached" are printed.
# The last lines check that drawings left open for additions end whole.
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
run_cases() {
    while IFS= read -r case; do
        setup_case "=== $case" "$1" "$case quote not reached;"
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
tvault !s < 0;
tvault !t = 0;
tvault !t <;
tvault !t < 2;
tvault !t < /; tvault !t > 3;
CASES
# Arrays that hold no tree (four taxa: 7 values, root 4; five taxa: 9 values, root 5).
four="xread 2 4 A 00 B 01 C 10 D 11; macro=; var: t[7];"
run_cases "$four" <<'CASES'
setarray 7 t 5 5 6 6 8 4 4; tvault !t >;
setarray 7 t 5 5 6 6 4 4 4; tvault !t >;
setarray 7 t 5 5 6 0 7 4 4; tvault !t >;
setarray 7 t 5 2 6 6 7 4 4; tvault !t >;
setarray 7 t 5 5 6 6 7 2 4; tvault !t >;
setarray 7 t 4 4 5 6 7 6 5; tvault !t >;
CASES
five="xread 2 5 A 00 B 01 C 10 D 11 E 11; macro=; var: t[9];"
run_cases "$five" <<'CASES'
setarray 9 t 5 5 6 7 7 8 6 5 0; tvault !t >;
setarray 9 t 5 5 6 6 8 9 7 8 7; tvault !t >;
CASES
run_setup_session "macro=;"
# Alone (the message and the place, status 255): without macros, no exchange; under
# protection 0 the coordinates need dimension records; "&+" needs coordinates saved in this
# run; the arrays that hold a tree, drawn (the drawings of a session go to the screen only).
alone() {
    echo "=== $2"
    "$ZEM" bground "log stdout; $1 log /dev/null; log stdout; $2 quote not reached; zzz;" </dev/null
    echo "status $?"
}
alone "proc _tree_arrays.dat;" "tvault !0 < 0;"
alone "proc _tree_arrays.dat; macro prot 0; macro=; var: m;" "ttags *0; ttags & p.svg xysave m;"
alone "$six" "ttags *0; ttags &+ text 1 1 x;"
alone "$four" "setarray 7 t 5 5 6 6 7 4 4; tvault !t >; tplot; quote valid;"
alone "$five" "setarray 9 t 6 6 7 8 8 9 5 5 7; tvault !t >; tplot; quote valid;"
# Not refusals: the drawing left open by "xysave" ends whole when "ttags &;" closes it, when
# the next drawing opens, and at the exit.
"$ZEM" bground "log /dev/null; $six ttags *0; ttags & one.svg xysave m; ttags &; ttags & two.svg xysave m; ttags & three.svg; ttags & four.svg xysave m; zzz;" </dev/null
for f in one two three four; do echo "=== $f.svg ends ($(grep -c "</svg>" $f.svg) end tag)"; tail -n 2 $f.svg; done
