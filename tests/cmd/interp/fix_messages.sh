# Messages that say how to mend what they refuse, in one session (../_session.sh); each case
# first reads what it needs unseen. The plan:
# - a symbol of DNA or protein data read as another kind, by each reader (native, FASTA,
#   NEXUS): the message counts taxa and characters from 0 in all three and says how to read
#   the data ("nstates" before a native or FASTA matrix, DATATYPE in a NEXUS FORMAT);
# - the name rules of the three readers alike: "+", "/" and "-" become "_" and names are cut
#   to 31 characters, with one warning per file for each, naming every symbol changed;
# - a PHYLIP file read as commands: what it is and how to convert it;
# - a Newick or NEXUS tree file with more trees than "hold" allows: how many were read, and
#   "hold" after the data;
# - "hold" with a word that is no size, alone, after a size or after a vault's size;
# - a misspelled command in background: the nearest command (a whole name before the start of
#   one); a word near no command gets no guess;
# - "bsupport" from trees that are all optimal: the note that suboptimal trees are needed.
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
keep_blanks=1
setup_case "=== DNA in a native matrix read as discrete data" "nstates 16;" "proc _fix_seq.dat;"
setup_case "=== the native matrix read as DNA: its names" "nstates dna;" \
    "proc _fix_seq.dat; taxlabels 0 1 2 3;"
setup_case "=== DNA in FASTA read as discrete data" "nstates 16;" "proc &_fix_seq.fas;"
setup_case "=== an amino acid in FASTA read as DNA" "nstates dna;" "proc &_fix_seq.fas;"
setup_case "=== the FASTA file read as proteins: its names" "nstates prot;" \
    "proc &_fix_seq.fas; taxlabels 0 1 2 3;"
setup_case "=== DNA in NEXUS without DATATYPE" "nstates 16;" "proc _fix_seq.nex;"
setup_case "=== a PHYLIP file" "" "proc _fix_seq.phy;"
setup_case "=== a Newick file of 5 trees after \"hold 3\"" "proc _fix_five.dat; hold 3;" \
    "proc [_fix_five.tre;"
setup_case "=== a NEXUS file of 5 trees with one tree in memory and \"hold 4\"" \
    "proc _fix_five.dat; proc [_fix_five.tre; keep 1; hold 4;" "proc _fix_five.nex;"
setup_case "=== hold x" "proc _fix_five.dat;" "hold x;"
setup_case "=== hold 7x" "proc _fix_five.dat;" "hold 7x;"
setup_case "=== hold 20/3 q" "proc _fix_five.dat;" "hold 20/3 q;"
setup_case "=== the sizes stand after those refusals" "" "hold;"
setup_case "=== mlt" "" "mlt;"
setup_case "=== bsuport" "" "bsuport;"
setup_case "=== zork" "" "zork;"
setup_case "=== bsupport from optimal trees only" "proc _fix_five.dat; proc [_fix_five.tre;" \
    "bsupport;"
run_setup_session "macro=; report-;"
