# What "pfijo" refuses, each case in one session (no progress rows) on 35 taxa with one tree
# (an error ends only its case): a wrong character after the command word, an unknown word,
# option numbers out of range or missing (the limits themselves accepted: 1 and 99999 cycles,
# a slack of 0, and last chunks of 17 of 35 taxa), the slack changed with "=" (kept as it was)
# and with ":" (taken), a tree number that is no stored tree, no trees at all, and a buffer
# with fewer than eight free slots (with exactly four free, the note on the capacity needed to
# continue comes first; eight free are enough).
source "$CMD_TESTS/cscript/_cases.sh"
while IFS= read -r statement; do
    case_line "=== $statement" "$statement"
done <<'CASES'
pfijo x;
pfijo 0 x;
pfijo: bogus;
pfijo: autofuse;
pfijo: drift;
pfijo: chunksize 9;
pfijo: chunksize 18;
pfijo: numsels 0;
pfijo: numsels 100000;
pfijo: numsels 99999 numsels 1 numsels 30;
pfijo: phtus 0;
pfijo: phtus 101;
pfijo: phtus;
pfijo: slack 101;
pfijo: slack;
pfijo= slack 20; pfijo:;
pfijo: slack 20; pfijo: slack 0;
pfijo 1;
hold 5; pfijo = numsels 1;
hold 8; pfijo = numsels 1;
hold 9; pfijo = numsels 1 drift 0; hold 100; keep 1;
keep 0; pfijo;
keep 0; mult=replications 1; pfijo: chunksize 17; pfijo:;
CASES
run_session "report-; macro=; proc _aria2015.nex; hold 100; rseed 1; mult=replications 1; keep 1;"
