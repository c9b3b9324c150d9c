// The entry of the agreement-subtree computation: the tree list and the check of taxon sets,
// the order of the phases (pre-processing, approximate heuristic, exact pass), the marking of
// the chosen clippings, and the outputs: the drawing, the listing of what to eliminate from
// the complete consensus, and the storing of one or every largest agreement subtree.
#include "consensus/agreement.h"
#include "consensus/agreement_state.h"
#include "consensus/group_table.h"
#include "consensus/temp_collapse.h"
#include "data/data.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "search/schsup/store_trees.h"
#include "trees/prune.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <cstring>

namespace zem {

namespace {

// Marks a consensus node and everything below it; terminals go into basmismsk.
void cut_consensus_subtree(int node, int8_t value, int32_t* stack) {
    // The explicit stack replaces recursion. A node is pushed once, by its parent, so nodz entries
    // are enough. Zero as the value undoes an earlier cut by the same walk, which is how the
    // enumeration takes back a trial clipping.
    int depth = 0;
    stack[depth++] = node;
    while (depth > 0) {
        int x = stack[--depth];
        node_cut[x] = value;
        if (x < nt) {
            if (value)
                mask_set(basmismsk, x);
            else
                mask_clear(basmismsk, x);
            continue;
        }
        for (int c = mast_first[x]; c >= 0; c = mast_next[c]) stack[depth++] = c;
    }
}

// Every cut mark goes but those of taxa absent from all listed trees.
void mast_clear_cut_marks() {
    for (int v = 0; v < nodz; ++v) node_cut[v] = v < nt ? tobewiped[v] : 0;
    for (int w = 0; w < mast_words; ++w) basmismsk[w] = 0;
}

// Works from the last entry of mast_nodes to the first, so that children have their final
// mast_size before the node above adds them up. Nodes with three children take the closed rule,
// larger ones the search in solve_polytomy. The results stay in mast_size, clip_combos and
// oneclipset.
void mast_exact_pass() {
    clipstodo = 0;
    // Only nodes with more than five children weigh in the progress total, 16 units each, so three
    // of them make 48.
    for (int i = 0; i < mast_inner; ++i) clipstodo += mast_nodfork[mast_nodes[i]] > 5 ? 16 : 0;
    clipsdone = passeshere = 0;
    report_progress(0, clipstodo, "Computing");
    for (int i = mast_inner - 1; i >= 0; --i) {
        int v = mast_nodes[i];
        int k = mast_nodfork[v];
        if (k <= 2) {
            // With at most two children nothing can conflict at this node, so no child is dropped
            // and the sizes simply add up.
            int sum = 0;
            for (int c = mast_first[v]; c >= 0; c = mast_next[c]) sum += mast_size[c];
            mast_size[v] = sum;
        } else if (k == 3) {
            int a = mast_first[v], b = mast_next[a], c = mast_next[b];
            clip_combos[v].count = 0;
            solve_trichotomy(v, a, b, c);
            check_clip_memory(0);
            // A first entry of -1 means that nothing is clipped at v. Otherwise the clipped
            // child's taxa go into basmismsk before the nodes above are worked on.
            if (oneclipset[v][0] >= 0) set_subtree_taxa(oneclipset[v][0], basmismsk, true);
        } else {
            solve_polytomy(v);
        }
    }
    // The root's size is now exact and no longer an upper bound; raising the lower bound to it
    // makes the size comparison in mast_settled hold.
    mast_lower[nt] = mast_size[nt];
    for (int w = 0; w < mast_words; ++w) basmismsk[w] = 0;
    for (int t = 0; t < nt; ++t) node_cut[t] = tobewiped[t];
    clear_progress_line();
}

// The root's bounds meet and every node that may lose children has its clipping.
bool mast_settled() { return mast_size[nt] == mast_lower[nt] && mast_fully_decided(); }

// Bit 2 of use_quick_guide runs the heuristic passes first. Alone and settled, they end in the
// final touch and the exact pass is skipped. Together with bit 1 they only supply a starting set
// for the exact pass. Unsettled, their removals are dropped and the exact pass starts afresh.
void compute_mast() {
    if ((use_quick_guide & 2) && !all_binary) {
        warn_user("Approximmate algorithm requested\nfor agreement subtree, but input trees\nare "
                  "non-binary.  Slower algorithm\nwill be used.");
        // Clearing the bits here also keeps the caller from labelling the result as approximate,
        // since it reads use_quick_guide after the computation.
        use_quick_guide = 0;
    }
    map_consensus_nodes();
    if (use_quick_guide & 2) {
        mast_postprocess();
        if (!mast_settled()) {
            // The passes could not settle every polytomy (a root polytomy of the reference
            // tree that another tree resolves): the taxa left need not agree, so the exact
            // computation takes over.
            use_quick_guide &= 1;
            mast_clear_cut_marks();
            rebuild_mast_consensus(0, 0);
        } else if (!(use_quick_guide & 1)) {
            mast_final_touch();
            return;
        } else {
            // Turns the clippings already decided into removed taxa, so that basmismsk describes
            // the whole approximate solution and not just what the passes took out.
            for (int u = mast_tree[nt] - 1; u >= nt; --u) {
                if (mast_nodfork[u] <= 2 || clip_combos[u].count == 0 || !oneclipset[u] ||
                    oneclipset[u][0] < 0)
                    continue;
                for (int j = 0; j < mast_nodfork[u] - 1 && oneclipset[u][j] >= 0; ++j)
                    set_subtree_taxa(oneclipset[u][j], basmismsk, true);
            }
            // node_cut falls back to the absent taxa, but basmismsk is not cleared here:
            // solve_polytomy reads it through holds_taxon_in_play to choose the children it starts
            // with.
            for (int t = 0; t < nt; ++t) node_cut[t] = tobewiped[t];
            rebuild_mast_consensus(0, 0);
        }
    }
    mast_exact_pass();
}

// A record's list is a run of combinations, each a length followed by that many node numbers. With
// count 2, the words 1, 7, 2, 8, 9 mean "clip 7" or "clip 8 and 9". Without storemoreclips only
// the first combination is printed.
void list_mast_clippings(int end) {
    print_strings("\nFrom complete consensus, eliminate: ");
    print_newline();
    for (int v = nt; v < end; ++v) {
        const clip_combo_rec& rec = clip_combos[v];
        // A leading length of zero is a node that was decided with nothing to clip, so it has no
        // line in the listing.
        if (mast_nodfork[v] <= 2 || rec.count == 0 || rec.list[0] == 0) continue;
        if (storemoreclips) {
            print_formatted("\n   node %3i, %i combinations: ", v, static_cast<int>(rec.count));
            print_newline();
            print_newline();
            const uint32_t* p = rec.list;
            for (uint32_t i = 1; i <= rec.count; ++i) {
                uint32_t n = *p++;
                print_formatted("       %3i) ", static_cast<int>(i));
                for (uint32_t j = 0; j < n; ++j) {
                    if (j > 0) {
                        print_strings(", ");
                        // The break comes before the 12th, 24th and later twelfth entries, so the
                        // first line holds 11 numbers and the following ones 12.
                        if ((j + 1) % 12 == 0) print_strings("\n            ");
                    }
                    print_formatted("%i", static_cast<int>(p[j]));
                }
                p += n;
                print_newline();
            }
        } else {
            print_formatted("\n   node %3i: ", v);
            for (uint32_t j = 0; j < rec.list[0]; ++j) {
                if (j > 0) print_strings(", ");
                print_formatted("%i ", static_cast<int>(rec.list[1 + j]));
            }
            print_newline();
        }
    }
    print_newline();
}

// The enumeration of every largest agreement subtree.
struct mast_enumeration {
    int32_t* nodes = nullptr;
    int count = 0;
    int32_t* stack = nullptr;
    const int32_t* source = nullptr;
};
mast_enumeration mast_enum;

// Builds the tree in the slot just past the stored ones, so the caller must have checked that
// trees_in_mem is below maxtrees. The whole reference tree is copied and then pruned by the
// current cut marks.
void store_mast_copy() {
    int slot = trees_in_mem;
    int32_t* tree = mem_tree[slot];
    std::memcpy(tree, mast_enum.source, sizeof(int32_t) * static_cast<size_t>(nodz));
    prune_tree_to_taxa(tree, node_cut);
    add_tree_slot(nullptr, 0);
    ++clipsdone;
    if (clipsdone % 10 == 0) report_progress(clipsdone / 10, clipstodo, "Copying trees");
}

// Returns false once the tree buffer is full.
bool enumerate_mast_combos(int from) {
    // groups_done is the depth of the recursion in polytomies. When it reaches groups_to_do, each
    // polytomy has had its choice made and the cut marks describe one complete agreement subtree.
    if (groups_done == groups_to_do) {
        if (trees_in_mem < maxtrees) store_mast_copy();
        return trees_in_mem < maxtrees;
    }
    int j = from;
    while (j < mast_enum.count && mast_nodfork[mast_enum.nodes[j]] <= 2) ++j;
    if (j >= mast_enum.count) return true;
    int v = mast_enum.nodes[j];
    ++groups_done;
    bool go_on = true;
    // A choice higher up has already removed this node, so its own combinations would give the
    // same tree again; it is passed once. With 3 choices above and 2 below, one of the three
    // cutting the lower node, 2 * 2 + 1 = 5 trees result.
    if (node_cut[v]) {
        go_on = enumerate_mast_combos(j + 1);
    } else if (clip_combos[v].count > 0) {
        const uint32_t* p = clip_combos[v].list;
        for (uint32_t i = 0; i < clip_combos[v].count && go_on; ++i) {
            uint32_t n = *p++;
            for (uint32_t q = 0; q < n; ++q)
                cut_consensus_subtree(static_cast<int>(p[q]), 1, mast_enum.stack);
            go_on = enumerate_mast_combos(j + 1);
            // The marks must be taken back before the next combination, which has to start from
            // the state that held on entry.
            for (uint32_t q = 0; q < n; ++q)
                cut_consensus_subtree(static_cast<int>(p[q]), 0, mast_enum.stack);
            p += n;
        }
    }
    --groups_done;
    return go_on;
}

void store_mast_trees() {
    if (!storemoreclips) {
        std::memcpy(mem_tree[trees_in_mem], mast_tree, sizeof(int32_t) * static_cast<size_t>(nodz));
        add_tree_slot("Agreement_Subtree(s)", 0);
        return;
    }
    // Kept as a double because the product of the combination counts can exceed an integer. It is
    // an upper limit: combinations at nodes cut from above are not multiplied in practice.
    double product = 1;
    for (int i = 0; i < mast_inner; ++i) {
        int v = mast_nodes[i];
        if (mast_nodfork[v] > 2 && clip_combos[v].count) product *= clip_combos[v].count;
    }
    // Progress moves one unit per ten copies, so 45 combinations give 4 units; the cap keeps the
    // cast within int.
    clipstodo = product / 10 > 2e9 ? 2000000000 : static_cast<int>(product / 10);
    // The cuts made for the single subtree must go before the enumeration, which would otherwise
    // pass over the nodes they cover.
    mast_clear_cut_marks();
    rebuild_mast_consensus(0, 1);
    groups_to_do = 0;
    // The test has to match the one that skips nodes in enumerate_mast_combos, or the depth would
    // not reach groups_to_do at a complete choice.
    for (int i = 0; i < mast_inner; ++i) groups_to_do += mast_nodfork[mast_nodes[i]] > 2;
    groups_done = 0;
    mast_enum.nodes = mast_nodes;
    mast_enum.count = mast_inner;
    mast_enum.stack = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    mast_enum.source = mem_tree[mast_reference];
    clipsdone = 0;
    int first = trees_in_mem;
    enumerate_mast_combos(0);
    clear_progress_line();
    if (trees_in_mem == maxtrees && product > clipsdone) {
        print_newline();
        print_formatted("\nNote: tree buffer is full.  Saved only %i trees.", clipsdone);
        print_newline();
        print_newline();
    }
    if (trees_in_mem > first) {
        print_formatted("Saved agreement subtrees as trees %i-%i", first, trees_in_mem - 1);
        print_newline();
        auto_treegroup(first, trees_in_mem, "Agreement_Subtree(s)");
    }
}

}  // namespace

void agreement_subtree(int mode, int flags) {
    require_trees();
    if (mode == 0) ensure_tree_space();
    ram_unlock(&schtag);
    ram_unlock(&opttag);
    cancel_temp_collapse("To compute agreement subtree(s),");
    require_trees();
    use_quick_guide = flags;
    if ((flags & 2) && trees_in_mem > 65535) {
        warn_user("Approximmate algorithm for agreement subtree\ncannot be applied to more than "
                  "65535 trees.\nOnly the exhustive algorithm will be used.");
        // Only use_quick_guide changes. flags keeps the request, so a call without bit 1 still
        // ends with a single subtree.
        use_quick_guide = 1;
    }
    int T = trees_in_mem;
    tree_listed = ram_low_array_zero<int8_t>(static_cast<uint64_t>(T));
    if (!parse_scope_list(reinterpret_cast<uint8_t*>(tree_listed), 0, T, "tree", nullptr))
        std::memset(tree_listed, 1, static_cast<size_t>(T));
    mast_reference = -1;
    // The first listed tree is the reference, so the taxon check below needs to look only at later
    // trees.
    for (int i = 0; i < T && mast_reference < 0; ++i)
        if (tree_listed[i] >= 1) mast_reference = i;
    if (mast_reference < 0) error_exit("No trees specified");
    if (peek_nonblank() == '/') read_nonblank();
    node_cut = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nodz));
    tobewiped = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nodz));
    const int32_t* ref = mem_tree[mast_reference];
    for (int t = 0; t < nt; ++t) {
        // An ancestor of zero means that the taxon is not in the tree.
        bool present = ref[t] != 0;
        for (int i = mast_reference + 1; i < T; ++i)
            if (tree_listed[i] >= 1 && (mem_tree[i][t] != 0) != present)
                error_exit("Taxon", taxname[t],
                           "is present in some trees but absent in others\nAgreement subtrees "
                           "require identical taxon sets for all trees!");
        if (!present) tobewiped[t] = 1;
    }
    // These must be set before mast_preprocess, because the early bounds and clippings depend on
    // them.
    storemoreclips = 0;
    mast_slack = 1;
    mast_preprocess();
    if ((flags & 1) && (mode == 0 || mode == 2)) {
        storemoreclips = 1;
        // Without slack the search also follows branches that can only equal the best size, which
        // is needed to find the ties.
        mast_slack = 0;
        if (mast_settled()) {
            print_strings("\nNote: agreement subtree is trivial\n");
            print_strings("      Only one tree will be saved saved/listed\n");
            print_newline();
            storemoreclips = 0;
        } else {
            compute_mast();
        }
    } else if (!mast_settled()) {
        compute_mast();
    }
    // Read before the rebuild below, because the listing needs the node range to which the
    // clippings refer.
    int end = mast_tree[nt];
    char* mark = ram_low_mark();
    int32_t* stack = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    for (int u = end - 1; u >= nt; --u) {
        // A node already removed with a clipping applied earlier in this loop needs no cut of its
        // own.
        if (mast_nodfork[u] <= 2 || node_cut[u] != 0 || !oneclipset[u] || oneclipset[u][0] < 0)
            continue;
        for (int j = 0; j < mast_nodfork[u] - 1 && oneclipset[u][j] >= 0; ++j)
            cut_consensus_subtree(oneclipset[u][j], 2, stack);
    }
    ram_release_low(mark);
    rebuild_mast_masked(1);
    int size = 0;
    for (int t = 0; t < nt; ++t) size += mast_tree[t] != 0;
    // compute_mast may have dropped the approximate bit, so use_quick_guide is read here rather
    // than flags.
    bool approx = (use_quick_guide & 2) != 0;
    if (mode == 1) {
        clear_node_labels();
        std::snprintf(treetitle, sizeof treetitle,
                      approx ? "Agreement subtree, approx. algorithm (%i taxa)"
                             : "Agreement subtree (%i taxa)",
                      size);
        draw_tree(mast_tree, nt);
        print_newline();
        return;
    }
    print_formatted("Agreement subtree has %i taxa", size);
    if (approx) print_strings(" (approx.)");
    print_newline();
    if (mode == 0)
        store_mast_trees();
    else if (!approx)
        list_mast_clippings(end);
}

}  // namespace zem
