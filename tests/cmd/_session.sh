# Tables of refusals in one ZEM session, through the runner of cscript/_cases.sh (case_line,
# run_session): a case may begin with commands that set it up, such as reading its data. What
# they print is not shown, and the goto-on-error target is set again after them, as a setup
# may set its own. run_session needs "macro=;" among its commands.
. "$CMD_TESTS/cscript/_cases.sh"
# setup_case HEADER SETUP COMMANDS: adds a case that runs SETUP unseen, then COMMANDS
setup_case() {
    case_line "$1" "log /dev/null; $2 goto ] ; log stdout; goto [ _cases.run c$((cases + 2)) ; $3"
}
# new_session: starts another list of cases (after run_setup_session)
new_session() {
    . "$CMD_TESTS/cscript/_cases.sh"
}
# run_setup_session COMMANDS: run_session, without the lines the log's reopening adds
run_setup_session() {
    run_session "$1" | grep -v -e '^Again reading from _cases.run' -e '^Log file: stdout'
}
