# Refusals of the PVM side (each ends its background run): without a daemon parallel mode is
# not entered and the subcommand is abandoned, its words up to its ";" (an instruction block
# to its end) read and dropped, none run as a command; with the test's own daemon, a new communication
# interval once in parallel mode, and the switch to MPI while a PVM job is pending.
PVM_ROOT=/usr/lib/pvm3 PVM_ALLOW_ROOT=1 PVM_TMP=$PWD/no_daemon HOME=$PWD timeout 20 "$ZEM" \
    bground "log stdout; proc _cytb10.dat; pzem pvm; pzem status; pzem get mult;
    pzem begin j1 2 / notrees = quote TASK; mult; return text; pzem again j1 = ...; return;
    pzem wait j1 quote; quote still running; zzz;" \
    </dev/null | sed -n '/^P-ZEM/,$p'
source ./_pvm.sh
run() {
    zem_pvm "proc _cytb10.dat; pzem pvm; $1" | sed -n '/^P-ZEM: PVM mode/,$p'
}
run "pzem commtime 5;"
run "pzem begin j1 1 = return; pzem mpi;"
