// "alltrees" and "randtrees": the enumeration keeps one working tree (anx) and undoes every
// insertion; random trees insert each taxon on a uniformly drawn branch. The generator's draws
// follow a fixed order, so a seed reproduces the trees. Neither command grows the buffer past
// what set_tree_space grants, and neither stores trees through add_tree_slot.
#include "trees/gentrees.h"
#include "trees/trees_rows.h"
#include "data/data.h"
#include "display/display_state.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "trees/random_order.h"
#include "trees/renumber.h"
#include "trees/tree_groups.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace zem {

namespace {

// The enumeration state, kept across the recursion of generate_all_trees.
struct enumeration_state {
    int next_taxon;  // index into ladd
    int free_node;   // next internal node number
    int listed;      // length of the branch list
    int active;      // active taxa
    int polytomies;  // "&": nodes with more than two children too
    int32_t* branches;
} gen;

int count_active_taxa() {
    int n = 0;
    for (int t = 0; t < nt; ++t) n += taxact[t] != 0;
    return n;
}

// Fewer than four active taxa make no tree worth storing: the start from three taxa would
// store a tree with inactive taxa in it, or none at all.
void require_four_active_taxa() {
    if (count_active_taxa() < 4) error_exit("Need 4 or more active taxa to generate trees");
}

size_t group_set_bytes() { return sizeof(uint32_t) * static_cast<size_t>(treegroupcells); }

// Copies anx (whose node count is nodes) into the next slot, renumbered canonically, with no
// group.
void store_generated_tree(int nodes) {
    if (trees_in_mem >= maxtrees)
        error_exit("Can't continue generating trees (", int_to_str(trees_in_mem),
                   "already in memory )");
    anx[nt] = nodes;
    int32_t* slot = mem_tree[trees_in_mem];
    std::memcpy(slot, anx, sizeof(int32_t) * static_cast<size_t>(nodes));
    std::memset(treegroup[trees_in_mem], 0, group_set_bytes());
    canonical_renumber(slot);
    ++trees_in_mem;
}

}  // namespace

void generate_all_trees() {
    int t = ladd[gen.next_taxon], m = gen.free_node, c = gen.listed;
    int32_t* list = gen.branches;
    // The newest branches first: the list is walked from its end.
    for (int i = c - 1; i >= 0; --i) {
        int x = list[i], old = anx[x];
        anx[m] = old;
        anx[x] = anx[t] = m;
        list[c] = t;
        list[c + 1] = m;
        gen.listed = c + 2;
        if (++gen.next_taxon == gen.active) {
            store_generated_tree(m + 1);
        } else {
            gen.free_node = m + 1;
            generate_all_trees();
        }
        anx[x] = old;
        gen.listed = c;
        --gen.next_taxon;
        gen.free_node = m;
    }
    if (!gen.polytomies) return;
    for (int i = c - 1; i >= 0; --i) {
        int y = list[i];
        if (y < nt) continue;
        anx[t] = y;
        list[c] = t;
        gen.listed = c + 1;
        if (++gen.next_taxon == gen.active)
            store_generated_tree(m);
        else
            generate_all_trees();
        gen.listed = c;
        --gen.next_taxon;
        gen.free_node = m;
    }
}

void cmd_alltrees() {
    require_data("generating trees");
    int c = peek_nonblank();
    gen.polytomies = 0;
    if (c == '*') {
        read_nonblank();
        trees_taxonomy_calls.tree_shapes_generate();
        return;
    }
    if (c == '&') {
        read_nonblank();
        gen.polytomies = 1;
    }
    require_four_active_taxa();
    active_first_order();
    for (int t = 0; t < nt; ++t) anx[t] = 0;
    start_three_taxon_tree(ladd[0], ladd[1], ladd[2]);
    gen.branches = ram_low_array<int32_t>(static_cast<uint64_t>(nodz) + 1);
    gen.branches[0] = ladd[1];
    gen.branches[1] = ladd[2];
    gen.branches[2] = nt + 1;
    gen.listed = 3;
    gen.next_taxon = 3;
    gen.free_node = nt + 2;
    gen.active = count_active_taxa();
    trees_in_mem = 0;
    recalctree = 1;
    generate_all_trees();
    print_message("Generated", int_to_str(trees_in_mem), "trees");
}

void shuffle_stored_trees(int seed) {
    normalize_tree_slots();
    int n = trees_in_mem;
    if (seed != -1)
        std::srand(seed ? static_cast<unsigned>(seed)
                        : static_cast<unsigned>(std::time(nullptr) & 0xFFFFFFFFu));
    char* mark = ram_low_mark();
    int* perm = ram_low_array<int>(static_cast<uint64_t>(n) + 1);
    for (int i = 0; i < n; ++i) perm[i] = i;
    auto exchange = [perm](int a, int b) {
        int k = perm[a];
        perm[a] = perm[b];
        perm[b] = k;
    };
    if (quick_randomizations)
        for (int i = 0; i < n; ++i) exchange(i, std::rand() % n);
    else
        for (int k = n - 1; k >= 0; --k) exchange(k, std::rand() % (k + 1));
    bool groups = false;
    for (int g = 0; g < num_treegroups && !groups; ++g) groups = tree_group_defined(g);
    uint32_t* sets = nullptr;
    if (groups) {
        uint64_t need = static_cast<uint64_t>(treegroupcells + 2) * 4 * static_cast<uint64_t>(n);
        if (ram_free_bytes() <= need) {
            warn_user(
                "\nNote: tree-groups will become invalid\n(not enough memory to keep them)\n");
            std::memset(treegroupdef, 0, group_set_bytes());
        } else {
            sets = ram_low_array<uint32_t>(static_cast<uint64_t>(treegroupcells) * n);
            for (int i = 0; i < n; ++i)
                std::memcpy(sets + static_cast<size_t>(i) * treegroupcells, treegroup[i],
                            group_set_bytes());
        }
    }
    int32_t** slots = ram_low_array<int32_t*>(static_cast<uint64_t>(n) + 1);
    for (int i = 0; i < n; ++i) slots[i] = mem_tree[i];
    for (int i = 0; i < n; ++i) {
        mem_tree[i] = slots[perm[i]];
        if (treechk) treechk[i].tree = mem_tree[i];
        if (sets)
            std::memcpy(treegroup[i], sets + static_cast<size_t>(perm[i]) * treegroupcells,
                        group_set_bytes());
    }
    ram_release_low(mark);
    recalctree = 1;
    print_message("Randomized order of", int_to_str(n), "trees");
}

namespace {

// randtrees * : every polytomy of the stored trees resolved at random, one seed per tree.
void dichotomize_stored_trees() {
    if (ranseed != -1) seed_random();
    for (int i = 0; i < trees_in_mem; ++i) {
        unsigned seed = static_cast<unsigned>(std::rand());
        int32_t* tree = mem_tree[i];
        if (trees_search_calls.reroot_dichotomize_trees(tree, seed, 0, 1)) canonical_renumber(tree);
    }
    recalctree = 1;
    print_message("Dichotomized non-binary trees");
}

// Room for n more trees: the buffer grows to the smallest multiple of 100 that holds them, or
// to the largest smaller multiple of 100 it can get (never below its present size). Returns
// how many trees will be made.
int make_room(int n) {
    long long wanted = static_cast<long long>(trees_in_mem) + n;
    if (wanted <= maxtrees) return n;
    long long size = (wanted + 99) / 100 * 100;
    if (size > INT32_MAX) size = INT32_MAX / 100 * 100;
    bool got = set_tree_space(static_cast<int>(size), 0);
    for (size -= 100; !got && size > maxtrees; size -= 100)
        got = set_tree_space(static_cast<int>(size), 0);
    int made = maxtrees - trees_in_mem;
    if (made < n) warn_printf("Not enough RAM to store %i trees; only %i will be created", n, made);
    return made;
}

// One random tree in anx: taxa in the order of ladd, each on a uniformly drawn branch, or
// (with probability poly percent) on the node above a drawn branch while it has fewer than
// most children.
void make_random_tree(int32_t* list, int poly, int most) {
    start_three_taxon_tree(ladd[0], ladd[1], ladd[2]);
    list[0] = ladd[1];
    list[1] = ladd[2];
    list[2] = nt + 1;
    int c = 3, m = nt + 2;
    for (int v = nt; v < nodz; ++v) nodfork[v] = 0;
    nodfork[nt] = nodfork[nt + 1] = 2;
    for (int i = 3; i < nt; ++i) {
        int t = ladd[i];
        if (!taxact[t]) {
            anx[t] = 0;
            continue;
        }
        if (std::rand() % 100 < poly) {
            int y = anx[list[std::rand() % c]];
            if (nodfork[y] < most) {
                anx[t] = y;
                ++nodfork[y];
                list[c++] = t;
                continue;
            }
        }
        nodfork[m] = 2;
        int x = list[std::rand() % c];
        anx[m] = anx[x];
        anx[x] = anx[t] = m;
        list[c++] = t;
        list[c++] = m++;
    }
    anx[nt] = m;
}

void create_random_trees() {
    int group = -1;
    bool exclusive = true;
    int c = peek_nonblank();
    if (c == '=' || c == '>') {
        read_nonblank();
        exclusive = c == '=';
        group = read_int_arg();
        if (group < 0 || group >= num_treegroups)
            error_printf("Can store trees only as groups 0-%i", num_treegroups - 1);
    } else if (autotreegroups) {
        group = nextautotreegroup;
        if (++nextautotreegroup >= num_treegroups) nextautotreegroup = 0;
    }
    int n = read_int_arg();
    if (n < 0) error_exit("Give number of random trees to create");
    int poly = read_int_arg(), most = nt;
    if (poly > 100) error_exit("Probability of polytomy must be 0 - 100");
    if (poly < 0) {
        poly = 0;
    } else {
        most = read_int_arg();
        if (most < 0) most = nt;
        if (most < 3) most = 3;
    }
    require_four_active_taxa();
    if (group >= 0) {
        set_tree_group_name(group, "Random_trees");
        if (exclusive)
            for (int i = 0; i < trees_in_mem; ++i) take_tree_from_group(i, group);
    }
    n = make_room(n);
    random_order_masked(nt, ladd,
                        outgroup >= 0 && outgroup < nt && taxact[outgroup] ? outgroup : -1, taxact);
    int32_t* list = ram_low_array<int32_t>(static_cast<uint64_t>(nodz) + 1);
    for (int i = 0; i < n; ++i) {
        report_progress(i, n, "Random trees");
        make_random_tree(list, poly, most);
        canonical_renumber(anx);
        int slot = trees_in_mem;
        std::memcpy(mem_tree[slot], anx, sizeof(int32_t) * static_cast<size_t>(anx[nt]));
        std::memset(treegroup[slot], 0, group_set_bytes());
        ++trees_in_mem;
        if (group >= 0) put_tree_in_group(slot, group);
    }
    clear_progress_line();
    recalctree = 1;
    if (group >= 0) treegroupdef[group / 32] |= 1u << (group % 32);
    print_strings(int_to_str(n), " random trees created");
    if (poly) {
        print_strings(", p(poly)=", int_to_str(poly));
        print_strings(", max. poly=", int_to_str(most));
    }
    print_newline();
}

}  // namespace

void cmd_randtrees() {
    require_data("generating random trees");
    int c = peek_nonblank();
    if (c == '*') {
        read_nonblank();
        dichotomize_stored_trees();
        return;
    }
    if (c == '/') {
        read_nonblank();
        // The vault's trees sit before the buffer's slots in one block: shuffling (and the
        // storage order it starts from) would mix them up.
        if (have_vault) error_exit("Cannot shuffle trees while a tree-vault is set");
        shuffle_stored_trees(ranseed);
        return;
    }
    create_random_trees();
}

}  // namespace zem
