// The tree vault and the commands "hold" and "tvault". The vault's slots are the front of the
// buffer's own slot block, so trees are copied between slots, never moved by pointer; the
// block itself is only ever rebuilt by set_tree_space.
#include "trees/vault.h"
#include "trees/trees_rows.h"
#include "data/data.h"
#include "display/display_state.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "macro/macro_switches_state.h"
#include "macro/macro_state.h"
#include "interp/run_state.h"
#include "trees/renumber.h"
#include "trees/treebuf.h"
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

int trees_in_vault = 0;
int32_t** vault_tree = nullptr;
tree_check_rec* prevault_treechk = nullptr;

namespace {

size_t vector_bytes() { return sizeof(int32_t) * static_cast<size_t>(nodz); }
size_t group_bytes() { return sizeof(uint32_t) * static_cast<size_t>(treegroupcells); }

// Slot k of the whole block (vault slots first) from slot j.
void copy_block_slot(int k, int j) {
    std::memcpy(vault_tree[k], vault_tree[j], vector_bytes());
    std::memcpy(vault_treegroup[k], vault_treegroup[j], group_bytes());
}

void reset_check_records(tree_check_rec* records, int32_t** trees, int count) {
    for (int i = 0; i < count; ++i) {
        records[i].tree = trees[i];
        records[i].next = records[i].previous = nullptr;
    }
}

}  // namespace

void set_tree_vault(int n, int v) {
    vault_tree = mem_tree;
    vault_treegroup = treegroup;
    have_vault = 1;
    trees_in_vault = 0;
    // From the last tree down: the buffer's trees move up past the vault's slots.
    int keep = trees_in_mem < n ? trees_in_mem : n;
    for (int t = keep - 1; t >= 0; --t) copy_block_slot(t + v, t);
    mem_tree = vault_tree + v;
    treegroup = vault_treegroup + v;
    maxtrees = n;
    max_vault_trees = v;
    prevault_treechk = treechk;
    treechk = prevault_treechk + v;
    reset_check_records(treechk, mem_tree, n);
    if (trees_in_mem > n) trees_in_mem = n;
}

void release_tree_vault() {
    if (!have_vault) return;
    // Slot V + t must be vector V + t before the trees move down over the vault.
    normalize_tree_slots();
    int v = max_vault_trees;
    for (int t = 0; t < trees_in_mem; ++t) copy_block_slot(t, v + t);
    trees_in_vault = 0;
    have_vault = 0;
    mem_tree = vault_tree;
    treegroup = vault_treegroup;
    maxtrees += v;
    treechk = prevault_treechk;
    reset_check_records(treechk, mem_tree, maxtrees);
}

void release_vault_if_set() {
    if (have_vault) release_tree_vault();
}

void copy_tree_to_vault(int vault_slot, int buffer_slot) {
    std::memcpy(vault_tree[vault_slot], mem_tree[buffer_slot], vector_bytes());
    std::memcpy(vault_treegroup[vault_slot], treegroup[buffer_slot], group_bytes());
}

void copy_tree_from_vault(int vault_slot, int buffer_slot) {
    std::memcpy(mem_tree[buffer_slot], vault_tree[vault_slot], vector_bytes());
    std::memcpy(treegroup[buffer_slot], vault_treegroup[vault_slot], group_bytes());
    for (int w = 0; w < treegroupcells; ++w) treegroupdef[w] |= treegroup[buffer_slot][w];
}

// --- Listing the vault ---------------------------------------------------------------------

namespace {

// The vault tree being listed, as children in increasing node number.
std::vector<int32_t> vfirst, vnext;

void list_children(const int32_t* tree) {
    int n = tree[nt];
    vfirst.assign(static_cast<size_t>(nodz), -1);
    vnext.assign(static_cast<size_t>(nodz), -1);
    for (int i = n - 1; i >= 0; --i) {
        int p = tree[i];
        if (i == nt || p < nt || p >= n) continue;
        vnext[static_cast<size_t>(i)] = vfirst[static_cast<size_t>(p)];
        vfirst[static_cast<size_t>(p)] = i;
    }
}

}  // namespace

void print_vault_subtree(int node) {
    print_strings("(");
    for (int c = vfirst[static_cast<size_t>(node)]; c >= 0; c = vnext[static_cast<size_t>(c)]) {
        if (c < nt)
            print_taxon_name(c);
        else
            print_vault_subtree(c);
    }
    print_strings(" )");
}

// --- hold ----------------------------------------------------------------------------------

namespace {

// After "+" or "-" (consumed): the count K that follows, 1 for a doubled sign.
int read_count_after_sign(int sign) {
    int c = gtch();
    if (c == sign) return 1;
    ungtch();
    int k = read_int_arg();
    if (k < 0) {
        const char* typed = sign == '+' ? "\"+\"" : "\"-\"";
        error_exit("Expected a number of trees (or another sign) after", typed);
    }
    return k;
}

void warn_discarded(int n) {
    if (trees_in_mem <= n) return;
    warn_user("There are", int_to_str(trees_in_mem), "trees in memory.", "\nResetting maxtrees to",
              int_to_str(n), "will discard", int_to_str(trees_in_mem - n), "trees");
}

// What follows the sizes must end the command: a word there ("hold x", "hold 50x") is no size,
// and left unread it would run as the next command.
void refuse_hold_leftover() {
    int c = peek_nonblank();
    if (c == ';' || c <= ' ') return;
    read_word();
    std::string typed = std::string("\"") + cmdname + "\"";
    error_exit("Wrong argument for hold:", typed.c_str(),
               "(give a number of trees, +K or -K for K more or fewer than in memory, N/V for a "
               "tree vault as well, or nothing to see the space)");
}

void report_hold() {
    print_message("Space for", int_to_str(maxtrees), "trees in memory");
    if (have_vault) print_formatted("Tree-vault set for %i trees\n", max_vault_trees);
}

// "/" and the vault size, with the buffer size n already known.
void set_vault_size(int n) {
    if (ss_recurse_level > 0)
        error_exit("Cannot reset tree-vault size under recursive sectorial searches");
    read_nonblank();  // the "/"
    // A buffer of no trees has no place beside a vault.
    if (n < 1) error_exit("Vault for trees must have two numbers > 0 ");
    int c = peek_nonblank();
    long long v;
    if (c == '+' || c == '-') {
        read_nonblank();
        int k = read_int_arg();
        if (k < 0) error_exit("Give size of vault");
        v = c == '+' ? static_cast<long long>(trees_in_mem) + k : trees_in_mem - k;
        if (v <= 0) error_exit("Size of vault must be > 0 ");
    } else {
        v = read_int_arg();
        if (v <= 0) error_exit("Vault for trees must have two numbers > 0 ");
    }
    refuse_hold_leftover();
    // The buffer and the vault are one row table, counted in an int.
    if (n + v > INT32_MAX)
        error_printf("Tree buffer and vault too large (max. %i trees in all)", INT32_MAX);
    check_not_resampling();
    release_vault_if_set();
    warn_discarded(n);
    if (!set_tree_space(n + static_cast<int>(v), 2)) return;
    set_tree_vault(n, static_cast<int>(v));
}

}  // namespace

void cmd_hold() {
    require_data("re-setting maxtrees");
    int c = peek_nonblank();
    int n = 0;
    bool given = false;
    if (std::isdigit(c)) {
        n = read_int_arg();
        given = true;
    } else if (c == '+' || c == '-') {
        read_nonblank();
        int k = read_count_after_sign(c);
        const int64_t asked = c == '+' ? int64_t{trees_in_mem} + k : int64_t{trees_in_mem} - k;
        if (asked > INT32_MAX)
            error_printf("Tree buffer and vault too large (max. %i trees in all)", INT32_MAX);
        n = static_cast<int>(asked);
        // "-K" takes K off the trees in memory; more than there are would be a negative
        // count, which is no size at all rather than room for one tree.
        if (n < 0)
            error_printf("Number of trees must be 0 or more (%i trees in memory, less %i)",
                         trees_in_mem, k);
        if (n < 1) n = 1;
        given = true;
    } else if (c == '/') {
        n = maxtrees;
        given = true;
    }
    if (peek_nonblank() == '/') {
        set_vault_size(given ? n : 0);
        return;
    }
    refuse_hold_leftover();
    if (n < 1) {
        report_hold();
        return;
    }
    check_not_resampling();
    release_vault_if_set();
    warn_discarded(n);
    set_tree_space(n, 1);
}

// --- tvault --------------------------------------------------------------------------------

namespace {

void list_vault() {
    print_formatted("Tread '%i trees from vault'\n", trees_in_vault);
    for (int k = 0; k < trees_in_vault; ++k) {
        if (k > 0) print_strings("*\n");
        list_children(vault_tree[k]);
        print_vault_subtree(nt);
        print_strings("\n");
    }
    print_strings(";\n");
}

void store_in_vault() {
    int placed = 0;
    if (peek_nonblank() == '/') {
        read_nonblank();
        if (trees_in_vault >= max_vault_trees)
            error_printf("Cannot store more trees in vault (reached max., %i)\n", max_vault_trees);
        if (trees_in_mem == 0) error_exit("No trees to store in vault");
        copy_tree_to_vault(trees_in_vault++, trees_in_mem - 1);
        placed = 1;
    } else {
        std::vector<uint8_t> marks(static_cast<size_t>(trees_in_mem) + 1, 0);
        int32_t given = parse_scope_list(marks.data(), 0, trees_in_mem, "tree", treegroupname);
        for (int t = 0; t < trees_in_mem; ++t) {
            if (given && marks[static_cast<size_t>(t)] != SCOPE_LISTED) continue;
            if (trees_in_vault >= max_vault_trees)
                error_printf("Cannot store more trees in vault (reached max., %i)\n",
                             trees_in_vault);
            copy_tree_to_vault(trees_in_vault++, t);
            ++placed;
        }
    }
    print_formatted("Placed %i trees in vault (vault now with %i trees)\n", placed, trees_in_vault);
}

void take_from_vault() {
    int taken = 0;
    if (peek_nonblank() == '/') {
        read_nonblank();
        if (trees_in_mem >= maxtrees)
            error_printf("Cannot store more trees in memory (reached max., %i)\n", maxtrees);
        if (trees_in_vault == 0) error_exit("No trees to get from vault");
        copy_tree_from_vault(trees_in_vault - 1, trees_in_mem++);
        taken = 1;
    } else {
        std::vector<uint8_t> marks(static_cast<size_t>(trees_in_vault) + 1, 0);
        int32_t given =
            parse_scope_list(marks.data(), 0, trees_in_vault, "vault-tree", treegroupname);
        for (int t = 0; t < trees_in_vault; ++t) {
            if (given && marks[static_cast<size_t>(t)] != SCOPE_LISTED) continue;
            if (trees_in_mem >= maxtrees)
                error_printf("Cannot retrieve more trees from vault (reached maxtrees, %i)\n",
                             maxtrees);
            copy_tree_from_vault(t, trees_in_mem++);
            ++taken;
        }
    }
    if (taken) recalctree = 1;
    print_formatted("Retrieved %i trees from vault (%i trees now in memory)\n", taken,
                    trees_in_mem);
}

}  // namespace

// "!var > T", "!var > /", "!var >" and "!var < T", "!var < /", after the "!". A tree taken
// from an array is numbered as read trees are, so that it compares equal to the same tree
// read in parenthetical notation.
void tree_variable_exchange() {
    if (!domacros) error_exit("Exchanges between trees/user variables requires macros");
    int var = trees_macro_calls.read_tree_array_target("Exchanging trees with user variables");
    int way = read_nonblank();
    if (way != '>' && way != '<')
        error_exit("Expected \">\" (array into tree) or \"<\" (tree into array)");
    int t = -1;
    int c = peek_nonblank();
    if (c == '/') {
        read_nonblank();
        if (!trees_in_mem) error_exit("No trees in memory");
        t = trees_in_mem - 1;
    } else if (c != ';') {
        t = read_int_arg();
        check_tree_number(t);
    }
    if (way == '<') {
        if (t < 0) error_exit("Give the tree to copy into the user variable");
        trees_macro_calls.store_tree_array(mem_tree[t]);
        if (usvarname && usvarname[var])
            print_formatted("Copied from tree %i to var %s\n", t, usvarname[var]);
        else
            print_formatted("Copied from tree %i to var %i\n", t, var);
        return;
    }
    trees_macro_calls.check_tree_array();
    if (t < 0) t = add_tree_slot(nullptr, 1);
    trees_macro_calls.copy_tree_array(mem_tree[t]);
    canonical_renumber(mem_tree[t]);
    recalctree = 1;
}

void cmd_tvault() {
    require_data("accesing tree-vault");
    if (ss_recurse_level > 0)
        error_exit("Cannot access tree-vault during recursive sectorial searches");
    int c = peek_nonblank();
    if (c == ';') {
        if (have_vault)
            print_formatted("Tree-vault with %i trees (max. storage %i)\n", trees_in_vault,
                            max_vault_trees);
        else
            print_formatted("Tree-vault not set (set with \"hold N/V\")\n");
        return;
    }
    if (c == '!') {
        read_nonblank();
        tree_variable_exchange();
        return;
    }
    if (!have_vault) error_exit("Tree-vault is not set!");
    read_nonblank();
    switch (c) {
    case '-':
        trees_in_vault = 0;
        print_formatted("Cleared tree-vault\n");
        break;
    case '*':
        list_vault();
        break;
    case '>':
        store_in_vault();
        break;
    case '<':
        take_from_vault();
        break;
    default:
        break;
    }
}

}  // namespace zem
