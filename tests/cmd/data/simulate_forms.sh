# The forms of "xread" that make data: a random matrix ("/", with no states and continuous),
# characters of the loaded data evolved on a tree with branch lengths ("<", one length, a range
# and 0), under a stasis probability (">": 100, 0 and 0.005 draw random branch lengths and
# draw the model tree, one state, a probability without a character list), with the tag
# tree's branch lengths ("> !"), with exponentially distributed changes ("&"), and new
# matrices evolved on a stored tree or the tag tree ("+"); a taxon left out of the model tree
# is "?". The same seed gives the same output twice.
export LC_ALL=C
"$ZEM" bground "log stdout; proc _simulate.run; zzz;" </dev/null >first.txt 2>/dev/null
"$ZEM" bground "log stdout; proc _simulate.run; zzz;" </dev/null >second.txt 2>/dev/null
cat first.txt
if cmp -s first.txt second.txt; then
    echo "=== a second run gives the same output"
else
    echo "=== a second run differs:"
    diff first.txt second.txt | head -20
fi
