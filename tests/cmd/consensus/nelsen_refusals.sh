# Refusals of "nelsen": no trees, keeping a tree together with a location list, fewer than two
# taxa left, nothing to locate (nothing listed, or only a taxon the consensus leaves out), more
# than 50 items to locate, collapsing rules that cannot serve, a tree list that names no stored
# tree and one that selects none. Each is a background run that ends with status 255 after the
# message.
export LC_ALL=C
trees='tread (Ant ((Bee Cat) ((Dog Eel) ((Fox Gnu) Hen)))) * (Ant ((Bee Cat) ((Dog Eel) (Fox (Gnu Hen)))));'
{
    echo "xread 'sixty taxa'"
    echo "1 60"
    for i in $(seq 0 59); do echo "T$i 0"; done
    echo ";"
} >sixty.dat
for cmds in 'proc _eight.dat; nelsen;' \
    "proc _eight.dat; collapse none; $trees nelsen * // Hen;" \
    "proc _eight.dat; collapse none; $trees nelsen / 0 1 2 3 4 5 6;" \
    "proc _eight.dat; collapse none; $trees nelsen // ;" \
    "proc _eight.dat; collapse none; $trees nelsen / Hen / Hen;" \
    'proc sixty.dat; collapse none; randtrees 2; nelsen // 0.50;' \
    "proc _eight.dat; collapse 4; $trees nelsen;" \
    "proc _eight.dat; collapse spr; $trees nelsen // Hen;" \
    "proc _eight.dat; collapse none; $trees nelsen 7;" \
    "proc _eight.dat; collapse none; $trees nelsen -0 1;"; do
    echo "=== $cmds"
    "$ZEM" bground "log stdout; $cmds zzz;" </dev/null | grep -v '^Reading from\|^.eight taxa\|^.sixty taxa\|^Matrix\|trees read'
    echo "status ${PIPESTATUS[0]}"
done
