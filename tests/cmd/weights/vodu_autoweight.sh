# Extended implied weighting and auto-weighted optimization exclude each other: "vodu +" is
# refused while extended implied weighting is on, "xvodu =" while auto-weighting is on; "vodu ="
# turns auto-weighting off, after which "xvodu =" passes. One session (../_session.sh); every
# case reads the eight-taxon data with implied weighting on, and extended implied weighting and
# auto-weighting off, first.
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
while IFS= read -r statement; do
    setup_case "=== $statement" "vodu =; proc _xvodu.dat; xvodu -; vodu =;" "$statement"
done <<'CASES'
xvodu = ; vodu + ;
vodu + ; xvodu = ;
vodu + 2 ; vodu ; vodu = ; vodu ; xvodu = ; vodu ;
CASES
run_setup_session "macro=;"
