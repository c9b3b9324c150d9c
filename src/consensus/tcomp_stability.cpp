// The taxon stability report of "tcomp !": per taxon, the share of its triplets that every
// chosen tree resolves alike (PCR values) or the mean margin of its triplets' most frequent
// resolution (leaf stability indices), with the worst values singled out and the reported taxa
// put into or taken out of a taxon group. Scratch from the arena's low end.
#include "consensus/tree_compare.h"
#include "consensus/triplet_tables.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/tables.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <cstring>

namespace zem {

namespace {

// Per pair (i, j), every tree stamped; per triplet the trees' codes.
void ts_values(bool lsi, int n, double* sums) {
    char* mark = ram_low_mark();
    triplet_walker* w = ram_low_array<triplet_walker>(static_cast<uint64_t>(tree_count));
    for (int k = 0; k < tree_count; ++k) {
        w[k].anc = reduced_trees[k];
        w[k].stamp = ram_low_array_ff<int32_t>(2 * static_cast<uint64_t>(n));
        w[k].answer = ram_low_array<int32_t>(static_cast<uint64_t>(n));
        w[k].root = n;
        w[k].lca = n;
    }
    int32_t base = 1499999999;
    // Low values of i carry most of the triplets, so the progress count ends early: with n = 100
    // it stops at i = 60, when about 94% of the triplets are done.
    int stage = 3 * n / 5;
    for (int i = 0; i + 2 < n; ++i) {
        if (!lsi && i <= stage) report_progress(i, stage, "Pre-processing");
        for (int j = i + 1; j + 1 < n; ++j) {
            base = next_triplet_base(base, n, w, tree_count, 2 * n - 1);
            // Each tree is stamped once per pair, and every third taxon c is then placed against
            // those stamps, so place must get the same base the pair was stamped with.
            for (int k = 0; k < tree_count; ++k) w[k].stamp_pair(i, j, base);
            for (int c = j + 1; c < n; ++c) {
                if (lsi) {
                    int counts[4] = {0, 0, 0, 0};
                    for (int k = 0; k < tree_count; ++k) ++counts[w[k].place(i, j, c, base)];
                    int hi = 0, second = 0;
                    // Finds the two highest counts in one pass. Counts of 6, 3 and 1 in 10 trees
                    // add (6 - 3) / 10 = 0.3 to each of the three taxa; a tie for first place adds
                    // 0.
                    for (int code = TRIP_FIRST; code <= TRIP_ABOVE; ++code) {
                        if (counts[code] > hi) {
                            second = hi;
                            hi = counts[code];
                        } else if (counts[code] > second) {
                            second = counts[code];
                        }
                    }
                    double add = static_cast<double>(hi - second) / tree_count;
                    sums[i] += add;
                    sums[j] += add;
                    sums[c] += add;
                    continue;
                }
                int32_t first = w[0].place(i, j, c, base);
                // A triplet that the first tree leaves open adds nothing, even when all the trees
                // leave it open. Otherwise the loop stops at the first tree that differs.
                bool common = first != TRIP_OPEN;
                for (int k = 1; k < tree_count && common; ++k)
                    common = w[k].place(i, j, c, base) == first;
                if (!common) continue;
                sums[i] += 1;
                sums[j] += 1;
                sums[c] += 1;
            }
        }
    }
    ram_release_low(mark);
}

}  // namespace

// Reads the options first, in any order, then the trees, an optional slash, the taxa and last the
// taxon group to change. Results pass through rep_values, indexed by the full taxon number rather
// than the reduced one, and both the printing and the group update read them from there.
void taxon_triplet_report() {
    require_trees();
    int worst = 0;
    bool lsi = false, infer = false;
    for (;;) {
        int c = peek_nonblank();
        if (c == '=') {
            read_nonblank();
            worst = read_int_arg();
            if (worst < 1) error_exit("The number of worst values to show must be 1 or more");
        } else if (c == '!') {
            read_nonblank();
            lsi = true;
        } else if (c == '&') {
            read_nonblank();
            infer = true;
        } else {
            break;
        }
    }
    if (lsi && infer) error_exit("Triplet inference in advance can be used only for PC, not LSI");
    untouchable = nullptr;
    char* mark = ram_low_mark();
    int ntrees = trees_in_mem;
    int8_t* tree_flags = ram_low_array_zero<int8_t>(static_cast<uint64_t>(ntrees));
    if (!parse_scope_list(reinterpret_cast<uint8_t*>(tree_flags), 0, ntrees, "tree", nullptr))
        std::memset(tree_flags, 1, static_cast<size_t>(ntrees));
    int T = 0;
    for (int i = 0; i < ntrees; ++i) T += tree_flags[i] >= 1;
    if (peek_nonblank() == '/') read_nonblank();
    int8_t* taxa = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
    if (!parse_scope_list(reinterpret_cast<uint8_t*>(taxa), 0, nt, "taxon", taxname))
        std::memset(taxa, 1, static_cast<size_t>(nt));
    int group = -1, mode = 0;
    int c = peek_nonblank();
    if (c == '>' || c == '<') {
        read_nonblank();
        mode = c == '>' ? 1 : -1;
        group = read_int_arg();
        // Each group is one bit of an unsigned int, and a shift by 32 or more would be undefined.
        if (group < 0 || group > 31) error_exit("Only taxon groups 0-31 can be defined");
        taxgroupdef |= 1u << group;
    }
    // With no tree, the margins would be divided by zero and there would be no first tree to
    // compare the others with.
    if (T == 0) error_exit("No trees specified");
    bool dropped = false;
    for (int t = 0; t < nt; ++t) {
        if (taxa[t] < 1) {
            taxa[t] = 0;
            continue;
        }
        // One chosen tree without the taxon is enough to drop it, so the taxa that remain are
        // present in every chosen tree.
        for (int i = 0; i < ntrees && taxa[t]; ++i)
            if (tree_flags[i] >= 1 && mem_tree[i][t] == 0) {
                taxa[t] = 0;
                dropped = true;
            }
    }
    if (dropped)
        warn_user("some taxa to compare are absent from some tree(s) --they'll be ignored");
    int n = 0;
    for (int t = 0; t < nt; ++t) n += taxa[t] > 0;
    // Below three taxa there is no triplet, and the divisor used further down would be 0.
    if (n < 3) error_exit("Must specify 3 or more taxa");
    tree_count = T;
    worst_count = worst;
    alloc_triplet_tables(n, 0, infer);
    reduce_trees_to_reps(taxa, mem_tree, ntrees, tree_flags);
    if (infer) {
        infer_common_triplets(0);
    } else {
        double* sums = ram_low_array_zero<double>(static_cast<uint64_t>(n));
        ts_values(lsi, n, sums);
        for (int t = 0; t < nt; ++t) rep_values[t] = -1.0;
        double divisor = (n - 1.0) * (n - 2.0) * 0.5;
        // The sums go by reduced number, and rep_taxa gives the taxon behind it. Each taxon takes
        // part in (n - 1)(n - 2) / 2 triplets, 6 when n is 5, so a sum of 3 becomes 0.5.
        for (int r = 0; r < n; ++r) rep_values[rep_taxa[r]] = sums[r] / divisor;
        if (worst) cut_worst_values_by_taxon();
    }
    clear_progress_line();
    std::snprintf(tabletitle, sizeof tabletitle, "%s",
                  lsi ? "Leaf Stability Indices" : "PCR values");
    if (worst) {
        size_t len = std::strlen(tabletitle);
        std::snprintf(tabletitle + len, sizeof tabletitle - len, " (worst %i values only)", worst);
    }
    istaxtable = 1;
    printable_floats(0, nt, rep_values);
    istaxtable = 0;
    if (mode)
        for (int t = 0; t < nt; ++t) {
            // A negative value means there is nothing to report for the taxon, so its group
            // membership stays as it was.
            if (rep_values[t] < 0) continue;
            if (mode > 0)
                taxgroup[t] |= 1u << group;
            else
                taxgroup[t] &= ~(1u << group);
        }
    print_newline();
    ram_release_low(mark);
}

}  // namespace zem
