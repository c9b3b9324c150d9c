# Shared by the refusal tables of this folder: run_mites_cases reads one statement a line from
# its input and runs each alone after the mites data, in a background run (which ends at the
# first error, status 255), showing what follows the data's report and the exit status. A case
# that does not end within a minute is stopped (status 124).
export LC_ALL=C
run_mites_cases() {
    while IFS= read -r statement; do
        printf 'proc _mult_mites.nex;\n%s\n' "$statement" >case.run
        echo "=== $statement"
        timeout 60 "$ZEM" bground "log stdout; proc case.run; zzz;" </dev/null | tail -n +7
        echo "status ${PIPESTATUS[0]}"
    done
}
