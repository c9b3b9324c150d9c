# The script library's scores of trees, steps, costs of homoplasy and implied weights on the
# matrix of _xchars.dat: the same walk under equal and implied weights, with inactive taxa, and
# under extended implied weighting (a weighting set, a character of constant weight, one of its
# own concavity); under auto-weighted optimization (on _lib8.tnt); the refusals; and the weighting switches
# after every refused call. Each case
# is a script run in one ZEM session ("error" marks a refused one).
export LC_ALL=C
. ./_cases.sh
run() {  # run NAME TEXT: writes NAME.c (the library and an array first) and adds its run
    printf '#include "library_x.h"\ndouble d[64];\n%s\n' "$2" >"$1.c"
    case_line "=== $1: $2" "runc $1.c;"
}
# scores as a whole tree and as the sum of its characters, under the weighting in force
switches='void main() { printf("score %g length %g (implied weighting %s)\n", score(0), length(0), score(0) == length(0) ? "off" : "on"); }'
run nodata_whomo 'double x = whomo(0);'
case_line "=== the matrix and three trees" \
    "proc _xchars.dat; tread (t0 (t1 (t2 (t3 (t4 t5)))))*((t0 t1)(t2 t3)(t4 t5))*(t0 (t1 t2)); ccode + 3; ccode /3 8;"
case_line "=== equal weights" "runc _xlib_scores.c;"
case_line "=== implied weighting" "vodu = 3; runc _xlib_scores.c; vodu -;"
case_line "=== t5 inactive" "taxcode - 5;"
run inactive 'void main() { printf("character 8: %g-%g, active taxa %g-%g; all: %g-%g, active taxa %g-%g\n", minsteps(8), maxsteps(8), minstepsact(8), maxstepsact(8), minsteps(-1), maxsteps(-1), minstepsact(-1), maxstepsact(-1)); }'
case_line "=== t5 active" "taxcode + 5;"
run few 'double x = score();'
run many 'double x = score(0, 1, 2);'
run tree 'double x = length(3);'
run char 'double x = fit(0, 9);'
run minsteps_many 'double x = minsteps(-1, 0);'
run maxsteps_many 'double x = maxsteps(2, 1, 1);'
run impwtlist_many 'int n = impwtlist(d, 1, 2);'
run whomo_high 'double x = whomo(20);'
run whomo_neg 'double x = whomo(-1);'
run impwtlist_short 'double s[1]; int n = impwtlist(s);'
# refusals of the program, and the switches after them
run fit_absent_taxa 'void main() { fit(2); }'
run after_fit "$switches"
run fit_char_absent_taxa 'void main() { fit(2, 3); }'
run after_fit_char "$switches"
case_line "=== a Sankoff character" "ccode ( 4;"
run softlength_sankoff 'void main() { softlength(0); }'
run after_soft "$switches"
run softfit_sankoff 'void main() { softfit(0, 4); }'
run after_softfit "$switches"
case_line "=== extended implied weighting: set 6 7, constant weight 8, character 3 of k 2" \
    "ccode ) 4; vodu = 3; proc _xchars.dat; tread (t0 (t1 (t2 (t3 (t4 t5)))))*((t0 t1)(t2 t3)(t4 t5)); xvodu =; xvodu [ 6 7; xvodu / 1 8; xvodu ( 3 / 2;"
run set_fit 'void main() { fit(0, 6); }'
run after_set_fit "$switches"
run set_score 'void main() { score(0, 7); }'
run after_set_score "$switches"
run set_length 'void main() { printf("length %g homo %g softfit %g\n", length(0, 6), homo(0, 6), softfit(0, 6)); }'
run impwtlist_own 'void main() { int i, n = impwtlist(d, 3); printf("%d:", n); for (i = 0; i < n - 1; i++) printf(" %g", d[i]); printf(" (character 3)\n"); n = impwtlist(d, 2); printf("%d:", n); for (i = 0; i < n - 1; i++) printf(" %g", d[i]); printf(" (character 2)\n"); }'
run impwtlist_constant 'void main() { int i, n; for (i = 0; i < 100000; i++) impwtlist(d, 8); n = impwtlist(d, 8); printf("%d:", n); for (i = 0; i < n - 1; i++) printf(" %g", d[i]); printf(" (character 8, after a hundred thousand calls)\n"); }'
case_line "=== implied weighting off" "vodu -;"
run impwtlist_off 'void main() { int i, n = impwtlist(d, 3); printf("%d:", n); for (i = 0; i < n - 1; i++) printf(" %g", d[i]); printf(" (character 3)\n"); }'
# under auto-weighted optimization: score and fit are the auto-weighted scores, length and homo
# the steps; a tree lacking taxa is scored as it stands; soft polytomies and the reconstruction
# iterators are refused
case_line "=== auto-weighted optimization on _lib8.tnt" "vodu +; proc _lib8.tnt;
    tread (Alpha (Zeta (Beta ((Eta Theta) (Gamma (Delta Epsilon))))))*(Alpha (Beta (Gamma Delta)));"
run autowt 'void main() { printf("score %g length %g fit %g homo %g; character 3: score %g length %g fit %g homo %g\n", score(0), length(0), fit(0), homo(0), score(0, 3), length(0, 3), fit(0, 3), homo(0, 3)); }'
run autowt_absent_taxa 'void main() { printf("tree 1, character 3: fit %g homo %g\n", fit(1, 3), homo(1, 3)); }'
run autowt_soft 'void main() { softscore(0); }'
run autowt_iterrecs 'double v[16]; int f(double s) { return 1; } void main() { iterrecs(v, "f", 0, 3); }'
run after_autowt "$switches"
case_line "=== implied weighting off" "vodu -;"
run_session "macro=;"
