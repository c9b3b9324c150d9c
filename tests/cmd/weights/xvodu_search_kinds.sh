# Searches under extended implied weighting with the kinds of characters whose insertion, clip
# and move costs take their own paths: every stored tree scored afresh (full optimization) must
# lie in the range the search reported, the least at its lower end. Kinds: asymmetric step
# matrices in a weighting set (the clipped subtree's rerooted steps), beside one of constant
# weight; symmetric step matrices in a set and of constant weight; complexes of linked
# characters in a set; per-character concavities with the missing-entry model and a set; a
# constant-weight continuous character beside discrete sets. The table itself (drivers, check)
# is the one of the search folder's driver table.
export LC_ALL=C
. "$CMD_TESTS/search/_driver_table.sh"
oracle=$CMD_TESTS/../oracle
cp "$CMD_TESTS/links/_directional_uninformative.dat" .
# The drivers that swap, fuse and search sectors, each from a Wagner tree of its own.
skip="mult-after rebuild xmult ratchet drift ratchet-more ratchet-fuse drift-more drift-fuse"
skip="$skip tfuse-xroot hybrid resample preproc xmult-more wagner-random wagner-sas wagner-ias wagner-cas"
skip="$skip wcluster ienum"
run_kind "asymmetric in a set" 0.1 "vodu=; proc $oracle/fullopt_dikow_asymmetric.dat; xvodu =;
    xvodu [ 0 1 2 3 5; xvodu / 2 4;" "$skip"
run_kind "Sankoff, set and constant" 0.1 "vodu=; proc $oracle/fullopt_oleary_sankoff.dat;
    xvodu =; xvodu [ 0 2 4 6 8; xvodu / 1 x 0.5 3 7;" "$skip"
run_kind "complexes in a set" 0.1 "xlinks=3; vodu=3; proc _directional_uninformative.dat;
    xlinks 1:1 <+2 2 0 >; xlinks 4:1 <+2 5 0 >; xvodu =; xvodu [ 0 1 2 3 4 5 6 7 8 9 10 11;" "$skip"
run_kind "concavities, missing entries" 0.1 "vodu=; proc $oracle/fullopt_oleary_sankoff.dat;
    xvodu ( * 0.5 < 3 / 4; xvodu [ 1 2 5;" "$skip"
run_kind "continuous constant" 0.1 "vodu=; proc $oracle/fullopt_mixed_continuous.dat; xvodu =;
    xvodu [ 4 5 6 7 8 9; xvodu / 2 1 3;" "$skip"
rm -f session.out _directional_uninformative.dat
