# The refusals of "collapse": each case runs alone (a background run ends at the first error,
# status 255), after a valid form so that the rule in force is seen not to matter.
export LC_ALL=C
run_case() {
    printf '%s\n' "$1" >case.run
    echo "=== $1"
    "$ZEM" bground "log stdout; proc case.run; zzz;" </dev/null | tail -n +2
    echo "status ${PIPESTATUS[0]}"
}
while IFS= read -r statement; do
    run_case "$statement"
done <<'CASES'
collapse 2 ; collapse rule 2 ;
collapse rule ;
collapse rule 13 ;
collapse 7 ;
collapse zzz ;
collapse ruler ;
CASES
