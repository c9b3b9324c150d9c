# Shared by the refusal tables of this folder: run_cases SETUP reads one case a line from its
# input and runs ZEM on "log stdout; SETUP CASE zzz;", showing what follows the trees read and
# the exit status.
export LC_ALL=C
run_cases() {
    while IFS= read -r case; do
        echo "=== $case"
        "$ZEM" bground "log stdout; $1 $case zzz;" </dev/null | sed '1,/^[0-9]* trees read/d'
        echo "status ${PIPESTATUS[0]}"
    done
}
