// The commands "constrain" (the switch of constrained searches) and "mono" (which stored trees
// obey the constraints: one mark per tree, a cell per constraint with or without the nodes
// holding the groups, or drawings). Stored trees are only read.
#include "consensus/consensus.h"
#include "consensus/constraints.h"
#include "data/data.h"
#include "display/display.h"
#include "display/text_tree.h"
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
#include <vector>

namespace zem {

// constrain [ = | - | / ] ;
void cmd_constrain() {
    // The character is only peeked at, so read_switch still finds the "=" and parses it.
    if (peek_nonblank() == '=' && !consttag)
        error_exit("Cannot activate constraints (constraints undefined)");
    // read_switch works on an unsigned char while do_constraints is an int, so the setting passes
    // through a 0 or 1 copy.
    unsigned char on = do_constraints != 0;
    const unsigned char was = on;
    read_switch(&on, "Constraints");
    do_constraints = on;
    // The searches' packed constraints are made again for the next search.
    if (on != was) ram_unlock(&schtag);
}

namespace {

// The listed trees (all when no list is given), one flag per stored tree.
std::vector<uint8_t> read_mono_tree_list() {
    // One entry more than there are trees; the spare stays 0 even when the fill below lists every
    // tree.
    std::vector<uint8_t> marks(static_cast<size_t>(trees_in_mem) + 1, 0);
    if (!parse_scope_list(marks.data(), 0, trees_in_mem, "tree", treegroupname))
        std::fill(marks.begin(), marks.end() - 1, SCOPE_LISTED);
    // Reduces the scope marks to 0 or 1, so callers can test an entry directly.
    for (uint8_t& m : marks) m = m == SCOPE_LISTED;
    return marks;
}

// Puts each listed tree through tree_meets_constraints and marks those that pass, or with minus
// those that fail.
void mono_per_tree(int minus) {
    if (!consttag) error_exit("No constraints defined");
    std::vector<uint8_t> listed = read_mono_tree_list();
    int total = 0, last = -1;
    for (int t = 0; t < trees_in_mem; ++t)
        if (listed[static_cast<size_t>(t)]) {
            ++total;
            last = t;
        }
    std::snprintf(tabletitle, sizeof tabletitle,
                  minus ? "Tree(s) violating constraints:" : "Tree(s) fulfilling constraints:");
    int32_t* cells = ram_low_array<int32_t>(static_cast<uint64_t>(trees_in_mem) + 1);
    int done = 0;
    for (int t = 0; t < trees_in_mem; ++t) {
        // Unlisted trees keep a blank cell, so that a cell's position remains the tree number.
        cells[t] = TABLE_EMPTY;
        if (!listed[static_cast<size_t>(t)]) continue;
        report_progress(done++, total, "Checking monophyly");
        const bool meets = tree_meets_constraints(mem_tree[t]) != 0;
        // Without minus a tree that meets the constraints is marked; with minus the test flips and
        // only a violating tree is.
        if (meets != (minus != 0)) cells[t] = TABLE_X;
    }
    clear_progress_line();
    printable(0, last + 1, cells);
}

}  // namespace

// Cells run in a fixed order: positive groups, negative groups, then constraint tree nodes from nt
// + 1 up. Mode 0 shows only whether each holds, mode 1 gives node numbers where there are any, and
// mode 2 draws the trees that fail nothing.
void mono_constraint_table(int minus, int mode) {
    // The root is not counted as a group: with nt 10 and constreenum 14, nodes 11, 12 and 13 give
    // 3 cells.
    const int tree_groups = constree ? constreenum - nt - 1 : 0;
    const int ncells = constnum + anticonstnum + tree_groups;
    if (!consttag || ncells == 0) error_exit("No constraints defined");
    if (mode) minus = 0;
    std::vector<uint8_t> listed = read_mono_tree_list();
    if (mode == 2) clear_node_labels();
    // Made once, ahead of the loop, because the auxiliary downpass writes into these rows for
    // every tree.
    if (constnum && mode) alloc_upconstmat();
    int32_t* cells = ram_low_array<int32_t>(static_cast<uint64_t>(ncells) + 10);
    std::vector<uint8_t> testable(static_cast<size_t>(anticonstnum) + 1);
    // With minus the two marks trade places, so counting TABLE_X below gives the violated
    // constraints that the title then announces.
    const int32_t good = minus ? TABLE_DASH : TABLE_X, bad = minus ? TABLE_X : TABLE_DASH;
    for (int t = 0; t < trees_in_mem; ++t) {
        if (!listed[static_cast<size_t>(t)]) continue;
        const int32_t* tree = mem_tree[t];
        // Constraints that hold, whatever their cells show (node numbers, blanks for groups
        // that hold without a node of their own).
        int held = 0;
        if (constnum) {
            if (mode == 0) {
                constraint_downpass(tree, constmat, consteps, poscells);
                for (int k = 0; k < constnum; ++k) cells[k] = consteps[k] > 1 ? bad : good;
            } else {
                // The order matters: the downpass leaves steps and auxiliary sets, the uppass
                // turns those sets into final ones, and positive_group_nodes reads both.
                constraint_downpass_aux(tree, constmat, consteps, poscells, 1);
                constraint_uppass(tree);
                positive_group_nodes(tree, cells);
            }
            for (int k = 0; k < constnum; ++k) held += consteps[k] <= 1;
        }
        if (anticonstnum) {
            negative_testable(tree, testable.data());
            constraint_downpass(tree, anticonstmat, anticonsteps, anticells);
            for (int k = 0; k < anticonstnum; ++k) {
                int32_t& cell = cells[constnum + k];
                // A group that cannot be tested on this tree gets a blank, which counts neither as
                // held nor as failed.
                if (!testable[static_cast<size_t>(k)])
                    cell = TABLE_EMPTY;
                else
                    cell = anticonsteps[k] <= 1 ? bad : good;
                // Negative groups are judged the other way round: one step or none means the tree
                // has the forbidden group, so two or more are needed.
                held += testable[static_cast<size_t>(k)] && anticonsteps[k] > 1;
            }
        }
        if (tree_groups) {
            char* mark = ram_low_mark();
            setup_constraint_group_lookup(tree);
            int32_t* list = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
            // Descendants come before their ancestors in this list, which the search for a larger
            // group relies on.
            const int n = constraint_tree_postorder(list);
            for (int i = 0; i < n; ++i) {
                const int c = list[i];
                const int found = find_constraint_group_node(tree, c);
                // Recorded so that an enclosing group takes this node as one component instead of
                // looking into its members again.
                if (found) constotree[c] = found;
                held += found != 0;
                // Node nt + 1 takes the first cell after the positive and negative groups: with 2
                // and 1 of those, cell 3.
                int32_t& cell = cells[constnum + anticonstnum + c - nt - 1];
                if (mode == 0)
                    cell = found ? good : bad;
                else
                    cell = found ? found : TABLE_DASH;
            }
            ram_release_low(mark);
        }
        int count = 0, failed = 0;
        for (int k = 0; k < ncells; ++k) {
            count += cells[k] == TABLE_X;
            failed += cells[k] == TABLE_DASH;
        }
        // Cells may hold node numbers in these modes, so counting TABLE_X would miss groups that
        // hold.
        if (mode) count = held;
        if (mode < 2) {
            std::snprintf(tabletitle, sizeof tabletitle,
                          minus ? "Tree %i, %i constraints violated"
                                : "Tree %i, %i constraints fulfilled",
                          t, count);
            if (mode == 1 && (constnum || constree))
                std::strncat(tabletitle, " (with node numbers)",
                             sizeof tabletitle - std::strlen(tabletitle) - 1);
            printable(0, ncells, cells);
            continue;
        }
        if (failed) {
            print_formatted("\nTree %i, fails some constraints...\n", t);
            continue;
        }
        std::snprintf(treetitle, sizeof treetitle, "Tree %i, %i constraints fulfilled", t, count);
        // Labels of the tree drawn before would otherwise show up on this one.
        clear_node_labels();
        // Going downwards lets the lowest number win where constraints share a node: if 2 and 5
        // both sit there, 5 is written first and 2 replaces it.
        for (int k = ncells - 1; k >= 0; --k)
            if (cells[k] >= 0)
                std::snprintf(nodmsg[cells[k]], static_cast<size_t>(2 * Namesize), "%i", k);
        draw_tree(tree, nt);
    }
}

// mono [ - ] [ * | ** | ! ] [trees] ;
void cmd_mono() {
    require_trees();
    int minus = 0, stars = 0, bang = 0;
    for (;;) {
        int c = peek_nonblank();
        if (c == '-')
            minus = 1;
        else if (c == '*')
            ++stars;
        else if (c == '!')
            bang = 1;
        else
            break;
        // Read only once recognised, so the first character of a tree list is left for the list
        // parser.
        read_nonblank();
    }
    if (bang && minus) error_exit("Can't use \"!\" and \"-\" together");
    // "!" takes precedence over stars, and two or more stars drop a "-", since node numbers have
    // no inverted form.
    if (bang)
        mono_constraint_table(0, 2);
    else if (stars >= 2)
        mono_constraint_table(0, 1);
    else if (stars)
        mono_constraint_table(minus, 0);
    else
        mono_per_tree(minus);
}

}  // namespace zem
