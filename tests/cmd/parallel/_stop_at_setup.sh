# Sourced by the tests of a pool member that dies while a job is set up (after _mpi.sh).
# stop_at_setup N WORD KILL COMMANDS: the commands run by a master with a pool of N members;
# ZEM_POOL_STOP_AT_SETUP=WORD has a member stop itself in a set-up, and
# _kill_stopped_member_mpi.sh KILL (its arguments) kills it or another member. Shown: the
# pool's words of lost members, the results got, the notes and the tasks they list, and a job
# begun short of members.
stop_at_setup() {
    export ZEM_POOL_STOP_AT_SETUP=$2
    sh _kill_stopped_member_mpi.sh $3 &
    local killer=$!
    zem_mpi "$1" "$4" |
        grep -E "^P-ZEM: (lost|gave|It couldn.t)|^Got results|^NOTE|^ +[0-9]+ *$"
    # (The watcher, when the member never stopped, ends with the run.)
    kill $killer 2>/dev/null
    wait $killer 2>/dev/null
    return 0
}
