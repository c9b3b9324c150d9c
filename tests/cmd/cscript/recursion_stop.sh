# A script that repeats its work by recursion alone, with no loop, is stopped as a looping
# script is: the stop file "stop_zem_N" interrupts it ("User interrupt...", the run ends as a
# stopped search ends it, status 1, the file removed) and the time-out ends it with its note
# while the session goes on. Each ZEM run has a time limit of its own, so that a recursion
# that is not stopped fails the test instead of running for ages.
export LC_ALL=C
umask 022  # a control file that others may write is not obeyed
cat >_twice.c <<'END'
/* 2^60 calls, never deeper than 60; with "stop" it makes the stop file first */
int f(int n) {
    if (n < 1) return 0;
    return f(n - 1) + f(n - 1) + 1;
}
void main(int argc, char **argv) {
    char name[40];
    if (argc > 1) {
        sprintf(name, "stop_zem_%d", getpid());
        fclose(fopen(name, "w"));
    }
    printf("%d\n", f(60));
}
END
echo "=== the stop file"
timeout 20 "$ZEM" bground "log stdout; runc _twice.c stop; quote never; zzz;" </dev/null
echo "status $?"
ls stop_zem_* 2>/dev/null || echo "no stop file left"
echo "=== the time-out"
timeout 20 "$ZEM" bground "log stdout; timeout 1; runc _twice.c; quote the run goes on; zzz;" </dev/null
echo "status $?"
