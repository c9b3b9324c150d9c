# What "mult" refuses in a background run (which ends at the first error, status 255): node-cluster
# Wagner trees with a random insertion sequence, under a tree constraint (from 12 taxa on, the
# whole tree: the plain build runs instead) or with selected sequences, negative groups that
# no tree of four taxa keeps (the build stops at its last taxon, plainly or with selected
# sequences), and a wrong character after the number, each alone after the data. Closest-taxa
# sequences ("cas"), the ratchet and drifting after the swaps ("ratchet", "drift"; "wagner"
# with the ratchet swaps all the same), once refused, now run.
source ./_mites_cases.sh
run_mites_cases <<'CASES'
rseed 1; mult=tbr drift;
rseed 1; ratchet: iter 3; mult=wagner ratchet;
mult=wagner cas;
rseed[; mult=wagner wcluster 5;
taxname=; force = ((S._pictus L._caelatus P._kuehnelti) (E._hungaricus C._cymba)); constrain=; mult=wagner wcluster 5;
taxname=; force = ((S._pictus L._caelatus P._kuehnelti) (E._hungaricus C._cymba)); constrain=; mult=wagner wcluster 12;
mult=wagner wcluster 5 sas 3;
xread 5 4 A 00000 B 11000 C 10100 D 01111; force -[1 2] -[1 3] -[2 3]; constrain =; mult=wagner;
xread 5 4 A 00000 B 11000 C 10100 D 01111; force -[1 2] -[1 3] -[2 3]; constrain =; mult=wagner sas;
mult 3 x;
CASES
