# Refusals of "edit" (an absent taxon cannot be the edited clade), in one session
# (../_session.sh): each case reads the small data set with one tree (taxon J absent) and ends
# at its error ("error"), after dropping the data of the one before ("nstates 16", the default
# cells, unseen).
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
keep_blanks=1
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
    setup_case "=== $cmds" "nstates 16;" "$cmds"
done
run_setup_session "macro=; report-;"
