# The refusals of "vodu", in one session (../_session.sh) where each case ends at its error
# ("error"). Cases marked "+" run on the ten-taxon data read with implied weighting on, cases
# marked "-" on the same data read with it off; the others run with it off (as some cases turn
# it on before they refuse, each case sets it first, unseen). With implied weighting off a
# bare number is left unread, so the next command word is "7".
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
while IFS= read -r statement; do
    case "$statement" in
    +*) setup_case "=== vodu =; proc _vodu_ten.dat; ${statement#+}" "vodu =; proc _vodu_ten.dat;" "${statement#+}" ;;
    -*) setup_case "=== proc _vodu_ten.dat; ${statement#-}" "vodu -; proc _vodu_ten.dat;" "${statement#-}" ;;
    *) setup_case "=== $statement" "vodu -;" "$statement" ;;
    esac
done <<'CASES'
vodu = 1001 ;
vodu = 0 ;
vodu : ;
vodu / ;
vodu 7 ;
vodu < ;
vodu < 1 ;
vodu < 0.5 2 ;
vodu < 5 ;
vodu | ;
vodu [ ;
vodu [ 1 1 ;
-vodu [ 1 1 ;
+vodu [ 1 x ;
+vodu [ 0 1 1 ;
+vodu | 7 ;
+vodu & / ;
CASES
run_setup_session "macro=;"
