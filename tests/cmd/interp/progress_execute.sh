# The execute file of a background run: made safe (mode 600) by a shell command that knows
# ZEM's process id, it runs as a command file when the input ends and in place of "exit",
# is removed, and leaves its copy behind. The process id is masked in what is compared.
mask() { sed -E 's/_zem_[0-9]+/_zem_PID/g'; }
make_exec='system echo "quote from the execute file;" > execute_zem_$PPID; chmod 600 execute_zem_$PPID ^'

echo "== at the end of the input"
"$ZEM" bground "log stdout; $make_exec; quote input ends;" </dev/null 2>/dev/null | mask
echo "status ${PIPESTATUS[0]}"
ls execute_zem_* 2>/dev/null | mask
ls -a | grep -c '^\.zemexec_1_zem_'
rm -f .zemexec_*

echo "== in place of exit"
"$ZEM" bground "log stdout; $make_exec; exit; quote after exit;" </dev/null 2>/dev/null | mask
echo "status ${PIPESTATUS[0]}"

echo "== writable by others: ignored"
"$ZEM" bground "log stdout; $make_exec; system chmod 666 execute_zem_\$PPID ^; exit;" \
    </dev/null 2>/dev/null | mask
echo "status ${PIPESTATUS[0]}"
ls execute_zem_* | mask
rm -f execute_zem_* .zemexec_*
