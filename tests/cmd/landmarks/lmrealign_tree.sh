# The tree method of "lmrealign": the 12 ape skulls (2-D) and the 9 macaque skulls (3-D) along
# a tree, whose landmark length the alignment never raises, each run twice with one seed (the
# coordinates must repeat byte for byte); a small matrix with a terminal lacking a whole
# configuration (left out of the tree used), terminals lacking some landmarks (the
# configuration skipped, one warning), zero weights, an inactive taxon absent from the tree
# and no cycles; then the refusals: a polytomy, taxa that do not match the tree, and a tree
# buffer with no room for the pruned copy.
export LC_ALL=C
align_twice() {
    printf '%s\n' "$2" >case.run
    echo "=== $1: $2"
    for run in 1 2; do
        "$ZEM" bground "log stdout; proc $1; proc case.run; zzz;" </dev/null |
            sed -n '/^Reading from case.run/,$p' | tail -n +2 >run$run.txt
    done
    cat run1.txt
    cmp -s run1.txt run2.txt && echo "same coordinates from the same seed" || echo "RUNS DIFFER"
}
# The score with unit factors is the plain landmark length that the alignment shortens.
measure='lmark factors =1 0; macro=; macfloat 6; var: before after; set before lmscore[0];'
check="set after lmscore[0]; if ('after' > 'before') quote LONGER; else quote not longer; end"
align_twice _lmtree.dat "rseed 3; $measure lmrealign tree 0 cycles 3 level 2; $check quote 'before' 'after'; xread *;"
align_twice _lmtree3d.dat "rseed 5; $measure lmrealign tree 0 cycles 2 level 0; $check quote 'before' 'after'; xread *;"
align_twice _lmtree_small.dat "rseed 1; lmrealign tree 0 level 1; xread *;
taxcode -F; tread ((A B) (C (D E))); lmrealign cycles 2 tree 1 / 0; xread *;
taxcode +F; lmrealign tree 0 cycles 0 / 0; xread *;
lmark wts =0 0; lmrealign tree 0 / 0 1;"
run_one() {
    printf '%s\n' "$2" >case.run
    echo "=== $1: $2"
    "$ZEM" bground "log stdout; proc $1; proc case.run; zzz;" </dev/null |
        sed -n '/^Reading from case.run/,$p' | tail -n +2
    echo "status ${PIPESTATUS[0]}"
}
run_one _lmtree_small.dat "tread (A B C D E F); lmrealign tree 1;"
run_one _lmtree_small.dat "tread ((A B) (C (D E))); lmrealign tree 1;"
run_one _lmtree_small.dat "hold 1; lmrealign tree 0 / 0;"
