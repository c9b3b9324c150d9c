# Refusals of "bsupport": no trees, a deletion probability of 1, a factor missing or not
# positive after "*", a negative cut from suboptimal trees, fewer than two trees, swapping
# asked for twice, relative supports by swapping without a relative limit, the outgroup
# excluded from the swapping, a tree number out of range, suboptimal values from a tree's
# groups. Each is a background run that ends with status 255 after the message.
export LC_ALL=C
trees='collapse none; tread (Ant ((Bee Cat) ((Dog Eel) ((Fox Gnu) Hen)))) * (Ant ((Bee Cat) ((Dog Eel) (Fox (Gnu Hen)))));'
for cmds in 'bsupport;' \
    "$trees bsupport &1;" \
    "$trees bsupport &0.5*;" \
    "$trees bsupport |0.5*0;" \
    "$trees bsupport =-1;" \
    "$trees bsupport 0;" \
    "$trees bsupport !0 0 =1 !0;" \
    "$trees subopt 1; bsupport [!0 0;" \
    "$trees subopt 1; bsupport !0 0 / Ant;" \
    "$trees bsupport !2;" \
    "$trees bsupport :5;"; do
    echo "=== $cmds"
    "$ZEM" bground "log stdout; proc _eight.dat; $cmds zzz;" </dev/null 2>/dev/null |
        grep -v '^Reading from\|^.eight taxa\|^Matrix\|trees read\|^Not collapsing\|^Suboptimal [0-9]'
    echo "status ${PIPESTATUS[0]}"
done
