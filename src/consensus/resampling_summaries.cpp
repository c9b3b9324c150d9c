// Summaries of resampling replicates (group frequencies, GC values, frequency slopes), the
// frequency of one stored group, and the average group support. The replicates are never
// changed, except that the slope summary writes its tree over the reference tree 0.
#include "consensus/resampling_summaries.h"
#include "consensus/conflicts.h"
#include "consensus/consensus.h"
#include "consensus/group_table.h"
#include "consensus/majority.h"
#include "consensus/search_consensus.h"
#include "consensus/strict.h"
#include "consensus/temp_collapse.h"
#include "cscript/cscript.h"
#include "data/data.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "engine/collapse.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "trees/renumber.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zem {

// The summaries below return their sums without setting this value, so a caller that wants the
// average of a new summary must run mean_group_frequency on its counts.
double jaksumtotfreq = 0;

// The divisor is the number of groups a fully resolved rooted tree can have besides its root, so
// groups missing from the tree pull the average down. With 5 included taxa, counts of 80 and 50 in
// 100 trees give 130 / 3 = 43.3. The divisor is returned as computed, so it is zero or negative
// with two taxa or fewer.
int mean_group_frequency(const int32_t* counts, const int8_t* excl, int node_end, int ntrees) {
    double sum = 0;
    if (ntrees > 0)
        for (int j = nt + 1; j < node_end; ++j) sum += 100.0 * counts[j] / ntrees;
    int included = 0;
    for (int t = 0; t < nt; ++t) included += !excl || excl[t] <= 0;
    int divisor = included - 2;
    jaksumtotfreq = divisor > 0 ? sum / divisor : 0;
    return divisor;
}

namespace {

// The summaries count every replicate, uncollapsed and without interruption; the settings
// come back however the summary ends.
struct replicate_scope {
    int keep_break = breakable, keep_collapse = collapse_consensuses, keep_trees = trees_in_mem;
    explicit replicate_scope(int n) {
        breakable = 0;
        collapse_consensuses = 0;
        trees_in_mem = n;
    }
    // freq_reftree goes back to -1, not to its earlier value, so the summaries set it after the
    // scope has begun.
    ~replicate_scope() {
        breakable = keep_break;
        collapse_consensuses = keep_collapse;
        trees_in_mem = keep_trees;
        freq_reftree = -1;
    }
};

void append_method_title(int method, int P) {
    static const char* const names[] = {"Symmetric Resampling", "Jacknifing", "Poisson Bootstrap",
                                        "Standard Bootstrap"};
    size_t len = std::strlen(treetitle);
    if (method >= 0 && method <= 3)
        len += std::snprintf(treetitle + len, sizeof treetitle - len, "%s", names[method]);
    if (method == RESAMPLE_SYMMETRIC || method == RESAMPLE_JACKKNIFE)
        std::snprintf(treetitle + len, sizeof treetitle - len, " (P=%i)", P);
}

// Labels every internal node with its value in per cent of D replicates (negative values in
// brackets), draws the tree under the title and returns the sum of the percentages.
double label_and_draw_summary(int method, int32_t* out, const int32_t* values, int D, int P) {
    double sum = 0;
    size_t room = static_cast<size_t>(2 * Namesize);
    for (int v = nt + 1; v < out[nt]; ++v) {
        // The label is cut towards zero while the sum keeps the fraction: 2 of 3 replicates print
        // 66 and add 66.67. A value of -1 in 200 becomes 0 here and prints without brackets. D
        // must not be 0.
        int p = values[v] * 100 / D;
        if (p < 0)
            std::snprintf(nodmsg[v], room, "[%i]", -p);
        else
            std::snprintf(nodmsg[v], room, "%i", p);
        sum += values[v] * 100.0 / D;
    }
    append_method_title(method, P);
    draw_tree(out, nt);
    return sum;
}

// The reference tree sits among the n trees but is not a replicate, so 101 trees with a reference
// make 100 replicates.
int replicate_count(int reference, int n) { return reference >= 0 ? n - 1 : n; }

// The exclusion flags a summary always works with: the caller's, or none listed. The taxa the
// replicates lack (the inactive ones) join them, whatever the setting of unshared taxa: absent
// from the summary tree, never part of a group of all the others, and not counted by the
// caller among the included taxa.
int8_t* summary_flags(int8_t* excl) {
    // An array made here lies at the low end of the arena, so the caller takes its mark before the
    // call and releases it once the flags are no longer needed. Flags passed in are changed in
    // place.
    int8_t* flags = excl ? excl : ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
    for (int t = 0; t < nt; ++t)
        if (!taxact[t]) flags[t] = 1;
    return flags;
}

}  // namespace

double resampling_group_freqs(int method, int reference, int32_t** trees, int n, int32_t* out,
                              int cut, int title_tree, int P, int8_t* excl) {
    char* mark = ram_low_mark();
    int32_t* counts = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    int8_t* flags = summary_flags(excl);
    {
        // The scope closes before the drawing, so the tree is drawn with the caller's settings and
        // tree count back in force.
        replicate_scope scope(n);
        freq_reftree = reference;
        freq_cut = cut;
        if (cut >= 100) {
            strict_consensus_all(trees, out, n, flags, 0);
            for (int v = nt + 1; v < out[nt]; ++v) counts[v] = n;
        } else {
            majority_consensus_all(trees, out, n, flags, counts);
        }
        clear_unshared_marks(flags);
    }
    clear_progress_line();
    double sum = 0;
    if (method != RESAMPLE_SILENT) {
        clear_node_labels();
        int reps = replicate_count(reference, n);
        std::snprintf(treetitle, sizeof treetitle,
                      "Group freqs., %i replicates, cut=%i (tree %i) - ", reps, cut, title_tree);
        sum = label_and_draw_summary(method, out, counts, reps ? reps : 1, P);
    }
    ram_release_low(mark);
    return sum;
}

double resampling_gc_report(int method, int reference, int32_t** trees, int n, int32_t* out,
                            int cut, int title_tree, int P, int8_t* excl) {
    char* mark = ram_low_mark();
    int32_t* values = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    int8_t* flags = summary_flags(excl);
    {
        replicate_scope scope(n);
        freq_reftree = reference;
        freq_cut = cut;
        freqdif_array_core(trees, out, n, flags, values);
        clear_unshared_marks(flags);
    }
    clear_progress_line();
    double sum = 0;
    if (method != RESAMPLE_SILENT) {
        int reps = replicate_count(reference, n);
        std::snprintf(treetitle, sizeof treetitle, "GC values, %i replicates, cut=%i (tree %i) - ",
                      reps, cut, title_tree);
        clear_node_labels();
        sum = label_and_draw_summary(method, out, values, reps ? reps : 1, P);
    }
    ram_release_low(mark);
    return sum;
}

// ---- Frequency slopes.

namespace {

// Entry and last-descendant positions of every node of a tree in one depth-first walk, and
// the highest taxon below every node: a terminal u lies below v when it falls in v's range.
struct slope_ranges {
    int32_t* enter;
    int32_t* leave;
    int32_t* highest;
    void build(const int32_t* tree) {
        // The three result arrays must be allocated before this mark is taken, since all that is
        // allocated after it is given back at the end.
        char* mark = ram_low_mark();
        uint64_t z = static_cast<uint64_t>(nodz);
        int32_t* first = ram_low_array<int32_t>(z);
        int32_t* next = ram_low_array<int32_t>(z);
        int32_t* last = ram_low_array<int32_t>(z);
        int32_t* stack = ram_low_array<int32_t>(z);
        int32_t* order = ram_low_array<int32_t>(z);
        build_child_lists(tree, first, next, last, nullptr);
        int depth = 0, pos = 0;
        stack[depth++] = nt;
        while (depth > 0) {
            int x = stack[--depth];
            order[pos] = x;
            // A node gets its position on leaving the stack, before its children go on, so its
            // descendants take the positions right after it. If v enters at 4 and has two
            // terminals, they get 5 and 6, and leave[v] becomes 6.
            enter[x] = pos++;
            if (x >= nt)
                for (int c = first[x]; c >= 0; c = next[c]) stack[depth++] = c;
        }
        // Going backwards through the walk finishes the children before their parent, so one pass
        // carries ranges and highest taxa up to the root.
        for (int k = pos - 1; k >= 0; --k) {
            int x = order[k];
            leave[x] = enter[x];
            highest[x] = x < nt ? x : -1;
            if (x >= nt)
                for (int c = first[x]; c >= 0; c = next[c]) {
                    if (leave[c] > leave[x]) leave[x] = leave[c];
                    if (highest[c] > highest[x]) highest[x] = highest[c];
                }
        }
        ram_release_low(mark);
    }
};

}  // namespace

void resampling_slopes(int method, int n, const int32_t* changed, const int32_t* unchanged, int P) {
    // The limits keep the powers and the table index in range. At P = 1 the lowest strength is
    // 0.005, still above 0. At P = 48 the highest is 0.485, which leaves 1 - 2q at 0.03, and P + 1
    // is 49, the last entry of gruprob.
    if (P < 1 || P > 48)
        error_printf("Frequency slopes need a resampling strength P of 1 to 48 (P=%i)", P);
    freq_reftree = 0;
    std::snprintf(treetitle, sizeof treetitle,
                  "Frequency slopes, %i replicates (tree 0) - %s (P=%i)", n - 1,
                  method == RESAMPLE_SYMMETRIC   ? "Symmetric Resampling"
                  : method == RESAMPLE_JACKKNIFE ? "Jacknifing"
                                                 : "",
                  P);
    clear_node_labels();
    // Entry 0 is used as well, because tree 0 is weighted with the others below, so both arrays
    // need n entries.
    for (int i = 1; i < n; ++i)
        if (changed[i] + unchanged[i] != changed[0] + unchanged[0])
            error_exit("All trees must have the same partitions changed/unchanged chars.");

    char* mark = ram_low_mark();
    uint64_t z = static_cast<uint64_t>(nodz);
    const int32_t* ref = mem_tree[0];
    int last = ref[nt];
    int32_t* size0 = ram_low_array<int32_t>(z);
    count_terminals_per_node(ref, size0);
    slope_ranges ranges{ram_low_array<int32_t>(z), ram_low_array<int32_t>(z),
                        ram_low_array<int32_t>(z)};
    ranges.build(ref);

    // Which replicates hold each group of tree 0 (rows by node, from nt + 1).
    int groups = last - nt - 1 > 0 ? last - nt - 1 : 0;
    // The extra byte keeps the request above zero when tree 0 has no groups. Column 0 is never
    // set; the loops that read the rows count tree 0 themselves.
    uint8_t* holds = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(groups) * n + 1);
    int32_t* size_i = ram_low_array<int32_t>(z);
    int32_t* first = ram_low_array<int32_t>(z);
    int32_t* next = ram_low_array<int32_t>(z);
    int32_t* lastc = ram_low_array<int32_t>(z);
    int32_t* stack = ram_low_array<int32_t>(z);
    for (int i = 1; i < n; ++i) {
        report_progress(i, n, "Calculating slopes");
        const int32_t* tree = mem_tree[i];
        count_terminals_per_node(tree, size_i);
        build_child_lists(tree, first, next, lastc, nullptr);
        for (int v = last - 1; v > nt; --v) {
            int s = size0[v], h = ranges.highest[v];
            if (h < 0 || tree[h] == 0) continue;
            // Sizes do not shrink on the way up, so the climb stops at the first ancestor of h
            // that can hold the whole group. If it has exactly s terminals, finding each of them
            // inside v's range proves the two groups equal. For the group 2, 5, 7 the climb starts
            // above 7, passes a node holding 5 and 7, and then accepts 2, 5, 7 but refuses 3, 5,
            // 7, as 3 is out of range.
            int x = tree[h];
            while (size_i[x] < s && x != nt) x = tree[x];
            if (size_i[x] != s) continue;
            bool inside = true;
            int depth = 0;
            stack[depth++] = x;
            while (depth > 0 && inside) {
                int y = stack[--depth];
                if (y < nt) {
                    inside =
                        ranges.enter[y] >= ranges.enter[v] && ranges.enter[y] <= ranges.leave[v];
                    continue;
                }
                for (int c = first[y]; c >= 0; c = next[c]) stack[depth++] = c;
            }
            if (inside) holds[static_cast<int64_t>(v - nt - 1) * n + i] = 1;
        }
    }

    // Weights of the trees at the strengths P - 1, P and P + 1.
    double p = P / 100.0;
    // The outer strengths lie half a per cent to each side of P, as 0.355 and 0.365 for P = 36.
    // They are 0.01 apart, which is the divisor of the slope below.
    const double q[3] = {(P - 0.5) / 100.0, p, (P + 0.5) / 100.0};
    double* weight = ram_low_array<double>(3 * static_cast<uint64_t>(n));
    // A tree's weight is the ratio of the chance of its changed and unchanged characters at
    // strength q to their chance at p. With P = 20, 2 changed and 3 unchanged, the upper strength
    // gives 1.025 squared times (0.59 / 0.60) cubed, about 0.999.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < n; ++i)
            weight[k * n + i] = k == 1 ? 1.0
                                       : std::pow(q[k] / p, changed[i]) *
                                             std::pow((1 - 2 * q[k]) / (1 - 2 * p), unchanged[i]);
    double gruprob[50];
    double* slope = ram_low_array_zero<double>(z);
    int32_t* kept = ram_low_array_zero<int32_t>(z);
    for (int v = last - 1; v > nt; --v) {
        const uint8_t* row = holds + static_cast<int64_t>(v - nt - 1) * n;
        // Tree 0 holds its own groups, so the count starts at 1. A group found in no replicate, or
        // in all of them, gets 0 at the three strengths, hence a slope of 0, and is kept.
        int holding = 1;
        for (int i = 1; i < n; ++i) holding += row[i];
        for (int k = 0; k < 3; ++k) {
            double all = 0, with = 0;
            for (int i = 0; i < n; ++i) {
                double w = weight[k * n + i];
                all += w;
                if (i == 0 || row[i]) with += w;
            }
            gruprob[P - 1 + k] = holding < 2 || holding == n ? 0 : with / all;
        }
        // The slope is the change in frequency per unit of strength: 0.40 at the lower strength
        // and 0.42 at the upper give +2.00. Such a rising group is dropped if its frequency at P
        // is below 0.5, while falling or level groups stay at any frequency.
        slope[v] = (gruprob[P + 1] - gruprob[P - 1]) / 0.01;
        kept[v] = !(slope[v] > 0 && gruprob[P] < 0.5);
    }
    clear_progress_line();

    // Tree 0 with the dropped groups collapsed; each kept group's count is its node in tree 0.
    int8_t* absent = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
    for (int t = 0; t < nt; ++t) absent[t] = ref[t] == 0;
    excluding_taxa = 0;
    setup_group_table(nullptr, nodz, 1);
    cur_tree = const_cast<int32_t*>(ref);
    nodcnt = last;
    compute_node_sets();
    gs_alltaxa = node_sizes[nt];
    // A dropped group is stored with 0. A kept one carries a node number above nt, so the two
    // cannot be confused, and through from each node of the new tree finds its slope.
    for (int v = nt + 1; v < last; ++v)
        put_stored_group(gs_count++, node_set(v), node_sizes[v], kept[v] ? v : 0);
    int32_t* out = ram_low_array<int32_t>(z);
    int32_t* from = ram_low_array_zero<int32_t>(z);
    tree_from_groups(out, from, absent);
    size_t room = static_cast<size_t>(2 * Namesize);
    for (int v = nt + 1; v < out[nt]; ++v) std::snprintf(nodmsg[v], room, " %+.2f", slope[from[v]]);
    draw_tree(out, nt);
    // This copy comes last because ref is this same tree, and before the release because out lies
    // in the arena.
    std::memcpy(mem_tree[0], out, sizeof(int32_t) * z);
    ram_release_low(mark);
}

// ---- The frequency of one group.

int group_frequency(int T, int N) {
    if (collapse_consensuses && get_collapse_rule() != 0)
        prepare_temp_collapse(0, "single group frequencies");
    excluding_taxa = 0;
    for (int v = 0; v < nodz; ++v) issupp[v] = 1;
    char* mark = ram_low_mark();
    gs_alltaxa = nt;
    setup_group_table(nullptr, nodz, 0);
    const int32_t* tree = mem_tree[T];
    bool complete = true;
    for (int t = 0; t < nt && complete; ++t) complete = tree[t] != 0;
    cur_tree = const_cast<int32_t*>(tree);
    count_tree_groups(nullptr);
    // The groups of T went into an empty table, so node N is found by position. A tree with every
    // taxon has no entry for its root, which shifts the rest down by one: N = nt + 3 is entry 2
    // there and entry 3 in a tree lacking taxa.
    int k = complete ? N - nt - 1 : N - nt;
    bool listing = use_treelist_from_cscript && treelist_from_cscript;
    bool own_counts = !listing || treelist_from_cscript[T];
    const int8_t* taxa =
        use_taxlist_from_cscript ? reinterpret_cast<const int8_t*>(taxlist_from_cscript) : nullptr;
    // This is the count left by T alone, taken off at the end when T is not on the script's list.
    // If 4 of 10 listed trees hold the group, the entry reaches 5, and 5 - 1 gives 40%.
    int own = k >= 0 && k < gs_count ? gsstored[k].count : 1;
    storenomore = 1;
    int counted = own_counts ? 1 : 0;
    for (int i = 0; i < trees_in_mem; ++i) {
        if (i == T || (listing && !treelist_from_cscript[i])) continue;
        report_progress(counted, trees_in_mem, "Counting groups");
        cur_tree = mem_tree[i];
        count_tree_groups(taxa);
        ++counted;
    }
    // The root of a tree with every taxon is held by every tree counted.
    int holding = k >= 0 && k < gs_count ? gsstored[k].count - (own_counts ? 0 : own) : counted;
    ram_release_low(mark);
    clear_progress_line();
    return counted ? holding * 100 / counted : 0;
}

}  // namespace zem
