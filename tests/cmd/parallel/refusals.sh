# Refusals of the parallel command without a daemon or a launcher (a master starts in MPI
# mode), each ending its own background run: no data; words that name no subcommand; the
# subcommands of later versions; the readers of "begin" (name, size, host word, options,
# tree selections, instructions); a job whose tasks cannot be started (no pool, and MPI's
# spawn has no processes to give, after the notice about a missing hostfile); collections
# without jobs; a missing hostfile; and a hostfile of more hosts than a job may have.
run() {
    timeout 20 "$ZEM" bground "log stdout; $1" </dev/null | grep -v '^Reading\|^Matri\|^.Cyto\|^Again'
    echo "status ${PIPESTATUS[0]}"
}
run "pzem;"
for word in close frobnicate skipto goto mnemonic setdata cleansig again resume pause gwait \
    wait stop halt kill; do
    run "proc _cytb10.dat; pzem $word;"
done
D="proc _cytb10.dat; mult=rep 1; pzem begin"
for begin in "9x = return;" "= return;" "j 1001 = return;" "j 2 here = return;" "j 2 myself ;" \
    "j 2 / frob = return;" "j 2 / sectors = return;" "j 2 / swap 0 = return;" \
    "j 2 / dskdata = return;" "j 2 / ram x 0 = return;" "j 2 / trees 0 0 = return;" \
    "j 2 / trees * / trees 1 0 = return;" "j 2 / trees 1 0 / trees * = return;" \
    "j 2 / trees 1 0 trees 1 0 trees 1 0 trees 1 0 trees 1 0 trees 1 0 trees 1 0 trees 1 0
    trees 1 0 = return;" "j 2 = ... return;" "j 2 = mult;" "j 2 = quote here; return;"; do
    run "$D $begin"
done
run "proc _cytb10.dat; pzem get j1;"
run "proc _cytb10.dat; pzem getbufs j1;"
run "proc _cytb10.dat; pzem spy; quote nothing to spy; pzem hfile; zzz;"
run "proc _cytb10.dat; pzem hfile missing.txt;"
for i in $(seq 0 1000); do echo "host$i"; done >hostfile
run "proc _cytb10.dat; pzem hfile; pzem begin j = return;"
