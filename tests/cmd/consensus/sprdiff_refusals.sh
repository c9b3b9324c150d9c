# Refusals of "sprdiff": a constant that is missing or negative, an unknown option word, a
# replication count or a pass count out of range, weighted moves with halved polytomy moves, a
# tree without taxon 0, a tree number beyond the stored trees. Each is a background run that
# ends with status 255 after the message.
export LC_ALL=C
trees='hold 10; tread (Ant ((Bee Cat) ((Dog Eel) ((Fox Gnu) Hen)))) * (Ant (Hen ((Bee Cat) ((Dog Eel) (Fox Gnu))))) * (Bee (Cat (Dog (Eel (Fox (Gnu Hen))))));'
for cmds in 'sprdiff [ -1;' \
    'sprdiff [ x;' \
    'sprdiff : poly halve both;' \
    "$trees sprdiff 0 1 0;" \
    "$trees sprdiff 0 1 1000001;" \
    "$trees sprdiff 0 1 5 x 0;" \
    "$trees sprdiff 0 1 5 + 1001;" \
    "$trees sprdiff [ 0.2; sprdiff : halvepoly; sprdiff 0 1;" \
    "$trees sprdiff 0 2;" \
    "$trees sprdiff 0 3;"; do
    echo "=== ${cmds#"$trees "}"
    "$ZEM" bground "log stdout; proc _eight.dat; $cmds zzz;" </dev/null | grep -v '^Reading from\|^.eight taxa\|^Matrix\|trees read\|^Space for'
    echo "status ${PIPESTATUS[0]}"
done
