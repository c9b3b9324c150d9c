// Single groups of one tree against another tree: compatibility codes, the weighted similarity
// of rough recovery and the most similar group, the recovery sums over a reference, and the
// split of a group over another tree's nodes. No output; scratch from the arena's low end,
// given back before returning.
#include "consensus/group_compat.h"
#include "consensus/group_matches.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/progress.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cstring>

namespace zem {

// Compares the taxon set below one node with the nodes of another tree, by relation codes, by
// scores and by splitting. The group becomes one flag per taxon through a climb along parent
// links, and a bottom-up pass over the other tree then counts the group's taxa below its internal
// nodes. That pass reads the global child lists lef and sis, so the tree being searched has to be
// the last one given to count_included_terminals. Limits and weights are globals that the scoring
// callers share.
double maxgpprop = 0.333;
int wtoutside = 1, wtinside = 1;
double last_correl_b = 0, last_correl_r = 0, last_correl_a = 0;

void store_last_correlation(int b, int r, int a) {
    last_correl_b = b;
    last_correl_r = r;
    last_correl_a = a;
}

namespace {

// flags[t] = 1 for every taxon at or below node in tree (a terminal node: itself only).
void gc_mark_taxa_below(const int32_t* tree, int node, uint8_t* flags) {
    for (int t = 0; t < nt; ++t) {
        flags[t] = 0;
        if (tree[t] == 0) continue;
        if (t == node) {
            flags[t] = 1;
            continue;
        }
        if (node < nt) continue;
        for (int a = tree[t];; a = tree[a]) {
            if (a == node) {
                flags[t] = 1;
                break;
            }
            // The root nt has no parent entry: tree[nt] holds the node count, so the climb has to
            // end here. Testing for node first lets node == nt flag every present taxon.
            if (a == nt) break;
        }
    }
}

// Per node of the tree whose working form is in force (internal nodes root first in order,
// inner of them), the number of taxa flagged in in_group below it; included taxa only.
void gc_group_counts(const int32_t* order, int inner, const uint8_t* in_group, const int8_t* excl,
                     const int32_t* tree, int32_t* b) {
    for (int t = 0; t < nt; ++t)
        b[t] = tree[t] != 0 && in_group[t] && !(excl && excl[t] > 0) ? 1 : 0;
    for (int k = inner - 1; k >= 0; --k) {
        int v = order[k], sum = 0;
        for (int c = lef[v]; c >= 0; c = sis[c]) sum += b[c];
        b[v] = sum;
    }
}

}  // namespace

int group_compatibility(const int32_t* t1, int n1, const int32_t* t2, int n2) {
    char* mark = ram_low_mark();
    uint8_t* a = ram_low_array<uint8_t>(static_cast<uint64_t>(nt));
    uint8_t* b = ram_low_array<uint8_t>(static_cast<uint64_t>(nt));
    gc_mark_taxa_below(t1, n1, a);
    gc_mark_taxa_below(t2, n2, b);
    bool differ = false, overlap = false, a_out = false, b_out = false;
    // Once a shared taxon and a private one on each side are found, the answer is fixed at 0 and
    // the rest need not be read. Two empty sets never differ and so come out as 3.
    for (int t = 0; t < nt && !(overlap && a_out && b_out); ++t) {
        if (a[t] != b[t]) differ = true;
        if (a[t] && b[t]) overlap = true;
        if (a[t] && !b[t]) a_out = true;
        if (b[t] && !a[t]) b_out = true;
    }
    ram_release_low(mark);
    if (!differ) return 3;
    if (!overlap) return 4;
    if (a_out && b_out) return 0;
    return a_out ? 1 : 2;
}

// With n = 11, b = 9, g = 10 and all = 30, two taxa are added, one is removed and 18 lie in
// neither. The limits are 3 removed and 6 added, the smaller applies to both, and the score is 9 /
// (2 + 1 + 9) = 0.75 with unit weights.
double group_similarity(int n, int b, int g, int all) {
    int added = n - b, removed = g - b, neither = all + b - n - g;
    // Truncation makes small groups strict: for g = 3 and the proportion 0.333 the limit is 0, so
    // just an exact match scores.
    int lim_removed = static_cast<int>(g * maxgpprop);
    int lim_added = static_cast<int>((all - g) * maxgpprop);
    if (n - g > lim_added || g - n > lim_removed) return 0;
    int lim = std::min(lim_added, lim_removed);
    if (b == 0 || added > lim || removed > lim) return 0;
    int shared = std::min(b, neither);
    int den = wtoutside * added + wtinside * removed + shared;
    // A group holding every taxon taken into account has nothing outside it to recover.
    if (den <= 0) return 0;
    return static_cast<double>(shared) / den;
}

int similar_group(const int32_t* t1, int n, const int32_t* t2) {
    char* mark = ram_low_mark();
    uint64_t z = static_cast<uint64_t>(nodz);
    int8_t* excl = ram_low_array<int8_t>(static_cast<uint64_t>(nt));
    int all = 0;
    for (int t = 0; t < nt; ++t) {
        excl[t] = t1[t] == 0 || t2[t] == 0;
        all += !excl[t];
    }
    int32_t* c1 = ram_low_array<int32_t>(z);
    int32_t* r1 = ram_low_array<int32_t>(z);
    int32_t* c2 = ram_low_array<int32_t>(z);
    int32_t* r2 = ram_low_array<int32_t>(z);
    int32_t* b = ram_low_array<int32_t>(z);
    int32_t* order = ram_low_array<int32_t>(z);
    uint8_t* in_group = ram_low_array<uint8_t>(static_cast<uint64_t>(nt));
    // t1 is counted before t2 because each count rebuilds lef, sis and nodlist, and
    // gc_group_counts below needs those of t2.
    count_included_terminals(t1, c1, r1, excl);
    int g = c1[n];
    gc_mark_taxa_below(t1, n, in_group);
    int inner = count_included_terminals(t2, c2, r2, excl);
    std::memcpy(order, nodlist, sizeof(int32_t) * static_cast<size_t>(inner));
    gc_group_counts(order, inner, in_group, excl, t2, b);
    int best_node = 0;
    double best = 0;
    // b is filled just for the nodes in order, so the numbers from nt + 1 to t2[nt] - 1 must all
    // be nodes of t2. The root is not a candidate.
    for (int v = nt + 1; v < t2[nt] && best < 1; ++v) {
        double s = group_similarity(c2[v], b[v], g, all);
        // Ties keep the lower node number. When nothing scores above 0, last_correl_* still hold
        // their earlier values.
        if (s <= best) continue;
        best = s;
        best_node = v;
        store_last_correlation(b[v], g - b[v], c2[v] - b[v]);
    }
    ram_release_low(mark);
    return best_node;
}

void rough_recovery_sums(const int32_t* reference, int32_t* const* trees, int count,
                         const int8_t* tree_flags, const int8_t* excl, double* sums) {
    char* mark = ram_low_mark();
    uint64_t z = static_cast<uint64_t>(nodz);
    int32_t* rc = ram_low_array<int32_t>(z);
    int32_t* rr = ram_low_array<int32_t>(z);
    int32_t* c = ram_low_array<int32_t>(z);
    int32_t* r = ram_low_array<int32_t>(z);
    int32_t* b = ram_low_array<int32_t>(z);
    int32_t* order = ram_low_array<int32_t>(z);
    int32_t* tips = ram_low_array<int32_t>(z);
    int32_t* lo = ram_low_array<int32_t>(z);
    int32_t* hi = ram_low_array<int32_t>(z);
    int32_t* stack = ram_low_array<int32_t>(z);
    uint8_t* in_group = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nt));
    // The leaf ranges taken below read the child lists this call builds for the reference; the
    // counts inside the tree loop replace them.
    count_included_terminals(reference, rc, rr, excl);
    int all = rc[nt];
    int nodes = reference[nt];
    for (int v = 0; v < nodes; ++v) sums[v] = 0;
    // The reference's taxa in depth-first order: the taxa of node v are tips[lo[v] .. hi[v]).
    depth_first_leaf_ranges(tips, lo, hi, stack);
    int listed = 0, done = 0;
    for (int i = 0; i < count; ++i) listed += !tree_flags || tree_flags[i] >= 1;
    for (int i = 0; i < count; ++i) {
        if (tree_flags && tree_flags[i] < 1) continue;
        report_progress(done++, listed, "Working");
        const int32_t* tree = trees[i];
        int inner = count_included_terminals(tree, c, r, excl);
        std::memcpy(order, nodlist, sizeof(int32_t) * static_cast<size_t>(inner));
        for (int gnode = nt + 1; gnode < nodes; ++gnode) {
            // in_group is all zero between groups; setting and clearing just the group's own range
            // keeps that without touching the other taxa.
            for (int k = lo[gnode]; k < hi[gnode]; ++k) in_group[tips[k]] = 1;
            gc_group_counts(order, inner, in_group, excl, tree, b);
            for (int k = lo[gnode]; k < hi[gnode]; ++k) in_group[tips[k]] = 0;
            int g = rc[gnode];
            double best = 0;
            for (int k = inner - 1; k >= 0 && best < 1; --k) {
                int v = order[k];
                best = std::max(best, group_similarity(c[v], b[v], g, all));
            }
            sums[gnode] += best;
        }
    }
    clear_progress_line();
    ram_release_low(mark);
}

int split_group(const int32_t* t1, int n, const int32_t* t2, int32_t* out, double limit) {
    char* mark = ram_low_mark();
    uint64_t z = static_cast<uint64_t>(nodz);
    uint8_t* in_group = ram_low_array<uint8_t>(static_cast<uint64_t>(nt));
    int32_t* c = ram_low_array<int32_t>(z);
    int32_t* r = ram_low_array<int32_t>(z);
    int32_t* b = ram_low_array<int32_t>(z);
    int32_t* order = ram_low_array<int32_t>(z);
    double* f = ram_low_array_zero<double>(z);
    gc_mark_taxa_below(t1, n, in_group);
    int inner = count_included_terminals(t2, c, r, nullptr);
    std::memcpy(order, nodlist, sizeof(int32_t) * static_cast<size_t>(inner));
    gc_group_counts(order, inner, in_group, nullptr, t2, b);
    for (int k = 0; k < inner; ++k) f[order[k]] = static_cast<double>(b[order[k]]) / c[order[k]];
    // order[0] is the root.
    for (int k = inner - 1; k >= 1; --k) {
        int x = order[k];
        // A node sparser in group taxa than its parent is left for the parent to judge as one of
        // its children.
        if (f[x] < limit || f[x] < f[t2[x]]) continue;
        int good = 0, bad = 0;
        for (int ch = lef[x]; ch >= 0; ch = sis[ch]) {
            bool ok = ch >= nt ? f[ch] >= limit : in_group[ch] != 0;
            good += ok;
            bad += !ok;
        }
        // The majority of direct children decides: a node with two good and one bad child stands
        // for them and their own marks are cleared, while one good and one bad is a tie and the
        // node itself goes.
        if (bad < good) {
            for (int ch = lef[x]; ch >= 0; ch = sis[ch]) f[ch] = 0;
        } else {
            f[x] = 0;
        }
    }
    int written = 0;
    // Dropped nodes are marked 0, so limit has to be above 0 for them to stay out. The root may be
    // listed, and out needs room for up to inner entries.
    for (int k = inner - 1; k >= 0; --k)
        if (f[order[k]] >= limit) out[written++] = order[k];
    ram_release_low(mark);
    return written;
}

}  // namespace zem
