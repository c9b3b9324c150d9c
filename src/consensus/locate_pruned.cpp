// Where pruned taxa (or whole groups) attach in each tree, shown as letters on the strict
// consensus of the remaining taxa. Reached from "nelsen" only; stored trees are only read (a
// collapsed copy is made when temporary collapsing is on).
#include "consensus/consensus.h"
#include "consensus/group_table.h"
#include "consensus/nelsen_cmds.h"
#include "consensus/strict.h"
#include "data/data.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "engine/collapse.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "trees/renumber.h"
#include "trees/treebuf.h"
#include <bit>
#include <cstdio>
#include <cstring>

namespace zem {

// Each item takes one bit of a 64-bit mask and one letter from item_letter, so a larger limit must
// fit both. At 50, the last index, 49, gives "Y".
constexpr int max_located_items = 50;

// Letters of the items in order: "a" to "y", then "A" onwards.
static char item_letter(int index) {
    return static_cast<char>(index < 25 ? 'a' + index : 'A' + index - 25);
}

static bool set_has(const uint32_t* set, int t) { return (set[t / 32] >> (t % 32)) & 1u; }

// Letters before ">" stand for attachments on the branch leading to the node, those after it for
// attachments at the node itself or somewhere inside it. With first = 5 and second = 2 the label
// is "ac>b"; with first = 0 it begins with ">". Letters beyond the 2 * Namesize room are dropped,
// keeping a place for the closing zero.
static void write_label(char* label, uint64_t first, uint64_t second) {
    size_t room = static_cast<size_t>(2 * Namesize), k = 0;
    auto put = [&](char c) {
        if (k + 1 < room) label[k++] = c;
    };
    for (int i = 0; i < max_located_items; ++i)
        if (first >> i & 1) put(item_letter(i));
    if (second) {
        put('>');
        for (int i = 0; i < max_located_items; ++i)
            if (second >> i & 1) put(item_letter(i));
    }
    label[k] = 0;
}

// Builds the strict consensus Q0 without the pruned taxa, reduces the listed items to the
// outermost ones, and builds a second consensus q in out without the located taxa as well. Each
// flagged tree is then searched for the attachment point of every item, which is translated to a
// node of q and recorded as a bit there. The caller's pruned array is changed: the located taxa
// are added to it.
void locate_pruned_taxa(int32_t* out, int8_t* tree_flags, int8_t* pruned) {
    read_nonblank();
    uint64_t z = static_cast<uint64_t>(nodz);
    int8_t* items = ram_low_array_zero<int8_t>(z);
    char** names = ram_low_array<char*>(z);
    for (int v = 0; v < nodz; ++v) names[v] = v < nt ? taxname[v] : nullptr;
    parse_scope_list(reinterpret_cast<uint8_t*>(items), 0, nodz, "taxon", names);
    // The root holds every taxon of the consensus, so it cannot be an item.
    items[nt] = 0;
    clear_node_labels();
    int8_t* orig_pruned = ram_low_array<int8_t>(static_cast<uint64_t>(nt));
    std::memcpy(orig_pruned, pruned, static_cast<size_t>(nt));
    if (collapse_consensuses && get_collapse_rule() > 3)
        error_exit("For locating pruned taxa, trees can be collapsed with rule 1 or less;\nrules "
                   "4, SPR, or TBR cannot be used for locating pruned taxa...");
    int n = trees_in_mem;
    int32_t* q0 = ram_low_array<int32_t>(z);
    strict_consensus(mem_tree, q0, n, tree_flags, pruned, 0);
    // Taxa left out of Q0 (listed or unshared): the same for every per-node set below.
    int8_t* base_excl = ram_low_array<int8_t>(static_cast<uint64_t>(nt));
    for (int t = 0; t < nt; ++t) base_excl[t] = pruned[t] > 0 ? 1 : 0;

    // Only the per-node taxon sets are wanted here, no stored groups, hence a capacity of 1.
    setup_group_table(base_excl, 1, 0);
    cur_tree = q0;
    nodcnt = q0[nt];
    compute_node_sets();
    // A copy is needed because compute_node_sets overwrites node_sets for every tree read below,
    // while the items stay defined by Q0's nodes.
    uint32_t* q0sets = ram_low_array<uint32_t>(z * static_cast<uint64_t>(set_row_words));
    std::memcpy(q0sets, node_sets, sizeof(uint32_t) * z * static_cast<size_t>(set_row_words));
    auto q0set = [&](int v) { return q0sets + static_cast<int64_t>(v) * set_row_words; };

    // Only the outermost items stay flagged; nodes beyond Q0 are no items.
    int q0end = q0[nt];
    for (int v = q0end; v < nodz; ++v) items[v] = 0;
    for (int v = 0; v < nodz; ++v)
        if (items[v] < 0) items[v] = 0;
    // Flags are first pushed down from listed nodes to their taxa, then raised to any node whose
    // taxa are all flagged. Listing both taxa of a two-taxon group thus gives the same single item
    // as listing its node.
    for (int v = nt + 1; v < q0end; ++v)
        if (items[v])
            for (int t = 0; t < nt; ++t)
                if (set_has(q0set(v), t)) items[t] = 1;
    for (int v = nt + 1; v < q0end; ++v) {
        bool all = true;
        for (int t = 0; t < nt && all; ++t)
            if (set_has(q0set(v), t) && !items[t]) all = false;
        if (all) items[v] = 1;
    }
    int8_t* before = ram_low_array<int8_t>(z);
    std::memcpy(before, items, static_cast<size_t>(nodz));
    int counted = 0;
    for (int v = 0; v < q0end; ++v) {
        // A flagged taxon absent from Q0 has no ancestors to test: it keeps its flag and is left
        // out of counted, but total_items includes it.
        if (!items[v] || v == nt || (v < nt && q0[v] == 0)) continue;
        for (int a = q0[v]; a != nt; a = q0[a])
            if (before[a]) {
                items[v] = 0;
                break;
            }
        counted += items[v] != 0;
    }
    if (!counted) error_exit("Must specify taxa to locate on pruned consensus");
    int total_items = 0;
    for (int v = 0; v < nodz; ++v) total_items += items[v] != 0;
    if (total_items > max_located_items)
        error_printf("Cannot show location for more than %i taxa/nodes", max_located_items);

    // L: the located taxa; the listed ones and those below listed nodes leave the consensus.
    uint32_t* located = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(set_row_words));
    // Stays false only when no located taxon was still in Q0; then q would equal Q0 and the second
    // consensus is spared.
    bool changed = false;
    for (int v = 0; v < q0end; ++v) {
        if (!items[v]) continue;
        if (v > nt) changed = true;
        for (int t = 0; t < nt; ++t) {
            bool in = v < nt ? t == v : set_has(q0set(v), t);
            if (!in) continue;
            located[t / 32] |= 1u << (t % 32);
            if (pruned[t] <= 0) {
                pruned[t] = 1;
                changed = true;
            }
        }
    }
    int32_t* q = out;
    if (changed)
        strict_consensus(mem_tree, q, n, tree_flags, pruned, 0);
    else
        std::memcpy(q, q0, sizeof(int32_t) * z);
    int32_t* qcount = ram_low_array<int32_t>(z);
    count_terminals_per_node(q, qcount);

    int* letter_of = ram_low_array<int>(z);
    int letters = 0;
    for (int v = 0; v < nodz; ++v) letter_of[v] = items[v] ? letters++ : -1;
    uint64_t* first_str = ram_low_array_zero<uint64_t>(z);
    uint64_t* second_str = ram_low_array_zero<uint64_t>(z);
    int32_t* copy = ram_low_array<int32_t>(z);
    int32_t* marks = ram_low_array<int32_t>(z);
    int32_t* outside = ram_low_array<int32_t>(z);
    bool collapsing = collapse_consensuses && get_collapse_rule() != 0;
    int listed = 0;
    for (int i = 0; i < n; ++i) listed += tree_flags[i] >= 1;
    int done = 0;
    for (int i = 0; i < n; ++i) {
        if (tree_flags[i] < 1) continue;
        report_progress(done++, listed, "Checking groups");
        // Collapsing renumbers the tree, so it works on a copy and the stored tree keeps its
        // nodes.
        std::memcpy(copy, mem_tree[i], sizeof(int32_t) * z);
        if (collapsing) {
            mark_unsupported_nodes_arg(copy, marks, reinterpret_cast<const uint8_t*>(base_excl));
            renumber_tree(copy, marks);
        }
        int32_t* tree = copy;
        cur_tree = tree;
        nodcnt = tree[nt];
        compute_node_sets();
        // Counts the taxa below each node that also remain after the located ones go. A zero marks
        // a node made up of located taxa alone, which has no counterpart in q and is climbed past
        // below.
        for (int v = 0; v < nodcnt; ++v) {
            const uint32_t* set = node_set(v);
            int k = 0;
            for (int w = 0; w < set_words; ++w) k += std::popcount(set[w] & ~located[w]);
            outside[v] = k;
        }
        for (int item = 0; item < nodz; ++item) {
            if (!items[item]) continue;
            int x;
            if (item < nt) {
                if (tree[item] == 0) continue;
                x = tree[item];
                while (x != nt && outside[x] == 0) x = tree[x];
            } else {
                const uint32_t* want = q0set(item);
                int u = -1;
                // Any member of the group will do as the starting point: the climb stops at the
                // first node whose set holds the whole group, and the attachment is sought from
                // that node's parent.
                for (int t = 0; t < nt && u < 0; ++t)
                    if (set_has(want, t)) u = t;
                if (u < 0 || tree[u] == 0) continue;
                x = tree[u];
                for (;;) {
                    const uint32_t* have = node_set(x);
                    bool holds = true;
                    for (int w = 0; w < set_words && holds; ++w) holds = (want[w] & ~have[w]) == 0;
                    if (holds || x == nt) break;
                    x = tree[x];
                }
                if (x != nt) x = tree[x];
                while (x != nt && outside[x] == 0) x = tree[x];
            }
            int k = outside[x];
            int t = -1;
            const uint32_t* xs = node_set(x);
            // Picks one remaining taxon below x to lead from this tree into q, whose internal
            // nodes are numbered differently.
            for (int w = set_words - 1; w >= 0 && t < 0; --w) {
                uint32_t bits = xs[w] & ~located[w];
                if (bits) t = 32 * w + std::countr_zero(bits);
            }
            uint64_t bit = uint64_t{1} << letter_of[item];
            int d;
            bool second;
            if (x != nt && t >= 0 && q[t] != 0) {
                // Finds the smallest node of q holding t and at least k taxa. If it holds more
                // than k, the group at x is not in q and the item falls somewhere inside d.
                d = t;
                while (d != nt && qcount[d] < k) d = q[d];
                // Finds the lowest node above t with the same remaining taxa as x. In ((A,B),item)
                // that is the node of A and B, below x, so the item sits on its branch; in
                // (A,B,item) it is x itself, so the letter goes after ">".
                int y = tree[t];
                while (y != nt && outside[y] < k) y = tree[y];
                second = d >= nt && (y == x || qcount[d] != k);
            } else {
                d = nt;
                second = k != qcount[nt];
            }
            // Trees that agree set the same bit, so a letter shows once per place; trees that
            // disagree spread it over several nodes.
            if (second)
                second_str[d] |= bit;
            else
                first_str[d] |= bit;
        }
    }
    clear_progress_line();

    // Called twice because the legend drawings clear the node labels.
    auto put_labels = [&] {
        clear_node_labels();
        for (int v = 0; v < q[nt]; ++v)
            if (first_str[v] || second_str[v]) write_label(nodmsg[v], first_str[v], second_str[v]);
    };
    put_labels();
    std::snprintf(treetitle, sizeof treetitle, "Strict consensus of %i trees", listed);
    draw_tree(q, nt);
    print_strings("Legends:\n");
    int keep_store = store_treemsg;
    store_treemsg = 0;
    for (int item = 0; item < nodz; ++item) {
        if (!items[item]) continue;
        char c = item_letter(letter_of[item]);
        if (item < nt) {
            print_formatted("%c: %s (%i)\n", c, taxname[item], item);
        } else {
            std::snprintf(treetitle, sizeof treetitle, "%c: node %i of consensus", c, item);
            clear_node_labels();
            // Node items carry Q0's numbers, so they are drawn from Q0 and not from q.
            draw_tree(q0, item);
        }
    }
    store_treemsg = keep_store;
    put_labels();
    print_newline();
    restore_name_arrays();
}

}  // namespace zem
