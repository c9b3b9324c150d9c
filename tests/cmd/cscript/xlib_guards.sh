# What the script library's tree functions and iterators keep safe around them. In the
# background a stop file "stop_zem_N", made just before an iterator that would run for ages,
# stops it as it stops a script's loop ("User interrupt...", the run ends, status 1, the file
# removed): combine counting without a list (no callback at all) and combine calling back a
# function without a loop; past the time-out each of them ends with the note of loops and the
# run goes on. Then a swaptree whose callback reads another data set (and as many trees) ends
# with an error, leaving the new tree as read (the data that went leave nothing to restore); a tree that settree appends where a deleted
# tree stood belongs to none of the deleted tree's groups. Each ZEM run has a time limit of its
# own, so that an iterator that is not stopped fails the test instead of running for ages.
export LC_ALL=C
umask 022  # a control file that others may write is not obeyed
cat >_stop.c <<'END'
void main() {
    char name[40];
    sprintf(name, "stop_zem_%d", getpid());
    fclose(fopen(name, "w"));
}
END
cat >_count.c <<'END'
#include "library_x.h"
void main() { printf("%g\n", combine(NULL, "", 40, 20)); }
END
cat >_calls.c <<'END'
#include "library_x.h"
int list[64];
int f(int k) { return 1; }
void main() { printf("%g\n", combine(list, "f", 40, 20)); }
END
for script in _count.c _calls.c; do
    echo "=== the stop file: $script"
    timeout 20 "$ZEM" bground "log stdout; macro=; runc _stop.c; runc $script; quote never; zzz;" </dev/null |
        tail -n 3
    echo "status ${PIPESTATUS[0]}"
    ls stop_zem_* 2>/dev/null || echo "no stop file left"
done
echo "=== the time-out"
timeout 20 "$ZEM" bground "log stdout; macro=; timeout 1; runc _count.c; quote the run goes on;
    runc _calls.c; quote and on; zzz;" </dev/null | tail -n +2
echo "status ${PIPESTATUS[0]}"
cat >_newdata.c <<'END'
#include "library_x.h"
int k;
int f(int clip, int root, int dest) {
    if (++k == 2) zem("proc _six.dat; tread (t0 (t1 t2 (t3 t4 t5)));");
    return 1;
}
void main() { printf("%d\n", swaptree("f", 0, 2)); }
END
cat >_groups.c <<'END'
#include "library_x.h"
int v[64];
void main() {
    gettree(v, 0);
    settree(v);
    printf("tree 1 in group 0 %d, in group 1 %d; trees in group 0 %d\n", isintgroup(1, NULL, 0),
           isintgroup(1, NULL, 1), treesingp(0));
}
END
. ./_cases.sh
# the session too has a time limit: a swaptree that runs on with the data gone fails the test
printf '#!/bin/sh\nexec timeout 20 "%s" "$@"\n' "$ZEM" >_zem_limited
chmod +x _zem_limited
ZEM=./_zem_limited
case_line "=== one tree" "proc _lib8.tnt; tread (Alpha (Beta (Gamma (Delta (Epsilon (Zeta (Eta Theta)))))));"
case_line "=== swaptree whose callback reads other data" "runc _newdata.c;"
case_line "=== the tree read" "tplot;"
case_line "=== two trees in two groups; the second deleted" "proc _lib8.tnt;
    tread (Alpha (Beta (Gamma (Delta (Epsilon (Zeta (Eta Theta)))))))*(Alpha (Beta Gamma Delta));
    tgroup =0 (both) 0 1 =1 (second) 1; keep 1;"
case_line "=== settree appends tree 1" "runc _groups.c; tgroup;"
run_session "macro=;"
