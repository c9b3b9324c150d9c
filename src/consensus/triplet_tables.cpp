// Trees reduced to representative taxa, the tables of triplets common to them (one bit per
// triplet, or two with inference in advance), per-representative values and the worst-value
// cut. Walks use generation stamps; tables and walkers live at the arena's low end under the
// caller's mark.
#include "consensus/triplet_tables.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/progress.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <vector>

namespace zem {

// Cuts trees down to chosen representative taxa, records which of their triplets the trees share,
// and turns that into a value per representative. The steps communicate through the globals below,
// so order matters: tree_count is set first, alloc_triplet_tables sizes the arrays,
// reduce_trees_to_reps fills the small trees, and mark_common_triplets or infer_common_triplets
// fills the table. rep_pc_values then reads the one-bit table and rep_pc_values_coded the two-bit
// one. The cuts finally overwrite values with -1.0, the mark for a value not shown.
int rep_count = 0;
int32_t* rep_taxa = nullptr;
int32_t* rep_of_taxon = nullptr;
int tree_count = 0;
int32_t** reduced_trees = nullptr;
uint64_t* triplet_table = nullptr;
int trip_threshold = 0;
double* rep_values = nullptr;
uint8_t* rep_removed = nullptr;
int32_t* rep_child = nullptr;
int worst_count = 0;
uint8_t* untouchable = nullptr;
int trip_identity = 0;

namespace {

constexpr int32_t tt_stamp_limit = 1499999999;

// Below three taxa there are no triplets; tt_index and the table size both rest on this count. For
// n = 5 it gives 60 / 6 = 10.
int64_t tt_choose3(int64_t n) { return n < 3 ? 0 : n * (n - 1) * (n - 2) / 6; }

// Rank of the triplet i < j < k among all triplets of n in increasing order.
int64_t tt_index(int i, int j, int k) {
    // The rank formula holds only for increasing positions; any other order would address the bit
    // of another triplet.
    if (!(i < j && j < k)) error_exit("Internal error: Can't check unordered triplets!");
    int64_t n = rep_count;
    // Skips the triplets with a smaller first member, then those with a smaller second, then
    // counts along the third. With n = 5, triplet (1, 3, 4) gives 10 - 4 = 6, plus 1 * 4 / 2 = 2,
    // plus 0, so rank 8.
    return tt_choose3(n) - tt_choose3(n - i) +
           static_cast<int64_t>(j - i - 1) * (2 * n - 2 - i - j) / 2 + (k - j - 1);
}

bool tt_bit(int64_t idx) { return (triplet_table[idx >> 6] >> (idx & 63)) & 1u; }
void tt_set_bit(int64_t idx) { triplet_table[idx >> 6] |= uint64_t{1} << (idx & 63); }
// A word holds 32 two-bit codes: rank 70 is in word 2, at bits 12 and 13. The one-bit form would
// find the same rank in word 1, bit 6, so a table must be read in the form it was written.
int tt_code(int64_t idx) {
    return static_cast<int>((triplet_table[idx >> 5] >> (2 * (idx & 31))) & 3u);
}
void tt_set_code(int64_t idx, int code) {
    uint64_t& w = triplet_table[idx >> 5];
    int shift = static_cast<int>(2 * (idx & 31));
    // The old code is cleared first, because OR alone would blend two codes into a third.
    w = (w & ~(uint64_t{3} << shift)) | (static_cast<uint64_t>(code) << shift);
}

// Walkers over the reduced trees (arena, caller's mark).
triplet_walker* tt_walkers() {
    int n = rep_count;
    triplet_walker* w = ram_low_array<triplet_walker>(static_cast<uint64_t>(tree_count));
    for (int k = 0; k < tree_count; ++k) {
        w[k].anc = reduced_trees[k];
        w[k].stamp = ram_low_array_ff<int32_t>(2 * static_cast<uint64_t>(n));
        w[k].answer = ram_low_array<int32_t>(static_cast<uint64_t>(n));
        // Both start at n, the number that reduce_trees_to_reps gives to the topmost node of every
        // reduced tree.
        w[k].root = n;
        w[k].lca = n;
    }
    return w;
}

// Number of triplets that contain one given taxon among n, that is, the pairs of the others: 4 * 3
// / 2 = 6 for n = 5.
double tt_pc_divisor(int n) { return (n - 1.0) * (n - 2.0) * 0.5; }

}  // namespace

// Gives each pair a base ntaxa + 2 above the last one, or restarts at ntaxa + 2 when the limit is
// near. Callers pass tt_stamp_limit as their first base, which forces the restart on the first
// call.
int32_t next_triplet_base(int32_t base, int ntaxa, triplet_walker* walkers, int count, int nodes) {
    if (base > tt_stamp_limit - 2 * (ntaxa + 2)) {
        // Old stamps must be wiped before the restart, since later bases run through the same
        // numbers again.
        for (int k = 0; k < count; ++k)
            for (int v = 0; v < nodes; ++v) walkers[k].stamp[v] = -1;
        base = 0;
    }
    return base + ntaxa + 2;
}

void alloc_triplet_tables(int n, int plain, int inference) {
    rep_count = n;
    // A reduced tree needs at most 2n - 1 nodes: n leaves and up to n - 1 branching nodes.
    reduced_trees = ram_rows_of<int32_t>(tree_count, 2 * n - 1);
    rep_taxa = ram_low_array<int32_t>(static_cast<uint64_t>(n));
    rep_of_taxon = ram_low_array<int32_t>(static_cast<uint64_t>(nt));
    // Sized for the larger count because infer_common_triplets indexes the values by taxon and
    // tt_pc_values by representative.
    rep_values = ram_low_array<double>(static_cast<uint64_t>(nt > n ? nt : n));
    rep_removed = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(n));
    rep_child = ram_low_array_zero<int32_t>(static_cast<uint64_t>(n));
    triplet_table = nullptr;
    trip_identity = inference;
    if (plain || inference) {
        // Ten representatives have 120 triplets, so 240 bits with inference and 240 / 64 + 1 = 4
        // words. The zeroing matters: a bit nobody sets must read as not common.
        uint64_t bits = static_cast<uint64_t>(tt_choose3(n)) * (inference ? 2 : 1);
        triplet_table = ram_low_array_zero<uint64_t>(bits / 64 + 1);
    }
}

void reduce_trees_to_reps(const int8_t* taxon_flags, int32_t* const* trees, int count,
                          const int8_t* tree_flags) {
    int n = 0;
    for (int t = 0; t < nt; ++t) {
        rep_of_taxon[t] = -1;
        if (taxon_flags[t] > 0) {
            rep_of_taxon[t] = n;
            rep_taxa[n++] = t;
        }
    }
    char* mark = ram_low_mark();
    uint64_t z = static_cast<uint64_t>(nodz);
    int32_t* marked = ram_low_array<int32_t>(z);
    uint8_t* branching = ram_low_array<uint8_t>(z);
    int row = 0;
    for (int i = 0; i < count; ++i) {
        // Without flags every tree is taken. The trees that pass must not outnumber tree_count,
        // the number of rows allocated.
        if (tree_flags && tree_flags[i] < 1) continue;
        const int32_t* tree = trees[i];
        int32_t* out = reduced_trees[row++];
        for (uint64_t v = 0; v < z; ++v) {
            marked[v] = -1;
            branching[v] = 0;
        }
        for (int r = 0; r < n; ++r) {
            int t = rep_taxa[r];
            marked[t] = t;
            for (int x = tree[t];; x = tree[x]) {
                // Meeting a node marked by an earlier representative shows that two paths join
                // there. The climb can stop, as everything above is already marked.
                if (marked[x] >= 0) {
                    branching[x] = 1;
                    break;
                }
                marked[x] = t;
                if (x == nt) break;
            }
        }
        int top = -1;
        for (int x = tree[rep_taxa[0]];; x = tree[x]) {
            // Overwritten on the way up, so the branching node nearest the root remains: the
            // common ancestor of all representatives.
            if (branching[x]) top = x;
            if (x == nt) break;
        }
        // marked now holds the new numbers.
        for (uint64_t v = 0; v < z; ++v) marked[v] = -1;
        marked[top] = n;
        int next = n + 1;
        for (int r = 0; r < n; ++r) {
            int prev = r;
            for (int x = tree[rep_taxa[r]];; x = tree[x]) {
                // Nodes with a single represented branch are skipped, and a node already numbered
                // ends the climb because its own ancestors are linked. For ((0,1),2) with n = 3
                // the top is 3 and the inner node 4, so out becomes 4, 4, 3, 5, 3.
                if (!branching[x] && x != top) continue;
                bool had = marked[x] >= 0;
                if (!had) marked[x] = next++;
                out[prev] = marked[x];
                if (had) break;
                prev = marked[x];
            }
        }
        // The top has no ancestor, so its cell holds the node count, which is below 2n - 1 when
        // there are polytomies.
        out[n] = next;
    }
    ram_release_low(mark);
}

void mark_common_triplets(int percent) {
    int n = rep_count;
    // Below 100 the share must be exceeded, not just reached: 10 trees at 50 percent need 6, and 7
    // trees need 4.
    trip_threshold = percent == 100 ? tree_count : tree_count * percent / 100 + 1;
    char* mark = ram_low_mark();
    triplet_walker* w = tt_walkers();
    int32_t base = tt_stamp_limit;
    for (int i = 0; i + 2 < n; ++i)
        for (int j = i + 1; j + 1 < n; ++j) {
            base = next_triplet_base(base, n, w, tree_count, 2 * n - 1);
            for (int k = 0; k < tree_count; ++k) w[k].stamp_pair(i, j, base);
            for (int c = j + 1; c < n; ++c) {
                int counts[4] = {0, 0, 0, 0};
                for (int k = 0; k < tree_count; ++k) {
                    int code = triplet_code_of(w[k].place(i, j, c, base));
                    if (code == TRIP_UNKNOWN) continue;
                    // The bit tells that some resolution reached the threshold, not which one, so
                    // counting can stop here.
                    if (++counts[code] >= trip_threshold) {
                        tt_set_bit(tt_index(i, j, c));
                        break;
                    }
                }
            }
        }
    ram_release_low(mark);
}

void infer_common_triplets(int flag) {
    int n = rep_count;
    char* mark = ram_low_mark();
    triplet_walker* w = tt_walkers();
    uint64_t* counts = ram_low_array_zero<uint64_t>(static_cast<uint64_t>(n));
    int32_t base = tt_stamp_limit;
    // Progress runs over the first three fifths of i only, since for large n about 6 percent of
    // the triplets remain after that.
    int stage = 3 * n / 5;
    for (int i = 0; i + 2 < n; ++i) {
        if (flag == 0 && i <= stage) report_progress(i, stage, "Pre-processing");
        for (int j = i + 1; j + 1 < n; ++j) {
            base = next_triplet_base(base, n, w, tree_count, 2 * n - 1);
            for (int k = 0; k < tree_count; ++k) w[k].stamp_pair(i, j, base);
            for (int c = j + 1; c < n; ++c) {
                int64_t idx = tt_index(i, j, c);
                int code = tt_code(idx);
                // A code set by an earlier inference spares the walk through all trees.
                if (code == TRIP_UNKNOWN) {
                    int first = triplet_code_of(w[0].place(i, j, c, base));
                    // Needs the same resolution in every tree; trip_threshold plays no part, and
                    // one unresolved tree is enough to leave the triplet unknown.
                    bool common = first != TRIP_UNKNOWN;
                    for (int k = 1; k < tree_count && common; ++k)
                        common = triplet_code_of(w[k].place(i, j, c, base)) == first;
                    if (common) {
                        code = first;
                        tt_set_code(idx, code);
                        // Triplets (i, l, c) follow from (i, j, l) and (i, j, c).
                        for (int l = j + 1; l < c; ++l) {
                            int y = tt_code(tt_index(i, j, l));
                            if (y == TRIP_UNKNOWN) continue;
                            // As l is greater than j, this triplet comes up in a later round of
                            // the j loop, in time to profit from the code set now.
                            int64_t target = tt_index(i, l, c);
                            if (tt_code(target) != TRIP_UNKNOWN) continue;
                            int set = TRIP_UNKNOWN;
                            // The code names the member outside the closer pair. If j and l
                            // exclude i, and i and c exclude j, then i and c also exclude l, hence
                            // TRIP_ODD_J for (i, l, c). Where both known triplets leave out their
                            // own third member beside the same pair, or both leave out j, nothing
                            // follows.
                            if (y == TRIP_ODD_I)
                                set = code == TRIP_ODD_I   ? TRIP_ODD_I
                                      : code == TRIP_ODD_J ? TRIP_ODD_J
                                                           : TRIP_ODD_K;
                            else if (y == TRIP_ODD_J)
                                set = code == TRIP_ODD_J ? TRIP_UNKNOWN : TRIP_ODD_K;
                            else
                                set = code == TRIP_ODD_K ? TRIP_UNKNOWN : TRIP_ODD_J;
                            if (set != TRIP_UNKNOWN) tt_set_code(target, set);
                        }
                    }
                }
                if (code != TRIP_UNKNOWN) {
                    ++counts[i];
                    ++counts[j];
                    ++counts[c];
                }
            }
        }
    }
    if (flag == 0) {
        for (int t = 0; t < nt; ++t) rep_values[t] = -1.0;
        for (int r = 0; r < n; ++r) {
            int t = rep_taxa[r];
            // The share of this representative's triplets that are common, stored by taxon;
            // untouchable taxa get the full 1.0.
            rep_values[t] = untouchable && untouchable[t] ? 1.0 : counts[r] / tt_pc_divisor(n);
        }
        if (worst_count) cut_worst_values_by_taxon();
    }
    ram_release_low(mark);
}

namespace {

// Removed representatives are skipped in the loops but not in the divisor, so n must be the number
// still kept for the values to be shares.
void tt_pc_values(int n, bool coded) {
    int reps = rep_count;
    std::vector<uint64_t> counts(static_cast<size_t>(reps), 0);
    for (int i = 0; i + 2 < reps; ++i) {
        if (rep_removed[i]) continue;
        for (int j = i + 1; j + 1 < reps; ++j) {
            if (rep_removed[j]) continue;
            for (int k = j + 1; k < reps; ++k) {
                if (rep_removed[k]) continue;
                int64_t idx = tt_index(i, j, k);
                if (coded ? tt_code(idx) == TRIP_UNKNOWN : !tt_bit(idx)) continue;
                ++counts[static_cast<size_t>(i)];
                ++counts[static_cast<size_t>(j)];
                ++counts[static_cast<size_t>(k)];
            }
        }
    }
    for (int r = 0; r < reps; ++r) rep_values[r] = -1.0;
    for (int r = 0; r < reps; ++r) {
        if (rep_removed[r]) continue;
        // Unlike in infer_common_triplets, untouchable is looked up through rep_child, which
        // starts zeroed and must be filled before this matters.
        rep_values[r] = untouchable && untouchable[rep_child[r]]
                            ? 1.0
                            : counts[static_cast<size_t>(r)] / tt_pc_divisor(n);
    }
    cut_worst_values();
}

// The threshold of the worst-value cut over the given values (negative ones skipped).
double tt_worst_threshold(const std::vector<double>& values) {
    std::vector<double> kept;
    double limit = 1.0;
    for (double v : values) {
        // Negative values mark removed or hidden entries, and values at or above the limit cannot
        // be among the worst.
        if (v < 0 || v >= limit) continue;
        if (std::find(kept.begin(), kept.end(), v) != kept.end()) continue;
        kept.push_back(v);
        // Keeps the worst_count smallest distinct values. With worst_count 2 and 0.5, 0.2, 0.5,
        // 0.4, the third distinct value pushes out 0.5 and the limit becomes 0.4. With no more
        // distinct values than worst_count, the limit stays 1.0 and nothing is cut.
        if (static_cast<int>(kept.size()) > worst_count) {
            kept.erase(std::max_element(kept.begin(), kept.end()));
            limit = *std::max_element(kept.begin(), kept.end());
        }
    }
    return limit;
}

}  // namespace

void rep_pc_values(int n) { tt_pc_values(n, false); }
void rep_pc_values_coded(int n) { tt_pc_values(n, true); }

void cut_worst_values() {
    if (worst_count <= 0) return;  // 0 shows every value
    std::vector<double> values;
    for (int r = 0; r < rep_count; ++r)
        values.push_back(rep_removed && rep_removed[r] ? -1.0 : rep_values[r]);
    double limit = tt_worst_threshold(values);
    // Values equal to the limit stay, so ties can leave more than worst_count representatives
    // shown.
    for (int r = 0; r < rep_count; ++r)
        if (!(rep_removed && rep_removed[r]) && rep_values[r] > limit) rep_values[r] = -1.0;
}

void cut_worst_values_by_taxon() {
    if (worst_count <= 0) return;
    std::vector<double> values;
    // Reads only the cells of representatives; those of other taxa already hold -1.0 from
    // infer_common_triplets.
    for (int r = 0; r < rep_count; ++r) values.push_back(rep_values[rep_taxa[r]]);
    double limit = tt_worst_threshold(values);
    for (int r = 0; r < rep_count; ++r)
        if (rep_values[rep_taxa[r]] > limit) rep_values[rep_taxa[r]] = -1.0;
}

}  // namespace zem
