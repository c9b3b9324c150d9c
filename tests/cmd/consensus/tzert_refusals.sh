# Refusals of "tzert": a missing tree number and a number beyond the last tree. Each is a
# background run that ends with status 255 after the message.
export LC_ALL=C
for cmds in 'tread (Ant Bee Cat Dog Eel); tzert 0;' 'tread (Ant Bee Cat Dog Eel); tzert 0 1;' \
    'tread (Ant Bee Cat Dog Eel); tzert;'; do
    echo "=== $cmds"
    "$ZEM" bground "log stdout; proc _five.dat; $cmds zzz;" </dev/null 2>/dev/null |
        grep -v '^Reading from\|^.five taxa\|^Matrix\|trees read'
    echo "status ${PIPESTATUS[0]}"
done
