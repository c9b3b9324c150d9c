# Refusals of "edit" (an absent taxon cannot be the edited clade): each is a background run of
# the small data set with one tree (taxon J absent), and ends
# with status 255 after the message.
export LC_ALL=C
tree="proc _ten_taxa.dat; tread (((A B) (C (D E))) ((F G) (H I)));"
for cmds in 'proc _ten_taxa.dat; edit 0 =;' \
    "$tree edit ;" \
    "$tree edit 1 =;" \
    "$tree edit 0 19;" \
    "$tree edit 0 9;" \
    "$tree edit 0 ;" \
    "$tree edit ]0 = {0} 12;" \
    "$tree edit ]0 = 0 {0};" \
    "$tree edit ]0 12 5 11;" \
    "$tree edit ]0 12 0 16;" \
    "$tree edit ]0 = 0 11;" \
    "$tree edit ]0 = 12 10;" \
    "$tree edit ]0 = /12+3;" \
    "$tree edit ]0 = /12+19;" \
    "$tree edit ]0 = /3;" \
    "$tree edit ]0 = J 40;"; do
    echo "=== $cmds"
    "$ZEM" bground "log stdout; $cmds zzz;" </dev/null
    echo "status $?"
done
