#!/usr/bin/env bash
# Times parallel jobs on the bundled 500-taxon matrix (examples/zilla.dat): "pzem begin" to
# "Got results" of 1, 2 and 4 tasks each running "mult=replications 5" (no trees sent), over
# MPI (the master and a pool of four under mpiexec) and over PVM (a daemon of the script's
# own); the time from "begin" until the last task holds its data; and the wall and CPU time of
# the whole run, every process of it included (bench_parallel reaps them). One serial
# "mult=replications 5" gives the time of one task's work for comparison.
# Data on disk over MPI and PVM: "pzem setdata" of the matrix (one writer per host of the pool
# or of the virtual machine, here the one host), and the time from "begin" until 4 tasks hold
# their data read from that file ("dskdata"), against the same begin with the data sent.
# Goals: the data reach 4 tasks within 0.25 s; 4 tasks take at most 1.3 times one task's time
# on 4 cores; setdata within 0.3 s; the dskdata begin no slower than sending.
# Usage: bench/parallel.sh [build folder]   (ZEM_BENCH_DISK_ONLY=1: the disk-data part alone)
set -euo pipefail
target=bench_parallel
source "$(dirname "$0")/bench_setup.sh"
zem=$build/zem
cp "$here/examples/zilla.dat" "$work/"
cd "$work"
export PVM_ROOT=/usr/lib/pvm3 PVM_ALLOW_ROOT=1 PVM_TMP=$work/pvm HOME=$work
mkdir -p "$PVM_TMP"
mark='system cat /proc/uptime >> marks.txt ^'

# The seconds between two marks of a file of /proc/uptime lines.
between() { awk -v a="$2" -v b="$3" 'NR == a { x = $1 } NR == b { y = $1 } END { printf "%.2f", y - x }' "$1"; }

run_job() {  # tasks, back end
    rm -f marks.txt received.txt
    local mode=""
    [ "$2" = pvm ] && mode="pzem pvm;"
    local line="log /dev/null; proc zilla.dat; $mode $mark
pzem begin j1 $1 / notrees = system cat /proc/uptime >> received.txt ^ mult=replications 5; return;
$mark pzem get j1; $mark zzz;"
    local cost
    if [ "$2" = mpi ]; then
        cost=$("$build/bench_parallel" "mpiexec -n 1 $zem bground '$line' : -n 4 $zem mpi_slaveproc </dev/null >/dev/null 2>&1")
    else
        cost=$("$build/bench_parallel" "{ echo quit | pvm; } >/dev/null 2>&1; $zem bground '$line' </dev/null >/dev/null 2>&1; { echo halt | pvm; } >/dev/null 2>&1; true")
    fi
    local last
    last=$(sort -n received.txt | tail -1 | cut -d' ' -f1)
    local data
    data=$(awk -v l="$last" 'NR == 1 { printf "%.2f", l - $1 }' marks.txt)
    printf '%s, %i task(s): data to all tasks %s s; begin to "Got results" %s s; whole run: %s\n' \
        "$2" "$1" "$data" "$(between marks.txt 1 3)" "$cost"
}

# Data on disk: setdata, then a begin of 4 tasks reading the file, or sent the data.
run_disk() {  # option, back end
    rm -f marks.txt received.txt
    local option=$1 mode=""
    [ "$2" = pvm ] && mode="pzem pvm;"
    local line="log /dev/null; proc zilla.dat; $mode $mark pzem setdata [ $work ] ; $mark
pzem begin j1 4 / notrees $option = system cat /proc/uptime >> received.txt ^ return;
pzem get j1; zzz;"
    if [ "$2" = mpi ]; then
        mpiexec -n 1 "$zem" bground "$line" : -n 4 "$zem" mpi_slaveproc </dev/null >/dev/null 2>&1 || true
    else
        { echo quit | pvm; } >/dev/null 2>&1 || true
        "$zem" bground "$line" </dev/null >/dev/null 2>&1 || true
        { echo halt | pvm; } >/dev/null 2>&1 || true
    fi
    local last
    last=$(sort -n received.txt | tail -1 | cut -d' ' -f1)
    printf '%s, setdata %s s; begin of 4 tasks%s: data to all tasks %s s\n' "$2" \
        "$(between marks.txt 1 2)" "${option:+ ($option)}" \
        "$(awk -v l="$last" 'NR == 2 { printf "%.2f", l - $1 }' marks.txt)"
}
if [ "${ZEM_BENCH_DISK_ONLY:-0}" = 1 ]; then
    for back_end in mpi pvm; do
        run_disk dskdata "$back_end"
        run_disk "" "$back_end"
    done
    exit 0
fi

# Task 0 of each job runs with the first seed its master draws (ranseed 1): so does this run.
rm -f marks.txt
cost=$("$build/bench_parallel" "$zem bground 'log /dev/null; proc zilla.dat; rseed 1804289383; $mark mult=replications 5; $mark zzz;' </dev/null >/dev/null 2>&1")
echo "serial (task 0's seed): mult=replications 5 $(between marks.txt 1 2) s; whole run: $cost"
for back_end in mpi pvm; do
    for tasks in 1 2 4; do run_job "$tasks" "$back_end"; done
done
for back_end in mpi pvm; do
    run_disk dskdata "$back_end"
    run_disk "" "$back_end"
done
