# Every refusal of the parenthetical tree reader, in one session (../_session.sh): each fixture
# _tread_NAME.run reads the small data set (but the first) and holds one "tread" that is
# refused; the report names the fixture and its error ends the case ("error"). Each case first
# drops the data of the one before with "nstates 16" (the default cells, unseen).
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
keep_blanks=1
for f in _tread_*.run; do
    setup_case "=== $f" "nstates 16;" "proc $f;"
done
run_setup_session "macro=; report-;"
