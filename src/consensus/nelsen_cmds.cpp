// The commands "nelsen" (strict consensus, drawn or kept, and the display of where pruned
// taxa attach), "tequal" (identical trees) and "unshared". The consensus itself is in
// strict.cpp; stored trees are never changed, results enter the buffer only as new trees.
#include "consensus/nelsen_cmds.h"
#include "consensus/consensus.h"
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
#include "interp/input.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/tables.h"
#include "trees/prune.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <cstring>

namespace zem {

// nelsen [ < | > ] ;
// nelsen [*|&] [trees] [/ taxa left out [/ taxa or nodes to locate]] ;
void cmd_nelsen() {
    ram_unlock(&schtag);
    int c = peek_nonblank();
    if (c == '<' || c == '>') {
        read_nonblank();
        use_low_budget_only = c == '<';
        if (report_status)
            print_strings("Using low-memory consensus algorithms ",
                          c == '<' ? "always" : "only when memory is low", "\n");
        return;
    }
    require_trees();
    const bool keep = read_keep_mark() != 0;
    note_temp_collapse();
    int32_t* out = kept_consensus_slot(keep);
    int n = trees_in_mem;
    int8_t* tree_flags = ram_low_array_zero<int8_t>(static_cast<uint64_t>(n));
    int8_t* pruned = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
    read_consensus_lists(tree_flags, pruned, true);
    excluding_taxa = 0;
    for (int v = 0; v < nodz; ++v) issupp[v] = 1;
    if (peek_nonblank() == '/') {
        if (keep) error_exit("Can't save tree with location of excluded taxa");
        locate_pruned_taxa(out, tree_flags, pruned);
        return;
    }
    strict_consensus(mem_tree, out, n, tree_flags, pruned, 0);
    int excluded = 0, listed = 0;
    for (int t = 0; t < nt; ++t) excluded += pruned[t] > 0;
    for (int i = 0; i < n; ++i) listed += tree_flags[i] == 1;
    std::snprintf(treetitle, sizeof treetitle, "Strict consensus of %i trees (%i taxa excluded)",
                  listed, excluded);
    if (keep) {
        print_message(treetitle, "calculated, as tree", int_to_str(trees_in_mem));
        add_tree_slot("Strict_consensus", 1);
        return;
    }
    clear_node_labels();
    if (!nakedtree)
        for (int v = 0; v < out[nt]; ++v)
            if (v >= nt || out[v] != 0)
                std::snprintf(nodmsg[v], static_cast<size_t>(2 * Namesize), "%i", v);
    draw_tree(out, nt);
}

namespace {

// The stored trees as tequal compares them: the trees themselves, or, while some taxa are
// inactive, copies restricted to the active taxa (a tree holding fewer than two of them keeps
// those it holds, below the root), so that where a tree places inactive taxa, or whether it
// holds them at all, makes no difference.
int32_t** trees_on_active_taxa() {
    int8_t* inactive = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
    bool any = false;
    for (int t = 0; t < nt; ++t)
        if (!taxact[t]) {
            inactive[t] = 1;
            any = true;
        }
    if (!any) return mem_tree;
    int32_t** copies = ram_low_array<int32_t*>(static_cast<uint64_t>(trees_in_mem));
    int32_t* work = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    for (int i = 0; i < trees_in_mem; ++i) {
        std::memcpy(work, mem_tree[i], sizeof(int32_t) * static_cast<size_t>(nodz));
        int kept = 0;
        for (int t = 0; t < nt; ++t) kept += work[t] != 0 && !inactive[t];
        if (kept >= 2) {
            prune_tree_to_taxa(work, inactive);
        } else {
            for (int t = 0; t < nt; ++t) work[t] = work[t] != 0 && !inactive[t] ? nt : 0;
            work[nt] = nt + 1;
        }
        // Only the nodes in use are compared, so only they are kept.
        const size_t used = static_cast<size_t>(work[nt]);
        copies[i] = ram_low_array<int32_t>(used);
        std::memcpy(copies[i], work, sizeof(int32_t) * used);
    }
    return copies;
}

}  // namespace

// tequal ;
void cmd_tequal() {
    int n = trees_in_mem;
    int32_t* values = ram_low_array<int32_t>(static_cast<uint64_t>(n));
    for (int i = 0; i < n; ++i) values[i] = TABLE_EMPTY;
    bool plain = printable != print_int_table_full;
    int32_t** trees = trees_on_active_taxa();
    for (int i = 0; i < n; ++i) {
        if (values[i] >= 0) continue;
        for (int j = i + 1; j < n; ++j) {
            if (!trees_equal(trees[i], trees[j])) continue;
            values[j] = i;
            if (plain) values[i] = TABLE_X;
        }
    }
    std::snprintf(tabletitle, sizeof tabletitle, "%s",
                  plain ? "Non-unique tree(s)" : "Non-unique tree(s) (duplicate/first occurence)");
    printable(0, n, values);
}

// unshared [=|-|/] ;
void cmd_unshared() { read_switch(&ignore_unshared_taxa, "Ignore unshared taxa"); }

}  // namespace zem
