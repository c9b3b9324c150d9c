# Every refusal of the matrix reader, in one session (../_session.sh): each fixture
# _xread_NAME.run holds one matrix (or one "xread" form) that is refused; the report names the
# fixture and its error ends the case ("error"). Each case first puts back the default cells
# with "nstates 16" (unseen), which also drops any data left.
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
keep_blanks=1
for f in _xread_*.run; do
    setup_case "=== $f" "nstates 16;" "proc $f;"
done
run_setup_session "macro=; report-;"
