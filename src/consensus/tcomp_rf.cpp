// Robinson-Foulds distances: groups of one tree missing from the other, both ways, rooted
// (clades) or unrooted (the trees taken as rooted on the outgroup), rescaled by the largest
// possible number of groups or by the groups present. Stored trees are never changed: copies
// are rerooted and pruned. Scratch from the arena's low end, given back before returning.
#include "consensus/group_matches.h"
#include "consensus/tree_compare.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/tables.h"
#include "trees/prune.h"
#include "trees/renumber.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <cstring>
#include <utility>

namespace zem {

int count_groups_missing(const int32_t* a, const int32_t* b) {
    char* mark = ram_low_mark();
    int32_t* corr = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    show_group_matches(a, b, corr, nullptr, -1);
    int missing = 0;
    for (int v = nt; v < b[nt]; ++v) missing += corr[v] < 0;
    ram_release_low(mark);
    return missing;
}

namespace {

// The taxa a pair leaves out (listed ones, and those in one tree only, with the warning);
// returns whether the copies must be pruned, and the taxa compared in *shared.
bool rf_pair_taxa(const int32_t* a, const int32_t* b, const int8_t* listed, int8_t* drop,
                  int* shared) {
    bool pruning = false;
    int count = 0;
    for (int t = 0; t < nt; ++t) {
        bool in_a = a[t] != 0, in_b = b[t] != 0;
        bool ignored = listed && listed[t] >= 1;
        drop[t] = !(in_a && in_b) || ignored;
        if (ignored) {
            if (in_a || in_b) pruning = true;
        } else if (in_a != in_b) {
            if (!pruning) {
                std::snprintf(aprinbuf, sizeof aprinbuf,
                              "To calculate RF distances, trees must have the same taxa.\ntaxa "
                              "(e.g. %s) present or absent in the tree(s) will be ignored.",
                              taxname ? taxname[t] : int_to_str(t));
                warn_user(aprinbuf);
            }
            pruning = true;
        } else if (!in_a) {
            pruning = true;
        }
        count += !drop[t];
    }
    *shared = count;
    return pruning;
}

// The tree in the form the distance compares: rooted on the outgroup (one other child of the
// root) when unrooted, restricted to the taxa kept when pruning.
void rf_prepare_copy(const int32_t* src, int32_t* out, const int8_t* drop, bool pruning,
                     int rooted) {
    std::memcpy(out, src, sizeof(int32_t) * static_cast<size_t>(nodz));
    if (!rooted && out[outgroup] != nt) reroot_anc(out, outgroup, nt);
    if (pruning) prune_tree_to_taxa(out, drop);
    if (rooted) return;
    int n = out[nt], children = 0;
    for (int i = 0; i < n; ++i) children += i != nt && out[i] == nt;
    if (children < 3) return;
    for (int i = 0; i < n; ++i)
        if (i != nt && i != outgroup && out[i] == nt) out[i] = n;
    out[n] = nt;
    out[nt] = n + 1;
    canonical_renumber(out);
}

int rf_inner_groups(const int32_t* tree) { return tree[nt] - nt - 1; }

double rf_value_of(int m, int groups, int shared, int rooted, int present) {
    if (rooted) {
        if (present) return groups ? static_cast<double>(m) / groups : 1.0;
        return static_cast<double>(m) / (2 * shared - 4);
    }
    if (present) return groups - 2 > 0 ? static_cast<double>(m) / (groups - 2) : 1.0;
    return static_cast<double>(m) / (2 * shared - 6);
}

double rf_value(const int32_t* a, const int32_t* b, int shared, int rooted, int present) {
    int m = count_groups_missing(a, b) + count_groups_missing(b, a);
    return rf_value_of(m, rf_inner_groups(a) + rf_inner_groups(b), shared, rooted, present);
}

// A stored tree in compared form with its clusters as intervals of its own leaf order, so that
// the groups two such trees share are counted in one linear pass (every group a different
// set: the trees hold all taxa, and no node has a single child). A cluster [lo, hi] is kept in
// row lo when it is its parent's last child (or the root), else in row hi; no two share a row.
struct rf_cached_tree {
    const int32_t* tree;
    int32_t* rank;    // per taxon, its place in the leaf order
    int32_t* row_lo;  // per rank: hi of the cluster kept in row lo, or -1
    int32_t* row_hi;  // per rank: lo of the cluster kept in row hi, or -1
    int32_t* order;   // internal nodes, children before parents (the root last)
    int inner;        // internal nodes, the root included
};

void rf_cache_tree(rf_cached_tree& c, const int32_t* tree) {
    uint64_t z = static_cast<uint64_t>(nodz), n = static_cast<uint64_t>(nt);
    c.tree = tree;
    c.rank = ram_low_array<int32_t>(n);
    c.row_lo = ram_low_array<int32_t>(n);
    c.row_hi = ram_low_array<int32_t>(n);
    c.order = ram_low_array<int32_t>(z);
    char* mark = ram_low_mark();
    int32_t* lo = ram_low_array<int32_t>(z);
    int32_t* hi = ram_low_array<int32_t>(z);
    int32_t* stack = ram_low_array<int32_t>(z);
    int inner = postorder_nodes(c.order, tree);
    int32_t* tips = ram_low_array<int32_t>(n);
    depth_first_leaf_ranges(tips, lo, hi, stack);
    for (int t = 0; t < nt; ++t)
        if (tree[t] != 0) c.rank[t] = lo[t];
    for (int r = 0; r < nt; ++r) c.row_lo[r] = c.row_hi[r] = -1;
    for (int k = 0; k < inner; ++k) {
        int v = c.order[k];
        // Ranges are half open: the cluster is [lo, hi - 1].
        if (v == nt || hi[v] == hi[tree[v]])
            c.row_lo[lo[v]] = hi[v] - 1;
        else
            c.row_hi[hi[v] - 1] = lo[v];
    }
    // Children before parents, the root last.
    for (int i = 0, j = inner - 1; i < j; ++i, --j) std::swap(c.order[i], c.order[j]);
    c.inner = inner;
    ram_release_low(mark);
}

// The groups of b also in a: b's clusters read as ranges of a's leaf order.
int rf_shared_groups(const rf_cached_tree& a, const rf_cached_tree& b, int32_t* mn, int32_t* mx,
                     int32_t* sz) {
    const int32_t* tb = b.tree;
    for (int k = 0; k < b.inner; ++k) {
        int v = b.order[k];
        mn[v] = nt;
        mx[v] = -1;
        sz[v] = 0;
    }
    for (int t = 0; t < nt; ++t) {
        int p = tb[t], r = a.rank[t];
        if (r < mn[p]) mn[p] = r;
        if (r > mx[p]) mx[p] = r;
        ++sz[p];
    }
    int common = 0;
    for (int k = 0; k < b.inner; ++k) {
        int v = b.order[k], l = mn[v], h = mx[v];
        if (h - l + 1 == sz[v] && (a.row_lo[l] == h || a.row_hi[h] == l)) ++common;
        if (v == nt) continue;
        int p = tb[v];
        if (l < mn[p]) mn[p] = l;
        if (h > mx[p]) mx[p] = h;
        sz[p] += sz[v];
    }
    return common;
}

void rf_check_outgroup(const int32_t* a, const int8_t* drop) {
    if (outgroup >= 0 && outgroup < nt && a[outgroup] != 0 && !drop[outgroup]) return;
    std::snprintf(aprinbuf, sizeof aprinbuf,
                  "For unrooted Robinson-Foulds, outgroup (=%s) must be included in all trees",
                  taxname && outgroup >= 0 && outgroup < nt ? taxname[outgroup]
                                                            : int_to_str(outgroup));
    error_exit(aprinbuf);
}

// One pair; prepared (may be null) holds a ready copy of each stored tree for pairs that need
// no pruning, made on first use.
double rf_pair(const int32_t* a, const int32_t* b, const int8_t* listed, int rooted, int present,
               const rf_cached_tree* ready_a, const rf_cached_tree* ready_b) {
    char* mark = ram_low_mark();
    int8_t* drop = ram_low_array<int8_t>(static_cast<uint64_t>(nt));
    int shared;
    bool pruning = rf_pair_taxa(a, b, listed, drop, &shared);
    if (shared < 3 || (!rooted && shared < 4)) {
        ram_release_low(mark);
        return 0.0;
    }
    if (!rooted) rf_check_outgroup(a, drop);
    double value;
    if (!pruning && ready_a && ready_b) {
        uint64_t z = static_cast<uint64_t>(nodz);
        int common = rf_shared_groups(*ready_a, *ready_b, ram_low_array<int32_t>(z),
                                      ram_low_array<int32_t>(z), ram_low_array<int32_t>(z));
        int m = (ready_a->inner - common) + (ready_b->inner - common);
        value = rf_value_of(m, ready_a->inner + ready_b->inner - 2, shared, rooted, present);
    } else if (rooted && !pruning) {
        value = rf_value(a, b, shared, rooted, present);
    } else {
        int32_t* ca = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
        int32_t* cb = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
        rf_prepare_copy(a, ca, drop, pruning, rooted);
        rf_prepare_copy(b, cb, drop, pruning, rooted);
        value = rf_value(ca, cb, shared, rooted, present);
    }
    ram_release_low(mark);
    return value;
}

}  // namespace

double rf_distance_pair(const int32_t* a, const int32_t* b, const int8_t* ignored, int rooted,
                        int present) {
    return rf_pair(a, b, ignored, rooted, present, nullptr, nullptr);
}

double rf_distances(int show, int rooted, int present) {
    char* mark = ram_low_mark();
    int n = trees_in_mem;
    uint64_t un = static_cast<uint64_t>(n);
    int8_t* first = ram_low_array<int8_t>(un);
    int8_t* second = ram_low_array<int8_t>(un);
    int8_t* taxa = ram_low_array<int8_t>(static_cast<uint64_t>(nt));
    read_two_lists_and_taxa(first, second, taxa, false);
    double* row = ram_low_array<double>(un + 1);
    // The stored trees in compared form with their cluster tables, for the pairs that need no
    // pruning: every tree is rerooted and read once instead of once per pair.
    rf_cached_tree* ready = ram_low_array_zero<rf_cached_tree>(un);
    int8_t* no_drop = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
    bool any_listed = false;
    for (int t = 0; t < nt; ++t) any_listed = any_listed || taxa[t] >= 1;
    // Trees that hold every taxon need no pruning against each other.
    int8_t* full = ram_low_array<int8_t>(un);
    for (int i = 0; i < n; ++i) {
        full[i] = 1;
        for (int t = 0; t < nt && full[i]; ++t) full[i] = mem_tree[i][t] != 0;
    }
    auto ready_copy = [&](int i) {
        if (!ready[i].tree) {
            int32_t* copy = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
            if (rooted)
                std::memcpy(copy, mem_tree[i], sizeof(int32_t) * static_cast<size_t>(nodz));
            else
                rf_prepare_copy(mem_tree[i], copy, no_drop, false, rooted);
            rf_cache_tree(ready[i], copy);
        }
        return &ready[i];
    };
    int sizes[2] = {0, 0};
    for (int i = 0; i < n; ++i) {
        sizes[0] += first[i] >= 1;
        sizes[1] += second[i] >= 1;
    }
    int total = sizes[0] * sizes[1], done = 0;
    bool single = total == 1;  // a tree is compared with itself only as the one pair
    double best_all = 1000.0;
    if (show) {
        print_strings("Robinson-Foulds distances");
        if (rooted) {
            print_strings(" (rooted");
            if (present) print_strings(", ", "rescaled to 0 for a bush");
            print_strings(")");
        } else if (present) {
            print_strings(" (", "rescaled to 0 for a bush", ")");
        }
        print_strings(":\n");
    }
    for (int i = 0; i < n; ++i) {
        if (first[i] < 1) continue;
        double best = 1000.0;
        for (int j = 0; j < n; ++j) {
            row[j] = -1.0;
            if (second[j] < 1 || (i == j && !single)) continue;
            report_progress(done++, total, "Comparing");
            bool plain = !any_listed && full[i] && full[j];
            double d =
                plain ? rf_pair(mem_tree[i], mem_tree[j], taxa, rooted, present, ready_copy(i),
                                ready_copy(j))
                      : rf_pair(mem_tree[i], mem_tree[j], taxa, rooted, present, nullptr, nullptr);
            row[j] = d;
            if (d < best) best = d;
        }
        if (best < best_all) best_all = best;
        if (show) {
            clear_progress_line();
            std::snprintf(tabletitle, sizeof tabletitle, "Tree %i is reference (best %.3f)", i,
                          best);
            print_comparison_row(row);
        }
    }
    clear_progress_line();
    ram_release_low(mark);
    return show ? 0.0 : best_all;
}

}  // namespace zem
