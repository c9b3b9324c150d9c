# "lik" leaves continuous and landmark characters out: on a matrix of two continuous characters
# and six bases it warns (once a run) and gives the value of the bases alone, in the command and
# the expression; a list of continuous characters only, and a matrix of landmarks, are refused
# (status 255); characters whose cells are all missing give 0 with no error, not a NaN.
export LC_ALL=C
run() {
    echo "=== $2"
    "$ZEM" bground "log stdout; proc $1; $2 zzz;" </dev/null | sed '1,/^1 trees read/d'
    echo "status ${PIPESTATUS[0]}"
}
tree="tread (One (Two (Three (Four Five))));"
run _mixed.dat "$tree rseed 1; lik; rseed 1; lik 0 / 2.7; macro=; var: x; rseed 1; set x lik[0]; quote 'x'; set x lik[0 2.7]; quote 'x';"
run _mixed.dat "$tree lik 0 / 0 1;"
run _mixed.dat "$tree macro=; var: x; set x lik[0 1];"
cp "$CMD_TESTS/landmarks/_lmtree.dat" .
run _lmtree.dat "lik;"
run _mixed.dat "$tree lik 0 / 8;"
