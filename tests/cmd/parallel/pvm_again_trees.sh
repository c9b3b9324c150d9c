# Over PVM (a daemon of the test's own), a task given new instructions and trees at its return
# ("again"): trees are added after those the task holds, its buffer growing by hundreds when
# they do not fit; with "deltrees" they take the place of the task's trees, with "tgroups"
# their groups go along, and "return tgroups" brings back the group definitions and each
# tree's groups; "again" without trees leaves the task's trees as they are. A task that keeps
# a tree vault cannot grow its buffer: the trees beyond it are read and dropped, and the task
# goes on with its new instructions.
source ./_pvm.sh
zem_pvm "proc _cytb10.dat; pzem pvm; hold 20; rseed 1; randtrees 5; tgroup =0 (first) 0 1 4;
tgroup =1 (second) 2 3;
pzem begin v 1 / notrees = macro=; var: n; hold 3/2; return;
pzem wait v; pzem again v / trees 4 0 1 2 3 = quote VAULT; set n ntrees+1; var n; hold;
  return notrees text; pzem get v;
pzem begin r 1 / notrees = macro=; var: n; hold 3; quote FIRST; return;
pzem wait r; pzem again r / trees 2 0 1 = quote ADDED; set n ntrees+1; var n; hold; return;
pzem wait r; pzem again r / trees 2 2 3 = quote MORE; set n ntrees+1; var n; hold; return;
pzem wait r; pzem again r = quote SAME; set n ntrees+1; var n; return;
pzem wait r; pzem again r / trees 2 0 4 / tgroups / deltrees = quote REPLACED; set n ntrees+1; var n;
  return text tgroups;
keep 0; pzem get r; tgroup; zzz;" |
    sed -E 's/^[0-9]+:[0-9]{2}:[0-9]{2} /H:MM:SS /'
