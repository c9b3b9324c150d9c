# What "bbreak" refuses, in a background run (which ends at the first error, status 255):
# unknown words (a single "z" is not "zapswap"), missing or wrong numbers, the options this
# version cannot turn on, the "="-form changes that need ":" (cluster size, the intersection
# filter), and swapping without trees. The
# last cases have two Wagner trees in memory.
export LC_ALL=C
run_case() {
    printf 'proc _mult_mites.nex;\n%s\n' "$1" >case.run
    echo "=== $1"
    "$ZEM" bground "log stdout; proc case.run; zzz;" </dev/null | tail -n +7
    echo "status ${PIPESTATUS[0]}"
}
while IFS= read -r statement; do
    run_case "$statement"
done <<'CASES'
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
