# The refusals of "kleex" in one ZEM session: no data, too few or too many active characters and
# taxa, cells that are not 0 or 1 alone (the first offending cell, taxon by taxon, decides) and
# continuous characters (also inactive); the trees in memory stay as they were. Data files are
# read in cases of their own.
export LC_ALL=C
. "$CMD_TESTS/cscript/_cases.sh"
case_line "=== no data" "kleex;"
case_line "=== read binary data" "proc _kleex.dat;"
case_line "=== one active character" "ccode ] 1.8; kleex;"
case_line "=== no active character" "ccode ] 0; kleex;"
case_line "=== 1025 active taxa" "xread / 2 1025; kleex;"
case_line "=== 10241 active characters" "xread / 10241 4; kleex;"
case_line "=== 4 taxa and 2 characters are enough" "xread / 2 4; kleex;"
case_line "=== read bad cells" "proc _kleex_bad.dat; tread (a (b (c (d e))));"
case_line "=== a polymorphic cell" "kleex;"
case_line "=== a missing cell" "ccode ] 0; kleex;"
case_line "=== state 2" "ccode ] 1; kleex;"
case_line "=== the tree is kept" "tplot;"
case_line "=== read a continuous character" "proc _kleex_cont.dat;"
case_line "=== an inactive continuous character" "ccode ] 0; kleex;"
run_session "macro=;"
