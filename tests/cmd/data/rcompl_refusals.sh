# No data, a group number above 31 and a block that does not hold DNA are refused before any
# report.
for cmds in 'rcompl 0;' \
            'proc _rcompl.dat; rcompl 0 > 32;' \
            'proc _discrete.dat; rcompl 0;'; do
    echo "== $cmds"
    "$ZEM" bground "log stdout; $cmds zzz;" </dev/null | grep -v "^Reading\|^Again\|^Matri\|^'\|^ $\|^\.\.\. SOME\|^Error reading\|\^\|^bground"
done
true
