# Under mpiexec, a task given new instructions and trees at its return ("again"), and what it
# hands back when it quits:
# - trees are added after those the task holds; those beyond its buffer are read and dropped
#   (the buffer never grows under MPI), and the note tells how many were sent; with
#   "deltrees" they take the place of the task's trees;
# - with "tgroups" each tree's groups go along, and "return tgroups" brings back the group
#   definitions and each tree's groups;
# - "again" without trees leaves the task's trees as they are;
# - new instructions that reach a task in the middle of a search end the search, and the
#   task starts them (its old ones are not finished) once it has received their trees;
# - a task whose trees do not fit in what is left of its arena returns none, and its text
#   (with the warning) instead;
# - a text buffer larger than what is left of a task's arena (its text, or the answer to
#   "getbufs") keeps its last lines, those that fit, instead of ending the task in error (and
#   leaving its master waiting, or telling it that the task died);
# - exclusive sectors: a task hands back its best tree with everything outside its sector
#   collapsed when none of its trees is worse than the sector it was sent, unless it says
#   "nopolytree"; with trees all worse (a random tree) only when it says "polytree". Get
#   combines the collapsed trees into one more tree ("Combination_..."), and there is none
#   when no task sent one; "again" with "notrees" restarts a sector job without the warning
#   that trees cannot be re-sent to it (none are sent).
source ./_mpi.sh
long=$(printf '%0200d' 0)
zem_mpi_parts 1 "proc _cytb10.dat; hold 20; rseed 1; randtrees 5; tgroup =0 (first) 0 1 4;
tgroup =1 (second) 2 3;" \
"pzem begin r 1 / notrees = macro=; var: n; hold 3; quote FIRST; return;
pzem wait r; pzem again r / trees 2 0 1 = quote ADDED; set n ntrees+1; var n; hold; return;
pzem wait r; pzem again r / trees 2 2 3 = quote MORE; set n ntrees+1; var n; hold; return;
pzem wait r; pzem again r = quote SAME; set n ntrees+1; var n; return;
pzem wait r; pzem again r / trees 2 0 4 / tgroups / deltrees = quote REPLACED; set n ntrees+1; var n;
  return text tgroups;
keep 0; pzem get r; tgroup;" \
"pzem begin m 1 / notrees / ram 1 = hold 3000; rseed 1; randtrees 3000; quote HELD; return; pzem wait m;
keep 0; pzem get m; macro=; var: n; set n ntrees+1; quote master holds 'n' trees;" \
"pzem begin b 1 / notrees = mult=rep 100000 hold 1; quote OLD END; return;
pzem again b / trees 1 0 = quote AGAIN; return text; pzem get b;" \
"pzem begin t 1 / notrees / ram 1 = txtsize 4000; macro=; loop 1 4000 quote LINE $long; stop;
quote END OF TEXT; return notrees text; pzem wait t; clbuffer; pzem getbufs t; svtxt; pzem get t;
quote after get;" 2>/dev/null |
    grep -v '^Sending data\|^ *$\|^Quitting\|^   Total rearrangements\|^   Best score' |
    awk '/^   LINE/ { n++; next } n { print "   LINE ... (the last lines that fit)"; n = 0 } 1' | sed -E 's/^[0-9]+:[0-9]{2}:[0-9]{2} /H:MM:SS /'
zem_mpi 2 "proc _sector_loconte56.dat; hold 100; rseed 1; mult=rep 1 hold 1 wagner;
pzem begin e1 2 /sectors * 2 0 = mult=rep 1; return; pzem get e1; tgroup;
keep 1; pzem begin e2 2 /sectors * 2 0 = mult=rep 1; return nopolytree; pzem get e2; tgroup;
keep 1; pzem begin e3 2 /sectors * 2 0 = keep 0; randtrees 1; return; pzem get e3; tgroup;
keep 1; pzem begin e4 2 /sectors * 2 0 = keep 0; randtrees 1; return polytree; pzem get e4;
tgroup;
pzem begin e5 2 /sectors * 2 0 = quote FIRST; return; pzem wait e5;
pzem again e5 / notrees = quote AGAIN WITHOUT TREES; return text; pzem get e5;" 2>/dev/null |
    grep -v '^Sending data\|^ *$\|^Quitting' | sed -E 's/^[0-9]+:[0-9]{2}:[0-9]{2} /H:MM:SS /'
