# The refusals of landmark blocks, in one session (../_session.sh), each case a matrix of its
# own whose error ends it ("error"): stray characters, wrong separators in 2-D and 3-D, unequal
# point counts, more configurations than characters or than the block's first line, points
# beyond "lmark maxpoints", coordinates that could be taken for missing points; then the
# refusals of "lmark", before data and on the 2-D fixture (read again for each case). Macros
# are on in a session, so the cases' own "macro=;" prints nothing.
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
keep_blanks=1
while IFS= read -r matrix; do
    case_line "=== $matrix" "${matrix//\~/$'\n'}"
done <<'CASES'
xread 2 4~&[landmark 2D]~A 1;2~;
xread 2 4~&[landmark 3D]~A 1,2 3,4,5~;
xread 2 4~&[landmark 2D]~A 1,2 3 4~;
xread 1 4~&[landmark 2D]~A 1,2 3,4~B 1,2~C 1,1 2,2~D 0,0 1,1~;
xread 1 4~&[landmark 2D]~A 1,2 | 3,4~;
xread 2 4~&[landmark 2D]~A 1,2~B 1,2 | 3,4~;
xread 2 4~&[landmark 2D]~A -2000000,2~;
xread 2 4~&[landmark 2D]~A 2,1000000.5~;
lmark maxpoints 2;~xread 1 4~&[landmark 2D]~A 1,2 3,4 5,6~;
CASES
for command in 'lmark maxpoints;' 'lmark;' 'lmark cells 3;'; do
    case_line "=== $command" "$command"
done
# (what the old run dropped before its matrix: the matrix's size, the new "maxpoints")
run_session "macro=;" | grep -v -e '^Matrix (' -e '^Allowing up to' | drop_thread_note
# The data cases put the grid back to its 6 cells ("lmark cells 4 bogus" keeps its 4); a
# second session starts where the warning on characters that are not landmarks, given once a
# run, is due again.
data_cases() {
    new_session
    while IFS= read -r command; do
        setup_case "=== $command" "proc _lm2d.dat; lmark cells 6;" "$command"
    done
    run_setup_session "macro=;" | drop_thread_note | sed -e "s/ [0-9]*:[0-9][0-9]:[0-9][0-9] / h:mm:ss /"
}
data_cases <<'CASES'
lmark maxpoints 1000;
lmark cells 4 bogus;
lmark cells 300;
lmark errmargin 101;
lmark errmargin 5-3/10-20;
lmark errmargin 5/30-40;
lmark errmargin 5-10/30-20;
lmark errmargin 5-;
lmark errmargin 1-2-3-4-5-6/10;
lmark errmargin 5>/10;
lmark errmargin 5>1 10;
lmark swap XY;
lmark swap yy;
lmark list 4;
lmark multimap 0 0 0 1;
lmark multimap 10001 0 0 1;
lmark multimap 2 0 2 0;
lmark multimap 2 0 0 3;
lmark multimap 2 0 0;
lmark 0/2;
CASES
data_cases <<'CASES'
lmark 0/-0;
tread (Alpha Beta (Gamma Delta Eps Zeta)); lmark map 2;
lmark connect 0 -1;
lmark connect 0 2-2;
lmark connect 0 1 2;
lmark connect 2 0-1;
lmark ambig xx 0;
lmark ambig xYX 0;
lmark rescale =0 1;
lmark rescale =-1 1;
hold 2; lmark usmin =!;
lmark usmin =(0) 0 =! 1;
lmark usmin =(5) 0;
lmark usmin =(0 0;
export | _lm3d.dat 99;
export | _lm3d.dat 2;
export | _lm3d.dat 0 5;
proc _lm3d.dat; scores;
macro=; var: x; set x lmxcoord[0 1 0 11];
macro=; var: x; set x lmxcoord[2 0 0 1];
macro=; var: x; set x lmxcell[0 4];
mult;
tread (Alpha Beta (Gamma Delta Eps Zeta)); scores 2;
macro=; var: x; set x lmscore[0 2];
macro=; var: x; set x lmscore[0 0 3];
xread ! / 0 < 0 1;
cnames {0 shape nose ear chin; ; xread ! / 0 1 < ear >;
CASES
