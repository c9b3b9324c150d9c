# The refusals of landmark blocks, each case a matrix of its own (a background run ends at
# the first error, status 255): stray characters, wrong separators in 2-D and 3-D, unequal
# point counts, more configurations than characters or than the block's first line, points
# beyond "lmark maxpoints", coordinates that could be taken for missing points.
export LC_ALL=C
run_case() {
    printf '%s\n' "$1" | tr '~' '\n' >case.run
    echo "=== $1"
    "$ZEM" bground "log stdout; proc case.run; zzz;" </dev/null | sed -n '/^Matrix/,$p' | tail -n +2
    echo "status ${PIPESTATUS[0]}"
}
while IFS= read -r matrix; do
    run_case "$matrix"
done <<'CASES'
xread 2 4~&[landmark 2D]~A 1;2~;
xread 2 4~&[landmark 3D]~A 1,2 3,4,5~;
xread 2 4~&[landmark 2D]~A 1,2 3 4~;
xread 1 4~&[landmark 2D]~A 1,2 3,4~B 1,2~C 1,1 2,2~D 0,0 1,1~;
xread 1 4~&[landmark 2D]~A 1,2 | 3,4~;
xread 2 4~&[landmark 2D]~A 1,2~B 1,2 | 3,4~;
xread 2 4~&[landmark 2D]~A -2000000,2~;
xread 2 4~&[landmark 2D]~A 2,1000000.5~;
CASES
