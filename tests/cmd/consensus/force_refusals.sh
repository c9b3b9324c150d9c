# Refusals of "force", "constrain" and "mono": positive groups after negative ones, a second
# tree constraint, a tree number out of range, trimming to none, no taxon where one is
# expected, a taxon group that does not exist, a stray character or a semicolon inside braces,
# activating constraints that are not defined, "mono" without trees, without constraints, and
# with "!" and "-" together. Each is a background run that ends with status 255 after the
# message.
export LC_ALL=C
trees='tread (Ant ((Bee Cat) ((Dog Eel) ((Fox Gnu) Hen)))) * (Ant ((Bee Cat) ((Dog Eel) (Fox (Gnu Hen)))));'
for cmds in 'force +[Ant Bee] -[Cat Dog] +[Eel Fox];' \
    "$trees force =&0 =&1;" \
    "$trees force =&2;" \
    "$trees force /&5;" \
    'force +[Ant Bee]; force [0;' \
    'force +[Ant Bee] [Cat ;' \
    'force +[Ant {birds}];' \
    'force +[Ant {*}];' \
    'force +[Ant {0 ;' \
    'force > ];' \
    'constrain =;' \
    'force ]; constrain =;' \
    'force +[Ant Bee]; mono;' \
    "$trees mono;" \
    "$trees mono *;" \
    "$trees force +[Ant Bee]; mono ! -;"; do
    echo "=== $cmds"
    "$ZEM" bground "log stdout; proc _eight.dat; $cmds zzz;" </dev/null 2>/dev/null |
        grep -v '^Reading from\|^.eight taxa\|^Matrix\|trees read\|^Read \|constraints $'
    echo "status ${PIPESTATUS[0]}"
done
