# A slice of the kill loop (tests/xcheck/killloop.py; scripts/xcheck-kills runs it long): jobs
# of three tasks under MPI (the tests' launch form and the README's) and PVM, three runs of
# each, with a pool member or a task killed (KILL or TERM) at a moment drawn from a fixed seed,
# whose draws take every kind of job and, under each MPI form, members and tasks. Every run
# ends, the master survives, reports the loss and runs the commands after "pzem get", and
# leaves no process.
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
command -v mpiexec >/dev/null && command -v pvm >/dev/null || { echo "no mpiexec or pvm"; exit 77; }
python3 "$src/tests/xcheck/killloop.py" --zem "$ZEM" --backend all --seed 7 --runs 3 --timeout 120 \
    --quiet >loop.txt
status=$?
grep '^FAIL' loop.txt
[ $status -eq 0 ] && echo "kill loop: every run ended, with the loss reported and the later commands run"
