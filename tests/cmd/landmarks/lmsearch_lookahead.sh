# "lookahead" in landmark searches (serial, with the taxa's points added to the grids, and with
# nested grids): each child's candidates are scanned in order of their cost and the scan stops
# early. It finds the same least costs as the full scan, so the same searches run: the same
# rearrangements, scores and trees, with and without it, and each tree's length is the score
# the search reports.
export LC_ALL=C
for option in nolookahead lookahead; do
    echo "=== lmark $option"
    "$ZEM" bground "log stdout; proc _lmtree.dat; lmark threads 0; lmark termpoints +;
        lmark nest 2 0.5; lmark $option; rseed 1; mult=replications 2; length; lmark nest 0;
        mult=replications 1; length;" </dev/null |
        grep -a -E "^(Total rearr|Best score|      0 )"
done
