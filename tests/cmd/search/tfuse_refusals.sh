# What "tfuse" and the settings of "xmult" refuse, each case alone after the mites data in a
# background run (which ends at the first error, status 255): no trees; a single tree (a note,
# no error); an option word without ":" or "="; the "no" forms of "minfork" and "rounds"; the
# range errors of the options; the bare word "no"; "rep" is "replace", not "repeat" (the
# settings show it off, and "repe" is "repeat"); hybridization, asked for or picked, runs
# with a warning that its rounds may overflow the buffer; too small a buffer for the rounds;
# the hand fuse of a terminal, of a tree with itself, of a node absent from the other tree
# (and of the root, which copies the whole tree); incomplete and polytomous trees. Then
# "xmult": a search (which runs), also after "=" with options; a wrong character; the level,
# level-check, autoconstraint and pcoord ranges; "nohits"; the negative form of "confactor"
# with a number.
source ./_mites_cases.sh
run_mites_cases <<'CASES'
tfuse;
rseed 1; mult=wagner replications 1; tfuse;
rseed 1; mult=wagner keepall; tfuse rounds 3;
tfuse: nominfork 3;
tfuse: norounds;
tfuse: minfork 1;
tfuse: rounds 0;
tfuse: xroot;
tfuse: clog;
tfuse: hybridize 0;
tfuse: hybridize *0;
tfuse: picktype 101;
tfuse: no;
tfuse: norep repe; tfuse:;
rseed 1; mult=wagner keepall; tfuse=hybridize;
rseed 1; mult=wagner keepall; tfuse=picktype 100;
rseed 1; mult=wagner keepall; hold 12; tfuse=rounds 5;
rseed 1; mult=wagner keepall; tfuse/0 3 5;
rseed 1; mult=wagner keepall; tfuse/0 17 0;
rseed 1; mult=wagner keepall; tfuse/0 14 3;
rseed 1; mult=wagner keepall; tfuse/0 12 3; tplot 0 3 9;
tread (0 (1 2)) * (0 (1 (2 (3 (4 (5 (6 (7 (8 (9 (10 11))))))))))); tfuse/1 13 0;
tread (0 1 2 3 4 5 6 7 8 9 10 11) * (0 (1 (2 (3 (4 (5 (6 (7 (8 (9 (10 11))))))))))); tfuse/1 13 0;
xmult;
xmult=level 3;
xmult x;
xmult:level 10.5;
xmult:level;
xmult:chklevel 11;
xmult:chklevel +2 3;
xmult:autoconst 5;
xmult:pcoord 5;
xmult:pcoord 2:3*& rss; xmult:;
xmult:nohits 3;
xmult:consense 2 noconfactor 20; xmult:;
CASES
