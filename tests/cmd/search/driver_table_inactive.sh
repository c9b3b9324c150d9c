# The search drivers on data with inactive taxa. Plan: as in driver_table.sh (one ZEM session
# per kind of data runs every driver from a fresh start; after each, every stored tree is scored
# afresh and the row says whether those scores lie in the range the driver reported, the least
# at its lower end; "mult" and "bbreak" keep suboptimal trees; "resample" leaves the weights as
# it found them), with some taxa made inactive before the searches, so that the packed data
# hold fewer taxa than the matrix and every stored tree is mapped between the two numberings.
# The kinds: complexes of linked characters under per-character concavities; extended implied
# weighting with homoplasy assumed in missing entries; step matrices under implied weighting;
# continuous characters under a group constraint (one constrained taxon inactive).
export LC_ALL=C
. ./_driver_table.sh
links="xlinks=3; vodu=3; proc _directional_uninformative.dat; xlinks 1:1 <+2 2 0 >;
    xlinks 4:1 <+2 5 0 >;"
oracle=$CMD_TESTS/../oracle
cp "$CMD_TESTS/links/_directional_uninformative.dat" .
run_kind "complexes, concavities" 0.1 "$links xvodu (; taxcode - 3 11 17;"
run_kind "extended implied, missing" 0.1 "vodu=; proc $oracle/fullopt_oleary_sankoff.dat;
    xvodu (* 0.5; taxcode - 2 9 21;"
run_kind "Sankoff, implied" 0.1 "proc $oracle/fullopt_oleary_sankoff.dat; vodu = 3;
    taxcode - 5 22 30;"
run_kind "continuous, group constraint" 1 "proc _table16.dat; force + [ 1 2 3 4 ]; constrain =;
    taxcode - 3 9;"
rm -f session.out _directional_uninformative.dat
