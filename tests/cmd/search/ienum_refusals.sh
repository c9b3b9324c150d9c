# What "ienum" refuses in a background run (which ends at the first error, status 255): a wrong
# option, a sample of suboptimal or collapsed trees, a tree constraint with floating taxa, and
# extended implied weights; each alone after the data.
source ./_mites_cases.sh
run_mites_cases <<'CASES'
ienum x;
collapse none; subopt 1; ienum &;
collapse 3; ienum &;
force == (0 (1 2 3) (4 5 6 7 8 9)); constrain=; ienum;
vodu=; proc _mult_mites.nex; xvodu=; ienum;
CASES
