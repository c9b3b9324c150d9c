# The PVM back end with a daemon of the test's own: "pzem" alone (MPI is the start mode), the
# switch to PVM and entering parallel mode, the host table, the settings words (their
# abbreviations too), the tag, the reported command name, host groups, "reset" and "close".
source ./_pvm.sh
zem_pvm "proc _cytb10.dat; pzem; pzem commtime 0; pzem pvm; pzem; pzem hosts;
pzem commtime 0; pzem setr 10; pzem setram -; pzem timeout 5; pzem timeout 0; pzem enc raw;
pzem encode default; pzem encode; pzem catchout; pzem nocatchout; pzem cmdname searching hard;
pzem cmdname -; tagset 3; pzem tagset 4; pzem reset; pzem hgroup =0 (here) 0; pzem hgroup;
pzem close; pzem close; pzem status; zzz;"
