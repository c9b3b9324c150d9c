// Distortion coefficients (the retention index of a reference tree's groups, as binary
// characters, on another tree) and their symmetric form. The engine scores the group
// characters; this file reads the lists, pairs the trees and prints the tables.
#include "consensus/tree_compare.h"
#include "data/data.h"
#include "engine/group_scores.h"
#include "interp/arena.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/tables.h"
#include "trees/treebuf.h"
#include "weights/fit_totals.h"
#include <cstdio>

namespace zem {

// Scores how well the groups of each tree in the first list hold up on each tree in the second,
// one reference tree per row. In the plain form the reference's groups are turned into characters
// once per row and every second tree is scored on them; the symmetric form hands both trees to the
// pair scorer instead. A cell left at -1 was not compared. When showing, finished rows are printed
// and 0 is returned; otherwise the largest score is returned, which is at least 0 because the
// search starts there.
double distortion_coefficients(int show, int symmetric) {
    char* mark = ram_low_mark();
    int n = trees_in_mem;
    uint64_t un = static_cast<uint64_t>(n);
    int8_t* first = ram_low_array<int8_t>(un);
    int8_t* second = ram_low_array<int8_t>(un);
    int8_t* taxa = ram_low_array<int8_t>(static_cast<uint64_t>(nt));
    read_two_lists_and_taxa(first, second, taxa, false);
    const uint8_t* left_out = reinterpret_cast<const uint8_t*>(taxa);
    double* row = ram_low_array<double>(un + 1);
    int sizes[2] = {0, 0};
    for (int i = 0; i < n; ++i) {
        sizes[0] += first[i] >= 1;
        sizes[1] += second[i] >= 1;
    }
    // The product also counts a tree paired with itself, which is skipped below, so done can end
    // short of total: trees 0 to 3 in both lists give 16 but only 12 comparisons.
    int total = sizes[0] * sizes[1], done = 0;
    if (show)
        print_strings(symmetric ? "Symmetric-Coefficients (G-S/G-M for both MRPs):\n"
                                : "Distortion-Coefficients (RI for MRP of reference tree):\n");
    double largest = 0;
    for (int i = 0; i < n; ++i) {
        if (first[i] < 1) continue;
        char* chars = ram_low_mark();
        if (!symmetric) tree_groups_as_chars(mem_tree[i], left_out);
        double best = 0;
        for (int j = 0; j < n; ++j) {
            row[j] = -1.0;
            if (j == i || second[j] < 1) continue;
            report_progress(done++, total, "Comparing");
            row[j] = symmetric ? tree_pair_group_score(mem_tree[i], mem_tree[j], left_out)
                               : score_group_chars(mem_tree[j]);
            if (row[j] > best) best = row[j];
        }
        ram_release_low(chars);
        if (best > largest) largest = best;
        if (!show) continue;
        clear_progress_line();
        std::snprintf(tabletitle, sizeof tabletitle,
                      symmetric ? "Similarity to tree %i (best %.3f)"
                                : "Tree %i is reference (best %.3f)",
                      i, best);
        print_comparison_row(row);
    }
    clear_progress_line();
    ram_release_low(mark);
    return show ? 0.0 : largest;
}

}  // namespace zem
