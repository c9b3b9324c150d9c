# The refusals of "mrp" in one ZEM session: without trees, and with trees of which no character
# can be made, which leaves the data and the trees as they were.
export LC_ALL=C
. "$CMD_TESTS/cscript/_cases.sh"
case_line "=== no trees" "keep 0; mrp;"
case_line "=== star tree" "tread (a b c d e f g); mrp;"
case_line "=== the data and the tree are kept" "xread *; tplot;"
case_line "=== unrooted: one group, under the root" "keep 0; tread (a (b c d e f g)) * (a b c d e f g); mrp -;"
case_line "=== rooted: one character" "mrp; xread *;"
case_line "=== the new data have no trees" "mrp -;"
run_session "macro=; proc _mrp.dat;"
