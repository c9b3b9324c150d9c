# iterrecs() and iternucrecs() of the script library: the walk over the twelve most
# parsimonious reconstructions of a character beside the macro command's bodies, a function
# that stops it, void functions (one that calls a function returning 0 stops it), a walk
# started from the function of another (which goes on unharmed), walks after an error inside
# a function (of a nested walk, or of a command the function runs), the options
# (samples, random resolutions, differences, forcing and forbidding states, steps of
# continuous values), the checks of arguments in their order (an array shorter than the
# tree's nodes, or than the complex's members, refused), the names of 63 and 64
# characters, landmark and linked characters, and the complexes' walk with the steps of each
# member, samples, a negative sample, a function that stops it, iterrecs() inside it and
# iternucrecs() refused there, the calls a function may make while the complex is walked (the
# states of another character; the totals of steps, implied weighting switched on and a new
# matrix refused), the walk refused under auto-weighted optimization, and the complexes' walk
# inside random resolutions.
# Each case is a script run in one ZEM session ("error" marks a refused one).
export LC_ALL=C
. ./_cases.sh
common='#include "library_x.h"
double r[13]; int n, stop;
double *w[3]; double w0[13], w1[13], w2[13];
int show(double s) { int i; n++; printf("%g:", s); for (i = 7; i < 13; i++) printf(" %g", r[i]);
  printf(" g %g\n", r[6]); return n != stop; }
int all(double s) { int i; n++; printf("%g:", s); for (i = 0; i < 13; i++) printf(" %g", r[i]);
  printf("\n"); return 1; }
int cont(double s) { n++; if (n < 4) printf("%g: %g %g %g %g e %g\n", s, r[5], r[6], r[7], r[8], r[4]);
  return 1; }
void quiet(double s) { n++; }
int zero() { return 0; }
void quiet_then_zero(double s) { n++; zero(); }
int fxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx(double s) { n++; return 1; }
int gxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx(double s) { n++; return 1; }
int nuc(double s) { int i; n++; printf("%g: steps %d %d %d;", s, nucmemsteps(0), nucmemsteps(1), nucmemsteps(2));
  for (i = 6; i < 11; i++) printf(" %g/%g/%g", w[0][i], w[1][i], w[2][i]); printf("\n"); return n != stop; }
int nucbad(double s) { return nucmemsteps(stop); }
void rows() { w[0] = w0; w[1] = w1; w[2] = w2; }
'
run() {  # run NAME TEXT: writes NAME.c (the functions above first) and adds its run
    printf '%s\n%s\n' "$common" "$2" >"$1.c"
    case_line "=== $1: ${2//$'\n'/|}" "runc $1.c;"
}
run nodata 'void main() { iterrecs(r, "show", 0, 0); }'
case_line "=== seven taxa" "proc _xlib54a_seven.dat; tread (a (b (c ((d e) (f g)))));"
run walk 'void main() { iterrecs(r, "show", 0, 0); printf("%d reconstructions\n", n); }'
case_line "=== the macro command's bodies" "var: k q[13]; set k 0; iterrecs 0 0 q set k 'k'+1; endrecs quote 'k' bodies;"
run stop 'void main() { stop = 3; iterrecs(r, "show", 0, 0); printf("stopped after %d\n", n); }'
run void 'void main() { iterrecs(r, "quiet", 0, 0); printf("void: %d calls\n", n); }'
run void_zero 'void main() { iterrecs(r, "quiet_then_zero", 0, 0); printf("void calling zero(): %d call\n", n); }'
run sample 'void main() { iterrecs(r, "show", 0, 0, 2, 5); printf("sample of 5: %d calls\n", n); }'
run sample_all 'void main() { iterrecs(r, "quiet", 0, 0, 2, 20); printf("sample of 20: %d calls\n", n); }'
run random 'void main() { iterrecs(r, "quiet", 0, 0, 4, 3); printf("random resolutions: %d calls\n", n); }'
run nested 'double q[13]; int m; int inner(double s) { m++; return 1; }
int outer(double s) { int i; show(s); iterrecs(q, "inner", 0, 1); return 1; }
void main() { iterrecs(r, "outer", 0, 0); printf("%d reconstructions, %d inner calls\n", n, m); }'
run error_inside 'double q[13]; int bad(double s) { n++; return isact(99); }
int outer(double s) { iterrecs(q, "bad", 0, 1); return 1; }
void main() { iterrecs(r, "outer", 0, 0); }'
run after_error 'void main() { iterrecs(r, "quiet", 0, 0); printf("after an error in a function: %d calls\n", n); }'
run command_error 'int bad(double s) { n++; zem("nosuchcommand;"); return 1; } void main() { iterrecs(r, "bad", 0, 0); }'
run after_command_error 'void main() { iterrecs(r, "quiet", 0, 0); printf("after an error in a command: %d calls\n", n); }'
run differences 'void main() { iterrecs(r, "all", 0, 2, 16); }'
run forbid 'void main() { int i; for (i = 0; i < 13; i++) r[i] = missing; r[11] = -0.5;
  iterrecs(r, "show", 0, 0, 1); }'
run force 'void main() { int i; for (i = 0; i < 13; i++) r[i] = missing; r[9] = 2; r[12] = 1;
  iterrecs(r, "show", 0, 0, 1); }'
run name63 'void main() { iterrecs(r, "fxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 0, 0); printf("63 characters: %d calls\n", n); }'
run name64 'void main() { iterrecs(r, "gxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 0, 0); }'
run null_values 'void main() { iterrecs(NULL, NULL, 5, 9); }'
run null_name 'void main() { iterrecs(r, NULL, 5, 9); }'
run bad_tree 'void main() { iterrecs(r, "show", 1, 9); }'
run bad_char 'void main() { iterrecs(r, "show", 0, 3); }'
run single_type 'void main() { iterrecs(r, "show", 0, 0, 6, 10); }'
run no_sample 'void main() { iterrecs(r, "show", 0, 0, 2); }'
run sample_zero 'void main() { iterrecs(r, "show", 0, 0, 2, 0); }'
run not_continuous 'void main() { iterrecs(r, "show", 0, 0, 8, 500); }'
run no_increase 'void main() { iterrecs(r, "show", 0, 0, 8); }'
run no_increase_after_sample 'void main() { iterrecs(r, "show", 0, 0, 10, 3); }'
run many 'void main() { iterrecs(r, "show", 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }'
run short_values 'double q[12]; void main() { iterrecs(q, "show", 0, 0); }'
case_line "=== a continuous character" "proc _xlib54a_cont.dat; tread (a (b (c (d e))));"
run bounds 'void main() { iterrecs(r, "cont", 0, 0); printf("%d reconstructions\n", n); }'
run steps 'void main() { iterrecs(r, "cont", 0, 0, 8, 500); printf("%d reconstructions with steps of 0.5\n", n); }'
case_line "=== the macro command's bodies with steps of 0.5" "var: k2 q2[9]; set k2 0; iterrecs 0 0 *0.5 q2 set k2 'k2'+1; endrecs quote 'k2' bodies;"
run steps_sample 'void main() { iterrecs(r, "cont", 0, 0, 10, 2, 500); printf("%d of a sample\n", n); }'
case_line "=== landmarks" "proc _xlib54a_lm.dat;"
run landmark 'void main() { iterrecs(r, "show", 0, 0); }'
run landmark_options 'void main() { iterrecs(r, "show", 0, 0, 8, 500); }'
case_line "=== no complexes" "xwipe; xlinks=3; proc _xlib54a_links.dat; tread (Alpha (Beta (Gamma (Delta (Eps Zeta)))));"
run nuc_none 'void main() { rows(); iternucrecs(w, "nuc", 0, 0); }'
case_line "=== a complex: wings and their colour and shape" "xlinks wings : absent < wing_c - > < wing_s - >;"
run linked 'void main() { iterrecs(r, "show", 0, 1); }'
run unlinked 'void main() { iterrecs(r, "quiet", 0, 5); printf("character 5: %d reconstructions\n", n); }'
run nuc_walk 'void main() { rows(); iternucrecs(w, "nuc", 0, 0); printf("%d reconstructions\n", n); }'
case_line "=== the macro command's bodies" "var: k3 st[3 11]; set k3 0; iternucrecs 0 0 st set k3 'k3'+1; endrecs quote 'k3' bodies;"
run nuc_stop 'void main() { rows(); stop = 2; iternucrecs(w, "nuc", 0, 0); printf("stopped after %d\n", n); }'
run nuc_sample 'void main() { rows(); stop = -1; iternucrecs(w, "nuc", 0, 0, 3); printf("sample of 3: %d calls\n", n); }'
run nuc_negative 'void main() { rows(); iternucrecs(w, "nuc", 0, 0, -1); printf("negative sample: %d calls\n", n); }'
run nuc_inner 'int m; int inner(double s) { m++; return 1; } int outer(double s) { n++; iterrecs(r, "inner", 0, 5); return 1; }
void main() { rows(); iternucrecs(w, "outer", 0, 0); printf("%d reconstructions, %d of character 5 inside\n", n, m); }'
run nuc_error_inside 'int bad(double s) { return isact(99); } int outer(double s) { n++; iterrecs(r, "bad", 0, 5); return 1; }
void main() { rows(); iternucrecs(w, "outer", 0, 0); }'
run nuc_after_error 'void main() { rows(); stop = -1; iternucrecs(w, "nuc", 0, 0); iterrecs(r, "quiet", 0, 5); printf("after an error: %d calls\n", n); }'
run nuc_calls 'int a[13]; int calls(double s) { n++; states(a, 0, 5, -1);
  printf("%g: states of character 5 %d %d %d, length %g;", s, a[6], a[7], a[8], length(0, 5));
  printf(" member 1 at node 7: %g\n", w[1][7]); return 1; }
void main() { rows(); iternucrecs(w, "calls", 0, 0); states(a, 0, 5, -1);
  printf("outside: %d %d %d, length %g\n", a[6], a[7], a[8], length(0, 5)); }'
run nuc_totals 'int totals(double s) { printf("%g\n", minsteps(-1)); return 1; } void main() { rows(); iternucrecs(w, "totals", 0, 0); }'
run nuc_fit 'int forced(double s) { printf("%g\n", fit(0, 5)); return 1; } void main() { rows(); iternucrecs(w, "forced", 0, 0); }'
run nuc_setats 'int a[6], *p[6]; int change(double s) { int i; for (i = 0; i < 6; i++) { p[i] = a; a[i] = 1; } setats(p, 6, 6); return 1; }
void main() { rows(); iternucrecs(w, "change", 0, 0); }'
run nuc_after_refusals 'void main() { rows(); stop = -1; iternucrecs(w, "nuc", 0, 0); printf("minimum steps %g\n", minsteps(-1)); }'
run nuc_in_random 'int m; int inner(double s) { m++; return 1; } int outer(double s) { n++; iternucrecs(w, "inner", 0, 0); return 1; }
void main() { rows(); iterrecs(r, "outer", 0, 5, 4, 3); printf("%d random resolutions, %d reconstructions of the complex inside\n", n, m); }'
run nuc_nested 'int again(double s) { iternucrecs(w, "nuc", 0, 0); return 1; } void main() { rows(); iternucrecs(w, "again", 0, 0); }'
run nuc_count 'void main() { rows(); iternucrecs(w, "nuc", 0, 1); }'
run nuc_neg 'void main() { rows(); iternucrecs(w, "nuc", 0, -1); }'
run nuc_null 'void main() { iternucrecs(NULL, "nuc", 0, 0); }'
run nuc_null_rows 'void main() { iternucrecs(w, "nuc", 0, 0); }'
run nuc_null_last 'void main() { rows(); w[2] = NULL; iternucrecs(w, "nuc", 0, 0); }'
run nuc_short_rows 'double *v2[2]; void main() { v2[0] = w0; v2[1] = w1; iternucrecs(v2, "nuc", 0, 0); }'
run nuc_name 'void main() { rows(); iternucrecs(w, "gxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 0, 0); }'
run nuc_tree 'void main() { rows(); iternucrecs(w, "nuc", 2, 0); }'
run nuc_many 'void main() { rows(); iternucrecs(w, "nuc", 0, 0, 1, 2); }'
run nuc_member_neg 'void main() { rows(); stop = -1; iternucrecs(w, "nucbad", 0, 0); }'
run nuc_member_high 'void main() { rows(); stop = 3; iternucrecs(w, "nucbad", 0, 0); }'
run nuc_after 'void main() { rows(); stop = 1; iternucrecs(w, "nuc", 0, 0); printf("%d\n", nucmemsteps(0)); }'
case_line "=== auto-weighted optimization" "vodu +;"
run nuc_autowt 'void main() { rows(); iternucrecs(w, "nuc", 0, 0); }'
case_line "=== implied weighting off" "vodu -;"
# The bodies of the macro commands are read again from the case file each time.
run_session "macro=;" | grep -v '^Again reading from _cases.run'

