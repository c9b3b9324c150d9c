# The refusals of "xvodu": each case runs alone (a background run ends at the first error,
# status 255). Cases after "+" run on the eight-taxon data read with implied weighting on.
export LC_ALL=C
run_case() {
    printf '%s\n' "$1" >case.run
    echo "=== $1"
    "$ZEM" bground "log stdout; proc case.run; zzz;" </dev/null | tail -n +2 | grep -v "^Reading from _xvodu\|^'eight taxa\|^Matrix (8x8\|^1 trees read\|^Again reading"
    echo "status ${PIPESTATUS[0]}"
}
while IFS= read -r statement; do
    case "$statement" in
    +*) statement="vodu =; proc _xvodu.dat; ${statement#+}" ;;
    esac
    run_case "$statement"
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
