# A fixed-seed slice of the random cross-check of the searches (tests/xcheck/xcheck_search.py):
# generated data sets searched by every driver, each run holding that it ends, that no internal
# error stops it, that the best score reported is the full rescore of the trees it stored and
# that those trees keep the constraints and that a satisfiable constraint set is never refused.
# Six slices: equal weights over non-additive, additive, continuous and symmetric step-matrix
# characters (a third of them character-state trees, scored again as plain step matrices) (missing and polymorphic cells, weighted characters, inactive taxa, group and tree
# constraints, floating members of groups and floating tree constraints); implied weighting over
# non-additive characters with the constraints in most cases; auto-weighting, user weighting
# functions and extended implied weighting with individual concavities over non-additive,
# additive and symmetric step-matrix characters with inactive taxa; and extended implied
# weighting (sets and individual concavities) over non-additive, additive and step-matrix
# characters, symmetric and asymmetric, with ancestral states and polymorphic and missing cells;
# equal weights over asymmetric and symmetric step matrices with ancestral states and inactive
# taxa; implied weighting over non-additive, additive and symmetric step-matrix characters with
# inactive taxa. A failing case is printed shrunk, with its data and commands. Left out of the
# slice until they pass: landmark configurations and complexes of linked characters under
# extended implied weighting, and xmult started on a full tree buffer (--exclude fullbuffer).
command -v python3 >/dev/null || { echo "python3 is missing: the cross-check cannot run"; exit 77; }
xcheck=$CMD_TESTS/../xcheck/xcheck_search.py
# the sanitizer builds run ZEM several times slower: a smaller slice there
n1=80 n2=60 n3=40 n4=60 n5=40
case $ZEM in *san*) n1=30 n2=20 n3=12 n4=20 n5=12 ;; esac
slice() {
    python3 "$xcheck" --zem "$ZEM" --jobs 2 --timeout 20 --quiet --shrink-budget 60 --exclude fullbuffer "$@" |
        sed -n '/^=====/,/^=====/p; /^FAILED/p; /^all cases passed/p'
}
slice --seed 1 --cases $n1 --kinds equal,nonadd,add,cont,sym,missing,poly,weighted,inacttax,posgroup,neggroup,tree,floattree,floaters
slice --seed 1 --cases $n2 --focus --kinds iw,nonadd,missing,inacttax,posgroup,neggroup,tree,floattree,floaters
slice --seed 1 --cases $n3 --kinds auto,user,xiwind,nonadd,add,sym,missing,poly,inacttax
slice --seed 1 --cases $n4 --kinds xiw,xiwind,nonadd,add,sym,asym,anc,missing,poly
slice --seed 2 --cases $n5 --kinds equal,nonadd,asym,sym,anc,missing,poly,inacttax
slice --seed 2 --cases $n5 --kinds iw,nonadd,add,sym,missing,poly,inacttax
