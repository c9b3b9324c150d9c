# A task of a "dskdata" job over MPI that can open the disk-data file but not make a stream of
# it (fdopen fails, as when no memory is left: _no_fdopen.c, preloaded into the task) reports
# a file it cannot open and answers 0, so the master gives the job up; it once read the
# missing stream as a header naming -1 characters ("Disk data is for -1 characters").
source ./_mpi.sh
if ! command -v cc >/dev/null || ! cc -shared -fPIC -o no_fdopen.so _no_fdopen.c -ldl 2>/dev/null; then
    echo "no C compiler for the preloaded library"
    exit 77
fi
# A sanitizer build would refuse a library loaded before its own.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
mkdir -p dd
zem_mpi 1 "proc _cytb10.dat; report -; pzem setdata [ $PWD/dd ] ; zzz;" >/dev/null
ls -A dd
timeout 180 mpiexec "${mpi_launch[@]}" -n 1 "$ZEM" bground "log stdout; proc _cytb10.dat; report -;
pzem setdata = $PWD/dd ; pzem begin j1 1 / dskdata = return; zzz;" : \
    -n 1 -env LD_PRELOAD "$PWD/no_fdopen.so" "$ZEM" mpi_slaveproc </dev/null 2>task.err |
    sed -n '/Spawned/,$p'
tr -d '\r' <task.err | grep -ao "Disk data is for.*\|Problems creating disk file.*\|Sorry, some error.*"
