# Refusals of the list-producing and comparison names, in one session (../_session.sh). Each
# case sets up eight taxa and four trees (tree 3 a bush) again and ends at its error ("error")
# before the words "not reached" are printed.
export LC_ALL=C
. "$CMD_TESTS/_session.sh"
setup="proc _named_eight.dat; var: a[16] b[3] c[3] r;
 tread (Ant ((Bee Cat) ((Dog Eel) ((Fox Gnu) Hen)))) * (Ant ((Bee Cat) ((Dog Eel) (Fox (Gnu Hen)))))
 * ((Ant (Bee Cat)) ((Dog Eel) ((Fox Gnu) Hen))) * (Ant Bee Cat Dog Eel Fox Gnu Hen);"
while IFS= read -r case; do
    setup_case "=== $case" "$setup" "$case quote not reached;"
done <<'CASES'
set r uplist[0 8];
set c uplist[0 8];
set a uplist[0 15];
set a uplist[4 8];
set a downlist[-1];
set a downlist[4];
set a withonly[0 Bee Cat;
collapse 4; set a supplist[0];
collapse 4; set a supplist[0 ;
set a sortlist[b 2000];
set a sortlist[b -1];
set a sortlist[2000 1];
set a randomlist[-1];
set a splitgroup[0 15 1 0.5];
set a splitgroup[-1 9 1 0.5];
set a grptogrp 0 7;
set a grptogrp -1 1;
set a blocklist[9];
set a matchtax[0];
set a biginsect[0];
set a impwtlist[8];
set r gcomp[0 9 1 99];
set r gcomp[-1 9 0 9];
set r gcomp[0 9 4 9];
set r gfreq[0 3];
set r eqgroup[0 20 1];
set r eqgroup[-1 9 1];
set r eqgroup[0 9 7];
set r simgroup[0 9 -1];
set r flipd[5];
set r flipd[0 2];
set r flipd[0 2 -1];
set r rfdist 0/7;
set r sprdiff[0 1 0];
set r sprsim[0 1 5 x0];
set r dcomp[0];
CASES
run_setup_session "macro=;" | tr -d '\r' | sed 's/ *$//' | grep -v '^$'
