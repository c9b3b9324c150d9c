# Reading a matrix keeps within the memory the user set ("mxram ]" and a size): the rows are
# read into the arena's free room and moved into place, not held beside the arena, so the
# process grows by no more than the arena; a matrix that cannot be read there (beside the
# data in memory, or at all) is refused with the size it needs, the data in memory kept. The
# estimate printed before a read counts the shrunk groups' table, which grows as the square
# of the taxa and is most of the data set at many taxa.
export LC_ALL=C
# 1000 taxa of 8000 characters: 16 MB of rows (cells of two bytes).
awk 'BEGIN { row = ""; for (i = 0; i < 8000; ++i) row = row (i % 3 ? "0" : "1");
             print "xread"; print "8000 1000";
             for (t = 0; t < 1000; ++t) print "t" t, row; print ";\nproc/;" }' >big.dat
# The output of a background run, then the peak of its memory in kilobytes.
peak() {
    /usr/bin/python3 - "$ZEM" "$1" <<'PY'
import resource, subprocess, sys
run = subprocess.run([sys.argv[1], "bground", sys.argv[2]], stdin=subprocess.DEVNULL,
                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
sys.stdout.write(run.stdout)
print("status", run.returncode)
print("peak", resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
PY
}
arena="mxram ]; mxram 40;"
base=$(peak "$arena zzz;" | sed -n 's/^peak //p')
peak "log stdout; $arena proc big.dat; mxram; zzz;" >read.txt
grep -v "^peak\|^Reading\|^If needed\|^Never\|^No ram" read.txt
grown=$(( $(sed -n 's/^peak //p' read.txt) - base ))
# 40 MB of arena, and 3 MB for what reading takes besides (input buffers, stacks).
if [ "$grown" -le 43000 ]; then echo "grew by no more than the arena"; else echo "grew by $grown KB"; fi
# Run in the foreground (commands on the standard input): "mxram" then shows the data kept.
refused() {
    echo "=== $1"
    echo "mxram;" | "$ZEM" "log stdout; $2" 2>/dev/null |
        grep -v "^Reading\|^If needed\|^Never\|^No ram\|^Matrices\|^Matrix space\|^'"
}
refused "too large for the arena" "mxram ]; mxram 12; proc _discrete.dat; proc big.dat;"
refused "too large to read beside the data in memory" "$arena proc big.dat; proc big.dat;"
echo "=== the estimate at 10001 taxa"
awk 'BEGIN { print "xread 1 10001"; for (t = 0; t < 10001; ++t) print "t" t, t % 2; print ";\nproc/;" }' >many.dat
"$ZEM" bground "log stdout; mxram 300; proc many.dat; mxram; zzz;" </dev/null | grep "Memory required\|for data matrix"
