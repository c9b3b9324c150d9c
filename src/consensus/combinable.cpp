// The combinable component consensus on the group table and its command "comcomp", and the
// command "tzert" around insert_tree_groups. Stored trees are never changed; results enter
// the buffer only as new trees.
#include "consensus/combinable.h"
#include "consensus/conflicts.h"
#include "consensus/consensus.h"
#include "consensus/group_matches.h"
#include "consensus/group_table.h"
#include "consensus/strict.h"
#include "consensus/temp_collapse.h"
#include "data/data.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "engine/collapse.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <cstring>

namespace zem {

// Builds the tree of the groups that nothing in the used trees contradicts, and runs two commands
// that make new trees. The core loads the groups of each used tree into the shared table, noting
// in tree_group_ends where each tree's batch stops, then lets subtract_conflicting_counts fill
// max_conflict before tree_from_groups writes the result. cmd_comcomp feeds it the user's lists
// and either keeps or draws the tree. The table and both arrays are global, so one run must end
// before another starts.
void combinable_consensus_core(int32_t** trees, int32_t* out, int n, const int8_t* sel,
                               int8_t* excl, int32_t* counts) {
    char* high = ram_high_mark();
    if (excl)
        prepare_taxon_exclusion(sel, excl, trees, n);
    else
        gs_alltaxa = nt;
    auto used = [&](int i) { return !sel || sel[i] > 0; };
    int N = 0;
    for (int i = 0; i < n; ++i) N += used(i);
    char* mark = ram_low_mark();
    setup_group_table(excl, nodz, 0);
    use_single_tree = 0;
    tree_group_ends = ram_low_array_zero<int32_t>(static_cast<uint64_t>(N) + 1);
    int k = 0;
    for (int i = 0; i < n; ++i) {
        if (!used(i)) continue;
        report_progress(k, N, "Checking groups");
        cur_tree = trees[i];
        count_tree_groups(excl);
        tree_group_ends[k++] = gs_count;
    }
    max_conflict = ram_low_array<int32_t>(static_cast<uint64_t>(gs_count) + 1);
    subtract_conflicting_counts(N);
    gs_threshold = 1;
    // Subtraction alone is not enough: with 5 trees, a group in 3 of them contradicted by a group
    // in 1 still has a count of 2, above the threshold. Any conflict must therefore bring the
    // count to 0.
    for (int g = 0; g < gs_count; ++g)
        if (max_conflict[g]) gsstored[g].count = 0;
    tree_from_groups(out, counts, excl);
    ram_release_low(mark);
    ram_release_high(high);
    tree_group_ends = max_conflict = nullptr;
}

// comcomp [*|&] [trees] [/ taxa] ;
void cmd_comcomp() {
    require_trees();
    ram_unlock(&schtag);
    bool collapsing = collapse_consensuses && get_collapse_rule() != 0;
    if (use_low_budget_only && !collapsing && ram_tag_holds_lock(&opttag)) ram_unlock(&opttag);
    // The keep mark stands before the lists in the input, so it has to be read first.
    const bool keep = read_keep_mark() != 0;
    note_temp_collapse();
    int32_t* out = kept_consensus_slot(keep);
    int n = trees_in_mem;
    int8_t* sel = ram_low_array_zero<int8_t>(static_cast<uint64_t>(n));
    int8_t* excl = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
    read_consensus_lists(sel, excl, false);
    excluding_taxa = 0;
    for (int v = 0; v < nodz; ++v) issupp[v] = 1;
    swapcollapse_exlist = reinterpret_cast<uint8_t*>(excl);
    int32_t* counts = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    combinable_consensus_core(mem_tree, out, n, sel, excl, counts);
    clear_progress_line();
    int N = count_bytes_equal_one(sel, n);
    std::snprintf(treetitle, sizeof treetitle, "Combinable component consensus (from %i trees)", N);
    if (keep) {
        // Printed before add_tree_slot, while trees_in_mem is still the number of the new tree.
        print_message(treetitle, ", saved as tree ", int_to_str(trees_in_mem));
        add_tree_slot("Combinable_Component_Consensus", 1);
        return;
    }
    size_t len = std::strlen(treetitle);
    std::snprintf(treetitle + len, sizeof treetitle - len, " (some trees only = |O|)");
    clear_node_labels();
    // With N = 5, a group held by 3 trees is marked and one held by all 5 is not.
    for (int v = nt + 1; v < out[nt]; ++v)
        if (counts[v] != N) std::snprintf(nodmsg[v], static_cast<size_t>(2 * Namesize), "|O|");
    draw_tree(out, nt);
}

// tzert X Y ;
void cmd_tzert() {
    ensure_tree_space();
    int x = read_int_arg();
    check_tree_number(x);
    int y = read_int_arg();
    check_tree_number(y);
    int slot = trees_in_mem;
    // Written to the slot just past the stored trees and registered only afterwards, so x and y
    // stay as they were.
    insert_tree_groups(mem_tree[x], mem_tree[y], mem_tree[slot]);
    char name[64];
    std::snprintf(name, sizeof name, "Tree_%i_on_%i_", x, y);
    add_tree_slot(name, 0);
    print_formatted("Inserted tree %i onto %i (as tree %i)\n", x, y, slot);
}

}  // namespace zem
