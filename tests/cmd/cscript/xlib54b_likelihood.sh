# The script library's likelihoods against the program's own: lik(T) beside the command "lik"
# (every character: the list the routine reads is empty), the Mk calculators and fixlik beside
# the expressions of the macro language on the same trees and seeds (fixlik from an array with
# one branch optimised, and from the tree tags), the tree checked first (fixlik included), and
# the refusals of the routines at the script's position. Each case is a script run in one ZEM
# session ("error" marks a refused one).
export LC_ALL=C
. ./_cases.sh
cp "$CMD_TESTS/likelihood/_mk.dat" "$CMD_TESTS/likelihood/_dna.dat" .
run() {  # run NAME TEXT: writes NAME.c (the library and an array first) and adds its run
    printf '#include "library_x.h"\ndouble len[64];\n%s\n' "$2" >"$1.c"
    case_line "=== $1: $2" "runc $1.c;"
}
# compares a script value with the expression's, each from the same seed
same() {  # same NAME SCRIPT-CALL EXPRESSION
    printf '#include "library_x.h"\nvoid main() { double s, m; zem("rseed 1;"); s = %s; zem("rseed 1;"); m = xval("%s"); printf("%s %%.6f, %s %%.6f: %%s\\n", s, m, s == m ? "equal" : "DIFFER"); }\n' "$2" "$3" "$2" "$3" >"$1.c"
    case_line "=== $1: $2 beside $3, each after \"rseed 1\"" "runc $1.c;"
}
run nodata_mklik 'double x = mklik(0);'
run nodata_fixlik 'double x = fixlik(0, NULL);'
case_line "=== six taxa of DNA, two trees" "proc _dna.dat; rseed 1; lik 0; lik 1;"
run lik 'void main() { zem("rseed 1;"); printf("lik(0) %.6f\n", lik(0)); zem("rseed 1;"); printf("lik(1) %.6f\n", lik(1)); }'
same lik_expression 'lik(1)' 'lik[1]'
run lik_tree_high 'double x = lik(2);'
run lik_tree_negative 'double x = lik(-1);'
case_line "=== ten taxa of the Mk calculators, a ladder tree, and a bush of the same taxa" "proc _mk.dat; tread (A B C D E F G H I J);"
same mklik 'mklik(0)' 'mklik[0]'
same implik 'implik(0)' 'implik[0]'
same simplik 'simplik(0)' 'simplik[0]'
same mplik 'mplik(0)' 'mplik[0]'
same smplik 'smplik(0)' 'smplik[0]'
case_line "=== the branch lengths: 0.1 everywhere, branch 12 optimised" "var: x blen[19]; loop 0 18 set blen[#1] 0.1; stop set blen[12] -1;"
run fixlik 'void main() { int i; double s, m; for (i = 0; i < 19; i++) len[i] = 0.1; len[12] = -1; zem("rseed 1;"); s = fixlik(0, len); zem("rseed 1;"); m = xval("fixlik[0 blen]"); printf("fixlik %.6f, expression %.6f: %s\n", s, m, s == m ? "equal" : "DIFFER"); len[12] = 0.3; printf("branch 12 at 0.3: %.6f\n", fixlik(0, len)); }'
run fixlik_no_tags 'double x = fixlik(0, NULL);'
case_line "=== tree 0 tagged, the tags as lengths" "ttags *0; ttags +0 0.2; ttags +1 0.2; ttags +12 0.5;"
run fixlik_tags 'void main() { printf("fixlik(0, NULL) %.6f, expression %.6f\n", fixlik(0, NULL), xval("fixlik[0]")); }'
run fixlik_tree_first 'double x = fixlik(2, NULL);'
run mklik_polytomy 'double x = mklik(1);'
run mklik_after_polytomy 'void main() { printf("%.6f\n", smplik(0)); }'
run_session "macro=; report-;"
