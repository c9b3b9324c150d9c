# The refusals of "lmrealign", one command each on the alignment fixture (a background run
# ends at the first error, status 255): options missing, doubled or misplaced, numbers and
# brackets missing, methods that cannot take 3-D data, registration landmarks out of range or
# the same; the warnings on characters that cannot be aligned; and the command before data
# and on data without landmarks.
export LC_ALL=C
run_data() {
    printf '%s\n' "$1" >case.run
    echo "=== $1"
    "$ZEM" bground "log stdout; proc _lmalign.dat; proc case.run; zzz;" </dev/null |
        sed -n '/^Reading from case.run/,$p' | tail -n +2
    echo "status ${PIPESTATUS[0]}"
}
while IFS= read -r command; do
    run_data "$command"
done <<'CASES'
lmrealign;
lmrealign / 0;
lmrealign !;
lmrealign rftra cycles 2;
lmrealign rftra =;
lmrealign twopoint !;
lmrealign t;
lmrealign bogus 3;
lmrealign (;
lmrealign ( 0;
lmrealign ( 0 1;
lmrealign [ ] rftra;
lmrealign [ 0 rftra;
lmrealign cycles;
lmrealign level 5;
lmrealign random;
lmrealign tree 3;
lmrealign cycles 2 level 3;
lmrealign ( 0 0 ) / 0;
lmrealign ( 0 5 ) / 0;
lmrealign rftra / 3;
lmrealign ( 0 1 ) / 3;
lmrealign rftra / 0 1 4;
lmrealign bogus rftra / 0;
CASES
for command in 'lmrealign rftra;' 'xread 2 4 A 01 B 01 C 10 D 11; lmrealign rftra;'; do
    printf '%s\n' "$command" >case.run
    echo "=== $command"
    "$ZEM" bground "log stdout; proc case.run; zzz;" </dev/null | sed -n '/^Reading from case.run/,$p' |
        grep -v '^Matrix\|^Data were' | tail -n +2
    echo "status ${PIPESTATUS[0]}"
done
