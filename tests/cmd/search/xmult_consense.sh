# Consensus stabilization on landmark data ends. Plan: "xmult" with "consense" on the 12 ape
# skulls (landmark scores are not whole numbers: a stored tree of the best score, scored again,
# may come out a rounding unit above it, and must still enter the running consensus), with
# "verbose" reporting every check; the run must end within the time-out, report its checks and
# save the consensus. Printed: the checks' reports (elapsed time masked) and the end of the run.
export LC_ALL=C
timeout 60 "$ZEM" bground "log stdout; proc $CMD_TESTS/../data/lm_apes12.dat; lmark threads 0;
    rseed 1; xmult=rep 2 norss nocss consense 2 conbase 2 verbose; zzz;" </dev/null 2>/dev/null |
    sed -n '/Calculated consensus/,$p' | grep -v -e '^ *$' -e 'rearrangements' |
    sed 's/ nodes) ([0-9:]*)/ nodes) (TIME)/'
echo "exit status ${PIPESTATUS[0]}"
