# Refusals of "majority" and "freqdifs": no trees, a cut below 50 (or above 100), a missing
# cut, a reference tree that is not stored or not closed, storing together with a reference
# tree, and a tree list that selects no tree. Each is a background run that ends with status
# 255 after the message.
export LC_ALL=C
trees='collapse none; tread (Ant ((Bee Cat) ((Dog Eel) ((Fox Gnu) Hen)))) * (Ant ((Bee Cat) ((Dog Eel) (Fox (Gnu Hen)))));'
for cmds in 'majority;' \
    "$trees majority =49;" \
    "$trees freqdifs =101;" \
    "$trees majority = ;" \
    "$trees majority [2];" \
    "$trees freqdifs (1 ;" \
    "$trees majority [0] *;" \
    "$trees freqdifs (1) &;" \
    "$trees majority -0 1;" \
    "$trees freqdifs -0 1;"; do
    echo "=== $cmds"
    "$ZEM" bground "log stdout; proc _eight.dat; $cmds zzz;" </dev/null 2>/dev/null |
        grep -v '^Reading from\|^.eight taxa\|^Matrix\|trees read\|^Not collapsing'
    echo "status ${PIPESTATUS[0]}"
done
