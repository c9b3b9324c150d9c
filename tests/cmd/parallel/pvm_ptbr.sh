# Parallel TBR over PVM (a daemon of the test's own): one tree swapped by the tasks of a job,
# moves taken in order of score ("swap 0"), in task order ("swap - 0") and with task 0 only
# deciding ("swap + 0"), with 2 to 4 tasks. On 56 taxa (Loconte 1991) from a random tree, and on ten
# cytochrome b sequences from a random tree, where the tree is of the shortest length that
# phangorn finds (tests/oracle/ptbr_cytb10.tsv); one of these jobs is swapped by "again".
# Claims hold whatever the order in which the tasks' moves arrive (_ptbr_check.sh).
source ./_pvm.sh
source ./_ptbr_check.sh
src=$(sed -n 's/^zem_SOURCE_DIR:STATIC=//p' "$(dirname "$ZEM")/CMakeCache.txt")
shortest=$(awk '$1 == "cytb10" { print $2 }' "$src/tests/oracle/ptbr_cytb10.tsv")
zem_pvm "proc _sector_loconte56.dat; pzem pvm; hold 20;
keep 0; rseed 3; randtrees 1;
pzem begin p1 3 /swap 0 = return text; pzem get p1;
tchoose 1; length; bbreak=nomulpars; length;
keep 0; rseed 3; randtrees 1;
pzem begin p2 2 /swap - 0 = return text; pzem get p2;
tchoose 1; length; bbreak=nomulpars; length;
keep 0; rseed 3; randtrees 1;
pzem begin p3 4 /swap + 0 = return text; pzem get p3;
tchoose 1; length; bbreak=nomulpars; length;
zzz;" >job.txt
ptbr_check job.txt
zem_pvm "proc _cytb10.dat; pzem pvm; hold 20;
keep 0; rseed 1; randtrees 1;
pzem begin c1 4 /swap 0 = return text; pzem get c1;
tchoose 1; length; bbreak=nomulpars; length;
keep 0; rseed 2; randtrees 1;
pzem begin c2 3 /swap - 0 = return text; pzem get c2;
tchoose 1; length; bbreak=nomulpars; length;
keep 0; rseed 4; randtrees 1;
pzem begin c3 2 = return; pzem again c3 /swap + 0 = return text; pzem get c3;
tchoose 1; length; bbreak=nomulpars; length;
zzz;" >job.txt
ptbr_check job.txt "$shortest"
