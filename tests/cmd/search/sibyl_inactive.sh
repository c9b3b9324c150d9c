# Stability indices and the consensus estimate with a taxon inactive equal those of the matrix
# without it, under the same seed: S._pileatus, second in _mites7p.dat (so that packing renumbers
# the taxa after it), is made inactive there and is absent from _mites6.dat. The indices with a
# reference tree, with a taxon left out by the "/" list, and under collapsing by swapping (the
# replicate consensus of packed trees), and the estimate with a taxon left out, must match line
# for line. So must they with two characters inactive (5 and 17) and on the matrix without them.
session() {
  "$ZEM" bground "log stdout; proc $1; rseed 1; mult; resample sibyl replications 8 errcount 0;
    resample sibyl replications 8 errcount 0 / S._ianus; collapse tbr;
    resample sibyl replications 8 errcount 0 / S._ianus; collapse none;
    qnelsen replications 8 / S._minutus;" </dev/null |
    sed -n '/^Stability/,/^    Missed/p; /^Estimated/,/^ *$/p'
}
session '_mites7p.dat; taxcode -S._pileatus' >inactive.txt
session _mites6.dat >removed.txt
cat inactive.txt
if cmp -s inactive.txt removed.txt; then echo "the matrix without S._pileatus: the same"
else echo "the matrix without S._pileatus differs:"; diff inactive.txt removed.txt; fi
# The matrix without characters 5 and 17, written here from _mites6.dat.
awk 'NR == 4 { $1 = 77 } NR > 4 && NF == 2 { $2 = substr($2, 1, 5) substr($2, 7, 11) substr($2, 19) } 1' \
    _mites6.dat >_mites6less.dat
session '_mites6.dat; ccode ] 5 17' >inactive.txt
session _mites6less.dat >removed.txt
if cmp -s inactive.txt removed.txt; then echo "characters 5 and 17 inactive, and the matrix without them: the same"
else echo "characters 5 and 17 inactive, and the matrix without them, differ:"; diff inactive.txt removed.txt; fi
