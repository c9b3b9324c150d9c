# An error in the commands of a sector ends the sectorial search and leaves every level: the
# whole data set is weighted as before the search, whatever the commands switched before the
# error (implied weighting on with k = 5 inside, "nstates" refused at the sector's level).
export LC_ALL=C
. "$CMD_TESTS/cscript/_cases.sh"
case_line "=== sectsch with weighting switched, then an error" \
    "sectsch = [ vodu = 5 ; mult ; nstates 8 ; ] ;"
case_line "=== the weighting and the score after it" "vodu ; score ;"
run_session "sectsch: recurse 1; proc _aria2015.nex; rseed 1; mult=wagner rep 1;
sectsch: minsize 10 maxsize 10 selfactor = 2; macro=;"
rm -f _cases.run _headers.txt
