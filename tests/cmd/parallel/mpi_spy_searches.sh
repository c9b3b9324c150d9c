# A spy of tasks in the middle of searches that change what a task holds. Each time the task
# answers with trees of the master's whole data, which the master takes.
# - Inside a recursion of a sectorial search ("sectsch [ ... ]" on a Wagner tree of
#   _aria2015.nex, 35 taxa), one level deep and then two: the data in force are a level's
#   reduced data, yet the task sends one tree of the whole data, the level's first tree grafted
#   level by level into the whole tree. Each task sets tag 1 inside the innermost brackets and
#   runs a search there far too long to end by itself, so the spy is served inside the
#   recursion whatever the timing; the master waits for the tag, spies, then stops and
#   collects the job. Which inner tree is first depends on the timing: its length is shown
#   only as at most the Wagner tree's (141).
# - During parallel TBR of a random tree of Zilla (500 taxa) by three tasks, task 0 deciding
#   ("swap + 0"): the sisters swap copies of one tree, and task 0 alone sends its working tree
#   (one tree, in task 0's group of trees). A task starts swapping as soon as its data and tree
#   are in, and answers its master only from inside the swapping or after it, so a spy right
#   after the job begins is served there.
source ./_mpi.sh
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
cp "$src/tests/cmd/search/_aria2015.nex" aria.nex
cp "$src/examples/zilla.dat" zilla.dat
wagner="rseed 1; mult=wagner rep 1;"
zem_mpi 3 "sectsch: recurse 2; proc aria.nex; macro=; hold 10;
pzem begin j1 1 = $wagner sectsch: minsize 10 maxsize 10 selfactor = 2;
sectsch = [ tagset 1; mult = rep 100000; ]; return;
loop 1 600 if (tagsum[j1] >= 1) endloop; end; stop; pzem spy j1; length; pzem stop j1;
pzem get j1; keep 0;
pzem begin j2 1 = $wagner sectsch: minsize 14 maxsize 14 selfactor = 2;
sectsch = [ sectsch = minsize 6 maxsize 6 selfactor = 1 [ tagset 1; mult = rep 100000; ]; ];
return;
loop 1 600 if (tagsum[j2] >= 1) endloop; end; stop; pzem spy j2; length; pzem stop j2;
pzem get j2;
proc zilla.dat; hold 20; rseed 1; randtrees 1; pzem begin p1 3 /swap + 0 = return;
pzem spy p1; tgroup; pzem get ! p1; zzz;" |
    awk '/^P-ZEM: Spawned|^Got results|^Received|^    Task_/ { print }
         /^Tree lengths/ { table = 1; next }
         table && $1 == "0" { print "the tree spied is of length", ($2 <= 141 ? "141 or less" : $2); table = 0 }'
