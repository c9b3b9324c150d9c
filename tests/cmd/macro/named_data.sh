# The named expressions of characters, taxa, blocks and groups on a five-taxon matrix: a table
# of values (the taxonomy names give 0 while taxonomy is off), the same names on the landmark
# configurations of the landmark fixture (a taxon without a configuration misses it, one with
# any point present has it) and on its blocks named by "cnames", the taxonomy names on a taxonomy, then the refusals, each ending
# the background run.
setup="mxram 50; proc $CMD_TESTS/macro/_named_five.run; macro=; var: v a[5] m[4 5];"
setup="$setup agroup =0 (first) 1 2; xgroup =1 (ones) 3;"
values=(
  'ntax' 'nchar' 'missing' 'nblocks' 'blockstart[1]' 'blockend[1]'
  'statediff[1 4 1]' 'statediff[1 4 0]' 'statediff[3 2 1]' 'statediff[1 16 1]'
  'cost[0 0 0]' 'cost[1 0 0]' 'cost[3 0 2]' 'cost[1 1 0]' 'isadd[1]' 'isadd[3]' 'iscont[0]'
  'issank[0]' 'weight[2]' 'isact[0]' 'isactax[1]' 'outgroup'
  'seqstart[2]' 'seqend[2]' 'nummissing[2]' 'nummissing[0]' 'taxinblock[4 1]'
  'nstates[3]' 'maxstate[3]' 'minsteps' 'maxsteps' 'minsteps[3]' 'maxsteps[3]' 'minstepsact'
  'isinfo[0]' 'isinfo[1]' 'contscale[0 5]' 'contmin[0 1 2 [3]] + 1' 'contmaxs[0 1]'
  'states[3 3]' 'states[3 7 0]' 'states[3 :7 0]'
  'charsingp[1]' 'charsingp[ones]' 'taxingp[first]' 'isinagroup[0 2]' 'isinagroup[0 3]'
  'isinxgroup[ones 3]' 'isinxgroup[31 0]' 'iscateg[0]' 'numcategs'
)
body=""
for e in "${values[@]}"; do body="$body set v $e; quote $e = 'v';"; done
"$ZEM" bground "log /dev/null; $setup log stdout; $body
  set a states[3 .]; quote states[3 .]: 'a[0]' 'a[1]' 'a[2]' 'a[3]' 'a[4]';
  set a states[. 2]; quote states[. 2]: 'a[0]' 'a[1]' 'a[2]' 'a[3]';
  set m states[. .]; quote states[. .]: 'm[3 0]' 'm[3 3]' 'm[0 2]' 'm[1 4]'; zzz;" </dev/null
echo "status $?"
"$ZEM" bground "log /dev/null; mxram 50; proc $CMD_TESTS/macro/_named_dna.run; macro=; var: v;
  log stdout; set v editcost[0 1]; quote editcost[0 1] = 'v';
  set v editcost[0 1 2 3]; quote editcost[0 1 2 3] = 'v';
  set v editcost[0 2]; quote editcost[0 2] = 'v'; set v editcost[0 2 1 3 1 1];
  quote editcost[0 2 1 3 1 1] = 'v'; zzz;" </dev/null
echo "status $?"
"$ZEM" bground "log /dev/null; proc $CMD_TESTS/landmarks/_lm2d.dat; blocks 0 1 2; macro=; var: v;
  log stdout; set v nummissing[3]; quote nummissing[3] = 'v'; set v nummissing[1];
  quote nummissing[1] = 'v'; set v taxinblock[3 2]; quote taxinblock[3 2] = 'v';
  set v taxinblock[1 2]; quote taxinblock[1 2] = 'v'; cnames [2 second; [3 discrete; ;
  set v blockstart[ disc ]; quote blockstart[ disc ] = 'v'; set v blockend[ sec ];
  quote blockend[ sec ] = 'v'; set v taxinblock[3 second ]; quote taxinblock[3 second ] = 'v';
  set v blockstart[ third ]; zzz;" </dev/null
echo "status $?"
"$ZEM" bground "log /dev/null; proc $CMD_TESTS/taxonomy/_birds.tnt; macro=; var: v; log stdout;
  set v numcategs; quote numcategs = 'v'; loop 10 20 set v iscateg[#1]; quote iscateg[#1] = 'v';
  stop; set v iscateg[-1]; quote iscateg[-1] = 'v'; zzz;" </dev/null
echo "status $?"
refusals=(
  'isact[4]' 'isact[-1]' 'weight[0' 'cost[3 0 3]' 'cost[3 -1 0]' 'statediff[0 4 1]'
  'statediff[1 -4 1]' 'statediff[1 4 -1]' 'blockstart[2]' 'isinagroup[0 5]'
  'isinxgroup[1 -1]' 'isinagroup[nogroup 1]' 'contscale[9 1]' 'isinfo[-1]' 'seqend[5]'
  'nummissing[-1]' 'minsteps[4]' 'states[0 9]' 'states[0 7]' 'states[0 7 3]' 'states[4 0]'
  'editcost[0 5]'
)
for e in "${refusals[@]}"; do
    echo "== $e"
    "$ZEM" bground "log /dev/null; $setup log stdout; set v $e; quote not reached; zzz;" </dev/null
    echo "status $?"
done
