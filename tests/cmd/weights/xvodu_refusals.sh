# The refusals of "xvodu", in one session (../_session.sh) where each case ends at its error
# ("error"). Cases after "+" run on the eight-taxon data read with implied weighting on.
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
while IFS= read -r statement; do
    case "$statement" in
    +*) setup_case "=== vodu =; proc _xvodu.dat; ${statement#+}" "vodu =; proc _xvodu.dat;" "${statement#+}" ;;
    proc*) setup_case "=== $statement" "proc _xvodu.dat;" "${statement#proc _xvodu.dat; }" ;;
    *) case_line "=== $statement" "$statement" ;;
    esac
done <<'CASES'
xvodu = ;
proc _xvodu.dat; xvodu = ;
+xvodu / ;
+xvodu / 2 x 0 1 ;
+xvodu [ 0 1 = 0 ;
+xvodu [ 0 2 / 12:3 ;
+xvodu ] / 12:23 ;
+xvodu ] / 4 ;
+xvodu ] / 12 3 ;
+xvodu ( / 3 ;
+xvodu ( -0 / 3 ;
+xvodu ( 0 / 1001 ;
+xvodu ( * 1.5 ;
+xvodu ( * 0.5 < 0.5 ;
+xvodu ( = 0.5 / 0 ;
+xvodu & bogus ;
+xvodu & size ;
+xvodu = ; xvodu [ 0 1 ; xvodu ( 0 / 2 ; scores ;
CASES
run_setup_session "macro=;" | grep -v "^Reading from _xvodu\|^'eight taxa\|^Matrix (8x8\|^1 trees read\|^Again reading"
