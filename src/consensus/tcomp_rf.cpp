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

double rf_value(const int32_t* a, const int32_t* b, int shared, int rooted, int present) {
    int m = count_groups_missing(a, b) + count_groups_missing(b, a);
    int groups = rf_inner_groups(a) + rf_inner_groups(b);
    if (rooted) {
        if (present) return groups ? static_cast<double>(m) / groups : 1.0;
        return static_cast<double>(m) / (2 * shared - 4);
    }
    if (present) return groups - 2 > 0 ? static_cast<double>(m) / (groups - 2) : 1.0;
    return static_cast<double>(m) / (2 * shared - 6);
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
               int32_t** ready_a, int32_t** ready_b) {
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
        value = rf_value(*ready_a, *ready_b, shared, rooted, present);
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
    // Copies of the stored trees in compared form, for the pairs that need no pruning: every
    // tree is rerooted once instead of once per pair.
    int32_t** ready = ram_low_array_zero<int32_t*>(un);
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
        if (!ready[i]) {
            ready[i] = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
            if (rooted)
                std::memcpy(ready[i], mem_tree[i], sizeof(int32_t) * static_cast<size_t>(nodz));
            else
                rf_prepare_copy(mem_tree[i], ready[i], no_drop, false, rooted);
        }
        return &ready[i];
    };
    int sizes[2] = {0, 0};
    for (int i = 0; i < n; ++i) {
        sizes[0] += first[i] >= 1;
        sizes[1] += second[i] >= 1;
    }
    int total = sizes[0] * sizes[1], done = 0;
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
            if (!compare_pair_taken(first, second, i, j)) continue;
            report_progress(done++, total, "Comparing");
            bool plain = !any_listed && full[i] && full[j];
            double d = plain ? rf_pair(mem_tree[i], mem_tree[j], taxa, rooted, present,
                                       ready_copy(i), ready_copy(j))
                             : rf_pair(mem_tree[i], mem_tree[j], taxa, rooted, present, nullptr,
                                       nullptr);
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
