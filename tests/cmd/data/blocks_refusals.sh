# Every refusal of "blocks": each case runs alone on the apes (a background run ends at the
# first error, status 255); the first case runs before any data are read.
export LC_ALL=C
run_case() {
    printf '%s\n' "$2" >case.run
    echo "=== $2"
    if [ "$1" = data ]; then
        "$ZEM" bground "log stdout; proc _groups.dat; proc case.run; zzz;" </dev/null |
            sed -n '/^Reading from case.run/,$p' | tail -n +2
    else
        "$ZEM" bground "log stdout; proc case.run; zzz;" </dev/null | tail -n +2
    fi
    echo "status ${PIPESTATUS[0]}"
}
run_case none 'blocks ;'
while IFS= read -r statement; do
    run_case data "$statement"
done <<'CASES'
blocks 0 12 ;
blocks 0 3 x ;
blocks 0 ; blocks = 1 ;
blocks = 4 ;
blocks = 1.4 ;
blocks = 2.x ;
blocks = 2x ;
blocks = zzz ;
blocks 0 3 ; blocks = 2 last ;
blocks = ;
blocks = 2 ; blocks = 1 ;
blocks 0 11 ; blocks = 2 ;
CASES
