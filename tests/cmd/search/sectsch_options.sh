# What "sectsch" refuses, in a background run (which ends at the first error, status 255): an
# option word right after the command word, unknown words, numbers out of range or missing, the
# "="-form changes that need ":" (the slack), bracketed instructions without recursion levels,
# a negative or missing recursion count, a search without trees, tracking without user
# instructions, constrained sectors without constraints, DSS on all trees or around a node
# the tree lacks (a sector of a terminal with diameter 0 is not analysed, and the kind of
# sector comes back), chunks of fewer than 10 taxa, and a smallest size above the largest.
# With user instructions (one recursion level set before the data): a diameter sector notes
# its size before the note on the user's routines, and tracking more than one tree is refused
# (after the progress header of the run). Then on the 500 taxa of the bundled matrix, the schedule
# of sizes the settings report shows: 10, 20 and 40 with "increase 100"; from 30 a growth to
# 60 becomes the largest size 50 (45 <= 50), and ends the sizes when the largest is 40.
source ./_mites_cases.sh
run_mites_cases <<'CASES'
sectsch rss;
sectsch: bogus;
sectsch: minsize 3;
sectsch: fuse 100;
sectsch: increase 101;
sectsch: xss 65;
sectsch: recurse;
sectsch: [mult;];
sectsch: selfactor 100;
sectsch;
mult=wagner rep 1; sectsch=slack 10;
mult=wagner rep 1; sectsch=track;
mult=wagner rep 1; sectsch=css;
mult=wagner rep 1; sectsch=xss;
mult=wagner rep 2; sectsch=dss 15 2;
mult=wagner rep 1; sectsch=minsize 6 maxsize 5;
mult=wagner rep 1; sectsch=dss 45 2 tree 0;
mult=wagner rep 1; sectsch=dss 0 0 tree 0; sectsch:;
mult=wagner rep 1; sectsch=xss 2 xeven;
CASES
echo "=== user instructions"
printf 'sectsch: recurse 1;\nproc _mult_mites.nex;\nrseed 1; randtrees 2;\n%s\n%s\n' \
    "sectsch = dss 15 2 tree 0 [mult;];" "sectsch = track [mult;];" >case.run
"$ZEM" bground "log stdout; proc case.run; zzz;" </dev/null | tail -n +9
echo "status ${PIPESTATUS[0]}"
zilla="$CMD_TESTS/../../examples/zilla.dat"
for sizes in "minsize 10 maxsize 40 increase 100" "minsize 30 maxsize 50 increase 100" \
    "minsize 30 maxsize 40 increase 100"; do
    printf 'proc %s;\nsectsch: %s;\nsectsch:;\n' "$zilla" "$sizes" >case.run
    echo "=== $sizes"
    "$ZEM" bground "log stdout; proc case.run; zzz;" </dev/null | grep -A1 "That is"
done
