# A native "xread" that fails leaves the data set, its settings and its trees as they were;
# only a read that succeeds replaces them. In one session (../_session.sh): data, two trees
# and character settings are loaded; reads that fail (a row too short, a bad state after a
# header that changes the data type and the gaps, a bad state inside a macro loop) each show
# their message, and the data, trees and settings are then shown unchanged. The same with
# landmark data, after reads that fail once their landmark tables were built (named blocks,
# configurations of different sizes); the landmark data read again over themselves and then
# rescaled continuous data read over them are as read the first time. Last, gaps are read as
# missing again: the "gaps" of the failed header did not stay (nor did its data type: letters
# are states 10 and up in the next plain matrix).
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
keep_blanks=1
trees='tread (Alpha (Beta (Gamma (Delta Eps)))) * (Alpha ((Beta Gamma) (Delta Eps)));'
show='xread *; tplot *; ccode;'
setup_case "=== data, trees and settings" "" "proc _keep.dat; $trees ccode +0 /3 1 [2; $show"
setup_case "=== a row too short" "" "proc _fail_short.run;"
setup_case "=== as they were" "" "$show"
setup_case "=== a bad state after a header for DNA with gaps" "" "proc _fail_state.run;"
setup_case "=== as they were" "" "$show"
setup_case "=== a bad state in a macro loop" "" "proc _fail_loop.run;"
setup_case "=== as they were" "" "$show"
setup_case "=== letters read as states 10 and up: the data type as it was" "" \
    "xread 2 4 Alpha A0 Beta B1 Gamma C0 Delta 01; xread *;"
lm_trees='tread ((Alpha Beta) (Gamma (Delta Eps)));'
lm_show='xread *; tplot; scores;'
setup_case "=== landmark data" "" "proc _keep_lm.dat; $lm_trees $lm_show"
setup_case "=== named blocks with landmarks" "" "proc _fail_named_landmarks.run;"
setup_case "=== as they were" "" "$lm_show"
setup_case "=== configurations of different sizes" "" "proc _fail_landmark.run;"
setup_case "=== as they were" "" "$lm_show"
setup_case "=== the landmark data read again" "" "proc _keep_lm.dat; $lm_trees $lm_show"
setup_case "=== continuous values rescaled, read over landmark data" "" \
    "proc _keep_cont.dat; xread *; nstates [; xread *; nstates ];"
setup_case "=== gaps read as missing" "" "nstates dna; proc _gaps_after.run;"
run_setup_session "macro=; report-; warn-;"
