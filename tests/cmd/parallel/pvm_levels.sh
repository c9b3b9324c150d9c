# Over PVM (a daemon of the test's own) a task begins a job of its own with the instructions it
# received ("..."), three levels deep; each level's text comes back inside its master's.
source ./_pvm.sh
zem_pvm "proc _cytb10.dat; pzem pvm;
pzem begin j1 1 = quote level; system sh _step.sh ^ proc next.run; return text notrees;
pzem get j1; zzz;" | sed -n '/^Getting/,$p'
