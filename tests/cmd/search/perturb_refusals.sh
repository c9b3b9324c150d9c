# The option errors of "ratchet" and "drift" in a background run (which ends at the first
# error, status 255), each alone after the mites data: a wrong character after the command
# word, every "Give ..." of a missing or out-of-range number, an unknown word, no tree to
# start from, and a ratchet with every kind of cycle off. Nothing runs in any of them.
source ./_mites_cases.sh
run_mites_cases <<'CASES'
ratchet x;
ratchet=giveup;
ratchet=giveup 101;
ratchet=iterations;
ratchet=iterations 100001;
ratchet=fusefreq;
ratchet=fusefreq 2;
ratchet=fusefreq 3x0;
ratchet=findscore;
ratchet=numsubs;
ratchet=numsubs 1000001;
ratchet=upfactor;
ratchet=downfactor;
ratchet=autoconst;
ratchet=zzz;
ratchet;
mult=rep 1 hold 1; ratchet=noequals upfactor 0 downfactor 0;
drift x;
drift=giveup 101;
drift=xfactor 0;
drift=fusefreq 101;
drift=fitdiff;
drift=rfitdiff 0;
drift=flat;
drift=flatnumsubs 1000001;
drift=rflat;
drift=iterations;
drift=iterations 100001;
drift=findscore;
drift=numsubs;
drift=numsubs 1000001;
drift=autoconst;
drift=zzz;
CASES
