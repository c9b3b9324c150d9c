// Triplet machinery shared by the taxon stability report and taxon pruning: trees reduced to
// chosen representative taxa, the resolution of a triplet by stamped upward walks, bit tables
// of the triplets common to the trees, per-representative values and the cut that keeps only
// the worst of them. Program-wide scratch at the arena's low end, owned by the caller's
// command.
#pragma once
#include <cstdint>

namespace zem {

extern int rep_count;            // representatives n
extern int32_t* rep_taxa;        // representative i is taxon rep_taxa[i]
extern int32_t* rep_of_taxon;    // per taxon, its representative or -1
extern int tree_count;           // trees taken
extern int32_t** reduced_trees;  // per tree taken, 2n-1 entries: terminals 0..n-1, root n
extern uint64_t* triplet_table;  // one or two bits per triplet i < j < k
extern int trip_threshold;       // trees that must agree on a triplet
extern double* rep_values;       // per representative (or per taxon, for the report)
extern uint8_t* rep_removed;     // per representative, removed in the current pruning
extern int32_t* rep_child;       // per representative, the node or taxon it stands for
extern int worst_count;          // N of the worst-value cut, 0 for none
extern uint8_t* untouchable;     // per taxon (and node), never removed; null for none
extern int trip_identity;        // triplet inference in advance

// Where the third taxon of a pair's triplet joins: beside the first, beside the second, above
// both, or at their common ancestor (the triplet is unresolved).
enum : int32_t { TRIP_FIRST = 0, TRIP_SECOND = 1, TRIP_ABOVE = 2, TRIP_OPEN = 3 };

// One tree of triplet walks: per node the stamp of the pair in course (stamps are generation
// numbers: base + taxon on a path, base + ntaxa above the pair's common ancestor; a stamp
// below base is no stamp), per taxon its answer for the pair. root is the tree's root, which
// is also its number of taxa.
struct triplet_walker {
    const int32_t* anc;
    int32_t* stamp;
    int32_t* answer;
    int32_t root;
    int32_t lca;

    void stamp_pair(int a, int b, int32_t base) {
        int32_t sa = base + a;
        for (int x = anc[a];; x = anc[x]) {
            stamp[x] = sa;
            if (x == root) break;
        }
        int32_t sb = base + b;
        int x = anc[b];
        while (stamp[x] != sa) {
            stamp[x] = sb;
            x = anc[x];
        }
        lca = x;
        int32_t above = base + root;
        while (x != root) {
            x = anc[x];
            stamp[x] = above;
        }
    }
    // The answer of c for the pair last stamped; the climb stops at the first stamped node
    // and reuses the answer of an earlier third taxon met there.
    int32_t place(int a, int b, int c, int32_t base) {
        int32_t sc = base + c;
        int x = anc[c];
        while (stamp[x] < base) {
            stamp[x] = sc;
            x = anc[x];
        }
        int32_t ans;
        if (x == lca) {
            ans = TRIP_OPEN;
        } else {
            int32_t who = stamp[x] - base;
            ans = who == a      ? TRIP_FIRST
                  : who == b    ? TRIP_SECOND
                  : who == root ? TRIP_ABOVE
                                : answer[who];
        }
        answer[c] = ans;
        return ans;
    }
};

// The stamp base of the next pair: grows by ntaxa + 2 per pair; returns to 0, with every
// stamp of the walkers reset to -1, before it would pass 1,499,999,999.
int32_t next_triplet_base(int32_t base, int ntaxa, triplet_walker* walkers, int count, int nodes);

// Codes of the two-bit table: which member of i < j < k is the odd one.
enum : int { TRIP_UNKNOWN = 0, TRIP_ODD_I = 1, TRIP_ODD_J = 2, TRIP_ODD_K = 3 };
// The odd member of (i, j, k) from the walk's answer for k, TRIP_UNKNOWN when unresolved.
inline int triplet_code_of(int32_t answer) {
    return answer == TRIP_FIRST    ? TRIP_ODD_J
           : answer == TRIP_SECOND ? TRIP_ODD_I
           : answer == TRIP_ABOVE  ? TRIP_ODD_K
                                   : TRIP_UNKNOWN;
}

void alloc_triplet_tables(int n, int plain, int inference);
// Representatives: taxa flagged above 0 (in taxon order); trees: those flagged >= 1 among the
// count trees. Fills rep_taxa, rep_of_taxon and the reduced trees.
void reduce_trees_to_reps(const int8_t* taxon_flags, int32_t* const* trees, int count,
                          const int8_t* tree_flags);
// The one-bit table: triplets resolved alike in at least F percent of the trees (100: all).
void mark_common_triplets(int percent);
// The two-bit table of triplets common to all trees, with inference in advance; flag 0 also
// computes every taxon's value into rep_values and applies the worst-value cut.
void infer_common_triplets(int flag);
void rep_pc_values(int n);
void rep_pc_values_coded(int n);
void cut_worst_values();
void cut_worst_values_by_taxon();

}  // namespace zem
