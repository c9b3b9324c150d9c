// Condensing and pruning: "condense" (unsupported branches under the collapse rule in force,
// or chosen nodes of a tree or of the tag tree), "pruntax", and the tag-tree pruning that keeps
// every label with its group. Scores only through the collapse rules; all scratch comes from
// the arena's low end and goes back before returning.
#include "trees/condense.h"
#include "trees/trees_rows.h"
#include "consensus/consensus_state.h"
#include "data/data.h"
#include "display/display_state.h"
#include "engine/engine_interp_state.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "interp/run_state.h"
#include "trees/prune.h"
#include "trees/renumber.h"
#include "trees/tree_repr.h"
#include "trees/tree_tags.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include "weights/weights_state.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace zem {

namespace {

// Collapses nodes and removes taxa in the stored trees and in the tag tree. cmd_condense and
// cmd_pruntax read the options; condense_trees marks, collapses, prunes and renumbers the chosen
// trees in that order, while changes to the tag tree go through prune_tag_tree, which also moves
// the labels. Renumbering changes node numbers, so marks made for a tree must be used before it
// and not after. prune_tag_tree also overwrites the shared issupp and nodlist.
size_t vector_bytes() { return sizeof(int32_t) * static_cast<size_t>(nodz); }

// Read as signed, a byte of 128 or more is negative and counts as not listed, so marks from
// parse_scope_list should be tested through this and not for being nonzero.
inline bool listed(const uint8_t* marks, int i) { return static_cast<int8_t>(marks[i]) > 0; }

// The text after "=" up to the ";", which is taken too.
std::string read_label_to_semicolon() {
    std::string label;
    for (;;) {
        int c = gtch();
        // The end of the input closes the label too, so a missing ";" cannot keep the loop
        // running.
        if (c == ';' || c == EOF) break;
        label += static_cast<char>(c);
    }
    return label;
}

// The longest leading decimal number of a label that starts with a digit ("75/80" is 75).
double leading_number(const char* label) {
    // Only the characters matched here are copied for strtod, which would otherwise read further:
    // "1e5" gives 1 and not 100000. A point with no digit after it is left out, so "7." gives 7.
    const char* p = label;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    if (*p == '.' && std::isdigit(static_cast<unsigned char>(p[1]))) {
        ++p;
        while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    }
    return std::strtod(std::string(label, p).c_str(), nullptr);
}

// condense / T nodes: the listed internal nodes of tree T other than its root collapse.
void condense_tree_nodes() {
    int t = read_int_arg();
    check_tree_number(t);
    int32_t* tree = mem_tree[t];
    int n = tree[nt];
    uint8_t* marks = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(n) + 1);
    if (!parse_scope_list(marks, 0, n, "internal node", nullptr))
        error_exit("Must specify a set of nodes to condense");
    int32_t* removed = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    // The list may name taxa and the root, since its range starts at 0, but only nodes above nt
    // are passed on.
    for (int v = nt + 1; v < n; ++v) removed[v] = listed(marks, v);
    renumber_tree(tree, removed);
    canonical_renumber(tree);
    recalctree = 1;
}

// condense /* nodes | =label | <V | >V: chosen internal nodes of the tag tree collapse, the
// other labels staying with their groups.
void condense_tag_nodes() {
    if (!txtdatin) error_exit("No tag-tree");
    int n = txtr[nt];
    // Sized for all node numbers, because prune_tag_tree reads and rewrites nodz entries.
    int8_t* flags = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nodz));
    int c = peek_nonblank();
    if (c == '=') {
        gtch();
        std::string label = read_label_to_semicolon();
        for (int v = 0; v < n; ++v)
            if (label == txtrmsg[v]) flags[v] = 1;
        print_strings("Condensing all nodes labeled \"", label.c_str(), "\"");
        print_newline();
    } else if (c == '<' || c == '>') {
        gtch();
        double threshold = read_float_arg();
        // Without a value every numerical label would pass ">": refuse rather than guess.
        if (threshold < 0) error_exit("Expected number after", c == '<' ? "<" : ">");
        int count = 0, skipped = 0;
        for (int v = nt + 1; v < n; ++v) {
            const char* label = txtrmsg[v];
            // Only a leading digit makes a label numerical, so "-5" and ".5" are skipped. The
            // comparison below is strict: with "<75" the label "74/90" collapses and "75/80"
            // stays.
            if (!std::isdigit(static_cast<unsigned char>(label[0]))) {
                ++skipped;
                continue;
            }
            double value = leading_number(label);
            if (c == '>' ? value > threshold : value < threshold) {
                flags[v] = 1;
                ++count;
            }
        }
        std::snprintf(aprinbuf, sizeof aprinbuf, "Condensing %i nodes with tag %s than %f", count,
                      c == '>' ? "larger" : "less", threshold);
        print_strings(aprinbuf);
        if (skipped) {
            std::snprintf(aprinbuf, sizeof aprinbuf,
                          "\nNote: skipped %i groups without numerical tag", skipped);
            print_strings(aprinbuf);
        }
        print_newline();
    } else {
        uint8_t* marks = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(n) + 1);
        if (!parse_scope_list(marks, 0, n, "internal node", nullptr))
            error_exit("Must specify a set of nodes to condense");
        for (int v = 0; v < n; ++v) flags[v] = listed(marks, v);
    }
    // prune_tag_tree takes a flag on a taxon as an order to remove it, so taxa that were listed or
    // whose label matched must be cleared here, along with the root.
    for (int v = 0; v <= nt; ++v) flags[v] = 0;
    prune_tag_tree(flags);
}

}  // namespace

// Cheap enough to call for each tree, since the checks wait until more than a second has passed
// since the last full round. It returns false when the time limit is reached; last_brk_chk is then
// left alone, so the next call tests again.
bool poll_tree_loop() {
    if ((breakable == 1 || iamslave) && seconds_since(last_brk_chk) > 1.0) {
        if (autosave_results) autosave_trees();
        if (mytimeout && search_timed_out()) return false;
        check_user_interrupt(1);
        last_brk_chk = now_time(nullptr);
    }
    return true;
}

// A flag below nt removes that taxon and a flag above nt collapses that node; the one at nt has no
// effect, and flags is overwritten. The tree is changed first and the labels follow: an old group
// is found again in the new tree through one of its remaining taxa and the number of them.
void prune_tag_tree(int8_t* flags) {
    char* mark = ram_low_mark();
    uint64_t z = static_cast<uint64_t>(nodz);
    int32_t* old = ram_low_array<int32_t>(z);
    std::memcpy(old, txtr, vector_bytes());
    int oldn = old[nt];
    bool pruning = false;
    for (int i = 0; i < nodz; ++i) {
        // Entries from oldn on stand for no node of the old tree; the others become exactly 0 or
        // 1.
        flags[i] = i < oldn && flags[i] > 0 ? 1 : 0;
        if (i < nt && flags[i]) pruning = true;
    }
    if (pruning) {
        // Counted before txtr is touched, so the error leaves the tag tree as it was. An ancestor
        // of 0 means that the taxon is not in the tree.
        int left = 0;
        for (int t = 0; t < nt; ++t)
            if (old[t] != 0 && !flags[t]) ++left;
        if (left < 2) error_exit("Tree must have two or more taxa");
    }
    for (int i = 0; i < nodz; ++i) issupp[i] = i > nt ? flags[i] : 0;
    renumber_tree(txtr, issupp);
    if (pruning) {
        // The collapse has given the nodes new numbers, so flags made for the old ones no longer
        // fit and just those of the taxa go on.
        for (int i = nt; i < nodz; ++i) flags[i] = 0;
        prune_tree_to_taxa(txtr, flags);
    } else {
        canonical_renumber(txtr);
    }
    // Kept counts: the taxa below each old node that are still in the tag tree.
    int32_t* kept = ram_low_array<int32_t>(z);
    int32_t* now = ram_low_array<int32_t>(z);
    // now goes by new node numbers and kept by old ones. Removed taxa are then subtracted from
    // kept on the way up, except at the root, where the walks stop.
    terminals_below(old, kept);
    terminals_below(txtr, now);
    if (pruning)
        for (int t = 0; t < nt; ++t)
            if (flags[t] && old[t] != 0)
                for (int a = old[t]; a != nt; a = old[a]) --kept[a];
    // The label buffers of internal nodes are detached here and dealt out again below. Those of
    // the taxa stay, since taxa keep their numbers.
    char** rows = ram_low_array<char*>(z);
    for (int i = nt; i < nodz; ++i) {
        rows[i] = txtrmsg[i];
        txtrmsg[i] = nullptr;
    }
    uint8_t* placed = ram_low_array_zero<uint8_t>(z);
    uint8_t* superseded = ram_low_array_zero<uint8_t>(z);
    int32_t* queue = ram_low_array<int32_t>(z);
    // The old tree must be the last one walked before the loop, which reads lef and sis as
    // belonging to it.
    int internal = postorder_nodes(nodlist, old);
    // Children before parents, so that of the old nodes naming one group after the change the
    // lowest places its label and supersedes the others.
    for (int k = internal - 1; k >= 1; --k) {
        int v = nodlist[k];
        if (issupp[v] || superseded[v]) continue;
        // Searches the old group level by level for a taxon that is still in the new tree. When
        // none is left the group is gone and its label is not placed.
        int first = -1, qn = 0;
        queue[qn++] = v;
        for (int q = 0; q < qn && first < 0; ++q)
            for (int c = lef[queue[q]]; c >= 0; c = sis[c]) {
                if (c >= nt) {
                    queue[qn++] = c;
                } else if (txtr[c] != 0) {
                    first = c;
                    break;
                }
            }
        if (first < 0) continue;
        // Climbs until the node holds as many taxa as the group kept. In (0 (1 (2 3))) without
        // taxon 1, the groups (1 2 3) and (2 3) both keep 2 taxa: the inner one comes first and
        // labels the node of 2 and 3, and the outer one is superseded.
        int x = first;
        while (x != nt && now[x] < kept[v]) x = txtr[x];
        // A group cut down to one taxon stops at that taxon and has no node to label.
        if (x < nt || txtrmsg[x]) continue;
        txtrmsg[x] = rows[v];
        placed[v] = 1;
        for (int below = v, a = old[v]; a != nt && kept[a] == kept[below]; below = a, a = old[a])
            superseded[a] = 1;
    }
    // The root still stands for every taxon kept: unless a lower label now names that whole
    // set, it keeps its own label rather than a stray one.
    if (!txtrmsg[nt]) {
        txtrmsg[nt] = rows[nt];
        placed[nt] = 1;
    }
    // Every slot owns one row again: the rows not placed go, in order, to the empty slots
    // from the last down.
    int s = nodz - 1;
    // Each placed row filled one slot, so as many rows are left as slots are empty. Losing a row
    // would leave a slot without a buffer, and using one twice would make two nodes share a label.
    for (int i = nt; i < nodz; ++i) {
        if (placed[i]) continue;
        while (s > nt && txtrmsg[s]) --s;
        txtrmsg[s] = rows[i];
    }
    recompute_tag_sizes();
    ram_release_low(mark);
}

// Changes the chosen trees in place, or all trees when none is listed. Under rule 4 with doautowt
// off a tree can turn into several, the extra ones going to the end of the buffer; original keeps
// the count from before, so the loops visit just the trees that stood there at the start.
void condense_trees(int keep_constraints) {
    int rule = trees_engine_calls.get_collapse_rule();
    // Collapsing by swapping needs the search packing; the other rules full optimization.
    if (rule > 4)
        search_hooks.init_search_state();
    else if (rule && trees_in_mem)
        trees_engine_calls.prepare_optimization();
    // Taken after the preparation calls, so arena space they may have taken from the low end is
    // not released with this scratch.
    char* mark = ram_low_mark();
    int original = trees_in_mem;
    uint8_t* chosen = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(original) + 1);
    int32_t given = parse_scope_list(chosen, 0, original, "tree", treegroupname);
    int total = 0;
    for (int t = 0; t < original; ++t) {
        // Brought to exactly 0 or 1, because the next line adds the bytes up.
        chosen[t] = !given || listed(chosen, t);
        total += chosen[t];
    }
    uint8_t* excluded = nullptr;
    if (peek_nonblank() == '/') {
        gtch();
        if (rule == 4)
            error_exit("Cannot condense excluding taxa under rule 4\n(But condensing first and "
                       "then pruning is equivalent!)");
        excluded = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nt) + 1);
        parse_scope_list(excluded, 0, nt, "taxon", taxname);
        bool any = false;
        for (int t = 0; t < nt; ++t) {
            // Exactly 0 or 1, so the bytes mean the same when they are later passed on as int8_t.
            excluded[t] = listed(excluded, t);
            any = any || excluded[t];
        }
        // A list that names no taxon is treated as if no "/" had been given.
        if (!any) excluded = nullptr;
    }
    if (!jaking) reset_progress_timer();
    int32_t* marks = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    bool expanding = rule == 4 && !doautowt;
    int produced = 0, done = 0;
    if (expanding) {
        if (keep_constraints > 0)
            error_exit("Sorry, cannot use expansive rule 4 together with constraints");
        for (int t = original - 1; t >= 0; --t) {
            if (!chosen[t]) continue;
            report_progress(done++, total, "Condensing");
            // mark_supported adds the resolutions to the end of the tree buffer here; before
            // separates them from the trees already stored.
            int before = trees_in_mem;
            mark_supported(mem_tree[t], marks, nullptr);
            // One of the resolutions takes the place of the tree itself.
            if (trees_in_mem > before) {
                // Taking the last resolution means that its deletion moves none of the others. The
                // groups are copied with the tree, as they belong to the slot.
                int last = trees_in_mem - 1;
                std::memcpy(mem_tree[t], mem_tree[last], vector_bytes());
                std::memcpy(treegroup[t], treegroup[last],
                            sizeof(uint32_t) * static_cast<size_t>(treegroupcells));
                delete_tree(last);
            }
            for (int k = trees_in_mem - 1; k >= before; --k)
                for (int j = 0; j < before; ++j)
                    if (trees_equal(mem_tree[k], mem_tree[j])) {
                        // k runs downwards, so the new trees still to be compared lie below the
                        // deleted slot.
                        delete_tree(k);
                        break;
                    }
            // The 1 stands for the tree now in slot t. With before = 10 and three resolutions, one
            // goes to slot t and two stay at the end; if one of these is a duplicate, 11 trees
            // remain and 1 + 11 - 10 = 2 were produced.
            produced += 1 + trees_in_mem - before;
        }
    } else {
        if (keep_constraints > 0) constraint_hooks.alloc_upconstmat();
        for (int t = original - 1; t >= 0; --t) {
            if (!chosen[t]) continue;
            if (poll_tree_loop() && !jaking) report_progress_nobreak(done, total, "Condensing");
            ++done;
            int32_t* tree = mem_tree[t];
            // One array serves all trees of the loop, so the marks of the tree before must be
            // cleared.
            std::memset(marks, 0, vector_bytes());
            swapcollapse_exlist = excluded;
            mark_supported(tree, marks, excluded);
            int n = tree[nt];
            // mark_supported sets 1 for nodes to keep, while renumber_tree collapses those with 1,
            // so the marks are turned round. This needs them to be exactly 0 or 1.
            for (int v = nt; v < n; ++v) marks[v] = 1 - marks[v];
            if (keep_constraints > 0) constraint_hooks.prepare_tree_constraints(tree, marks);
            renumber_tree(tree, marks);
            // Pruning comes after the marks are used, as it can change the nodes they refer to.
            if (excluded) prune_tree_to_taxa(tree, reinterpret_cast<const int8_t*>(excluded));
            canonical_renumber(tree);
        }
    }
    // The exclusion list lived in this command's scratch.
    swapcollapse_exlist = nullptr;
    ram_release_low(mark);
    clear_progress_line();
    print_strings(int_to_str(total), " trees condensed ");
    if (expanding) print_strings("- producing ", int_to_str(produced), " trees ");
    trees_search_calls.show_collapse_rule();
    print_newline();
    if (keep_constraints > 0)
        print_message("Note: retained all constrained groups (even if unsupported)");
    recalctree = 1;
}

void cmd_condense() {
    require_trees();
    int keep = 0;
    if (peek_nonblank() == '[') {
        gtch();
        if (!consttag) error_exit("No constraints defined");
        keep = 1;
    }
    if (peek_nonblank() == '/') {
        gtch();
        // Neither helper releases the scratch it takes, so this is done here for both.
        char* mark = ram_low_mark();
        if (peek_nonblank() == '*') {
            gtch();
            condense_tag_nodes();
        } else {
            condense_tree_nodes();
        }
        ram_release_low(mark);
        return;
    }
    condense_trees(keep);
}

// The same taxon flags serve both targets: with "*" they go once to prune_tag_tree, otherwise to
// prune_tree_to_taxa for each chosen tree. An empty tree list means all trees, but an empty taxon
// list ends the command with nothing changed.
void cmd_pruntax() {
    require_trees();
    char* mark = ram_low_mark();
    bool tags = false;
    uint8_t* chosen = nullptr;
    int total = 0;
    if (peek_nonblank() == '*') {
        gtch();
        if (!txtdatin) error_exit("No tag-tree to prune...");
        tags = true;
    } else {
        chosen = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(trees_in_mem) + 1);
        int32_t given = parse_scope_list(chosen, 0, trees_in_mem, "tree", treegroupname);
        for (int t = 0; t < trees_in_mem; ++t) {
            chosen[t] = !given || listed(chosen, t);
            total += chosen[t];
        }
    }
    if (peek_nonblank() == '/') gtch();
    // The entries from nt up stay 0, so prune_tag_tree removes taxa without being asked to
    // collapse any node.
    int8_t* flags = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nodz));
    int c = peek_nonblank();
    if (c == '!') {
        gtch();
        for (int t = 0; t < nt; ++t) flags[t] = !taxact[t];
    } else if (tags && c == '=') {
        gtch();
        std::string label = read_label_to_semicolon();
        for (int t = 0; t < nt; ++t)
            if (txtr[t] != 0 && label == txtrmsg[t]) flags[t] = 1;
        print_strings("Prunning all terminals labeled \"", label.c_str(), "\"");
        print_newline();
    } else {
        uint8_t* taxa = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nt) + 1);
        if (!parse_scope_list(taxa, 0, nt, "taxon", taxname)) {
            ram_release_low(mark);
            return;
        }
        for (int t = 0; t < nt; ++t) flags[t] = listed(taxa, t);
    }
    if (tags) {
        prune_tag_tree(flags);
        ram_release_low(mark);
        return;
    }
    int done = 0;
    for (int t = 0; t < trees_in_mem; ++t) {
        if (!chosen[t]) continue;
        int32_t* tree = mem_tree[t];
        // Counted for each tree, since trees may hold different taxa. If 4 of a tree's 5 taxa are
        // flagged, one is left and the command stops; chosen trees in lower slots have been pruned
        // by then.
        int left = 0;
        for (int x = 0; x < nt; ++x)
            if (tree[x] != 0 && !flags[x]) ++left;
        if (left < 2)
            error_exit("Can't prun tree", int_to_str(t), " - tree must have two or more taxa");
        prune_tree_to_taxa(tree, flags);
        // Set with each tree, so that it holds even when a later tree ends the command.
        recalctree = 1;
        if (poll_tree_loop() && !jaking) report_progress_nobreak(++done, total, "Pruning");
    }
    clear_progress_line();
    recalctree = 1;
    ram_release_low(mark);
}

}  // namespace zem
