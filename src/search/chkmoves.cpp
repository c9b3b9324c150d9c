// The command "chkmoves": the taxa and clades that float in stored trees. Every clade's TBR moves
// to trees of equal score (or within the suboptimal difference) are found by the swap-collapse
// machinery with the swapper's floater marking on; listed by number of moves, distance or
// rerooting depth, shown as labels on the tree drawing, or put into a taxon group. Stored trees
// are swapped in place as collapsing by swapping does.
#include "search/chkmoves.h"

#include "data/data.h"
#include "display/display_state.h"
#include "display/text_tree.h"
#include "engine/collapse.h"
#include "engine/engine.h"
#include "engine/packed.h"
#include "engine/search_trees.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "landmarks/landmarks_state.h"
#include "macro/array_ops.h"
#include "macro/macro_store.h"
#include "search/schsup/reroot_dichotomize.h"
#include "interp/run_state.h"
#include "search/swappers.h"
#include "trees/renumber.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

namespace zem {

namespace {

// Fields of a floater record (five ints per packed node).
enum floater_field { FL_DEPTH = 0, FL_TERMINAL = 1, FL_CLIMB = 2, FL_MOVES = 3, FL_DISTANCE = 4 };

// The value a sort key reads: 0 number of moves, 1 distance, 2 rerooting depth.
int32_t floater_value(int v, int key) {
    const int32_t* r = flolis + 5 * v;
    return key == 0 ? r[FL_MOVES] : key == 1 ? r[FL_DISTANCE] : r[FL_DEPTH];
}

// The node of stored tree `slot` that packed node v stands for: from the terminal of its record
// climb the recorded number of steps (further ones for the rerooting column).
int stored_node(int slot, int v, int extra) {
    const int32_t* tree = mem_tree[slot];
    const int32_t* r = flolis + 5 * v;
    int node = backfrompack[r[FL_TERMINAL]];
    for (int k = 0; k < r[FL_CLIMB] + extra && node != nt; ++k) node = tree[node];
    return node;
}

struct taxon_move_options {
    int show = 0, key = 0;
    int minimum = 1, distinct = 0;
    int group = -1, add = 1;
    int array = -1;  // first cell of the user array the values go into, -1 none
};

void print_dashes() {
    char line[66];
    std::memset(line, '-', 64);
    line[64] = '\n';
    line[65] = 0;
    print_strings(line);
}

void apply_group(const taxon_move_options& o, int slot, int v) {
    const uint32_t bit = 1u << o.group;
    apply_taxgroup_below(slot, flolis + 5 * v, o.key, o.add ? bit : ~bit, o.add);
}

void list_moves(const taxon_move_options& o, int slot) {
    static const char* const sorted_by[3] = {"number)", "distance)", "rerooting depth)"};
    // Decreasing values; among equal ones the later packed node first, as a list that puts each
    // new entry before the first one whose value is not greater.
    std::vector<int> order(static_cast<size_t>(hinod));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int32_t x = floater_value(a, o.key), y = floater_value(b, o.key);
        return x != y ? x > y : a > b;
    });
    if (o.array >= 0)
        for (int v = 0; v < hinod; ++v) store_cell_value(o.array + v, floater_value(v, o.key));
    if (o.group >= 0 && !o.distinct)
        for (int v = 0; v < hinod; ++v)
            if (floater_value(v, o.key) >= o.minimum) apply_group(o, slot, v);
    print_strings(" \n");
    print_formatted("Tree %i, TBR moves (sorted by ", slot);
    print_strings(sorted_by[o.key]);
    print_strings(" \n \n");
    print_dashes();
    print_strings("  number     maximum     rerooting       node     taxon\n");
    print_strings(" of moves    distance    depth:node     number    name\n");
    print_dashes();
    int distinct = 0;
    int32_t last = -1;
    for (int v : order) {
        const int32_t value = floater_value(v, o.key);
        if (o.distinct) {
            if (value == 0) break;
            if (value != last && ++distinct > o.distinct) break;
            last = value;
            if (o.group >= 0) apply_group(o, slot, v);
        } else if (value < o.minimum) {
            break;
        }
        const int32_t* r = flolis + 5 * v;
        print_formatted(" %6i     %6i    %6i", r[FL_MOVES], r[FL_DISTANCE], r[FL_DEPTH]);
        if (r[FL_DEPTH] == 0)
            print_strings("       ");
        else
            print_formatted(":%-5i ", stored_node(slot, v, r[FL_DEPTH] + 1));
        const int node = stored_node(slot, v, 0);
        print_formatted("   %6i  ", node);
        if (node < nt) {
            print_strings("    ");
            print_strings(taxname[node]);
        }
        print_strings(" \n");
    }
    print_dashes();
    print_strings(" \n");
}

void show_moves(int slot) {
    clear_node_labels();
    for (int v = 0; v < hinod && nodmsg; ++v) {
        const int32_t* r = flolis + 5 * v;
        if (!r[FL_MOVES] && !r[FL_DEPTH]) continue;
        std::snprintf(nodmsg[stored_node(slot, v, 0)], static_cast<size_t>(2 * Namesize),
                      "%i(%i,%i)", r[FL_MOVES], r[FL_DISTANCE], r[FL_DEPTH]);
    }
    std::snprintf(treetitle, sizeof treetitle,
                  "Tree %i, TBR moves (number, max. distance, reroot depth): ", slot);
    draw_tree(mem_tree[slot], nt);
}

// Reads a number after an option character; the message when none follows.
int read_option_number(const char* missing) {
    int value = read_int_arg();
    if (value < 0) error_exit(missing);
    return value;
}

}  // namespace

void mark_floaters_of_tree(int slot, int32_t* marks) {
    // The swap resolves polytomies at random and roots the tree on the outgroup; done first, so
    // that the records below describe the tree swapped.
    if (reroot_dichotomize_trees(mem_tree[slot], static_cast<unsigned>(std::rand()), 1, 1))
        canonical_renumber(mem_tree[slot]);
    int32_t* copy = ram_low_array<int32_t>(static_cast<uint64_t>(nodz) + 1);
    std::memcpy(copy, mem_tree[slot], sizeof(int32_t) * static_cast<size_t>(nodz));
    pack_one_tree(copy);
    for (int v = 0; v < hinod; ++v) {
        int32_t* r = flolis + 5 * v;
        r[FL_DEPTH] = r[FL_MOVES] = r[FL_DISTANCE] = 0;
        r[FL_TERMINAL] = r[FL_CLIMB] = -1;
    }
    for (int t = ntax - 1; t >= 0; --t) {
        flolis[5 * t + FL_TERMINAL] = t;
        flolis[5 * t + FL_CLIMB] = 0;
        int steps = 0;
        for (int a = copy[t]; a != 0 && a < hinod; a = a == ntax ? 0 : copy[a]) {
            ++steps;
            int32_t* r = flolis + 5 * a;
            if (r[FL_TERMINAL] >= 0) break;
            r[FL_TERMINAL] = t;
            r[FL_CLIMB] = steps;
        }
    }
    mark_the_floaters = 1;
    collapse_rule_tbr(mem_tree[slot], marks, nullptr);
    mark_the_floaters = 0;
}

void check_taxon_moves(int show, int key) {
    // Without trees (and so without data, which the packing needs) no tree can be listed.
    if (!trees_in_mem) error_exit("List contains no trees!");
    search_hooks.init_search_state();
    taxon_move_options o;
    o.show = show;
    o.key = key;
    uint8_t* listed = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(trees_in_mem) + 1);
    if (!parse_scope_list(listed, 0, trees_in_mem, "tree", treegroupname))
        std::memset(listed, SCOPE_LISTED, static_cast<size_t>(trees_in_mem));
    int count = 0;
    for (int i = 0; i < trees_in_mem; ++i) count += listed[i] == SCOPE_LISTED;
    if (!count) error_exit("List contains no trees!");
    for (;;) {
        const int c = peek_nonblank();
        if (c == '/') {
            gtch();
            o.minimum = read_option_number("Must specify maximum value to report...");
        } else if (c == '\\') {
            gtch();
            o.distinct = read_option_number("Must specify numbers of values to report...");
        } else {
            break;
        }
    }
    int last = 0;
    for (int i = 0; i < trees_in_mem; ++i)
        if (listed[i] == SCOPE_LISTED) last = i;
    for (;;) {
        const int c = peek_nonblank();
        if (c == '=') {
            gtch();
            if (o.array >= 0) error_exit("Can't specify more than one user variable");
            if (count > 1)
                error_exit("To put moves in a user variable, can't specify more than one tree");
            // A value for every node of the tree, at the node's number in the swapped form; a
            // tree with polytomies is resolved before the swap, into as many nodes as the
            // packed tree holds.
            read_vector_variable(&o.array, std::max(mem_tree[last][nt] & 0x7fffffff, hinod));
        } else if (c == '>' || c == '<') {
            gtch();
            if (show) error_exit("Can't show tree and place/remove taxa in/from groups");
            if (o.group >= 0) error_exit("Cannot specify more than one group to place/remove taxa");
            const int g = read_int_arg();
            if (g < 0 || g > 31) error_exit("Only taxon groups 0-31 can be defined");
            o.group = g;
            o.add = c == '>';
            taxgroupdef |= 1u << g;
        } else {
            break;
        }
    }
    if (!jaking) reset_progress_line();
    char* mark = ram_low_mark();
    flolis = ram_low_array<int32_t>(5 * static_cast<uint64_t>(hinod));
    int32_t* marks = ram_low_array<int32_t>(static_cast<uint64_t>(nodz) + 1);
    clear_node_labels();
    int done = 0;
    for (int i = 0; i < trees_in_mem; ++i) {
        if (listed[i] != SCOPE_LISTED) continue;
        {
            // The landmark swapper reports its own progress, naming the tree.
            struct marking_rec {
                ~marking_rec() { now_marking_tree = -1; }
            } marking;
            if (actlandnc)
                now_marking_tree = i;
            else if (silent & 2)
                report_progress(done, count, "Marking");
            ++done;
            mark_floaters_of_tree(i, marks);
        }
        // A landmark swap can take long: a stop asked for meanwhile ends the command.
        if (actlandnc && userstop) break;
        if (o.show)
            show_moves(i);
        else
            list_moves(o, i);
        flush_log();
    }
    ram_release_low(mark);
    flolis = nullptr;
    if ((silent & 2) && !iamslave && report_status && !jaking) clear_progress_line();
    print_strings(" \n");
    recalctree = 1;
}

// chkmoves [ "[" | "&" | "*" ]... [trees] [/N | \N] [=array] [>group | <group] ;
void cmd_chkmoves() {
    int show = 0, key = 0;
    for (;;) {
        const int c = peek_nonblank();
        if (c == '[')
            key = 1;
        else if (c == '&')
            key = 2;
        else if (c == '*')
            show = 1;
        else
            break;
        gtch();
    }
    check_taxon_moves(show, key);
}

}  // namespace zem
