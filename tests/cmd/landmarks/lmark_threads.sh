# The options "threads", "xthreads" and "noxthreads" of "lmark" in one session (not in the
# background, so that the note on the automatic count shows): the automatic count and its note,
# a permanent pool that keeps its count and survives an error, the counts asked for and their
# refusals. The processor count and the automatic count of this machine are shown as N and K.
export LC_ALL=C
n=$(nproc)
if [ "$n" -lt 2 ] || [ "$n" -gt 31 ]; then
    echo "skipped: $n processors (the cases need 2 to 31)"
    exit 77
fi
k=$n
[ "$n" -gt 3 ] && k=$((3 * n / 4))
[ "$k" -gt 10 ] && k=10
. "$CMD_TESTS/cscript/_cases.sh"
case_line "=== the automatic count" "lmark xthreads;"
case_line "=== again" "lmark xthreads;"
case_line "=== the count of a permanent pool" "lmark threads;"
case_line "=== no change while permanent" "lmark threads 4;"
case_line "=== the pool is still permanent" "lmark noxthreads;"
case_line "=== down already" "lmark noxthreads;"
case_line "=== above 32" "lmark threads 33;"
case_line "=== no count" "lmark threads;"
case_line "=== none" "lmark threads 0;"
case_line "=== one" "lmark threads 1;"
case_line "=== one per processor" "lmark threads *;"
case_line "=== more than the processors" "lmark threads 32;"
case_line "=== two, kept up" "lmark threads 2; lmark xthreads; lmark options; lmark noxthreads;"
run_session "proc _lm2d.dat; macro=;" |
    sed -e "0,/^Note: setting number of threads to $k (/s//Note: setting number of threads to K (/" \
        -e "s/^for $n CPUs)\. This can/for N CPUs). This can/" \
        -e "0,/^Starting $k threads and/s//Starting K threads and/" \
        -e "s/^$k threads are already up/K threads are already up/" \
        -e "0,/^Landmark searches will use $k threads\$/s//Landmark searches will use K threads/" \
        -e "s/will use $n threads (i\.e\. one per CPU)/will use N threads (i.e. one per CPU)/" \
        -e "s/^but only $n CPUs are available/but only N CPUs are available/"
# A run confined to two processors (taskset, as a batch system confines one) counts those two:
# "cpus", the automatic count and one thread per processor.
echo "=== confined to two processors"
taskset -c 0,1 "$ZEM" bground "log stdout; proc _lm2d.dat; macro=; var: x; set x cpus;
quote cpus 'x'; lmark xthreads; lmark noxthreads; lmark threads *;" </dev/null |
    grep -E '^cpus|^Starting|^Landmark searches'
