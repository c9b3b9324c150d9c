// Group-to-group distances (each group counts by how well the other tree recovers it, not by
// presence) and the "rfreqs" command, which labels a reference tree's groups with their
// average rough recovery in the listed trees. Scratch from the arena's low end.
#include "consensus/conflicts.h"
#include "consensus/consensus.h"
#include "consensus/group_compat.h"
#include "consensus/group_table.h"
#include "consensus/temp_collapse.h"
#include "consensus/tree_compare.h"
#include "data/data.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "engine/collapse.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/args.h"
#include "interp/tables.h"
#include "trees/prune.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace zem {

// Measures how well the groups of one tree are recovered in others, from the per-node totals that
// rough_recovery_sums writes to a scratch array. For a distance, a pair is summed in both
// directions and scaled by its groups, and the table function repeats this over two tree lists.
// The command instead sums one reference against many trees and draws the averages as node labels.
// Both routes depend on global settings, so small structs save or reset these when their scope
// ends.
int absrel = 0;

namespace {

// Settings a group-to-group pair turns off for its time, back however it ends.
struct grp_pair_settings {
    int collapse = collapse_consensuses;
    unsigned char status = report_status;
    // The member initialisers have already run at this point, so the old values are saved before
    // the body overwrites them.
    grp_pair_settings() {
        collapse_consensuses = 0;
        report_status = 0;
        swapcollapse_exlist = nullptr;
    }
    ~grp_pair_settings() {
        collapse_consensuses = collapse;
        report_status = status;
        freq_reftree = -1;
    }
};

// The entry at nt is one past the last node in use and nt is the root, so the groups are the nodes
// between: with nt 10 and an entry of 15, nodes 11 to 14 give 15 - 10 - 1 = 4.
int grp_inner_groups(const int32_t* tree) { return tree[nt] - nt - 1; }

}  // namespace

double group_to_group_pair(const int32_t* a, const int32_t* b, const int8_t* excluded) {
    bool prune = false;
    for (int t = 0; t < nt; ++t) {
        bool out = excluded && excluded[t] > 0;
        if (!out && (a[t] != 0) != (b[t] != 0))
            error_exit("Group-to-Group distances require identical taxon sets");
        if (out && a[t] != 0) prune = true;
    }
    grp_pair_settings settings;
    char* mark = ram_low_mark();
    uint64_t z = static_cast<uint64_t>(nodz);
    const int32_t* ta = a;
    const int32_t* tb = b;
    if (prune) {
        // Pruning rewrites a tree in place, so it works on copies and the caller's trees keep
        // their taxa.
        int32_t* ca = ram_low_array<int32_t>(z);
        int32_t* cb = ram_low_array<int32_t>(z);
        std::memcpy(ca, a, sizeof(int32_t) * z);
        std::memcpy(cb, b, sizeof(int32_t) * z);
        prune_tree_to_taxa(ca, excluded);
        prune_tree_to_taxa(cb, excluded);
        ta = ca;
        tb = cb;
    }
    double* sums = ram_low_array<double>(z);
    int32_t* one[1];
    double s = 0;
    one[0] = const_cast<int32_t*>(tb);
    // The summing code takes a list of trees, so the other tree goes in as a list of one. The
    // second call swaps the roles and reuses sums, so the first total must be added up before it.
    rough_recovery_sums(ta, one, 1, nullptr, excluded, sums);
    for (int v = nt + 1; v < ta[nt]; ++v) s += sums[v];
    one[0] = const_cast<int32_t*>(ta);
    rough_recovery_sums(tb, one, 1, nullptr, excluded, sums);
    for (int v = nt + 1; v < tb[nt]; ++v) s += sums[v];
    int groups = grp_inner_groups(ta) + grp_inner_groups(tb);
    int present = 0;
    for (int t = 0; t < nt; ++t) present += ta[t] != 0;
    ram_release_low(mark);
    // Scales by the most inner groups two rooted trees can hold, present - 2 each, not by those
    // they have. With 6 taxa, 3 and 2 groups and a recovery of 3, this gives (5 - 3) / 8 = 0.25,
    // against 1 - 3 / 5 = 0.4 below. Two bushes of three or more taxa get 0 here.
    if (absrel) return 2 * present - 4 > 0 ? (groups - s) / (2 * present - 4) : -1.0;
    // Two bushes have no group to recover: no value.
    if (groups == 0) return -1.0;
    return 1 - s / groups;
}

double group_to_group_distances(int show) {
    ram_unlock(&schtag);
    ram_unlock(&opttag);
    char* mark = ram_low_mark();
    int n = trees_in_mem;
    uint64_t un = static_cast<uint64_t>(n);
    int8_t* first = ram_low_array<int8_t>(un);
    int8_t* second = ram_low_array<int8_t>(un);
    int8_t* taxa = ram_low_array<int8_t>(static_cast<uint64_t>(nt));
    read_two_lists_and_taxa(first, second, taxa, true);
    if (get_collapse_rule() != 0) cancel_temp_collapse("To calculate rough frequencies,");
    double* row = ram_low_array<double>(un + 1);
    int sizes[2] = {0, 0};
    for (int i = 0; i < n; ++i) {
        sizes[0] += first[i] >= 1;
        sizes[1] += second[i] >= 1;
    }
    int total = sizes[0] * sizes[1], done = 0;
    if (show) print_strings("Group-to-Group distances", ":\n");
    // Stays at 1000 when no pair gives a value, since the -1 of such pairs is kept out of the
    // minimum below.
    double smallest = 1000.0;
    for (int i = 0; i < n; ++i) {
        if (first[i] < 1) continue;
        double best = 1000.0;
        for (int j = 0; j < n; ++j) {
            row[j] = -1.0;
            if (j == i || second[j] < 1) continue;
            report_progress(done++, total, "Comparing");
            row[j] = group_to_group_pair(mem_tree[i], mem_tree[j], taxa);
            if (row[j] >= 0 && row[j] < best) best = row[j];
        }
        if (best < smallest) smallest = best;
        if (!show) continue;
        clear_progress_line();
        std::snprintf(tabletitle, sizeof tabletitle, "Distance to tree %i (best %.3f)", i, best);
        print_comparison_row(row);
    }
    clear_progress_line();
    ram_release_low(mark);
    return show ? 0.0 : smallest;
}

namespace {

// Node labels of any length for the time of one drawing: the data's own rows are as wide as
// names, which a value with many decimals may exceed.
struct rfreqs_labels {
    char** saved = nodmsg;
    ~rfreqs_labels() { nodmsg = saved; }
};

// Temporary collapsing off for the computation, back afterwards.
struct rfreqs_collapse {
    int saved = collapse_consensuses;
    ~rfreqs_collapse() { collapse_consensuses = saved; }
};

struct rfreqs_reference {
    ~rfreqs_reference() {
        freq_reftree = -1;
        // The list lies in the command's arena scratch, so the pointer must not outlive the
        // command.
        swapcollapse_exlist = nullptr;
    }
};

}  // namespace

// rfreqs [ [T] | (T) | =N ] [trees] [/ taxa] ;
void cmd_rfreqs() {
    int ref = read_tree_or_cut_option(&freqdifcut);
    require_trees();
    ram_unlock(&schtag);
    char* mark = ram_low_mark();
    int n = trees_in_mem;
    uint64_t un = static_cast<uint64_t>(n), z = static_cast<uint64_t>(nodz);
    int8_t* listed = ram_low_array_zero<int8_t>(un);
    if (!parse_scope_list(reinterpret_cast<uint8_t*>(listed), 0, n, "tree", nullptr))
        std::memset(listed, 1, un);
    int8_t* excl = ram_low_array_zero<int8_t>(z);
    if (peek_nonblank() == '/') {
        read_nonblank();
        parse_scope_list(reinterpret_cast<uint8_t*>(excl), 0, nt, "taxon", taxname);
    }
    for (int t = 0; t < nt; ++t)
        if (excl[t] < 0) excl[t] = 0;
    int rule = get_collapse_rule();
    // This test must come before collapsing is switched off below; after that, the taxa with a
    // zero taxact would no longer be added to the exclusions.
    if (collapse_consensuses && rule > 4)
        for (int t = 0; t < nt; ++t)
            if (!taxact[t]) excl[t] = 1;
    for (int v = 0; v < nodz; ++v) issupp[v] = 1;
    rfreqs_collapse collapse;
    if (rule != 0 && collapse_consensuses) {
        warn_user("To calculate rough frequencies,", "temporary collapsing will be deactivated");
        collapse_consensuses = 0;
    }
    if (ref < 0) error_exit("Must specify tree with reference groups");
    rfreqs_reference reference;
    freq_reftree = ref;
    freq_cut = freqdifcut;
    swapcollapse_exlist = reinterpret_cast<uint8_t*>(excl);
    int32_t* tree = mem_tree[ref];
    bool any = false;
    for (int t = 0; t < nt && !any; ++t) any = excl[t] > 0;
    if (any) {
        tree = ram_low_array<int32_t>(z);
        std::memcpy(tree, mem_tree[ref], sizeof(int32_t) * z);
        prune_tree_to_taxa(tree, excl);
    }
    int count = 0;
    for (int i = 0; i < n; ++i) count += listed[i] >= 1;
    double* sums = ram_low_array<double>(z);
    rough_recovery_sums(tree, mem_tree, n, listed, excl, sums);
    clear_progress_line();
    std::snprintf(treetitle, sizeof treetitle,
                  "Frequency of Rough Recovery (groups from tree %i, in %i trees)", ref, count);
    if (usetables) print_message(treetitle);
    std::string format = "%." + std::to_string(table_precision) + "f";
    rfreqs_labels labels;
    char** rows = ram_low_array_zero<char*>(z + 1);
    char empty[1] = {0};
    for (int v = 0; v < nodz; ++v) rows[v] = empty;
    for (int v = nt + 1; v < tree[nt]; ++v) {
        double value = count ? 100.0 * sums[v] / count : 0.0;
        // The first call writes nothing and returns the length, so each label gets exactly the
        // room it needs: a sum of 2.5 over 4 trees is 62.5, which at one decimal takes 4
        // characters plus the closing null.
        int len = std::snprintf(nullptr, 0, format.c_str(), value);
        rows[v] = ram_low_array<char>(static_cast<uint64_t>(len) + 1);
        std::snprintf(rows[v], static_cast<size_t>(len) + 1, format.c_str(), value);
    }
    nodmsg = rows;
    draw_tree(tree, nt);
    // Put back before the scratch is released, because the labels live there; the destructor would
    // run only after that.
    nodmsg = labels.saved;
    if (!store_treemsg) print_message("Please note: these values do NOT measure group support!");
    ram_release_low(mark);
}

}  // namespace zem
