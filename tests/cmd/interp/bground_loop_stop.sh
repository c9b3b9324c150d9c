# In the background, loops that never end are stopped as searches are. The stop file
# "stop_zem_N" interrupts a C-script loop and a macro loop ("User interrupt...", and the run
# ends as a stopped search ends it: its commands dropped, "Quitting ZEM...", status 1) and is
# removed; the time-out ends
# each of them with its note, and the run goes on. The control files are first looked at by a
# loop's first check, so each stop-file case makes the file itself just before its loop, in a
# process of its own, and nothing waits (the time limit of each run only ends a run that hangs).
export LC_ALL=C
umask 022  # a control file that others may write is not obeyed
cat >_spin.c <<'END'
/* spins for ever; with "stop" it makes the stop file first, with "make" it only makes it */
void main(int argc, char **argv) {
    char name[40];
    int n = 0;
    if (argc > 1) {
        sprintf(name, "stop_zem_%d", getpid());
        fclose(fopen(name, "w"));
        if (!strcmp(argv[1], "make")) return;
    }
    while (1) {
        n++;
    }
}
END
stop_file_left() { ls stop_zem_* 2>/dev/null || echo "no stop file left"; }
echo "=== a C-script loop"
timeout 60 "$ZEM" bground "log stdout; runc _spin.c stop; quote never; zzz;" </dev/null
echo "status $?"
stop_file_left
echo "=== a macro loop"
timeout 60 "$ZEM" bground "log stdout; macro=; runc _spin.c make; loop 1 2 setloop 1; stop quote never; zzz;" </dev/null |
    tail -n +3
echo "status ${PIPESTATUS[0]}"
stop_file_left
echo "=== the time-out: a C-script loop, then nested macro loops"
timeout 60 "$ZEM" bground "log stdout; macro=; timeout 1; runc _spin.c; quote the run goes on;
    loop 1 3 loop 1 2 setloop 1; stop quote outer pass; stop quote after the loops; zzz;" </dev/null |
    tail -n +3
echo "status ${PIPESTATUS[0]}"
echo "=== a macro loop stopped with an execute file waiting: the file runs in place of the end"
timeout 60 "$ZEM" bground "log stdout; system echo 'quote from the execute file; zzz;' > execute_zem_\$PPID; chmod 600 execute_zem_\$PPID ^; macro=;
    runc _spin.c make; loop 1 2 setloop 1; stop quote never; zzz;" </dev/null | tail -n +3 | sed -E 's/_zem_[0-9]+/_zem_PID/g'
echo "status ${PIPESTATUS[0]}"
stop_file_left
