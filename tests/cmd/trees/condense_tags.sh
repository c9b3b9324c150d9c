# The tag tree: its labels follow their groups when taxa are pruned or nodes collapsed. Each
# step saves the tag tree and shows the file. Labels 60, 75/80 (read as 75) and 51 pass
# ">50", 50 and abc do not (abc is skipped); pruning Eel leaves (Eel Fox)=ef a single taxon,
# so that label goes; pruning Ant makes the group labelled abc the whole tree, whose label
# then wins over the root's; "=" picks labels exactly; "!" with no inactive taxon changes
# nothing.
export LC_ALL=C
tags="proc _condense.dat; tread 'tagged'
(Ant (Bee (Cat=c (Dog (Eel Fox)=ef )=60 )=75/80 )=abc )=top ;"
step() {
    "$ZEM" bground "log stdout; $tags $1 tsave *t.tre; save *; tsave /; zzz;" </dev/null |
        sed -e '1,/^1 trees read/d' -e '/^Tree file:/d' -e '/^Saved tree-tags/d' -e '/^Closing/d'
    echo "status ${PIPESTATUS[0]}"
    sed -n 2p t.tre
}
step ""
step "condense /*>50;"
step "condense /*<70;"
step "condense /* 9 10;"
step "condense /*=75/80;"
step "pruntax */Eel;"
step "pruntax */Eel; pruntax * / Ant;"
step "pruntax */=c;"
step "pruntax */!;"
step "taxcode - Bee Dog; pruntax */!;"
