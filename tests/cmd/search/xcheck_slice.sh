# A fixed-seed slice of the random cross-check of the searches (tests/xcheck/xcheck_search.py):
# generated data sets searched by every driver, each run holding that it ends, that no internal
# error stops it, that the best score reported is the full rescore of the trees it stored and
# that those trees keep the constraints. Three slices: equal weights over non-additive, additive,
# continuous and symmetric step-matrix characters (missing and polymorphic cells, weighted
# characters, inactive taxa, group and tree constraints), implied weighting over non-additive
# characters, and extended implied weighting (sets and individual concavities) over
# non-additive, additive and step-matrix characters, symmetric and asymmetric, with ancestral
# states and polymorphic and missing cells. A failing case is printed shrunk, with its data and
# commands. Left out of the slice until they pass: asymmetric step matrices under equal weights,
# additive characters under implied weighting, landmark configurations and complexes of linked
# characters under extended implied weighting, auto-weighting, floating tree constraints and
# floating members of groups, and xmult started on a full tree buffer (--exclude fullbuffer).
command -v python3 >/dev/null || { echo "python3 is missing: the cross-check cannot run"; exit 77; }
xcheck=$CMD_TESTS/../xcheck/xcheck_search.py
# the sanitizer builds run ZEM several times slower: a smaller slice there
n1=80 n2=60 n3=60
case $ZEM in *san*) n1=30 n2=20 n3=20 ;; esac
slice() {
    python3 "$xcheck" --zem "$ZEM" --jobs 2 --timeout 20 --quiet --shrink-budget 60 --exclude fullbuffer "$@" |
        sed -n '/^=====/,/^=====/p; /^FAILED/p; /^all cases passed/p'
}
slice --seed 1 --cases $n1 --kinds equal,nonadd,add,cont,sym,missing,poly,weighted,inacttax,posgroup,neggroup,tree
slice --seed 1 --cases $n2 --kinds iw,nonadd,missing,inacttax,posgroup,neggroup,tree
slice --seed 1 --cases $n3 --kinds xiw,xiwind,nonadd,add,sym,asym,anc,missing,poly
