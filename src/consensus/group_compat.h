// Relations between single groups of two trees: the compatibility code of two nodes, the most
// similar group of a tree for a group of another (with the weighted similarity the rough
// recovery measures share), the rough recovery sums of a reference's groups, and the split of
// a group over the nodes of another tree. Nothing is printed.
#pragma once
#include <cstdint>

namespace zem {

// How far a group may be from another and still be similar: the largest proportion of taxa
// added or removed, and the weights of each taxon added (outside) and removed (inside).
extern double maxgpprop;
extern int wtoutside, wtinside;
// Shared, removed and added taxa of the last similar group found.
extern double last_correl_b, last_correl_r, last_correl_a;
void store_last_correlation(int b, int r, int a);

// 0 incompatible, 1 N1 includes N2, 2 N1 is included in N2, 3 equal, 4 disjoint.
int group_compatibility(const int32_t* t1, int n1, const int32_t* t2, int n2);
// The similarity of a group of g included taxa to a node holding n included taxa, b of them
// of the group, among all taxa taken into account; 0 outside the limits of maxgpprop.
double group_similarity(int n, int b, int g, int all);
// The node of t2 most similar to group n of t1 (taxa absent from either tree left out), 0
// when no node scores above 0; the counts of the best go to last_correl_*.
int similar_group(const int32_t* t1, int n, const int32_t* t2);
// For every internal node of the reference other than its root, adds into sums (one double
// per node) the best similarity of its group in each of the count trees flagged >= 1 in
// tree_flags (all when null); taxa flagged above 0 in excl (may be null) are left out.
void rough_recovery_sums(const int32_t* reference, int32_t* const* trees, int count,
                         const int8_t* tree_flags, const int8_t* excl, double* sums);
// The internal nodes of t2 over which group n of t1 is split, each holding at least the
// proportion limit of its terminals from the group, children before parents; their number.
int split_group(const int32_t* t1, int n, const int32_t* t2, int32_t* out, double limit);

}  // namespace zem
