# What "bbreak" refuses, in a background run (which ends at the first error, status 255):
# unknown words (a single "z" is not "zapswap"), missing or wrong numbers, the options this
# version cannot turn on, the "="-form changes that need ":" (cluster size, the intersection
# filter), and swapping without trees. The
# last cases have two Wagner trees in memory.
source ./_mites_cases.sh
run_mites_cases <<'CASES'
bbreak: z;
bbreak: tbr 3;
bbreak: limit;
bbreak: limit 4;
bbreak: preproc;
bbreak: inters2;
bbreak: zapswap;
bbreak: stratswap;
bbreak: clustersize;
bbreak: clustersize 1001;
bbreak;
bbreak=spr;
mult=wagner rep 2; bbreak=clustersize 20;
mult=wagner rep 2; bbreak=noxbits;
mult=wagner rep 2; bbreak=inters;
CASES
