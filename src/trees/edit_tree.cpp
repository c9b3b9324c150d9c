// "edit": moves of taxa and clades, rerooting of clades, collapsing of nodes, adding absent
// taxa and one level of undo on one stored tree, the edited clade drawn after each change.
// Orders come through gtch like commands; whatever ends the editing, error included, the tree
// is left renumbered canonically.
#include "trees/edit_tree.h"
#include "trees/trees_rows.h"
#include "data/data.h"
#include "data/minmax.h"
#include "display/display_state.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "trees/renumber.h"
#include "trees/tree_repr.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include "weights/weights_state.h"
#include <cctype>
#include <cstdio>
#include <cstring>

namespace zem {

namespace {

struct edit_state {
    int x;          // the tree
    int32_t* tree;  // mem_tree[x]
    int y;          // the edited clade
    int quiet;      // "]": no drawings, changes reported as text
    int scoring;    // "*": the score after each drawing
    int32_t* undo;  // the tree before the last change
    int undo_y;
    int32_t* marks;   // nodes to collapse
    int32_t* counts;  // terminals below each node
};

bool reporting(const edit_state& e) { return e.quiet && report_status; }

bool absent_taxon(const int32_t* tree, int v) { return v < nt && tree[v] == 0; }

// A node of the tree: a present taxon, the root or an internal node in use.
bool in_tree(const int32_t* tree, int v) {
    if (v < 0) return false;
    if (v < nt) return tree[v] != 0;
    return v < tree[nt];
}

// Climbing from v (a node of the tree), the first of a and b met, or -1 at the root.
int climb_meets(const int32_t* tree, int v, int a, int b) {
    for (int u = v;; u = tree[u]) {
        if (u == a) return a;
        if (u == b) return b;
        if (u == nt) return -1;
    }
}

// A taxon's name or a node's number, followed by a blank.
void print_item_name(int v) {
    if (v < nt)
        print_taxon_name(v);
    else
        print_strings(int_to_str(v), " ");
}

void show(edit_state& e) {
    if (e.quiet) {
        anc_to_lefsis(e.tree);
        return;
    }
    std::snprintf(treetitle, sizeof treetitle, "Tree %i:", e.x);
    plotted_tree = e.tree;
    trees_display_calls.draw_tree(e.tree, e.y);
    if (!e.scoring) return;
    double score = trees_engine_calls.full_tree_score(e.tree);
    if (dovodu || actlandnc)
        print_formatted("Score: %.5f\n", score);
    else if (num_continuous_chars)
        print_formatted("Score: %.3f\n", score);
    else
        print_formatted("Score: %.0f\n", score);
}

// Reads a node number or a taxon; -1 (the input left as it was) when none can be read.
int read_item(const char* several) {
    int c = peek_nonblank();
    if (std::isdigit(c)) return read_int_arg();
    read_nonblank();
    int v = read_taxon_or_node();
    if (v >= 0 && read_multitaxa) error_exit(several);
    return v;
}

// The edited clade before a renumbering, as its terminal count and one of its terminals;
// afterwards the node holding that group again.
struct clade_key {
    int count = 0, terminal = -1;
};

clade_key remember_clade(edit_state& e) {
    clade_key k;
    if (e.y <= nt) return k;
    count_terminals_per_node(e.tree, e.counts);
    k.count = e.counts[e.y];
    for (int t = 0; t < nt && k.terminal < 0; ++t)
        if (e.tree[t] != 0 && climb_meets(e.tree, t, e.y, e.y) == e.y) k.terminal = t;
    return k;
}

void find_clade(edit_state& e, const clade_key& k) {
    if (k.terminal < 0) return;
    count_terminals_per_node(e.tree, e.counts);
    int v = e.tree[k.terminal];
    while (v != nt && e.counts[v] < k.count) v = e.tree[v];
    e.y = v;
}

// /L+M+... : the listed nodes collapsed. Returns 1 when a ";" ends editing after it.
int collapse_nodes(edit_state& e, int l) {
    int32_t* tree = e.tree;
    int n = tree[nt];
    if (l < nt) error_exit("Cannot \"collapse\" a terminal taxon -", int_to_str(l));
    if (!in_tree(tree, l) || (l == nt && e.y != nt) || climb_meets(tree, l, e.y, e.y) < 0)
        error_exit("Node", int_to_str(l), "does not belong to", int_to_str(e.y));
    if (reporting(e)) print_strings("Tree ", int_to_str(e.x), ": deleting node(s) ", int_to_str(l));
    std::memset(e.marks, 0, sizeof(int32_t) * static_cast<size_t>(nodz));
    e.marks[l] = 1;
    while (next_is_char('+')) {
        int m = read_int_arg();
        if (m < 0) error_exit("Give number of node to collapse after \"+\"");
        if (m < nt) error_exit("Cannot \"collapse\" a terminal taxon -", int_to_str(m));
        if (m >= n) error_exit("No node", int_to_str(m), "in tree");
        if (reporting(e)) print_strings(", ", int_to_str(m));
        e.marks[m] = 1;
    }
    int ends = next_is_char(';');
    if (reporting(e)) print_newline();
    clade_key k = remember_clade(e);
    renumber_tree(tree, e.marks);
    find_clade(e, k);
    return ends;
}

// Frees J from its ancestor P and returns the number the new node takes: N when P keeps two
// or more children, else the number of the node dissolved (P, or J's sister when P is the
// root).
int detach(edit_state& e, int j) {
    int32_t* tree = e.tree;
    int p = tree[j], n = tree[nt];
    int kids = 0, sister = -1;
    for (int i = 0; i < n; ++i)
        if (tree[i] == p && i != nt) {
            ++kids;
            if (i != j) sister = i;
        }
    if (kids > 2) {
        tree[nt] = n + 1;
        return n;
    }
    if (p != nt) {
        tree[sister] = tree[p];
        if (e.y == p) e.y = sister;
        return p;
    }
    for (int i = 0; i < n; ++i)
        if (tree[i] == sister && i != nt) tree[i] = nt;
    return sister;
}

// The new node w on L's branch holding L and J, or, at the root, holding every child of the
// root but J.
void attach(edit_state& e, int j, int l, int w) {
    int32_t* tree = e.tree;
    if (l == nt) {
        for (int i = 0; i < tree[nt]; ++i)
            if (tree[i] == nt && i != nt && i != j) tree[i] = w;
        tree[w] = nt;
        tree[j] = nt;
        e.y = nt;
        return;
    }
    tree[w] = tree[l];
    tree[l] = w;
    tree[j] = w;
    if (e.y == l) e.y = w;
}

void move_node(edit_state& e, int j, int l) {
    int32_t* tree = e.tree;
    if (reporting(e)) {
        print_strings("Tree ", int_to_str(e.x), ": moving ");
        print_item_name(j);
        print_strings("to ");
        print_item_name(l);
        print_strings("\n");
    }
    int p = tree[j];
    if (p == nt) {
        // J and its only sister at the root: the tree is unchanged when L is that sister.
        int n = tree[nt], kids = 0, sister = -1;
        for (int i = 0; i < n; ++i)
            if (tree[i] == nt && i != nt) {
                ++kids;
                if (i != j) sister = i;
            }
        if (kids == 2 && (sister == l || sister < nt)) return;
    }
    attach(e, j, l, detach(e, j));
}

void add_taxon(edit_state& e, int j, int l) {
    int32_t* tree = e.tree;
    if (!in_tree(tree, l)) error_printf("No node %i in tree", l);
    int w = tree[nt];
    tree[nt] = w + 1;
    attach(e, j, l, w);
}

// One order; returns 0 when editing ends.
int run_order(edit_state& e) {
    int32_t* tree = e.tree;
    int c = peek_nonblank();
    if (c == ';') {
        read_nonblank();
        return 0;
    }
    if (c == '<') {
        read_nonblank();
        std::memcpy(tree, e.undo, sizeof(int32_t) * static_cast<size_t>(nodz));
        e.y = e.undo_y;
        anc_to_lefsis(tree);
        return 1;
    }
    std::memcpy(e.undo, tree, sizeof(int32_t) * static_cast<size_t>(nodz));
    e.undo_y = e.y;
    int j = read_item("Cannot specify multiple taxa to move...");
    if (j < 0) {
        if (!next_is_char('/')) return 0;
        int l = read_item("Cannot specify multiple taxa as destination...");
        if (l < 0) return 0;
        return !collapse_nodes(e, l);
    }
    bool adding = absent_taxon(tree, j);
    if (!adding && (!in_tree(tree, j) || climb_meets(tree, j, e.y, e.y) < 0))
        error_exit("Node", int_to_str(j), "does not belong to", int_to_str(e.y));
    int l = read_item("Cannot specify multiple taxa as destination...");
    if (l < 0) return 0;
    if (!adding && j != nt && tree[j] == l) {
        if (j >= nt && l >= nt)
            error_printf("Cannot move %i to %i\n(if you meant to collapse the node,\nuse the "
                         "\"/\" option of the edit command)",
                         j, l);
        error_printf("Cannot move %i to %i", j, l);
    }
    if (l == j) return 1;
    if (adding) {
        add_taxon(e, j, l);
        return 1;
    }
    int met = in_tree(tree, l) && !(l == nt && e.y != nt) ? climb_meets(tree, l, j, e.y) : -1;
    if (met < 0) error_exit("Node", int_to_str(l), "does not belong to", int_to_str(e.y));
    if (met == j) {
        // L lies inside J's clade: the clade is rerooted so that L hangs from J.
        if (reporting(e)) {
            print_strings("Tree ", int_to_str(e.x), ": rerooting clade ", int_to_str(j), " on ");
            print_item_name(l);
            print_strings("\n");
        }
        clade_key k = remember_clade(e);
        reroot_anc(tree, l, j);
        find_clade(e, k);
        return 1;
    }
    move_node(e, j, l);
    return 1;
}

void edit_loop(void* ctx) {
    edit_state& e = *static_cast<edit_state*>(ctx);
    do show(e);
    while (run_order(e));
}

}  // namespace

void cmd_edit() {
    require_trees();
    edit_state e{};
    for (;;) {
        int c = peek_nonblank();
        if (c == ']')
            e.quiet = 1;
        else if (c == '*')
            e.scoring = 1;
        else
            break;
        read_nonblank();
    }
    e.x = read_int_arg();
    if (e.x < 0) error_exit("Give number & node of tree to edit");
    if (e.x >= trees_in_mem) error_exit("Only", int_to_str(trees_in_mem), "trees in memory");
    e.tree = mem_tree[e.x];
    e.y = read_int_arg();
    if (e.y >= 0) {
        if (!in_tree(e.tree, e.y))
            error_exit("No node", int_to_str(e.y), "in tree", int_to_str(e.x));
    } else if (next_is_char('=')) {
        e.y = nt;
    } else {
        error_exit("Give number/node of tree to edit");
    }
    if (e.scoring) trees_engine_calls.prepare_optimization();
    trees_display_calls.clear_node_labels();
    if (nodmsg)
        for (int i = 0; i < nodz; ++i)
            std::snprintf(nodmsg[i], static_cast<size_t>(2 * Namesize), "%i", i);
    char* mark = ram_low_mark();
    e.undo = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    e.marks = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    e.counts = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    std::memcpy(e.undo, e.tree, sizeof(int32_t) * static_cast<size_t>(nodz));
    e.undo_y = e.y;
    set_prompt("from[root]/to");
    int finished = framed_call(edit_loop, &e);
    ram_release_low(mark);
    canonical_renumber(e.tree);
    recalctree = 1;
    set_prompt("edit");
    // An error has been reported: the changes made so far stay, and the command ends.
    if (!finished) error_recover();
}

}  // namespace zem
