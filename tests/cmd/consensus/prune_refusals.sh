# Refusals of "prunnelsen", "pruncom" and "resols": the option conflicts, node numbers out of
# range or outside the consensus, a taxon both protected and left out, taxon and tree groups
# out of range, a tree list that selects no tree, a full buffer while storing prunings,
# taxa missing from some trees for agreement subtrees, and a consensus without a basal split
# of one terminal for "resols". Each is a background run that ends with status 255 after the
# message.
export LC_ALL=C
trees='tread (Ant ((Bee Cat) ((Dog Eel) ((Fox Gnu) Hen)))) * (Ant ((Bee Cat) ((Dog Eel) (Fox (Gnu Hen)))))
    * (Ant ((Bee Cat) (Dog (Eel ((Fox Gnu) Hen))))) * (Ant (Hen ((Bee Cat) ((Dog Eel) (Fox Gnu)))));'
for cmds in 'prunnelsen;' \
    "$trees prunnelsen * &;" \
    "$trees prunnelsen + =2;" \
    "$trees prunnelsen [10] +;" \
    "$trees prunnelsen [3];" \
    "$trees prunnelsen [10 &;" \
    "$trees prunnelsen [13];" \
    "$trees prunnelsen / Hen \\ Hen;" \
    "$trees pruncom 0 >32;" \
    "$trees prunnelsen >x;" \
    "$trees prunnelsen -0.3;" \
    "$trees prunnelsen + -0.3;" \
    "$trees resols -0.3;" \
    "hold 5; $trees prunnelsen =2 * 0.3;" \
    "$trees pruntax 0 / Hen; prunnelsen + 0 1;" \
    "$trees resols =2;" \
    "$trees resols >2;" \
    "$trees resols [9] >32;" \
    "$trees resols [13];" \
    "tread ((Ant Bee) ((Cat Dog) (Eel (Fox (Gnu Hen))))); resols;"; do
    echo "=== ${cmds#"$trees "}"
    "$ZEM" bground "log stdout; proc _eight.dat; collapse none; $cmds zzz;" </dev/null |
        grep -v '^Reading from\|^.eight taxa\|^Matrix\|trees read\|^Not collapsing\|^WARNING\|temporary collapsing\|^ $\|^$'
    echo "status ${PIPESTATUS[0]}"
done
