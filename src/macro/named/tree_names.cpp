// Named expressions of the macro language: trees, nodes and groups (sizes, node relations,
// equality and duplicates, the vault, tree groups, constraints, and the tags of nodes).
#include "consensus/consensus.h"
#include "data/data.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "macro/expr_args.h"
#include "macro/iterators/iterators.h"
#include "macro/macro_state.h"
#include "macro/named/named_rows.h"
#include "trees/renumber.h"
#include "trees/tree_repr.h"
#include "trees/tree_tags.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include "trees/vault.h"
#include <cctype>
#include <cstring>

namespace zem {

// ---- argument readers ----

// "[ T": a stored tree, negative or beyond the buffer refused.
static int treename_open_tree() {
    // expect_opening_bracket consumes the bracket and returns the number after it, so the range
    // test can follow directly.
    int t = expect_opening_bracket();
    if (t < 0 || t >= trees_in_mem) raise_too_few_trees();
    return t;
}

// A node present in tree t.
static int treename_node_of(int t) {
    int n = read_macro_integer();
    const int32_t* tree = mem_tree[t];
    // A tree is an array of ancestors in which slot nt, the root, holds the node count instead,
    // and a 0 marks a node the tree lacks. With 5 taxa and a count of 9, terminals are 0 to 4, the
    // root is 5 and the other internal nodes are 6 to 8.
    if (n < 0 || n >= tree[nt] || (n != nt && tree[n] == 0)) raise_no_such_node();
    return n;
}

// "[ T N ]".
static void treename_tree_node(int* t, int* n) {
    *t = treename_open_tree();
    *n = treename_node_of(*t);
    expect_closing_bracket();
}

// "[ T N1 N2 ]".
static void treename_tree_two_nodes(int* t, int* a, int* b) {
    *t = treename_open_tree();
    *a = treename_node_of(*t);
    *b = treename_node_of(*t);
    expect_closing_bracket();
}

// "[ T ]" of the size names.
static int treename_bracketed_tree() {
    int t = treename_open_tree();
    expect_closing_bracket();
    return t;
}

// lef and sis of tree t, in the order of drawings when node numbering is honoured.
static void treename_child_lists(const int32_t* tree) {
    // Overwrites the shared lef and sis, which describe this tree until another one is loaded into
    // them.
    anc_to_lefsis(tree);
    // Reordering changes which child comes first and which sister comes last, so "firstdes",
    // "getarep" and, on trees that are not binary, "sister" can answer differently with this
    // setting.
    if (honor_node_numbering) {
        count_terminals(tree);
        heavy_first_order(tree[nt]);
    }
}

// ---- sizes ----

static double expr_ntrees() { return trees_in_mem - 1; }
static double expr_tsize() { return count_tree_terminals(mem_tree[treename_bracketed_tree()]); }
// Takes the terminals and the root off the node count: with 5 taxa and a count of 9 there are 9 -
// 5 - 1 = 3 groups.
static double expr_tnodes() { return mem_tree[treename_bracketed_tree()][nt] - nt - 1; }
static double expr_nnodes() { return mem_tree[treename_bracketed_tree()][nt] - 1; }
static double expr_root() { return nt; }

// ---- node relations ----

static double expr_anc() {
    int t, n;
    treename_tree_node(&t, &n);
    return mem_tree[t][n];
}

static double expr_isanc() {
    int t, a, b;
    treename_tree_two_nodes(&t, &a, &b);
    const int32_t* tree = mem_tree[t];
    // The walk below stops at the root without comparing it, so the root is answered here.
    if (a == nt) return 1;
    // Starts at b itself, which makes a node count as its own ancestor.
    for (int x = b; x != nt; x = tree[x])
        if (x == a) return 1;
    return 0;
}

static double expr_sister() {
    int t, n;
    treename_tree_node(&t, &n);
    if (n == nt) return -1;
    const int32_t* tree = mem_tree[t];
    treename_child_lists(tree);
    // A binary tree has one internal node fewer than terminals, the root included. With 5 taxa a
    // count of 9 gives 9 - 5 = 4 internal nodes, equal to 5 - 1; a count of 8 gives 3, so some
    // node has more than two children.
    int binary = tree[nt] - nt == count_tree_terminals(tree) - 1;
    if (binary) {
        int a = tree[n];
        // Two sisters in a binary tree name each other, whichever comes first in the list. A macro
        // that steps from sister to sister until -1 would therefore not end here.
        for (int c = lef[a]; c >= 0; c = sis[c])
            if (c != n) return c;
        return -1;
    }
    // With larger forks the answer is the next child in the list, so starting from "firstdes" and
    // repeating "sister" visits each child once and ends at -1.
    return sis[n];
}

static double expr_nodfork() {
    int t, n;
    treename_tree_node(&t, &n);
    if (n < nt) return 0;
    const int32_t* tree = mem_tree[t];
    // The array is shared, so counts from an earlier tree are cleared before children_count fills
    // it.
    std::memset(nodfork, 0, sizeof(int32_t) * static_cast<size_t>(nodz));
    children_count(tree, nodfork);
    return nodfork[n];
}

// terminals_below fills the shared nodlist with a count for each internal node, of which one is
// returned. Terminals are answered before that work is done.
static double expr_numdes() {
    int t, n;
    treename_tree_node(&t, &n);
    if (n < nt) return 0;
    terminals_below(mem_tree[t], nodlist);
    return nodlist[n];
}

// A terminal or a node absent from the tree gives -1 instead of ending the command, which is why
// the node is not read through treename_node_of.
static double expr_firstdes() {
    int t = expect_opening_bracket();
    check_tree_number(t);
    int n = read_macro_integer();
    expect_closing_bracket();
    const int32_t* tree = mem_tree[t];
    if (n < nt || n >= tree[nt] || (n != nt && tree[n] == 0)) return -1;
    treename_child_lists(tree);
    return lef[n];
}

// Goes down from first child to first child until it meets a terminal, so the taxon chosen depends
// on the order treename_child_lists leaves. A terminal stands for itself.
static double expr_getarep() {
    int t, n;
    treename_tree_node(&t, &n);
    if (n < nt) return n;
    treename_child_lists(mem_tree[t]);
    while (n >= nt) n = lef[n];
    return n;
}

static double expr_distnode() {
    int t, a, b;
    treename_tree_two_nodes(&t, &a, &b);
    const int32_t* tree = mem_tree[t];
    // common_ancestor is passed no tree: it works on the ancestors in anx, so the copy must come
    // before the call.
    std::memcpy(anx, tree, sizeof(int32_t) * static_cast<size_t>(nodz));
    int c = common_ancestor(a, b);
    int d = 0;
    // Counts the steps from each node up to the common ancestor. Two sister taxa give 1 + 1 = 2,
    // and a node with itself gives 0.
    for (int x = a; x != c; x = tree[x]) ++d;
    for (int x = b; x != c; x = tree[x]) ++d;
    return d;
}

// "comnod" (all nodes listed) and "ismono" (taxa only).
static double treename_common_node(bool taxa_only) {
    int t = expect_opening_bracket();
    if (t < 0) error_exit("Give number");
    if (t >= trees_in_mem) raise_too_few_trees();
    const int32_t* tree = mem_tree[t];
    std::memcpy(anx, tree, sizeof(int32_t) * static_cast<size_t>(nodz));
    // For "ismono" the list stops short of the root and internal nodes; for "comnod" it runs over
    // every node number of the tree.
    int end = taxa_only ? nt : tree[nt];
    // The marks are scratch in the low arena, released to this point on the error path of the loop
    // as well as after it.
    char* mark = ram_low_mark();
    uint8_t* marks = ram_low_array<uint8_t>(static_cast<uint64_t>(nodz));
    parse_scope_list(marks, 0, end, "taxon", taxname);
    expect_closing_bracket();
    int common = -1, listed = 0;
    for (int i = 0; i < end; ++i) {
        if (marks[i] != SCOPE_LISTED) continue;
        // a taxon the tree lacks has no ancestor in it
        if (i != nt && tree[i] == 0) {
            ram_release_low(mark);
            raise_no_such_node();
        }
        if (i < nt) ++listed;
        // Folds the list into one node: the ancestor found so far is joined with the next item. A
        // single item gives itself, and for "comnod" an empty list leaves -1.
        common = common < 0 ? i : common_ancestor(common, i);
    }
    ram_release_low(mark);
    if (!taxa_only) return common;
    if (common < 0 || listed == 0) return 0;
    terminals_below(anx, nodlist);
    // The listed taxa form a group when nothing else lies below their common ancestor. If taxa 1,
    // 2 and 3 meet at node 8 and 3 terminals lie below it, the result is 8; with 4 below it, the
    // result is 0.
    return nodlist[common] == listed ? common : 0;
}

static double expr_comnod() { return treename_common_node(false); }
static double expr_ismono() { return treename_common_node(true); }

// Unlike the node relations, a node beyond the count or absent from the tree is an answer here, 0,
// and not an error. Negative numbers are still refused.
static double expr_isintree() {
    int t = treename_open_tree();
    int n = read_macro_integer();
    expect_closing_bracket();
    if (n < 0) error_exit("Give number");
    const int32_t* tree = mem_tree[t];
    if (n >= tree[nt]) return 0;
    return n == nt || tree[n] != 0;
}

// ---- equality, duplicates, the vault ----

static double expr_eqtrees() {
    int a = expect_opening_bracket();
    if (a < 0) error_exit("Give number");
    if (a >= trees_in_mem) raise_too_few_trees();
    int b = read_macro_integer();
    if (b < 0 || b >= trees_in_mem) raise_too_few_trees();
    expect_closing_bracket();
    // The renumbering is done on the stored trees themselves, not on copies, so their node numbers
    // may differ after this call.
    if (macroswapping) {
        renumber_tree_with_values(mem_tree[a], nullptr);
        renumber_tree_with_values(mem_tree[b], nullptr);
    }
    return trees_equal(mem_tree[a], mem_tree[b]);
}

// Skips the tree itself, which would match, and stops at the first equal one.
static double expr_isdup() {
    int t = treename_bracketed_tree();
    for (int u = 0; u < trees_in_mem; ++u)
        if (u != t && trees_equal(mem_tree[t], mem_tree[u])) return 1;
    return 0;
}

static double expr_invault() {
    int t = expect_opening_bracket();
    expect_closing_bracket();
    // Tested before the tree number, so without a vault the answer is -1 whatever number was
    // given.
    if (!have_vault) return -1;
    check_tree_number(t);
    for (int v = 0; v < trees_in_vault; ++v)
        if (trees_equal(vault_tree[v], mem_tree[t])) return v;
    return -1;
}

// An empty vault also gives -1, as 0 - 1.
static double expr_vtrees() { return have_vault ? trees_in_vault - 1 : -1; }

// ---- tree groups and constraints ----

static double expr_treesingp() {
    require_data("referring to tree groups");
    int g = read_group_arg('t');
    expect_closing_bracket();
    // A group number out of range counts as a group with no trees, not as an error.
    if (g < 0 || g >= num_treegroups) return 0;
    int n = 0;
    for (int t = 0; t < trees_in_mem; ++t) n += tree_in_group(t, g);
    return n;
}

// The group comes first and the tree second. A tree number out of range ends the command, while a
// group out of range just gives 0.
static double expr_isintgroup() {
    int g = read_group_arg('t');
    int t = read_macro_integer();
    if (t < 0 || t >= trees_in_mem) error_exit("No tree number", int_to_str(t));
    expect_closing_bracket();
    if (g < 0 || g >= num_treegroups) return 0;
    return tree_in_group(t, g);
}

static double expr_havetgp() {
    require_data("referring to tree groups");
    if (read_nonblank() != '[') error_exit("Need opening brackets");
    char name[STR_SPACE_SIZE];
    int n = 0;
    int c = read_nonblank();
    // The name ends at the first blank, control character or bracket. After a blank only the
    // closing bracket may follow, so a name of two words is refused.
    while (c > 32 && c != ']') {
        if (n >= Namesize - 1) error_exit("Name for tree group too long");
        name[n++] = static_cast<char>(c);
        c = gtch();
    }
    name[n] = 0;
    if (c != ']' && read_nonblank() != ']') raise_need_closing_bracket();
    // Undefined groups and groups without a name are passed over before the names are compared.
    for (int g = 0; g < num_treegroups; ++g)
        if (tree_group_defined(g) && treegroupname[g] &&
            !nocase_prefix_mismatch(name, treegroupname[g]))
            return 1;
    return 0;
}

static double expr_maxtgroup() { return num_treegroups; }

static double expr_mono() {
    int t = treename_bracketed_tree();
    return tree_meets_constraints(mem_tree[t]);
}

static double expr_maxcfork() { return constraint_max_fork(); }

static double expr_numclads() {
    int n = expect_opening_bracket();
    expect_closing_bracket();
    // Up to this bound the product stays within the range of a double, at around 10 to the 301.
    if (n > 150) error_exit("Cannot calculate number of cladograms for more than 150 taxa!");
    double v = 1;
    // The i-th taxon can join any of the 2i - 5 branches of a tree of i - 1 taxa. For n = 5 this
    // is 3 * 5 = 15; for 3 or fewer the loop does not run and the result is 1. A 32-bit integer
    // would already overflow at 13 taxa, and the largest results are rounded.
    for (int i = 4; i <= n; ++i) v *= 2 * i - 5;
    return v;
}

// ---- tags of nodes ----

static double expr_ttags() { return txtdatin; }

// The tag of node n, or none.
static const char* treename_tag_text() {
    // The tags belong to the one tree in txtr, so no tree number is read. The pointers are tested
    // before txtr[nt] is used as the node count, and the callers must expect null.
    int n = expect_opening_bracket();
    expect_closing_bracket();
    if (n < 0) error_exit("Give number");
    if (!txtdatin || !txtr || !txtrmsg || n >= txtr[nt]) return nullptr;
    return txtrmsg[n];
}

static double expr_ttagwid() {
    const char* s = treename_tag_text();
    if (!s) return 0;
    // A leading part in parentheses is not measured; if it is never closed, the width is 0.
    if (*s == '(') {
        s = std::strchr(s, ')');
        if (!s) return 0;
        ++s;
    }
    int width = 0, widest = 0;
    // Starting as if a slash came before makes a brace at the very beginning count as the start of
    // a line.
    char before = '/';
    if (*s == '/') ++s;
    for (; *s; before = *s, ++s) {
        if (*s == '\\') {
            width = 0;
            continue;
        }
        // A part in braces at the start of a line, or after a slash, takes no width; a brace
        // elsewhere counts as an ordinary character. The tag "/{x}abc\defgh" measures 3 and then
        // 5, so the result is 5.
        if (*s == '{' && (before == '/' || before == '\\')) {
            const char* close = std::strchr(s, '}');
            // An unclosed brace ends the measuring, and the widest line so far is returned.
            if (!close) break;
            s = close;
            width = 0;
            continue;
        }
        if (++width > widest) widest = width;
    }
    return widest;
}

static double expr_ttaghei() {
    const char* s = treename_tag_text();
    if (!s || !*s) return 0;
    int lines = 1;
    // Each backslash starts another line, so "abc\de" has 2. The whole text is scanned, including
    // parts that "ttagwid" leaves out.
    for (; *s; ++s) lines += *s == '\\';
    return lines;
}

// The final row of null pointers closes the table, so new names go above it.
const named_expression_row named_rows_trees[] = {
    {"ntrees", "number of the last tree in memory (trees in memory minus 1)", expr_ntrees},
    {"tsize", "tsize[T]: number of taxa present in tree T", expr_tsize},
    {"tnodes", "tnodes[T]: number of groups of tree T (internal nodes other than the root)",
     expr_tnodes},
    {"nnodes", "nnodes[T]: highest node number of tree T (its node count minus 1)", expr_nnodes},
    {"root", "number of the root node (number of taxa)", expr_root},
    {"anc", "anc[T N]: ancestor of node N in tree T (the node count for the root)", expr_anc},
    {"isanc", "isanc[T A B]: 1 when node A is B or an ancestor of B in tree T", expr_isanc},
    {"sister", "sister[T N]: sister of node N in tree T (-1 for the root or the last sister)",
     expr_sister},
    {"nodfork", "nodfork[T N]: number of direct descendants of node N in tree T", expr_nodfork},
    {"numdes", "numdes[T N]: number of terminals below node N of tree T (0 for a terminal)",
     expr_numdes},
    {"firstdes", "firstdes[T N]: first descendant of internal node N of tree T (-1 if none)",
     expr_firstdes},
    {"getarep", "getarep[T N]: a terminal of the group of node N in tree T", expr_getarep},
    {"comnod", "comnod[T list]: common ancestor in tree T of the listed taxa and nodes",
     expr_comnod},
    {"ismono", "ismono[T list]: node of the group the listed taxa form in tree T, else 0",
     expr_ismono},
    {"distnode", "distnode[T A B]: number of branches between nodes A and B of tree T",
     expr_distnode},
    {"isintree", "isintree[T N]: 1 when node or terminal N is present in tree T", expr_isintree},
    {"eqtrees", "eqtrees[A B]: 1 when trees A and B are equal", expr_eqtrees},
    {"isdup", "isdup[T]: 1 when another tree in memory equals tree T", expr_isdup},
    {"invault", "invault[T]: first vault tree equal to tree T (-1 when none)", expr_invault},
    {"vtrees", "number of the last tree in the vault (-1 without a vault)", expr_vtrees},
    {"treesingp", "treesingp[G]: number of trees in tree group G (number or name)",
     expr_treesingp},
    {"isintgroup", "isintgroup[G T]: 1 when tree T is in tree group G", expr_isintgroup},
    {"havetgp", "havetgp[name]: 1 when a tree group's name begins with name (case ignored)",
     expr_havetgp},
    {"maxtgroup", "number of tree groups", expr_maxtgroup},
    {"mono", "mono[T]: 1 when tree T satisfies the constraints in force", expr_mono},
    {"maxcfork", "largest number of direct descendants of a node of the constraint tree",
     expr_maxcfork},
    {"numclads", "numclads[N]: number of binary unrooted trees of N taxa (N up to 150)",
     expr_numclads},
    {"ttags", "1 when tree tags are stored, else 0", expr_ttags},
    {"ttagwid", "ttagwid[N]: width of the longest line of the tag of node N", expr_ttagwid},
    {"ttaghei", "ttaghei[N]: number of lines of the tag of node N", expr_ttaghei},
    {nullptr, nullptr, nullptr},
};

}  // namespace zem
