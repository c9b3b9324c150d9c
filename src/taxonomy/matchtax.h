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

// The heuristic method ("!" next in the input, consumed here), in the same two forms.
void taxmatch_heuristic(int n, int* out);

// What the heuristic matching takes from the command's front end (the two stored trees, which
// tree holds each taxon, the allowed partners of each unshared taxon, whether to save trees) and
// where it leaves its results: in set mode up to 100 distinct best correspondences (per taxon its
// partner, itself when shared, -1 none), in union mode per taxon a bit set of nt + 1 bits of the
// partners it has in some best replicate (bit nt: none).
struct taxmatch_heuristic_io {
    int x = 0, y = 0;
    const uint8_t* taxstat = nullptr;
    uint32_t* const* posseqs = nullptr;
    bool union_mode = false;
    bool save = false;
    int32_t** stordeqs = nullptr;
    int numstordeqs = 0;
    uint32_t** matchlist = nullptr;
    int num_unequalized_trees = 0;
};
constexpr int TAXMATCH_MAX_SETS = 100;
// Runs reps replicates of the label-switching search in matching mode; the best score, or
// 2,000,000,000 when reps is below 1.
int taxmatch_core(taxmatch_heuristic_io& io, int reps);

// matchtax [options] X Y [correspondences] ;
void cmd_matchtax();

// The tree-shape comparison: the label-switching search on two ancestor vectors with the same
// taxa (they end with the best labelling found), count random switches of two labels in a tree,
// and shpcomp [+ =] X Y|{list} [x J K L | ! [!] | * N] ;
extern int* matchkey;
void shape_relabel_search(int32_t* x, int32_t* y);
void random_label_switches(int32_t* tree, int count);
void cmd_shpcomp();
// Reads "x J K L" (starting points, cycles and rounds of the label-switching search) when an
// "x" comes next; false when none does.
bool read_shape_search_settings();

}  // namespace zem
