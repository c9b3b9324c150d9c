# The execute file of a background run: made safe (mode 600) by a shell command that knows
# ZEM's process id, it runs as a command file when the input ends and in place of "exit", and
# is removed, and not before (the commands after the one that made it run first); its private copy is removed too, however its commands end (at their end, by
# "zzz" among them, or by an error). The process id is masked in what is compared.
mask() { sed -E 's/_zem_[0-9]+/_zem_PID/g'; }
make_exec='system echo "quote from the execute file;" > execute_zem_$PPID; chmod 600 execute_zem_$PPID ^'

echo "== at the end of the input"
"$ZEM" bground "log stdout; $make_exec; quote input ends;" </dev/null 2>/dev/null | mask
echo "status ${PIPESTATUS[0]}"
ls execute_zem_* 2>/dev/null | mask
copies() { echo "copies left: $(ls -a | grep -c '^\.zemexec_')"; }
copies

echo "== not while commands remain: after the last of them"
"$ZEM" bground "log stdout; $make_exec; quote one; quote two;" </dev/null 2>/dev/null | mask
echo "status ${PIPESTATUS[0]}"
copies

echo "== in place of exit"
"$ZEM" bground "log stdout; $make_exec; exit; quote after exit;" </dev/null 2>/dev/null | mask
echo "status ${PIPESTATUS[0]}"
copies

for ending in "zzz;" "nosuchcommand;"; do
    echo "== ending with $ending"
    "$ZEM" bground "log stdout; ${make_exec/quote from the execute file;/quote first; $ending quote never;}; exit;" \
        </dev/null 2>/dev/null | mask
    echo "status ${PIPESTATUS[0]}"
    copies
done

echo "== writable by others: ignored"
"$ZEM" bground "log stdout; $make_exec; system chmod 666 execute_zem_\$PPID ^; exit;" \
    </dev/null 2>/dev/null | mask
echo "status ${PIPESTATUS[0]}"
ls execute_zem_* | mask
rm -f execute_zem_* .zemexec_*
