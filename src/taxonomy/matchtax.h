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

// The tree-shape comparison: the label-switching search on two ancestor vectors with the same
// taxa (they end with the best labelling found), count random switches of two labels in a tree,
// and shpcomp [+ =] X Y|{list} [x J K L | ! [!] | * N] ;
extern int* matchkey;
void shape_relabel_search(int32_t* x, int32_t* y);
void random_label_switches(int32_t* tree, int count);
void cmd_shpcomp();

}  // namespace zem
