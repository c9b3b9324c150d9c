# The job data over PVM (a daemon of the test's own): what a task prints of the data it
# received equals what its master prints of its own, for a data set of 16 states (two bytes
# a cell) with character names, taxon and character groups and character settings, and for
# a data set of four taxa and no characters.
source ./_pvm.sh
zem_pvm "proc _sixteen.dat; pzem pvm; quote MASTER; xread*; ccode; agroup; xgroup; cnames;
pzem begin j2 1 / notrees = quote TASK; xread*; ccode; agroup; xgroup; cnames; return notrees text;
pzem get j2; zzz;" | sed -n '/^MASTER/,/^Char. 3/p;/^   TASK/,/^   Char. 3/p'
zem_pvm "proc _nochars.dat; pzem pvm; xread*;
pzem begin j3 1 = xread*; return notrees text; pzem get j3; zzz;" | sed -n '/^xread/,$p'
