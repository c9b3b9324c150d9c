# Every refusal of "taxcode", "taxlabels", "xinact" and "ancstates", in one session
# (../_session.sh): each case reads the ten taxa again (unseen) and ends at its error
# ("error"); the first cases run before any data are read. The refusals for too few active
# taxa and for an inactive outgroup run last in shell mode, where the command loop goes on, to
# show that every taxon (taxon 4, deactivated before, included) is active again afterwards.
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
keep_blanks=1
run_case() {
    if [ "$1" = data ]; then
        setup_case "=== $2" "proc _taxa.dat;" "$2"
    else
        case_line "=== $2" "$2"
    fi
}
run_case none 'taxcode ;'
run_case none 'taxlabels 0 ;'
run_case none 'xinact ;'
run_case none 'ancstates ;'
while IFS= read -r statement; do
    run_case data "$statement"
done <<'CASES'
taxcode . ;
taxcode {0} ;
taxcode * ;
taxcode 10 ;
taxcode - Omega ;
taxlabels 10 ;
taxlabels 0 Be zz Ga ;
ancstates 7 ;
ancstates 0 zz ;
CASES
run_setup_session "macro=; report-;"
state_case() {
    printf '%s\n' "$1" >case.run
    echo "=== $1"
    rm -f f.log
    printf 'taxcode ;\nzzz;\n' |
        "$ZEM" "log f.log; proc _taxa.dat; taxcode - 4 ; proc case.run;" >/dev/null 2>&1
    echo "status $?"
    sed -n '/^Reading from case.run/,$p' f.log | tail -n +2
}
state_case 'taxcode - 1 2 3 5 6 7 8 ;'
state_case 'taxcode - 0 ;'
