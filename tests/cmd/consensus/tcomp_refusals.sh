# Refusals of "tcomp" and "rfreqs", each a background run that ends with status 255 after its
# message: no trees; one tree number; a tree number out of range; triplets of trees with other
# taxa, rooted apart or not on a terminal; clustering information of trees with other taxa;
# group-to-group distances of trees with other taxa; unrooted Robinson-Foulds without the
# outgroup; a tree list that selects no tree; the stability report's options (inference with
# leaf stability, a group number above 31, fewer than three taxa, no tree, a worst-values
# count of 0); "rfreqs" without a reference tree; and "<" followed by ">", which leaves the ">"
# unread, so that the next command fails.
export LC_ALL=C
trees='tread (Ant ((Bee Cat) ((Dog Eel) ((Fox Gnu) Hen)))) * (Ant ((Bee Cat) ((Dog Eel) (Fox (Gnu Hen))))) * ((Ant Bee) (Cat Dog Eel Fox Gnu Hen)) * (Ant ((Bee Cat) (Dog Eel Fox Gnu))) * ((Ant Bee Cat) (Dog Eel Fox Gnu Hen));'
for cmds in 'tcomp 0 1;' \
    "$trees tcomp 0;" \
    "$trees tcomp 0 7;" \
    "$trees tcomp ( 0 / 3;" \
    "$trees tcomp ( 0 / 2;" \
    "$trees tcomp ) 4 / 0;" \
    "$trees tcomp @ 0 1 3;" \
    "$trees tcomp : 0 / 3;" \
    "$trees outgroup Hen; tcomp < 0 / 3;" \
    "$trees tcomp < -0 1 2 3 4;" \
    "$trees tcomp < 0 / -0 1 2 3 4;" \
    "$trees tcomp ! ! & 0 1;" \
    "$trees tcomp ! 0 1 > 32;" \
    "$trees tcomp ! 0 1 / Ant Bee;" \
    "$trees tcomp ! -0 1 2 3 4;" \
    "$trees tcomp ! = 0 0 1;" \
    "$trees rfreqs 0 1;" \
    "$trees rfreqs =20 0 1;" \
    'tread (Ant ((Bee Cat) (Dog Eel Fox Gnu Hen))) * (Ant (Bee Cat Dog Eel Fox Gnu Hen)); tcomp <> 0 / 1;'; do
    echo "=== ${cmds/"$trees"/(five trees)}"
    "$ZEM" bground "log stdout; proc _eight.dat; collapse none; $cmds zzz;" </dev/null |
        grep -v '^Reading from\|^.eight taxa\|^Matrix\|trees read\|^Not collapsing\|^Robinson\|^Tree . is\|^  *[0-9]\|^ *$\|^bground\|^  *\^'
    echo "status ${PIPESTATUS[0]}"
done
