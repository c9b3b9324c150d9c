// The consensus of the listed trees with pruned taxa left out, read on the group table: the
// strict form stops reading trees once too few groups survive, the combinable form drops every
// contradicted group. The fast method reads only the worked polytomy of each tree, its
// unpruned internal children shrunk to one terminal. No output but progress; scratch goes back
// to the arena before returning.
#include "consensus/pruned_consensus.h"
#include "consensus/conflicts.h"
#include "consensus/consensus.h"
#include "consensus/group_matches.h"
#include "consensus/group_table.h"
#include "data/data.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "interp/arena.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "trees/renumber.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <cstring>

namespace zem {

pruned_cons_view prune_cons;
int use_bremer_cons = 0;
int node_being_worked = 0;
int prune_fast = 0;
int prune_threshold = 0;
int prune_evals_done = 0, prune_evals_total = 0;
int32_t* reduced_reps = nullptr;
int32_t** reduced_match = nullptr;
int32_t* reduced_shrinks = nullptr;

// Memory for the fast method, in bytes. The part 4 * T * n is the int32 table of T rows and nt
// columns that prepare_reduced_trees builds; (n + 31) / 32 rounds the taxa up to whole 32-bit
// words, so 33 taxa take 2.
uint64_t fast_prune_bytes() {
    uint64_t z = static_cast<uint64_t>(nodz), n = static_cast<uint64_t>(nt);
    uint64_t T = static_cast<uint64_t>(trees_in_mem);
    return 5 * z + 4 * ((T + 2) * n + 2 * T) + 8 * (((n + 31) / 32 + 1) * z + 2 * z);
}

// Climbs from each terminal, highest number first, and puts each node in front of its parent's
// list. Children thus come in ascending order of their highest terminal. With nt = 4, terminals 0
// and 1 under node 5, and 2, 3 and 5 under the root, the root's list is 5, 2, 3. order gets the
// internal nodes breadth first, parents before children; the return value is their number.
int ascending_child_lists(const int32_t* tree, int32_t* first, int32_t* next, int32_t* forks,
                          int32_t* order) {
    for (int i = 0; i < nodz; ++i) {
        first[i] = next[i] = -1;
        if (forks) forks[i] = 0;
    }
    for (int t = nt - 1; t >= 0; --t) {
        if (tree[t] == 0) continue;
        for (int x = t; x != nt;) {
            int a = tree[x];
            bool linked = first[a] >= 0;
            next[x] = first[a];
            first[a] = x;
            if (forks) ++forks[a];
            // A parent that already had a child is itself linked upward, so climbing on would
            // enter its ancestors twice.
            if (linked) break;
            x = a;
        }
    }
    int len = 0;
    order[len++] = nt;
    for (int k = 0; k < len; ++k)
        for (int c = first[order[k]]; c >= 0; c = next[c])
            if (c >= nt) order[len++] = c;
    return len;
}

int prune_cons_terminals(int node, int32_t* out, int32_t* stack) {
    int count = 0, depth = 0;
    stack[depth++] = node;
    while (depth > 0) {
        int x = stack[--depth];
        if (x < nt) {
            out[count++] = x;
            continue;
        }
        for (int c = prune_cons.first[x]; c >= 0; c = prune_cons.next[c]) stack[depth++] = c;
    }
    return count;
}

// Finds, for each consensus group u, the node of each listed tree that holds the same terminals.
// It needs prune_cons filled, with terms counted over the same taxa as the counts made here.
void prepare_reduced_trees(const int8_t* tree_list, const int8_t* excl) {
    const int32_t* cons = prune_cons.tree;
    reduced_reps = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    for (int t = 0; t < nt; ++t) reduced_reps[t] = t;
    for (int u = nt; u < nodz; ++u) {
        int x = u;
        if (u < cons[nt])
            while (x >= nt && prune_cons.first[x] >= 0) x = prune_cons.first[x];
        reduced_reps[u] = x < nt ? x : 0;
    }
    int T = trees_in_mem;
    reduced_match = ram_rows_of<int32_t>(T, nt);
    // Taken after the two tables are allocated, so releasing it frees only counts.
    char* mark = ram_low_mark();
    int32_t* counts = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    for (int i = 0; i < T; ++i) {
        if (tree_list[i] < 1) continue;
        report_progress(i, T, "Reducing trees");
        const int32_t* tree = mem_tree[i];
        std::memset(counts, 0, sizeof(int32_t) * static_cast<size_t>(nodz));
        for (int t = 0; t < nt; ++t) {
            if (tree[t] == 0 || (excl && excl[t] > 0)) continue;
            for (int a = t;; a = tree[a]) {
                ++counts[a];
                if (a == nt) break;
            }
        }
        int32_t* row = reduced_match[i];
        row[0] = nt;
        for (int u = cons[nt] - 1; u > nt; --u) {
            // Counts do not fall toward the root, so among the ancestors of a terminal of u its
            // size identifies the node: with sizes 2, 4 and 9 above it and terms[u] = 4, the
            // second is taken. This rests on the group being present in the tree.
            int x = tree[reduced_reps[u]];
            while (x != nt && x != 0 && counts[x] != prune_cons.terms[u]) x = tree[x];
            row[u - nt] = x == 0 ? nt : x;
        }
    }
    ram_release_low(mark);
    clear_progress_line();
}

void pruned_consensus(int32_t** trees, int32_t* out, int n, const int8_t* tree_list,
                      int8_t* marks) {
    int v = node_being_worked;
    bool reduce = prune_fast && v != nt;
    char* mark = ram_low_mark();
    int32_t* extra = nullptr;
    int nextra = 0;
    if (reduce) {
        // Inside each unpruned internal child only its representative stays.
        extra = ram_low_array<int32_t>(static_cast<uint64_t>(nt));
        int32_t* below = ram_low_array<int32_t>(static_cast<uint64_t>(nt));
        int32_t* stack = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
        for (int c = prune_cons.first[v]; c >= 0; c = prune_cons.next[c]) {
            if (c < nt || marks[c] > 0) continue;
            int k = prune_cons_terminals(c, below, stack);
            for (int i = 0; i < k; ++i) {
                int t = below[i];
                // Only marks set here are recorded, so the caller's own prunings survive the
                // clean-up after the consensus is built.
                if (t == reduced_reps[c] || marks[t] > 0) continue;
                marks[t] = 1;
                extra[nextra++] = t;
            }
        }
    }
    prepare_taxon_exclusion(tree_list, marks, trees, n);
    report_progress(prune_evals_done, prune_evals_total, "Pruning");
    int32_t* copy = reduce ? ram_low_array<int32_t>(static_cast<uint64_t>(nodz)) : nullptr;
    int32_t* list = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    setup_group_table(marks, nodz, 0);

    auto read_tree = [&](int i) {
        int32_t* tree = trees[i];
        int start = nt;
        cur_tree = tree;
        if (reduce) {
            std::memcpy(copy, tree, sizeof(int32_t) * static_cast<size_t>(nodz));
            const int32_t* row = reduced_match[i];
            int top = row[v - nt];
            int up = top == nt ? nt : tree[top];
            for (int c = prune_cons.first[v]; c >= 0; c = prune_cons.next[c]) {
                if (c < nt) continue;
                int m = row[c - nt];
                // The representative takes the place of the whole child group, hanging from the
                // parent of node m. Then m itself is moved to the parent of top, out of the part
                // read from start. Parents come from tree, not copy, so the order of the children
                // does not matter.
                if (marks[c] <= 0) copy[reduced_reps[c]] = tree[m];
                copy[m] = up;
            }
            start = top;
            cur_tree = copy;
        }
        int len = compute_node_sets_below(start, list);
        count_listed_groups(list, len);
    };

    if (!use_bremer_cons) {
        int read = 0;
        for (int i = 0; i < n; ++i) {
            if (tree_list && tree_list[i] < 1) continue;
            read_tree(i);
            ++read;
            // A group missing from the first tree cannot be in all of them, so after it no new
            // groups are stored.
            storenomore = 1;
            gs_threshold = read;
            int common = 0;
            for (int k = 0; k < gs_count; ++k) common += gsstored[k].count >= read;
            // The number of common groups can only fall as more trees are read. With a threshold
            // of 3, finding just 3 groups shared by the first 4 trees settles that the result
            // cannot exceed it, so the rest are skipped.
            if (common <= prune_threshold) break;
        }
    } else {
        int N = 0;
        for (int i = 0; i < n; ++i) N += !tree_list || tree_list[i] >= 1;
        use_single_tree = 0;
        tree_group_ends = ram_low_array_zero<int32_t>(static_cast<uint64_t>(N) + 1);
        int k = 0;
        for (int i = 0; i < n; ++i) {
            if (tree_list && tree_list[i] < 1) continue;
            read_tree(i);
            // Groups first met in one tree lie between two successive ends: ends of 5 and 8 mean
            // that groups 5 to 7 are new in the second tree.
            tree_group_ends[k++] = gs_count;
        }
        max_conflict = ram_low_array<int32_t>(static_cast<uint64_t>(gs_count) + 1);
        int quiet = conflict_quiet;
        conflict_quiet = 1;
        subtract_conflicting_counts(N);
        conflict_quiet = quiet;
        // Contradicted groups are set to 0 just below, so a threshold of 1 keeps the groups found
        // in at least one tree and contradicted by none.
        gs_threshold = 1;
        for (int g = 0; g < gs_count; ++g)
            if (max_conflict[g]) gsstored[g].count = 0;
        tree_group_ends = max_conflict = nullptr;
    }
    tree_from_groups(out, nullptr, marks);
    for (int i = 0; i < nextra; ++i) marks[extra[i]] = 0;
    ram_release_low(mark);
}

// Equal size and every terminal below v inside the group's bit set together mean that the two sets
// are the same. The lowest matching index is stored; nodes without a match, and all nodes when no
// groups are shrunk, get -1.
void map_shrunk_groups(const int32_t* tree, int32_t* out) {
    for (int v = nt + 1; v < nodz; ++v) out[v] = -1;
    out[nt] = -1;
    if (!have_some_shrinks || !tshrink) return;
    char* mark = ram_low_mark();
    int32_t* counts = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    count_terminals_per_node(tree, counts);
    auto below = [&](int t, int v) {
        if (tree[t] == 0) return false;
        for (int a = tree[t];; a = tree[a]) {
            if (a == v) return true;
            if (a == nt) return false;
        }
    };
    for (int v = nt; v < tree[nt]; ++v) {
        for (int r = 0; r < nt; ++r) {
            const shrink_group_rec& g = tshrink[r];
            if (!g.defined || !g.on || g.size != counts[v] || !g.taxa) continue;
            bool all = true;
            for (int t = 0; t < nt && all; ++t)
                if (below(t, v) && !((g.taxa[t / 32] >> (t % 32)) & 1u)) all = false;
            if (all) {
                out[v] = r;
                break;
            }
        }
    }
    ram_release_low(mark);
}

// The drawing routine reads its names from globals, which are swapped for the call. Interrupts are
// held off meanwhile, since leaving midway would keep the substituted names in place; the check
// follows once everything is restored.
void draw_tree_with_names(const int32_t* tree, char** names) {
    char** keep_names = taxname;
    int keep_shrinks = have_some_shrinks, keep_break = breakable;
    taxname = names;
    have_some_shrinks = 0;
    breakable = 0;
    draw_tree(tree, nt);
    taxname = keep_names;
    have_some_shrinks = keep_shrinks;
    breakable = keep_break;
    if (breakable) check_user_interrupt(1);
}

// A name too long for size is cut off by snprintf and still ends in a null character.
void consensus_node_leaf_name(int node, char* out, int size) {
    if (reduced_shrinks && node >= nt && reduced_shrinks[node] >= 0)
        std::snprintf(out, static_cast<size_t>(size), ">>> %s",
                      tshrink[reduced_shrinks[node]].name);
    else
        std::snprintf(out, static_cast<size_t>(size), "(Node %i)", node);
}

}  // namespace zem
