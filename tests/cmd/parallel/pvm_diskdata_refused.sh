# Tasks of "dskdata" jobs over PVM (a daemon of the test's own) that cannot use the disk-data
# file: a directory that does not exist, a directory without the file, and files whose header
# names another number of characters, of taxa or of bytes per cell. Each task says why on its
# error stream ("Problems creating disk file..." with the step and the directory, path or
# field; "NC is read as" first for the characters), which PVM writes to the daemon's log,
# answers 0 and ends; the master's job then returns no results.
source ./_pvm.sh
mkdir -p dd empty
zem_pvm "proc _cytb10.dat; pzem pvm; report -; pzem setdata [ $PWD/dd ] ; zzz;" >/dev/null
head -c 20 dd/.zem_tmpfile | head -1
cp dd/.zem_tmpfile good
refused() { # $1 the directory set for the job, $2 what is wrong
    echo "=== $2"
    zem_pvm "proc _cytb10.dat; pzem pvm; report -; pzem setdata = $1 ;
pzem begin j1 1 / dskdata = return; pzem get j1; zzz;" | sed -n '/^Got results/p'
}
refused "$PWD/nosuch" "no directory"
refused "$PWD/empty" "no file"
sed '1s/^705 10 1$/704 10 1/' good >dd/.zem_tmpfile
refused "$PWD/dd" "characters"
sed '1s/^705 10 1$/705 11 1/' good >dd/.zem_tmpfile
refused "$PWD/dd" "taxa"
sed '1s/^705 10 1$/705 10 2/' good >dd/.zem_tmpfile
refused "$PWD/dd" "cell size"
echo "=== the tasks' error streams"
cat "$PVM_TMP"/pvml.* 2>/dev/null | grep -ao "Problems creating disk file.*\|NC is read as.*" |
    sed -E "s|$PWD|.|g"
