// The pruning search of "prunnelsen" and "pruncom": for every polytomy of the consensus, every
// combination of up to N of its branches is pruned and the consensus of the pruned trees
// judged; accepted prunings are drawn, listed or stored as trees. Stored trees are never
// changed; scratch lives at the arena's low end until the command ends.
#include "consensus/prune_taxa.h"
#include "consensus/agreement.h"
#include "consensus/combinable.h"
#include "consensus/conflicts.h"
#include "consensus/consensus.h"
#include "consensus/group_table.h"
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
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/settings_cmds.h"
#include "interp/startup.h"
#include "trees/prune.h"
#include "trees/tree_groups.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <cstring>

namespace zem {

// A pruning must gain more than this, so 0 accepts one node and 1 asks for two. A run without ">N"
// leaves the value as it stands.
int minimpro = 0;
// Positive adds the pruned taxa to the group, negative takes them out, 0 leaves the groups alone.
int prunnel_put_in_groups = 0;
// The group's bit for adding, the complement of that bit for taking out, so that a plain OR or AND
// does the work.
uint32_t prunnel_gflag = 0;

namespace {

// The state of one run of the pruning search.
struct prune_search_state {
    int mode = 1;  // output: 1 show, 2 list ("&"), 0 store ("*")
    int levels = 1;
    int8_t* tree_list = nullptr;
    int8_t* origlist = nullptr;  // excluded taxa (nt)
    int8_t* marks = nullptr;     // removal marks (nodz)
    int8_t* outside = nullptr;   // terminals neither excluded nor below the worked node (nt)
    int8_t* untouch = nullptr;   // protected nodes (nodz), or null
    int32_t* cons = nullptr;
    int32_t* first = nullptr;
    int32_t* next = nullptr;
    int32_t* terms = nullptr;
    int32_t* forks = nullptr;
    int32_t* inner_below = nullptr;
    int32_t* work = nullptr;  // evaluation vector (show and list modes)
    int32_t* below = nullptr;
    int32_t* stack = nullptr;
    // The worked node, the size of the combinations being tried, and how many of their branches
    // are chosen so far.
    int node = 0, k = 0, depth = 0;
    int32_t* combo = nullptr;
    // inner_left is the number of internal nodes below the worked node that survive the current
    // choice; it is the mark against which a gain is measured when the trees are not reduced.
    int terms_left = 0, inner_left = 0;
    // A level is one flat array in which entry i takes the k numbers from i * k on. It serves both
    // the printed list and the comparison with smaller prunings.
    int32_t** store = nullptr;  // per level: combinations of k nodes
    int32_t** store_gain = nullptr;
    int32_t* store_count = nullptr;
    int level_best = 0;
    int nothing_accepted = 1;
    int fast = 0;
    int saved = 0, first_saved = -1;
    int ntrees = 0;  // stored trees when the run began
};

prune_search_state prune_run;

// prune_cons_terminals writes into the shared buffer s.below, so the result must be used up before
// another call; the same holds for its other callers here.
void prune_put_node_in_group(int node) {
    prune_search_state& s = prune_run;
    int n = prune_cons_terminals(node, s.below, s.stack);
    for (int i = 0; i < n; ++i) {
        int t = s.below[i];
        if (prunnel_put_in_groups > 0)
            taxgroup[t] |= prunnel_gflag;
        else
            taxgroup[t] &= prunnel_gflag;
    }
}

// Marks the branch's own node and all its terminals, but not the internal nodes between. Calling
// it with 0 takes back exactly the same marks. Excluded taxa are outside the consensus, so their
// marks are never cleared by this.
void prune_mark_branch(int a, int8_t value) {
    prune_search_state& s = prune_run;
    s.marks[a] = value;
    if (a < nt) return;
    int n = prune_cons_terminals(a, s.below, s.stack);
    for (int i = 0; i < n; ++i) s.marks[s.below[i]] = value;
}

// The largest gain among the stored prunings of lower levels of this node all of whose nodes
// are in the current combination; -1 when there is none.
int prune_best_subcombination() {
    prune_search_state& s = prune_run;
    int best = -1;
    // Only levels below k are searched. For a current pair {5, 9} and a stored single {5} with
    // gain 2 the answer is 2. prune_consensus_run empties a level before refilling it, so the
    // lower levels hold only prunings of the same node.
    for (int j = s.k - 1; j >= 1; --j) {
        const int32_t* combos = s.store[j];
        for (int i = 0; i < s.store_count[j]; ++i) {
            bool inside = true;
            for (int m = 0; m < j && inside; ++m) {
                bool found = false;
                for (int q = 0; q < s.k && !found; ++q) found = s.combo[q] == combos[i * j + m];
                inside = found;
            }
            if (inside && s.store_gain[j][i] > best) best = s.store_gain[j][i];
        }
    }
    return best;
}

// Appends a piece to the drawing title unless the title would pass 255 characters.
void prune_title_append(const char* piece) {
    // A piece that does not fit is left out whole, never cut, and the copy of add + 1 bytes
    // carries the end mark along.
    size_t len = std::strlen(treetitle), add = std::strlen(piece);
    if (len + add <= 255) std::memcpy(treetitle + len, piece, add + 1);
}

// The pruned consensus of the worked node, its unpruned internal children shown as single
// leaves, each pruned branch as a leaf labelled "??" beside them.
void prune_draw_pruning(int gain, const int32_t* result) {
    prune_search_state& s = prune_run;
    int v = s.node;
    char piece[64];
    std::snprintf(piece, sizeof piece, "%i node(s) gained pruning ", gain);
    prune_title_append(piece);
    for (int i = 0; i < s.k; ++i) {
        if (i > 0) prune_title_append(", ");
        int p = s.combo[i];
        if (p < nt) {
            // Names are shortened at an "@" or after 25 characters, which keeps them well inside
            // the 64 bytes of the piece.
            int cut = 0;
            const char* name = taxname[p];
            while (name[cut] && name[cut] != '@' && cut < 25) ++cut;
            std::snprintf(piece, sizeof piece, "%.*s", cut, name);
        } else {
            std::snprintf(piece, sizeof piece, "%i", p);
        }
        prune_title_append(piece);
    }
    // Works on a copy of the consensus and of all names, because leaves are dropped, reused and
    // renamed for the drawing only.
    char* mark = ram_low_mark();
    int32_t* tree = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    std::memcpy(tree, result, sizeof(int32_t) * static_cast<size_t>(nodz));
    char** names = ram_rows_of<char>(nt, Namesize);
    for (int t = 0; t < nt; ++t)
        std::snprintf(names[t], static_cast<size_t>(Namesize), "%s", taxname[t]);
    // In a reduced run each child of the worked node is already one leaf, given by reduced_reps.
    // Otherwise the whole clade is in the result and must be folded here.
    bool reduced = s.fast && v != nt;
    int8_t* drop = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
    bool any_drop = false;
    for (int c = s.first[v]; c >= 0; c = s.next[c]) {
        if (c < nt || s.marks[c] > 0) continue;
        int leaf = reduced ? reduced_reps[c] : nt;
        if (!reduced) {
            int n = prune_cons_terminals(c, s.below, s.stack);
            // Starting from nt, which is above every terminal, the search ends at the lowest
            // terminal of the clade. That one stays as the leaf for the whole group and the others
            // are dropped.
            leaf = nt;
            for (int i = 0; i < n; ++i)
                if (s.below[i] < leaf) leaf = s.below[i];
            for (int i = 0; i < n; ++i)
                if (s.below[i] != leaf) {
                    drop[s.below[i]] = 1;
                    any_drop = true;
                }
        }
        consensus_node_leaf_name(c, names[leaf], Namesize);
    }
    if (any_drop) prune_tree_to_taxa(tree, drop);
    clear_node_labels();
    // Terminals marked as pruned are not in the result, so their numbers are free to serve as
    // extra leaves. Each pruned branch takes the next free one in ascending order, not necessarily
    // its own, which is why the name is written anew. Every branch has at least one terminal, so
    // there are enough.
    int slot = 0;
    for (int i = 0; i < s.k; ++i) {
        int p = s.combo[i];
        while (slot < nt && s.marks[slot] <= 0) ++slot;
        if (slot >= nt) break;
        // Hung on the root, so that the groups in the pruned consensus stay as they are.
        tree[slot] = nt;
        if (p < nt)
            std::snprintf(names[slot], static_cast<size_t>(Namesize), "%s", taxname[p]);
        else
            consensus_node_leaf_name(p, names[slot], Namesize);
        std::snprintf(nodmsg[slot], static_cast<size_t>(2 * Namesize), "??");
        ++slot;
    }
    draw_tree_with_names(tree, names);
    clear_node_labels();
    // The node heading is written once per worked node, so after the first drawing the later
    // titles of that node start without it.
    std::snprintf(treetitle, sizeof treetitle, " ");
    ram_release_low(mark);
}

// Stores the accepted pruning as a tree: the pruned consensus under one node, the pruned taxa
// beside it, combined with the unpruned consensus where they do not conflict.
void prune_store_tree() {
    prune_search_state& s = prune_run;
    // Progress and messages of the consensus routines are silenced while the tree is built, and
    // the setting is put back before the slot is added.
    unsigned char keep_report = report_status;
    report_status = 0;
    char* mark = ram_low_mark();
    // The first free slot is used as work space. It counts as a tree only after add_tree_slot, and
    // s.ntrees keeps this and earlier results out of the consensus.
    int slot = trees_in_mem;
    int32_t* tree = mem_tree[slot];
    int8_t* flags = ram_low_array<int8_t>(static_cast<uint64_t>(nt));
    std::memcpy(flags, s.origlist, static_cast<size_t>(nt));
    int8_t* pruned = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
    // The exclusion list becomes the user's excluded taxa plus the terminals of every pruned
    // branch, while pruned holds only the latter, which have to come back into the tree.
    for (int i = 0; i < s.k; ++i) {
        int n = prune_cons_terminals(s.combo[i], s.below, s.stack);
        for (int j = 0; j < n; ++j) flags[s.below[j]] = pruned[s.below[j]] = 1;
    }
    excluding_taxa = 0;
    if (!use_bremer_cons)
        strict_consensus(mem_tree, tree, s.ntrees, s.tree_list, flags, 0);
    else
        combinable_consensus_core(mem_tree, tree, s.ntrees, s.tree_list, flags, nullptr);
    // The next free number becomes a new node that takes over all the children of the root. With
    // nt = 10 and a next free number of 13, node 13 is placed on root 10, the pruned taxa join it
    // there, and the root's entry becomes 14.
    int top = tree[nt];
    for (int x = 0; x < top; ++x)
        if (x != nt && tree[x] == nt) tree[x] = top;
    tree[top] = nt;
    for (int t = 0; t < nt; ++t)
        if (pruned[t]) tree[t] = nt;
    tree[nt] = top + 1;
    int32_t* merged = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    int32_t* final_tree = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    // The pruned consensus is combined with the original one, and that result is then combined
    // with the pruned consensus once more.
    int32_t* pair[2] = {s.cons, tree};
    combinable_of_two_trees(pair, merged);
    pair[0] = merged;
    combinable_of_two_trees(pair, final_tree);
    // The merge places every taxon; the excluded ones stay out, as in the consensus.
    bool any_excluded = false;
    for (int t = 0; t < nt; ++t) any_excluded = any_excluded || s.origlist[t] > 0;
    if (any_excluded) prune_tree_to_taxa(final_tree, s.origlist);
    // The final tree is copied into the slot before the arena mark that holds it is released.
    std::memcpy(tree, final_tree, sizeof(int32_t) * static_cast<size_t>(nodz));
    ram_release_low(mark);
    report_status = keep_report;
    add_tree_slot(nullptr, 0);
    if (autotreegroups) {
        int g = nextautotreegroup;
        // On the first tree saved the group is named and emptied of the trees already in memory,
        // so that it ends up holding just the results of this run.
        if (s.saved == 0) {
            set_tree_group_name(g, "Pruned_tree(s)");
            for (int i = 0; i < slot; ++i) take_tree_from_group(i, g);
        }
        put_tree_in_group(slot, g);
        treegroupdef[g / 32] |= 1u << (g % 32);
    }
    if (s.saved++ == 0) s.first_saved = slot;
}

// Called with the current combination marked. Works out the consensus without the marked
// terminals, turns it into a gain over the unpruned node, and keeps the pruning only if it beats
// every accepted part of itself and the user's minimum.
void prune_evaluate() {
    prune_search_state& s = prune_run;
    int v = s.node;
    if (s.mode == 0 && trees_in_mem == maxtrees)
        error_exit("Cannot store more prunings (tree buffer full)");
    // In storing mode the result goes straight into the free tree slot, which prune_store_tree
    // later fills again with the finished tree.
    int32_t* out = s.mode == 0 ? mem_tree[trees_in_mem] : s.work;
    // Terminals outside the worked node are marked for the length of the call, so that only
    // changes below the node count. They are cleared again right after, before the marks are used
    // to draw or to group.
    for (int t = 0; t < nt; ++t)
        if (s.outside[t]) s.marks[t] = 1;
    bool reduced = s.fast && v != nt;
    // One node more than the unpruned state is needed: in reduced trees that state is a bush with
    // no inner nodes, in full trees it has inner_left of them. A stored smaller pruning raises the
    // demand by its gain.
    int base = reduced ? 1 : s.inner_left + 1;
    int sub = prune_best_subcombination();
    if (sub >= 0) base += sub;
    ++prune_evals_done;
    prune_threshold = base;
    pruned_consensus(mem_tree, out, s.ntrees, s.tree_list, s.marks);
    for (int t = 0; t < nt; ++t)
        if (s.outside[t]) s.marks[t] = 0;
    // The root is left out of the count. With nt = 20 and a next free number of 26 there are 5
    // inner nodes; if 3 of them were there before, the gain in full trees is 2.
    int inner = out[nt] - nt - 1;
    int gain = reduced ? inner : inner - s.inner_left;
    // If pruning A alone gains 2 and A with B also gains 2, then B adds nothing and the pair is
    // turned down.
    if (gain <= (sub > 0 ? sub : 0)) gain = 0;
    if (gain <= minimpro) return;
    if (gain > s.level_best) s.level_best = gain;
    if (prunnel_put_in_groups)
        for (int c = s.first[v]; c >= 0; c = s.next[c])
            if (s.marks[c] > 0) prune_put_node_in_group(c);
    s.nothing_accepted = 0;
    // Accepted prunings are stored in all output modes, since the next levels compare themselves
    // with them.
    int at = s.store_count[s.k];
    std::memcpy(s.store[s.k] + static_cast<size_t>(at) * s.k, s.combo,
                sizeof(int32_t) * static_cast<size_t>(s.k));
    s.store_gain[s.k][at] = gain;
    // The arrays hold at most 1000 entries, so reaching that number ends the command before
    // another could be written past them.
    if (++s.store_count[s.k] >= 1000)
        error_exit("Too many solutions for prun =", int_to_str(s.k), "!");
    // The list mode does nothing here; its entries are printed when the level is finished.
    if (s.mode == 1)
        prune_draw_pruning(gain, out);
    else if (s.mode == 0)
        prune_store_tree();
}

// Every combination of k children of the worked node, from sibling a on, in sibling order.
void prune_try_from(int a) {
    // Recursion goes on only with later siblings, so each set is tried once: children A, B and C
    // with k = 2 give AB, AC and BC. Whatever is marked or subtracted on the way in is put back on
    // the way out, so each sibling starts from the same state.
    prune_search_state& s = prune_run;
    for (; a >= 0; a = s.next[a]) {
        if (s.untouch && s.untouch[a] > 0) continue;
        prune_mark_branch(a, 1);
        // Pruning a branch takes away its own node, if it is internal, and all internal nodes
        // below it.
        int inner = s.inner_below[a] + (a >= nt ? 1 : 0);
        s.inner_left -= inner;
        s.terms_left -= s.terms[a];
        s.combo[s.depth++] = a;
        if (s.depth < s.k) {
            // When no sibling is left the combination cannot be completed, and the loop simply
            // moves on.
            if (s.next[a] >= 0) prune_try_from(s.next[a]);
        } else {
            prune_evaluate();
        }
        --s.depth;
        s.terms_left += s.terms[a];
        s.inner_left += inner;
        prune_mark_branch(a, 0);
    }
}

// The options before the lists; returns the agreement-subtree flags (1 "+", 2 "!").
int prune_read_options(int combinable, int* count, int* node) {
    prune_search_state& s = prune_run;
    int flags = 0;
    for (;;) {
        int c = peek_nonblank();
        if (c == '[' || c == '=') {
            // A result of -1 means that a count was read instead, which has already gone into
            // count.
            int r = read_node_or_count(count);
            if (r >= 0) *node = r;
        } else if (c == '>') {
            read_nonblank();
            int value = read_int_arg();
            if (value < 0) error_exit("'>'", "must be followed by a number");
            minimpro = value;
        } else if (c == '&') {
            read_nonblank();
            if (s.mode == 0) error_exit("Can't use * and &");
            s.mode = 2;
        } else if (c == '*') {
            read_nonblank();
            s.mode = 0;
            // Room is made before the search begins, as the first evaluation writes directly into
            // the slot after the last tree.
            ensure_tree_space();
        } else if (!combinable && (c == '+' || c == '!')) {
            // For the combinable consensus these characters are not options and end the option
            // reading.
            read_nonblank();
            flags |= c == '+' ? 1 : 2;
        } else {
            return flags;
        }
    }
}

}  // namespace

// Reads either "[N]" or "=N". Returns the node for the first form; for the second it fills count
// and returns -1. With anything else next in the input nothing is read, count keeps its value and
// -1 is returned. Every call also sets usetables to 0.
int read_node_or_count(int* count) {
    usetables = 0;
    int c = peek_nonblank();
    if (c == '[') {
        read_nonblank();
        int n = read_int_arg();
        if (n < nt || n >= nodz)
            error_exit(current_command, "[N] requires a node number (", int_to_str(nt), "-",
                       int_to_str(nodz - 1), ")");
        if (read_nonblank() != ']') error_exit(current_command, " - expecting closing bracket");
        return n;
    }
    if (c == '=') {
        read_nonblank();
        *count = read_int_arg();
    }
    return -1;
}

// Runs the whole command: options, lists, consensus, tables for the consensus, and then a search
// from the last node to the root, level by level. The order matters, as the tables need the
// consensus and the search needs the tables.
void prune_consensus_run(int combinable) {
    require_trees();
    prune_search_state& s = prune_run;
    // State and pointers from an earlier run are wiped first, because they refer to arena memory
    // that may since have been reused.
    s = prune_search_state{};
    use_bremer_cons = combinable;
    prunnel_put_in_groups = 0;
    reduced_shrinks = nullptr;
    reduced_reps = nullptr;
    reduced_match = nullptr;
    int count = -1, node = -1;
    int flags = prune_read_options(combinable, &count, &node);
    // With "+" or "!" the work passes to the agreement subtree, so a count or a node would have no
    // meaning and is refused.
    if (flags) {
        if (count > 0) error_exit("Can't specify number of pruns together with maximum pruns (+)");
        if (node >= 0) error_exit("Can't specify a node together with maximum pruns (+)");
        agreement_subtree(s.mode, flags);
        return;
    }
    if (count < 0) count = 1;
    s.levels = count;
    cancel_temp_collapse("To prune trees,");
    ram_unlock(&opttag);
    ram_unlock(&schtag);
    clear_node_labels();

    uint64_t z = static_cast<uint64_t>(nodz);
    int n = trees_in_mem;
    // The number of trees is fixed here, so trees stored during the run never enter a later
    // consensus.
    s.ntrees = n;
    s.tree_list = ram_low_array_zero<int8_t>(static_cast<uint64_t>(n));
    int8_t* excl = ram_low_array_zero<int8_t>(z);
    read_consensus_lists(s.tree_list, excl, true);
    if (peek_nonblank() == '\\') {
        read_nonblank();
        s.untouch = ram_low_array_zero<int8_t>(z);
        parse_scope_list(reinterpret_cast<uint8_t*>(s.untouch), 0, nt, "taxon", taxname);
        for (int t = 0; t < nt; ++t)
            if (s.untouch[t] > 0 && excl[t] > 0)
                error_exit("Cannot force inclusion and exclude a taxon at the same time");
    }
    int c = peek_nonblank();
    if (c == '>' || c == '<') {
        read_nonblank();
        int g = read_int_arg();
        if (g < 0 || g > 31) error_exit("Only taxon groups 0-31 can be defined");
        prunnel_put_in_groups = c == '>' ? 1 : -1;
        prunnel_gflag = c == '>' ? 1u << g : ~(1u << g);
        taxgroupdef |= 1u << g;
    }

    // Negative entries left by the list reader are treated as not excluded.
    for (int t = 0; t < nt; ++t)
        if (excl[t] < 0) excl[t] = 0;
    excluding_taxa = 0;
    for (int v = 0; v < nodz; ++v) issupp[v] = 1;
    s.cons = ram_low_array<int32_t>(z);
    if (!combinable)
        strict_consensus(mem_tree, s.cons, n, s.tree_list, excl, 0);
    else
        combinable_consensus_core(mem_tree, s.cons, n, s.tree_list, excl, nullptr);
    s.first = ram_low_array<int32_t>(z);
    s.next = ram_low_array<int32_t>(z);
    s.forks = ram_low_array<int32_t>(z);
    s.terms = ram_low_array_zero<int32_t>(z);
    s.inner_below = ram_low_array_zero<int32_t>(z);
    s.below = ram_low_array<int32_t>(z);
    s.stack = ram_low_array<int32_t>(z);
    int32_t* order = ram_low_array<int32_t>(z);
    int inner = ascending_child_lists(s.cons, s.first, s.next, s.forks, order);
    // A terminal without an ancestor is not in the consensus and counts as 0, so the totals cover
    // only the taxa compared.
    for (int t = 0; t < nt; ++t) s.terms[t] = s.cons[t] != 0;
    // Children come before parents when the order is walked backwards. A child node adds itself
    // and all it has below, so a child with 2 inner nodes adds 3. One protected child is enough to
    // protect the parent, which keeps any branch holding a protected taxon from being pruned.
    for (int i = inner - 1; i >= 0; --i) {
        int v = order[i];
        for (int ch = s.first[v]; ch >= 0; ch = s.next[ch]) {
            s.terms[v] += s.terms[ch];
            if (ch >= nt) s.inner_below[v] += s.inner_below[ch] + 1;
            if (s.untouch && s.untouch[ch] > 0) s.untouch[v] = 1;
        }
    }
    // Has to be set before the first use of prune_cons_terminals, which gets its consensus from
    // here and not through its arguments.
    prune_cons = pruned_cons_view{s.cons, s.first, s.next, s.terms};
    s.origlist = ram_low_array<int8_t>(static_cast<uint64_t>(nt));
    std::memcpy(s.origlist, excl, static_cast<size_t>(nt));
    // The real upper limit for a node number is known only now that the consensus has been made.
    if (node >= s.cons[nt]) error_exit("[N] must refer to an internal node in consensus");

    // The consensus is drawn with its node numbers so that the reports can be matched to it. A
    // result of 0 from the drawing ends the command before the search.
    if (s.mode == 1 && node < 0) {
        for (int v = nt + 1; v < s.cons[nt]; ++v)
            std::snprintf(nodmsg[v], static_cast<size_t>(2 * Namesize), "%i", v);
        std::snprintf(treetitle, sizeof treetitle, "%s",
                      combinable ? "Combinable components tree" : "Consensus tree");
        int go_on = draw_tree(s.cons, nt);
        clear_node_labels();
        if (!go_on) return;
    } else {
        clear_node_labels();
    }

    int widest = 0;
    for (int i = 0; i < inner; ++i)
        if (s.forks[order[i]] > widest) widest = s.forks[order[i]];
    int levels = s.levels;
    s.store = ram_low_array<int32_t*>(static_cast<uint64_t>(levels) + 1);
    s.store_gain = ram_low_array<int32_t*>(static_cast<uint64_t>(levels) + 1);
    s.store_count = ram_low_array_zero<int32_t>(static_cast<uint64_t>(levels) + 1);
    for (int k = 1; k <= levels; ++k) {
        // The widest polytomy sets the largest number of prunings per level: 10 branches taken 2
        // at a time give 45 entries. Beyond 1000 no more room is needed, as prune_evaluate stops
        // there.
        double cap = binomial_coefficient(k, widest);
        int capacity = cap >= 1000 ? 1000 : static_cast<int>(cap);
        s.store[k] = ram_low_array<int32_t>(static_cast<uint64_t>(capacity) * k + 1);
        s.store_gain[k] = ram_low_array<int32_t>(static_cast<uint64_t>(capacity) + 1);
    }
    if (have_some_shrinks) {
        reduced_shrinks = ram_low_array_ff<int32_t>(z);
        map_shrunk_groups(s.cons, reduced_shrinks);
    }
    s.marks = ram_low_array_zero<int8_t>(z);
    // Excluded taxa start out marked and stay so, which keeps them out of every evaluation.
    std::memcpy(s.marks, excl, static_cast<size_t>(nt));
    s.outside = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
    s.combo = ram_low_array<int32_t>(static_cast<uint64_t>(levels) + 1);
    if (s.mode != 0) s.work = ram_low_array<int32_t>(z);

    if (!combinable && s.mode != 0) {
        // The reduced trees are used only if they fit in memory and the root has at least one
        // internal branch. When the root has as many branches as terminals the consensus is a bush
        // and there is nothing to condense.
        if (ram_free_bytes() <= fast_prune_bytes() || s.forks[nt] == s.terms[nt]) {
            warn_slow_algorithm();
        } else {
            s.fast = 1;
            prepare_reduced_trees(s.tree_list, s.origlist);
        }
    }
    prune_fast = s.fast;
    prune_evals_done = 0;
    double total = 0;
    for (int i = 0; i < inner; ++i) {
        int ch = s.forks[order[i]];
        if (ch <= 3) continue;
        // At least 3 branches must remain. A polytomy of 5 with 3 levels adds 5 + 10 = 15, since
        // pruning 3 would leave 2. The total is an upper bound for the progress display, as
        // protected branches are counted too.
        for (int k = 1; k <= levels && ch - k > 2; ++k) total += binomial_coefficient(k, ch);
    }
    // The cap keeps the number within the range of an int.
    prune_evals_total = total > 2e9 ? 2000000000 : static_cast<int>(total);

    int top = node >= 0 ? node : s.cons[nt] - 1;
    int bottom = node >= 0 ? node : nt;
    for (int v = top; v >= bottom; --v) {
        int ch = s.forks[v];
        if (ch <= 3) continue;
        s.node = v;
        node_being_worked = v;
        s.terms_left = s.terms[v];
        s.inner_left = s.inner_below[v];
        for (int t = 0; t < nt; ++t) {
            bool under = false;
            if (s.cons[t] != 0)
                for (int a = s.cons[t];; a = s.cons[a]) {
                    // The worked node is tested before the root, so when the root itself is worked
                    // on every terminal counts as below it and none is outside.
                    if (a == v) under = true;
                    if (a == v || a == nt) break;
                }
            s.outside[t] = s.origlist[t] <= 0 && s.cons[t] != 0 && !under;
        }
        if (s.mode == 1) {
            std::snprintf(treetitle, sizeof treetitle, "Node %i (%i-tomy), ", v, ch);
        } else if (s.mode == 2) {
            print_newline();
            print_strings("Node ", int_to_str(v), " (", int_to_str(ch), "-tomy)");
            print_newline();
        }
        for (int k = 1; k <= levels && ch - k > 2; ++k) {
            // Emptied for each node and level just before use, which is what limits the comparison
            // with smaller prunings to the node at hand.
            s.store_count[k] = 0;
            s.level_best = 0;
            s.k = k;
            s.depth = 0;
            prune_try_from(s.first[v]);
            // The other modes have already given their output during the search.
            if (s.mode != 2) continue;
            print_newline();
            print_message(int_to_str(k), "taxa pruned:");
            if (s.level_best == 0) {
                print_message("    No improvements");
                continue;
            }
            // The entries are listed from the last one found to the first.
            for (int i = s.store_count[k] - 1; i >= 0; --i) {
                print_strings("    ");
                for (int j = 0; j < k; ++j) print_taxon_name(s.store[k][i * k + j]);
                print_strings("(", int_to_str(s.store_gain[k][i]), " nodes gained)");
                print_newline();
            }
        }
    }
    clear_progress_line();
    if (s.mode == 2) print_newline();
    if (s.nothing_accepted)
        print_message("Consensus can't be improved by pruning", int_to_str(levels), "taxa");
    if (s.mode == 0) {
        // Moves on to the next tree group for a later run, starting again at 0 after the last.
        if (autotreegroups)
            nextautotreegroup = nextautotreegroup + 1 >= num_treegroups ? 0 : nextautotreegroup + 1;
        print_strings(int_to_str(s.saved), " trees saved");
        // The trees were stored one after the other, so the first slot and the count give the
        // whole range.
        if (s.saved)
            print_strings(", as tree(s) ", int_to_str(s.first_saved), "-",
                          int_to_str(s.first_saved + s.saved - 1));
        print_newline();
    }
}

// prunnelsen [=N] [>N] [[N]] [&|*] [+] [!] [trees] [/ taxa] [\ taxa] [>G|<G] ;
void cmd_prunnelsen() { prune_consensus_run(0); }

// pruncom [=N] [>N] [[N]] [&|*] [trees] [/ taxa] [\ taxa] [>G|<G] ;
void cmd_pruncom() { prune_consensus_run(1); }

}  // namespace zem
