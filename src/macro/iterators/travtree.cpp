// The tree macro commands: "travtree" runs a body once for each node of a tree in one of five
// orders (with "skipdes" leaving out a subtree), "copytree" copies a stored, constraint or tag
// tree onto a tree of the buffer; and the readers of a tree and its nodes in brackets.
#include "consensus/consensus.h"
#include "data/data.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/runners.h"
#include "interp/scope.h"
#include "macro/expr_args.h"
#include "macro/iterators/iter_levels.h"
#include "macro/iterators/iterators.h"
#include "macro/iterators/recs_state.h"
#include "macro/macro.h"
#include "macro/macro_cmds.h"
#include "macro/macro_expr.h"
#include "macro/macro_refs.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "trees/renumber.h"
#include "trees/tree_repr.h"
#include "trees/tree_tags.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include "taxonomy/taxonomy.h"
#include <cctype>
#include <cstring>
#include <string>
#include <utility>

namespace zem {

// These commands let macros walk and copy trees. cmd_travtree copies the stored tree into the
// macro heap, gathers the complete list of nodes to visit, and then runs the body once per node
// with the node's number in the loop variable. Because list and tree are private copies, the body
// may change the stored tree without disturbing the walk. "skipdes" reaches the running walk
// through gskipdades, which points to its marks, and through the loop variable's cell. Tree
// entries carry a mark in the top bit, which is stripped before they are used as node numbers.
int honor_node_numbering = 0;
// The skip marks of the running travtree, one byte per node ("skipdes").
static uint8_t* gskipdades = nullptr;

// ---- readers of a tree and its nodes ----

namespace {

// A zero entry means that the number is not in use. The root passes because its entry, the node
// count, is not zero.
bool node_of_tree(int tree, int node) {
    const int32_t* t = mem_tree[tree];
    int count = t[nt] & 0x7FFFFFFF;
    return node >= 0 && node < count && (t[node] & 0x7FFFFFFF) != 0;
}

int read_bracketed_node(int tree) {
    int node = integral_value(read_macro_value());
    if (!node_of_tree(tree, node)) raise_no_such_node();
    return node;
}

int read_bracketed_tree() {
    int tree = expect_opening_bracket();
    // Checked here because the node readers use the number at once to index mem_tree.
    if (tree < 0 || tree >= trees_in_mem) raise_too_few_trees();
    return tree;
}

}  // namespace

void read_tree_node_arg(int* tree, int* node) {
    *tree = read_bracketed_tree();
    *node = read_bracketed_node(*tree);
    expect_closing_bracket();
}

void read_tree_two_nodes_arg(int* tree, int* node1, int* node2) {
    *tree = read_bracketed_tree();
    *node1 = read_bracketed_node(*tree);
    *node2 = read_bracketed_node(*tree);
    expect_closing_bracket();
}

// ---- copytree ----

namespace {

// Copies a vector onto slot y, numbered canonically; collapse marks stay with their nodes.
void copy_tree_onto(const int32_t* source, int y) {
    int32_t* dest = mem_tree[y];
    char* mark = ram_low_mark();
    int32_t* marks = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    for (int v = 0; v < nodz; ++v) {
        marks[v] = static_cast<int32_t>(static_cast<uint32_t>(source[v]) & 0x80000000u);
        dest[v] = source[v] & 0x7FFFFFFF;
    }
    renumber_tree_with_values(dest, marks);
    // Read before the marks go back, as the entry of nt may get one too and would no longer be a
    // plain count.
    int count = dest[nt];
    for (int v = 0; v < count; ++v)
        dest[v] =
            static_cast<int32_t>(static_cast<uint32_t>(dest[v]) | static_cast<uint32_t>(marks[v]));
    ram_release_low(mark);
    // The tree replaced in this slot may have belonged to groups; the copy starts in none.
    for (int w = 0; w < treegroupcells; ++w) treegroup[y][w] = 0;
}

}  // namespace

// copytree [ [ | * | + | ! | X ] [Y] ;
void cmd_copytree() {
    // The character c stays the sign of which source is meant, and x is used just for a stored
    // tree. The arguments and the source are checked before any slot is added or overwritten.
    macro_command_entry("copytree");
    int c = peek_nonblank();
    if (c == '[') {
        gtch();
        taxonomy_from_tree_tags();
        return;
    }
    int x = -1;
    if (c == '*' || c == '+' || c == '!') {
        gtch();
        if (c == '+' && !txtdatin) error_exit("No tree-tag defined!");
        if (c == '!' && (!allow_taxonomy || !datatag || !taxonomy_tree))
            error_exit("No taxonomy defined!");
    } else {
        x = integral_value(read_macro_value());
        check_tree_number(x);
    }
    int y = -1;
    if (peek_nonblank() != ';') y = integral_value(read_macro_value());
    // A missing or negative target appends: with 8 trees in memory, "copytree 3;" writes tree 8.
    const bool append = y < 0;
    if (append) y = trees_in_mem;
    if (trees_in_mem >= maxtrees) error_exit("Can't store more trees (tree buffer full)");
    const int32_t* source = nullptr;
    if (c == '*') {
        if (!consttag || !constree)
            error_printf("No constraint tree is defined; can't copy onto %i", y);
        source = constree;
    } else if (c == '+') {
        if (!txtdatin || !txtr) error_printf("No tag-tree is defined; can't copy onto %i", y);
        source = txtr;
    } else if (c == '!') {
        source = taxonomy_tree;
    } else {
        source = mem_tree[x];
    }
    if (macroreport) {
        std::string to = int_to_str(y);
        if (c == '*')
            print_message("Constraint tree copied to tree", to);
        else if (c == '+')
            print_message("Tag-tree copied to tree", to);
        else if (c == '!')
            print_message("Taxonomy tree copied to tree", to);
        else
            print_message("Tree", std::string(int_to_str(x)), "copied to tree", to);
    }
    // The new slot must exist before the copy, which writes straight into mem_tree[y].
    if (append)
        add_tree_slot(nullptr, 0);
    else
        check_tree_number(y);
    copy_tree_onto(source, y);
}

// ---- travtree ----

namespace {

enum class travel_kind { up, down, below, path, des };

[[noreturn]] void refuse_travel_word(const std::string& word, bool type) {
    if (type)
        error_printf("Unexpected string in travtree: %s (expecting up, down, below, des, or path)",
                     word.c_str());
    error_printf("Unexpected string in travtree: %s", word.c_str());
}


// Differs from read_bracketed_node in its message, which gives the node and the tree.
int read_travel_node(int tree) {
    int node = integral_value(read_macro_value());
    if (!node_of_tree(tree, node)) error_printf("No node %i in tree %i", node, tree);
    return node;
}

}  // namespace

// Child lists of the copy in the order the visit takes them: the drawing order when trees are
// traversed as they are drawn, else that of anc_to_lefsis (into lef and sis).
void travel_child_lists(const int32_t* tree) {
    anc_to_lefsis(tree);
    if (honor_node_numbering) {
        count_terminals(tree);
        heavy_first_order(tree[nt]);
    }
}

// N and the nodes below it (numbered from bound on), each before its descendants.
int travel_list_below(int32_t* list, const int32_t* tree, int bound, int node) {
    // The list doubles as the queue: each entry adds its children at the end until none is left,
    // so ancestors come before descendants. With nt 8 and node 10 having children 3 and 12, bound
    // 0 starts 10, 3, 12 and bound 8 starts 10, 12.
    if (!honor_node_numbering) return descendant_list(list, tree, bound, node);
    travel_child_lists(tree);
    int n = 0;
    list[n++] = node;
    for (int i = 0; i < n; ++i) {
        // A terminal has no children to look up.
        if (list[i] < nt) continue;
        for (int ch = lef[list[i]]; ch >= 0; ch = sis[ch])
            if (ch >= bound) list[n++] = ch;
    }
    return n;
}

// Climbs from both ends to the common ancestor, which is listed once. If 2 reaches the top node 8
// through 9, and 5 reaches it through 10, the list is first 2, 9, 8, 5, 10, and turning the last
// part gives 2, 9, 8, 10, 5. Equal ends give a single node.
int travel_path(int32_t* list, const int32_t* tree, int from, int to) {
    // The call below receives just the two nodes, so the tree is put into the shared array first.
    for (int v = 0; v < nodz; ++v) anx[v] = tree[v];
    const int top = common_ancestor(from, to);
    int n = 0;
    for (int v = from; v != top; v = tree[v]) list[n++] = v;
    list[n++] = top;
    int down_start = n;
    for (int v = to; v != top; v = tree[v]) list[n++] = v;
    // the way down was collected upwards
    for (int i = down_start, j = n - 1; i < j; ++i, --j) std::swap(list[i], list[j]);
    return n;
}


// The node is taken from the loop variable of the innermost level, so if the body has stored
// another number there, that number is marked. Outside a travtree, or with a value that is no node
// number, nothing happens.
void travtree_skip_descendants() {
    if (!gskipdades || curse_recs_level < 1 || !curse_recs_varstart) return;
    long long node = cell_as_number(curse_recs_varstart[curse_recs_level - 1]);
    if (node >= 0 && node < nodz) gskipdades[node] = 1;
}

// travtree + | - | = [N] ;
// travtree up [terms] | down | below | des T N [-] var ... endtrav
// travtree path T N1 N2 [-] var ... endtrav
void cmd_travtree() {
    // Parsing comes first, then the heap blocks and the body, then the node list, then the visits.
    // The level number is read before begin_iterator_level and is the index under which the body
    // and the variable's cell are stored.
    macro_command_entry("travtree");
    int c = peek_nonblank();
    if (c == '+' || c == '-') {
        gtch();
        honor_node_numbering = c == '+' ? 1 : 0;
        print_strings(c == '+' ? "U" : "Not u",
                      "sing the same sequence for plotting and traversing trees\n");
        return;
    }
    if (c == '=') {
        gtch();
        set_iterator_level_limit("tree-traversing");
        return;
    }
    std::string word = read_letters_as_typed();
    travel_kind kind;
    if (word == "up")
        kind = travel_kind::up;
    else if (word == "down")
        kind = travel_kind::down;
    else if (word == "below")
        kind = travel_kind::below;
    else if (word == "path")
        kind = travel_kind::path;
    else if (word == "des")
        kind = travel_kind::des;
    else
        refuse_travel_word(word, true);
    bool terms = false;
    if (kind == travel_kind::up && std::isalpha(peek_nonblank())) {
        std::string w = read_letters_as_typed();
        if (w != "terms") refuse_travel_word(w, false);
        terms = true;
    }
    const int t = integral_value(read_macro_value());
    check_tree_number(t);
    const int n = read_travel_node(t);
    const int n2 = kind == travel_kind::path ? read_travel_node(t) : -1;
    // These globals are shared with the reconstruction iterator, so a travtree inside its body has
    // to put them back at the end.
    const int increase_was = gincrease, incdecs_was = gdoincdecs;
    gincrease = 100000;
    gdoincdecs = 0;
    const int level = curse_recs_level;
    char* mark = begin_iterator_level();
    bool skip_first = false;
    if (peek_nonblank() == '-') {
        gtch();
        skip_first = true;
    }
    if (peek_nonblank() == ';') error_exit("Sorry, expected a variable name/number");
    show_matched_varname = 1;
    double value = read_macro_value();
    int matched = matched_varname;
    show_matched_varname = 0;
    if (value < 0) error_exit("Sorry, expected a variable name/number");
    int v = integral_value(value);
    // A variable given by name already has its full number, while a plain number counts from
    // addatvar: with addatvar at 20, a plain 3 means variable 23.
    if (!matched) v += addatvar;
    check_variable_number(v);
    int cell = read_variable_reference(v);
    liststart = v;
    shifted_liststart = cell;
    dims_already_checked = 0;
    if (macprotmod > 1) check_array_redimension(v, numdims);
    int32_t* list = reinterpret_cast<int32_t*>(
        macro_heap_alloc(static_cast<unsigned>(sizeof(int32_t) * static_cast<size_t>(nodz))));
    uint8_t* marks = reinterpret_cast<uint8_t*>(macro_heap_alloc(static_cast<unsigned>(nodz)));
    std::memset(marks, 0, static_cast<size_t>(nodz));
    int32_t* tree = reinterpret_cast<int32_t*>(
        macro_heap_alloc(static_cast<unsigned>(sizeof(int32_t) * static_cast<size_t>(nodz))));
    const int32_t* stored = mem_tree[t];
    const int count = stored[nt] & 0x7FFFFFFF;
    // The private copy has plain links, and zeros past the count, so those numbers read as unused.
    for (int i = 0; i < nodz; ++i) tree[i] = i < count ? stored[i] & 0x7FFFFFFF : 0;
    tree[nt] = count;
    static const body_opening_rec opening[] = {
        {"travtree", [](int k) { check_body_nesting(k, "Cannot nest travtree (change mxproc)"); }}};
    cursinsts[level] = capture_level_body(2, "endtrav", opening, 1);
    if (macroreport) {
        char head[64];
        std::snprintf(head, sizeof head, "Doing tree %i, node %i,", t, n);
        print_doing_line(head, v, cell);
        print_newline();
    }
    curse_recs_varstart[level] = cell;
    int visits = 0;
    // The list is complete before the first body runs, because the child lists it comes from are
    // shared arrays that a nested travtree would overwrite.
    switch (kind) {
    case travel_kind::up:
    case travel_kind::down:
        // A bound of nt leaves the terminals out and 0 lets them in, which "up terms" asks for.
        // "down" uses the same list and reads it backwards.
        visits = travel_list_below(list, tree, kind == travel_kind::up && terms ? 0 : nt, n);
        break;
    case travel_kind::below:
        for (int x = n;; x = tree[x]) {
            list[visits++] = x;
            // Tested after the root is listed, so the root is included; its entry is a count and
            // must not be followed.
            if (x == nt) break;
        }
        break;
    case travel_kind::path:
        visits = travel_path(list, tree, n, n2);
        break;
    case travel_kind::des:
        // A terminal has no children to give, so it is visited itself.
        if (n < nt) {
            list[visits++] = n;
        } else {
            travel_child_lists(tree);
            for (int ch = lef[n]; ch >= 0; ch = sis[ch]) list[visits++] = ch;
        }
        break;
    }
    // Kept so that the "skipdes" of an outer travtree finds its own marks again after this one
    // ends.
    uint8_t* skips_was = gskipdades;
    gkeep_reconstructing = 1;
    for (int i = 0; i < visits && gkeep_reconstructing; ++i) {
        // Reading the list from its end puts descendants before ancestors: 10, 12, 14 is visited
        // as 14, 12, 10.
        int at = kind == travel_kind::down ? visits - 1 - i : i;
        int node = list[at];
        // Tests the place in the list and not the order of visiting, so with "down" the node left
        // out is the last one, where the walk began.
        if (skip_first && at == 0) continue;
        // The mark passes from ancestor to child as the walk goes up, so one "skipdes" removes the
        // whole subtree. This relies on ancestors coming first, which holds for "up". The first
        // node is exempt because its ancestor is not in the list.
        if (kind == travel_kind::up && at > 0 && marks[tree[node]]) {
            marks[node] = 1;
            continue;
        }
        store_cell_value(cell, node);
        gskipdades = marks;
        run_user_commands(1);
        // "skipdes" ends the body for this node only.
        if (!userstop) gkeep_reconstructing = gkeep_reconstructing || marks[node];
    }
    gskipdades = skips_was;
    gincrease = increase_was;
    gdoincdecs = incdecs_was;
    end_iterator_level(level, mark);
}

// An error leaves the walk before gskipdades is put back, and the marks lie in macro heap that may
// be reused; with a null pointer a later "skipdes" does nothing.
void end_travelling_after_error() { gskipdades = nullptr; }

}  // namespace zem
