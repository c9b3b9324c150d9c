# "change" and "recons" against a count by brute force (_recons_oracle.py): random matrices of
# nonadditive, additive (also with only its two end states present), symmetric and asymmetric
# step-matrix characters (one kind with the root restricted to the outgroup's states), with
# polymorphic and missing cells, on dichotomous trees, trees with polytomies and trees lacking
# taxa, in cells of 1, 2 or 4 bytes, and again under implied weighting. The fewest and most
# transformations must be those of the most parsimonious assignments, and "recons" must draw
# each of those assignments once and nothing else.
export LC_ALL=C
[ -x /usr/bin/python3 ] || { echo "python3 is needed"; exit 77; }
/usr/bin/python3 _recons_oracle.py "$ZEM" 20261217 4
