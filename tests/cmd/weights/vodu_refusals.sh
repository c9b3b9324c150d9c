# The refusals of "vodu": each case runs alone (a background run ends at the first error,
# status 255). Cases marked "+" run on the ten-taxon data read with implied weighting on,
# cases marked "-" on the same data read with it off. With implied weighting off a bare
# number is left unread, so the next command word is "7".
export LC_ALL=C
run_case() {
    printf '%s\n' "$1" >case.run
    echo "=== $1"
    "$ZEM" bground "log stdout; proc case.run; zzz;" </dev/null | tail -n +2 |
        grep -v "^Reading from _vodu\|^'ten taxa\|^Matrix (3x10\|^1 trees read\|^Again reading"
    echo "status ${PIPESTATUS[0]}"
}
while IFS= read -r statement; do
    case "$statement" in
    +*) statement="vodu =; proc _vodu_ten.dat; ${statement#+}" ;;
    -*) statement="proc _vodu_ten.dat; ${statement#-}" ;;
    esac
    run_case "$statement"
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
