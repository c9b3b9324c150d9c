# Shared by the refusal tables of this folder: run_cases SETUP reads one case a line from its
# input and runs the cases in one ZEM session (../_session.sh), each after SETUP (unseen), so
# that what follows the trees read shows; an error ends its case ("error"), and the session's
# own status follows the last case. Macros are on in a session and reports off, as in a
# background run.
export LC_ALL=C
run_cases() {
    . "$CMD_TESTS/_session.sh"
    keep_blanks=1
    while IFS= read -r case; do
        setup_case "=== $case" "$1" "$case"
    done
    run_setup_session "macro=; report-;"
}
# run_alone SETUP CASE: a case that macros would change, in a background run of its own that
# shows the place of the error and the exit status
run_alone() {
    echo "=== $2"
    "$ZEM" bground "log stdout; $1 $2 zzz;" </dev/null | sed '1,/^[0-9]* trees read/d'
    echo "status ${PIPESTATUS[0]}"
}
