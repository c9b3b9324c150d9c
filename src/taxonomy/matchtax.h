// Taxon matching between two trees with different taxa ("matchtax") and the settings it shares
// with the tree-shape comparison.
#pragma once
#include <cstdint>

namespace zem {

// Settings kept between commands: the penalty per unmatched taxon, semi-strict (1) or strict
// (0) consensus, the replicates of the heuristic, and the label-switching search's starting
// points, cycles, rounds, perturbation sizes (per cent of the taxa) and RF recording.
extern int misspenalty;
extern int equalize_bremer;
extern int matchtimes;
extern int outshpcycles, inshpcycles;
extern int64_t fixrounds;
extern int inshpperc, outshpperc;
extern int use_RF;

// The exhaustive method: with n < 0 the command form (reads its options and prints); with n
// of 0 or more writes the possible partners of taxon n into out (room for nt ints) and their
// number into the macro language's listsize.
void taxmatch_exhaustive(int n, int* out);

// matchtax [options] X Y [correspondences] ;
void cmd_matchtax();

}  // namespace zem
