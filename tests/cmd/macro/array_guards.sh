# Whole-array work that meets cells it cannot use is refused before any cell is written: in
# integer-only mode results that are no finite number ("set *" dividing by 0, "matexp" whose
# second row overflows), and under protection 1 a row cell of a matrix overwritten with a number
# whose row would reach past the variables ("matexp" into the matrix, "set !" on the row,
# "set ~" from the matrix, "set *" on the matrix). Each refusal is followed by the cells it
# left as they were.
. "$CMD_TESTS/_session.sh"
while IFS= read -r case; do
    case_line "=== $case" "$case"
done <<'CASES'
set * i j / z;
quote i 'i[0]' 'i[1]' 'i[2]';
set r matexp[big 1000];
quote r 'r[0 0]' 'r[0 1]' 'r[1 0]' 'r[1 1]';
set p matexp[q];
quote p 'p[0 0]' 'p[0 1]';
set ! m[1] v;
set ~ c : 1 m;
set * m 7;
quote m 'm[0 0]' 'm[0 1]' 'm[0 2]';
CASES
run_setup_session "macro prot 1; macro-; macfloat-; macro=; var: m[2 3] v[3] q[2 2] p[2 2] i[3] j[3] z[3] big[2 2] r[2 2] c[2];
    set * m 1; set m[1] 998; setarray 3 v 3 1 2;
    set q[0 0] 0; set q[0 1] 0; set q[1 0] 0; set q[1 1] 0; set * p 4; set p[1] 999;
    set j[0] 6; set j[1] 9; set j[2] 3; set z[0] 2; set z[1] 0; set z[2] 1; set * i 5;
    set big[0 0] 0; set big[0 1] 0; set big[1 0] 1; set big[1 1] 1; set * r 2;"
