// The command "resols": for each polytomy of the strict consensus of the listed trees, the
// distinct ways the trees resolve it, drawn or counted, and for a single polytomy the trees
// sorted into tree groups by resolution. Stored trees are never changed.
#include "consensus/consensus.h"
#include "consensus/group_table.h"
#include "consensus/prune_taxa.h"
#include "consensus/pruned_consensus.h"
#include "consensus/strict.h"
#include "consensus/temp_collapse.h"
#include "data/data.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "macro/macro_store.h"
#include "search/schsup/progress_table.h"
#include "trees/prune.h"
#include "trees/tree_groups.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <cstring>

namespace zem {

namespace {

// The resolution of consensus node v in stored tree i: the taxa of v's terminal children and
// one representative of each internal child, with the tree's node matching v as the root;
// canonically numbered, so that equal resolutions give equal vectors. first/next are scratch
// (nodz ints each); taxa flagged above 0 in excl are left out.
void reduced_resolution(int i, int v, int32_t* out, int32_t* first, int32_t* next,
                        const int8_t* excl) {
    const int32_t* tree = mem_tree[i];
    char* mark = ram_low_mark();
    int32_t* copy = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    int32_t* number = ram_low_array_ff<int32_t>(static_cast<uint64_t>(nodz));
    int32_t* order = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    std::memcpy(copy, tree, sizeof(int32_t) * static_cast<size_t>(nodz));
    // Each internal child of v shrinks to its representative: that terminal takes the place of the
    // matching node m, and m moves to the ancestor of top, out of reach of the walk from top. If v
    // holds 0, 1 and a child with taxa 2 and 3 represented by 2, the tree (0 (1 (2 3))) becomes (0
    // (1 2)). When top is the root there is no ancestor, and m is unlinked with 0.
    const int32_t* row = reduced_match[i];
    int top = row[v - nt];
    int up = top == nt ? 0 : tree[top];
    for (int c = prune_cons.first[v]; c >= 0; c = prune_cons.next[c]) {
        if (c < nt) continue;
        int m = row[c - nt];
        copy[reduced_reps[c]] = tree[m];
        copy[m] = up;
    }
    build_child_lists(copy, first, next, order, nullptr);
    int len = 0;
    // The array that served as scratch for the child lists now becomes the queue of internal
    // nodes, parents before children.
    order[len++] = top;
    for (int k = 0; k < len; ++k)
        for (int c = first[order[k]]; c >= 0; c = next[c])
            if (c >= nt) order[len++] = c;
    number[top] = nt;
    // Numbers are given from the end of the queue, so apart from the root each parent has a higher
    // number than its internal children. With 4 nodes the last in the queue gets nt + 1 and the
    // second gets nt + 3.
    for (int k = 1; k < len; ++k) number[order[len - k]] = nt + k;
    std::memset(out, 0, sizeof(int32_t) * static_cast<size_t>(nodz));
    bool strays = false;
    for (int k = 0; k < len; ++k) {
        int x = order[k];
        for (int c = first[x]; c >= 0; c = next[c]) {
            if (c < nt) {
                out[c] = number[x];
                strays = strays || (excl && excl[c] > 0);
            } else {
                out[number[c]] = number[x];
            }
        }
    }
    out[nt] = nt + len;
    // Pruning comes before the renumbering, so that trees differing only in left-out taxa still
    // end with equal vectors.
    if (strays) prune_tree_to_taxa(out, excl);
    renumber_tree_with_values(out, nullptr);
    ram_release_low(mark);
}

// The drawing names of a resolution: each internal child of v names its representative.
char** name_resolution_children(int v) {
    // The rows stay in the arena until the caller releases its own mark, so they must not be used
    // after that.
    char** names = ram_rows_of<char>(nt, Namesize);
    for (int t = 0; t < nt; ++t)
        std::snprintf(names[t], static_cast<size_t>(Namesize), "%s", taxname[t]);
    for (int c = prune_cons.first[v]; c >= 0; c = prune_cons.next[c])
        if (c >= nt) consensus_node_leaf_name(c, names[reduced_reps[c]], Namesize);
    return names;
}

void resols_draw_resolution(const int32_t* tree, int v, int count) {
    char* mark = ram_low_mark();
    char** names = name_resolution_children(v);
    std::snprintf(treetitle, sizeof treetitle, "Node %i, resolution %i:", v, count);
    draw_tree_with_names(tree, names);
    ram_release_low(mark);
}

}  // namespace

// resols [&] [[N]] [&] [trees] [/ taxa] [>G|<G] ;
void cmd_resols() {
    require_trees();
    cancel_temp_collapse("To find resolutions,");
    // These pointers may still hold the tables of an earlier command. reduced_shrinks is filled
    // further on only when some group is shrunk, so without this reset an old table could be read.
    reduced_shrinks = nullptr;
    reduced_reps = nullptr;
    reduced_match = nullptr;
    bool list = false;
    if (peek_nonblank() == '&') {
        read_nonblank();
        list = true;
    }
    if (peek_nonblank() == '=') error_exit("Invalid option for resols");
    int unused = -1;
    int node = read_node_or_count(&unused);
    if (peek_nonblank() == '&') {
        read_nonblank();
        list = true;
    }
    uint64_t z = static_cast<uint64_t>(nodz);
    int n = trees_in_mem;
    int8_t* tree_list = ram_low_array_zero<int8_t>(static_cast<uint64_t>(n));
    int8_t* excl = ram_low_array_zero<int8_t>(z);
    read_consensus_lists(tree_list, excl, true);
    int direction = 0, first_group = 0;
    int c = peek_nonblank();
    if (c == '>' || c == '<') {
        read_nonblank();
        if (node < 0) error_exit("Trees can be put in groups only when doing a single node");
        first_group = read_int_arg();
        if (first_group < 0 || first_group >= num_treegroups)
            error_exit("Only", int_to_str(num_treegroups), "can be defined");
        // The direction is 1 to add trees to groups, -1 to take them out and 0 when no grouping
        // was asked for.
        direction = c == '>' ? 1 : -1;
        listsize = 0;
    }

    for (int t = 0; t < nt; ++t)
        if (excl[t] < 0) excl[t] = 0;
    excluding_taxa = 0;
    for (int v = 0; v < nodz; ++v) issupp[v] = 1;
    int32_t* cons = ram_low_array<int32_t>(z);
    strict_consensus(mem_tree, cons, n, tree_list, excl, 0);
    int32_t* first = ram_low_array<int32_t>(z);
    int32_t* next = ram_low_array<int32_t>(z);
    int32_t* forks = ram_low_array<int32_t>(z);
    int32_t* terms = ram_low_array_zero<int32_t>(z);
    int32_t* scratch_first = ram_low_array<int32_t>(z);
    int32_t* scratch_next = ram_low_array<int32_t>(z);
    {
        // The node order borrows scratch_next, which is free until the resolutions are built.
        // Reading it backwards adds up the children before their parent, starting from 1 for each
        // taxon present in the consensus.
        int32_t* order = scratch_next;
        int len = ascending_child_lists(cons, first, next, forks, order);
        for (int t = 0; t < nt; ++t) terms[t] = cons[t] != 0;
        for (int k = len - 1; k >= 0; --k)
            for (int ch = first[order[k]]; ch >= 0; ch = next[ch]) terms[order[k]] += terms[ch];
    }
    // The view only points to these arena arrays, and reduced_resolution and the naming of the
    // drawings read the child lists through it, so they must stay in place for the rest of the
    // command.
    prune_cons = pruned_cons_view{cons, first, next, terms};
    bool terminal_split = false;
    for (int ch = first[nt]; ch >= 0; ch = next[ch]) terminal_split = terminal_split || ch < nt;
    if (forks[nt] > 2 || !terminal_split)
        error_exit("To display resolutions, strict consensus must have\na basal dichotomy, with a "
                   "terminal as first split");
    if (node >= cons[nt]) error_exit("[N] must refer to an internal node in consensus");
    if (!list && node < 0) {
        clear_node_labels();
        for (int v = nt + 1; v < cons[nt]; ++v)
            std::snprintf(nodmsg[v], static_cast<size_t>(2 * Namesize), "%i", v);
        std::snprintf(treetitle, sizeof treetitle, "Consensus tree");
        int go_on = draw_tree(cons, nt);
        clear_node_labels();
        if (!go_on) return;
    }
    // The tables made next stay allocated through the loop over the polytomies, so the room for
    // them is checked before anything is built.
    if (ram_free_bytes() <= fast_prune_bytes())
        error_printf("%s - out of ram (change \"hold\" and/or \"mxram\")", current_command);
    prepare_reduced_trees(tree_list, excl);
    if (have_some_shrinks) {
        reduced_shrinks = ram_low_array_ff<int32_t>(z);
        map_shrunk_groups(cons, reduced_shrinks);
    }
    if (list) {
        print_newline();
        print_message("     Node        Polytomy        Resolutions");
        print_message("    ------      -----------     ------------");
    }
    int32_t** resolution = ram_rows_of<int32_t>(n, nodz);
    int8_t* done = ram_low_array<int8_t>(static_cast<uint64_t>(n));
    int g = first_group;
    // Without a node the loop runs over the whole consensus, from the highest internal node down
    // to the root. Nodes with two children or fewer have nothing to resolve and are passed over.
    int top = node >= 0 ? node : cons[nt] - 1;
    int bottom = node >= 0 ? node : nt;
    for (int v = top; v >= bottom; --v) {
        int children = forks[v];
        if (children <= 2) continue;
        // The resolutions of all listed trees are built first, because each tree is compared below
        // with the ones after it.
        for (int i = 0; i < n; ++i)
            if (tree_list[i] >= 1)
                reduced_resolution(i, v, resolution[i], scratch_first, scratch_next, excl);
        for (int i = 0; i < n; ++i) done[i] = 0;
        int count = 0;
        bool row_started = false;
        // Puts tree i into the group of the current resolution (or takes it out).
        auto group_tree = [&](int i) {
            if (direction > 0)
                put_tree_in_group(i, g);
            else
                take_tree_from_group(i, g);
        };
        for (int i = 0; i < n; ++i) {
            if (tree_list[i] < 1 || done[i]) continue;
            if (list && !row_started) {
                print_strings(int_to_str_width(8, v), " ");
                print_strings("   ", int_to_str_width(8, children), "-tomy");
                row_started = true;
            }
            const int32_t* r = resolution[i];
            // A single internal node means that the tree leaves the polytomy unresolved, which is
            // not counted as a resolution. When drawing, such a tree is skipped altogether; in the
            // listing it still goes through the matching and grouping below.
            if (r[nt] > nt + 1) {
                ++count;
                if (!list) resols_draw_resolution(r, v, count);
            } else if (!list) {
                continue;
            }
            done[i] = 1;
            // Once the tree groups run out, resolutions are still counted and drawn but no longer
            // put in groups.
            bool grouping = direction != 0 && g < num_treegroups;
            if (grouping) {
                ++listsize;
                char name[64];
                std::snprintf(name, sizeof name,
                              direction > 0 ? "Resol_%i_nd_%i" : "Not_Resol_%i_nd_%i",
                              g - first_group, node);
                set_tree_group_name(g, name);
                group_tree(i);
                treegroupdef[g / 32] |= 1u << (g % 32);
            }
            // Starting after i is enough, since the trees before it have been matched already or
            // were skipped as unresolved. Marking the equal ones as done makes each distinct
            // resolution count once: trees with resolutions A, B, A give 2.
            for (int j = i + 1; j < n; ++j) {
                if (tree_list[j] < 1 || done[j] || !trees_equal(r, resolution[j])) continue;
                done[j] = 1;
                if (grouping) group_tree(j);
            }
            if (grouping) ++g;
        }
        if (list) print_message("      ", int_to_str_width(7, count));
        if (node >= 0) break;
    }
    if (list) print_newline();
    if (direction != 0) {
        int used = g - first_group;
        print_formatted(direction > 0
                            ? "Added trees resolving node %i to %i groups (starting at %i)"
                            : "Removed trees resolving node %i from %i groups (starting at %i)",
                        node, used, first_group);
        print_newline();
        // The next automatic group follows the last one used, or starts again at 0 when the groups
        // are full.
        nextautotreegroup = g >= num_treegroups ? 0 : g;
        acceprearrangs = static_cast<uint64_t>(used);
    }
}

}  // namespace zem
