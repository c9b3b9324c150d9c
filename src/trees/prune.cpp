// Restricting a tree to a subset of its taxa, in place. Linear in the number of nodes and
// allocation-free: it works in the global per-node arrays and writes the tree only once the
// taxon count has been checked.
#include "trees/prune.h"
#include "data/data.h"
#include "interp/errors.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <cstring>

namespace zem {

// nodfork: 1 for a node holding kept taxa; waglist: new number of a node, -1 while it has
// none; htulist: the output vector.
void prune_tree_to_taxa(int32_t* tree, const int8_t* remove) {
    int internal = postorder_nodes(nodlist, tree);
    int32_t* holds = nodfork;
    int kept = 0;
    for (int t = 0; t < nt; ++t) {
        if (tree[t] != 0 && remove[t] <= 0) {
            holds[t] = 1;
            waglist[t] = t;
            ++kept;
        } else {
            holds[t] = 0;
            htulist[t] = 0;
        }
    }
    if (kept < 2) error_exit("Tree must have two or more taxa");
    // Every node above the kept taxa's common ancestor has a single child holding them, so the
    // last node met, children first, with two such children is that ancestor.
    int top = nt;
    for (int i = internal - 1; i >= 0; --i) {
        int v = nodlist[i], marked = 0;
        for (int c = lef[v]; c >= 0; c = sis[c]) marked += holds[c];
        holds[v] = marked > 0;
        if (marked >= 2) top = v;
    }
    for (int i = 0; i < internal; ++i) waglist[nodlist[i]] = -1;
    waglist[top] = nt;
    int next = nt + 1;
    // A climb passes nodes with one child holding kept taxa and numbers the others; it stops at
    // the first numbered node, so no node is climbed through twice.
    for (int t = 0; t < nt; ++t) {
        if (!holds[t]) continue;
        int below = t, child = t, a = tree[t];
        while (waglist[a] < 0) {
            int c = lef[a];
            while (c >= 0 && (c == child || !holds[c])) c = sis[c];
            if (c >= 0) {
                waglist[a] = next++;
                htulist[waglist[below]] = waglist[a];
                below = a;
            }
            child = a;
            a = tree[a];
        }
        htulist[waglist[below]] = waglist[a];
    }
    htulist[nt] = next;
    std::memcpy(tree, htulist, sizeof(int32_t) * static_cast<size_t>(next));
}

}  // namespace zem
