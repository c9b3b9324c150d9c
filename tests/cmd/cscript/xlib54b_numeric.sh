# The script library's numeric and utility functions: angles; the minimum, maximum, mean, sum and
# standard deviation of a double array (N below 1 and a NULL array included); sorted indices;
# interpolation (before, inside and past the table; a midval of -1 or less still has the two
# entries a line needs; a midval that is not a finite number is refused); multidimensional
# scaling and its argument refusals (null rows and a negative number of dimensions included);
# the three forms of randomlist and its refusals; bit counts,
# substrings and string similarity (1,024 characters refused); a folder listed with prepdir and
# nextdirent; the hosts of a hostfile. Each case is a script run in one ZEM session ("error"
# marks a refused one).
export LC_ALL=C
. ./_cases.sh
run() {  # run NAME TEXT: writes NAME.c (the library and arrays first) and adds its run
    printf '#include "library_x.h"\nint v[64]; double d[64]; double w[64];\n%s\n' "$2" >"$1.c"
    case_line "=== $1: ${2//$'\n'/ }" "runc $1.c;"
}
mkdir _folder && : >_folder/alpha && : >_folder/beta && mkdir _folder/gamma
printf 'nodeA\n# a comment line\nnodeB slots=2\n\nnodeC\n' >hostfile
# angles
run angles 'void main() { printf("%.15f %.15f %.15f %.12f\n", degtorad(180.0), degtorad(90), radtodeg(3.141592653589793), radtodeg(degtorad(37.25))); }'
# statistics; NaN printed as such whatever its sign
fill='d[0] = 3; d[1] = -1; d[2] = 4; d[3] = 1.5;'
run stats "void main() { $fill printf(\"min %g max %g mean %g sum %g sd %.6f\\n\", minval(d, 4), maxval(d, 4), meanval(d, 4), sumval(d, 4), stddev(d, 4)); }"
run stats_first_is_least "void main() { $fill printf(\"min of 1 %g, of 3 %g; max of 2 %g\\n\", minval(d + 1, 3), minval(d, 1), maxval(d, 2)); }"
run stats_none "void main() { double m; $fill m = meanval(d, 0); printf(\"min %g max %g sum %g; mean %s; sum of -2 %g\\n\", minval(d, 0), maxval(d, -2), sumval(d, 0), m != m ? \"not a number\" : \"a number\", sumval(d, -2)); }"
run stddev_cases 'void main() { double s; d[0] = 2; d[1] = 4; s = stddev(d, 1); printf("one value: %s; two: %.12f (sqrt 2 %.12f)\n", s != s ? "not a number" : "a number", stddev(d, 2), sqrt(2.0)); }'
run minval_null 'double x = minval(NULL, 3);'
run maxval_null 'double x = maxval(NULL, 0);'
run meanval_null 'double x = meanval(NULL, 0);'
run sumval_null_none 'void main() { printf("%g %g\n", sumval(NULL, 0), stddev(NULL, 0) * 0); }'
run sumval_null 'double x = sumval(NULL, 2);'
run stddev_null 'double x = stddev(NULL, 2);'
# sorted indices (equal values: the later first)
run sortlist 'void main() { int i; d[0] = 3; d[1] = 1; d[2] = 2.5; d[3] = 1; d[4] = -7; sortlist(v, d, 5); for (i = 0; i < 5; i++) printf(" %d", v[i]); printf("\n"); v[0] = 99; sortlist(v, d, 0); printf("none sorted: %d\n", v[0]); }'
run sortlist_huge 'void main() { d[0] = 1; d[1] = 1e10; sortlist(v, d, 2); }'
run sortlist_null 'void main() { sortlist(NULL, d, 2); }'
# interpolation in the table of squares
squares='int i; for (i = 0; i < 8; i++) d[i] = i * i;'
run intpol "void main() { $squares printf(\"%g %g %g %g %g\\n\", intpol(d, 0.0), intpol(d, 2.0), intpol(d, 2.5), intpol(d, 5.25), intpol(d, 6.5)); }"
run intpol_before "void main() { $squares printf(\"%g %g %g\\n\", intpol(d, -0.5), intpol(d, -1.0), intpol(d, -3.5)); }"
run intpol_nan 'void main() { double z = 0; d[0] = 1; d[1] = 2; intpol(d, z / z); }'
run intpol_inf 'void main() { double z = 0; d[0] = 1; d[1] = 2; intpol(d, 1 / z); }'
run intpol_far 'void main() { intpol(d, 1e300); }'
run intpol_null 'void main() { intpol(NULL, 1.5); }'
# multidimensional scaling of five points of a plane
# (the five points, their distances D, a weight table W, the coordinates X: _mds.h)
cat >_mds.h <<'C'
double *D[5], *X[2], *W[5];
void mds_setup() {
    double xy[5][2] = {{0, 0}, {3, 0}, {3, 4}, {0, 4}, {1.5, 2}};
    int i, j;
    for (i = 0; i < 5; i++) {
        D[i] = malloc(5 * sizeof(double));
        W[i] = malloc(5 * sizeof(double));
        for (j = 0; j < 5; j++) {
            D[i][j] = sqrt((xy[i][0] - xy[j][0]) * (xy[i][0] - xy[j][0]) + (xy[i][1] - xy[j][1]) * (xy[i][1] - xy[j][1]));
            W[i][j] = i + 2 * j;
        }
    }
    X[0] = malloc(5 * sizeof(double));
    X[1] = malloc(5 * sizeof(double));
}
/* the largest difference between a distance and that of the coordinates */
double mds_error() {
    double e = 0, dx, dy, g;
    int i, j;
    for (i = 0; i < 5; i++)
        for (j = 0; j < 5; j++) {
            dx = X[0][i] - X[0][j];
            dy = X[1][i] - X[1][j];
            g = sqrt(dx * dx + dy * dy) - D[i][j];
            if (g < 0) g = -g;
            if (g > e) e = g;
        }
    return e;
}
C
mds='#include "_mds.h"
void main() { int i, j; double r; mds_setup();'
run mdscaling "$mds r = mdscaling(X, 2, D, 5, NULL, 0); printf(\"fit %.4f, regr the same: %d, every distance kept within 0.01: %d\\n\", r, r == regr, mds_error() < 0.01); }"
run mdscaling_weights "$mds for (i = 0; i < 5; i++) w[i] = 1 + i; r = mdscaling(X, 2, D, 5, w, 1); printf(\"one-dimensional weights: fit %.4f, regr the same: %d\\n\", r, r == regr); r = mdscaling(X, 2, D, 5, W, 2); for (i = 0; i < 5; i++) { for (j = 0; j < 5; j++) printf(\" %g\", W[i][j]); printf(\"\\n\"); } }"
run mdscaling_null_wtdims "$mds mdscaling(X, 2, D, 5, NULL, 1); }"
run mdscaling_wtdims "$mds mdscaling(X, 2, D, 5, w, 3); }"
run mdscaling_wtdims_zero "$mds mdscaling(X, 2, D, 5, w, 0); }"
run mdscaling_negative "$mds W[3][1] = -0.5; mdscaling(X, 2, D, 5, W, 2); }"
run mdscaling_null_rows "$mds double *c[2], *e[5]; c[0] = c[1] = NULL; for (i = 0; i < 5; i++) e[i] = NULL; mdscaling(c, 2, e, 3, NULL, 0); }"
run mdscaling_null_coord_row "$mds X[1] = NULL; mdscaling(X, 2, D, 5, NULL, 0); }"
run mdscaling_null_dist_row "$mds D[4] = NULL; mdscaling(X, 2, D, 5, NULL, 0); }"
run mdscaling_null_weight_row "$mds W[2] = NULL; mdscaling(X, 2, D, 5, W, 2); }"
run mdscaling_negative_dims "$mds mdscaling(X, -1, D, 5, NULL, 0); }"
# random lists from the macro generator
case_line "=== the macro seed" "macseed 17;"
run randomlist 'void main() { int i, seen = 0; randomlist(v, 6); for (i = 0; i < 6; i++) { printf(" %d", v[i]); seen |= 1 << v[i]; } printf(" (every value once: %d)\n", seen == 63); randomlist(v, 6, 4); printf("first %d:", v[0]); for (i = 0; i < 6; i++) printf(" %d", v[i]); printf("\n"); for (i = 0; i < 6; i++) v[i] = 10 * (i + 1); randomlist(v, 6, -1); seen = 0; for (i = 0; i < 6; i++) { printf(" %d", v[i]); seen += v[i]; } printf(" (sum %d)\n", seen); randomlist(v, 0); printf("an empty list\n"); }'
run randomlist_few 'void main() { randomlist(v); }'
run randomlist_negative 'void main() { randomlist(v, -1); }'
run randomlist_first_at_n 'void main() { randomlist(v, 5, 5); }'
run randomlist_many 'void main() { randomlist(v, 5, 1, 2); }'
run randomlist_null 'void main() { randomlist(NULL, 3); }'
# bits and strings
run numbits 'void main() { printf("%d %d %d %d\n", numbits(-1), numbits(0), numbits(5), numbits(0x80000001)); }'
run isinstring 'void main() { printf("%d %d %d %d %d\n", isinstring("abcdef", "cd"), isinstring("abc", "x"), isinstring("abc", ""), isinstring("ab", "abc"), isinstring("abcabc", "abc")); }'
run isinstring_null 'void main() { isinstring("abc", NULL); }'
long='char s[1100]; int i; for (i = 0; i < 1023; i++) s[i] = 97 + i % 26; s[1023] = 0;'
run stringsim "void main() { $long printf(\"%g %g %.6f %.6f %.6f %g\\n\", stringsim(\"cladogram\", \"cladogram\"), stringsim(\"Hello\", \"hELLO\"), stringsim(\"abc\", \"abd\"), stringsim(\"tree\", \"trees\"), stringsim(\"kitten\", \"sitting\"), stringsim(s, s)); }"
run stringsim_long "void main() { $long s[1023] = 97; s[1024] = 0; stringsim(s, \"a\"); }"
run stringsim_null 'void main() { stringsim(NULL, "a"); }'
# the folder _folder: ".", "..", two files and a folder
run prepdir 'void main() { char *e; int n = prepdir("_folder"), seen = 0, k = 0; printf("%d entries\n", n); while (e = nextdirent()) { k++; if (!strcmp(e, ".")) seen |= 1; if (!strcmp(e, "..")) seen |= 2; if (!strcmp(e, "alpha")) seen |= 4; if (!strcmp(e, "beta")) seen |= 8; if (!strcmp(e, "gamma")) seen |= 16; } printf("%d names, each seen: %d\n", k, seen == 31); n = prepdir("_folder"); e = nextdirent(); n = prepdir("_folder"); k = 0; while (nextdirent()) k++; printf("listed again from the start: %d\n", k); }'
run nextdirent_after_end 'void main() { prepdir("_folder"); while (nextdirent()); nextdirent(); }'
run prepdir_file 'void main() { printf("%d\n", prepdir("_folder/alpha")); nextdirent(); }'
run prepdir_absent 'void main() { printf("%d\n", prepdir("_no_such_folder")); }'
run prepdir_left_open 'void main() { prepdir("_folder"); printf("%s\n", nextdirent() ? "an entry read, the listing left open" : "NULL"); }'
run nextdirent_next_run 'void main() { nextdirent(); }'
run prepdir_null 'void main() { prepdir(NULL); }'
# the hosts of ./hostfile
run numhosts 'void main() { printf("%d hosts\n", numhosts()); }'
run_session "macro=;"
