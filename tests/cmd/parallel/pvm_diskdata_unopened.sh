# A task of a "dskdata" job over PVM (a daemon of the test's own) that can open the disk-data
# file but not make a stream of it (fdopen fails, as when no memory is left: _no_fdopen.c,
# preloaded into the processes) says on its error stream that it cannot open the file, answers
# 0 and ends; the master's job returns no results. It once read the missing stream as a header
# naming another number of characters ("NC is read as -1", then "wrong file, char. number").
source ./_pvm.sh
if ! command -v cc >/dev/null || ! cc -shared -fPIC -o no_fdopen.so _no_fdopen.c -ldl 2>/dev/null; then
    echo "skipped: no C compiler for the preloaded library"
    exit 77
fi
mkdir -p dd
zem_pvm "proc _cytb10.dat; pzem pvm; report -; pzem setdata [ $PWD/dd ] ; zzz;" >/dev/null
head -c 20 dd/.zem_tmpfile | head -1
# A sanitizer build would refuse a library loaded before its own.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
export LD_PRELOAD=$PWD/no_fdopen.so PVM_EXPORT=ZEMTEST:LD_PRELOAD:ASAN_OPTIONS
zem_pvm "proc _cytb10.dat; pzem pvm; report -; pzem setdata = $PWD/dd ;
pzem begin j1 1 / dskdata = return; pzem get j1; zzz;" | sed -n '/^Got results/p'
unset LD_PRELOAD
cat "$PVM_TMP"/pvml.* 2>/dev/null | grep -ao "Problems creating disk file.*\|NC is read as.*" |
    sed -E "s|$PWD|.|g"
