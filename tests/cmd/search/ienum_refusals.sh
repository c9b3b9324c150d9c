# What "ienum" refuses in a background run (which ends at the first error, status 255): a wrong
# option, a sample of suboptimal or collapsed trees, a tree constraint with floating taxa, and
# extended implied weights; each alone after the data.
export LC_ALL=C
run_case() {
    printf 'proc _mult_mites.nex;\n%s\n' "$1" >case.run
    echo "=== $1"
    "$ZEM" bground "log stdout; proc case.run; zzz;" </dev/null | tail -n +7
    echo "status ${PIPESTATUS[0]}"
}
while IFS= read -r statement; do
    run_case "$statement"
done <<'CASES'
ienum x;
collapse none; subopt 1; ienum &;
collapse 3; ienum &;
force == (0 (1 2 3) (4 5 6 7 8 9)); constrain=; ienum;
vodu=; proc _mult_mites.nex; xvodu=; ienum;
CASES
