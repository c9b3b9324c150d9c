// The working form of a tree built from an ancestor vector (binary in packed numbering, or any
// number of children in full numbering) and the level-order node list with terminal counts.
// No allocation, no output.
#include "engine/frame_tree_form.h"
#include "data/data_state.h"
#include "engine/kernels.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "trees/treebuf_state.h"
#include <algorithm>

namespace zem {

// Each terminal climbs until it reaches a node that already has a child: there it becomes
// the second child and the climb stops, since the path above was walked before.
void anc_to_lrs(const int32_t* tree) {
    // The tables are told apart from each other and from the tree, so that no store makes the
    // climb read a table or a count again.
    int32_t* __restrict fork = nodfork;
    int32_t* __restrict left = lef;
    int32_t* __restrict right = rig;
    int32_t* __restrict sister = sis;
    const int32_t* __restrict anc = tree;
    std::fill_n(fork, hinod, 0);
    const int32_t mark = anc[ntax];
    for (int t = ntax - 1; t >= 0; --t) {
        if (anc[t] == 0 || anc[t] == mark) continue;
        int c = t;
        for (int a = anc[c]; a != mark; c = a, a = anc[a]) {
            if (fork[a] == 0) {
                left[a] = c;
                fork[a] = 1;
                continue;
            }
            const int l = left[a];
            right[a] = c;
            sister[l] = c;
            sister[c] = l;
            ++fork[a];
            break;
        }
    }
}

int make_nodlist(int32_t* list) {
    const int n = level_order_nodes(list);
    for (int i = n - 1; i >= 0; --i) take_node_size(list[i]);
    return n;
}

// Each terminal climbs until it reaches a node that already has a child: there it is
// appended to the node's children and the climb stops.
int anc_to_lrs_nt(const int32_t* tree) {
    for (int v = 0; v < hinod; ++v) nodfork[v] = 0;
    const int32_t mark = tree[nt];
    int binary = 1;
    for (int t = nt - 1; t >= 0; --t) {
        if (tree[t] == 0 || tree[t] == mark) continue;
        int c = t;
        for (int a = tree[c]; a != mark; c = a, a = tree[a]) {
            sis[c] = -1;
            if (nodfork[a] == 0) {
                lef[a] = rig[a] = c;
                nodfork[a] = 1;
                continue;
            }
            sis[rig[a]] = c;
            rig[a] = c;
            if (++nodfork[a] > 2) binary = 0;
            break;
        }
    }
    return binary;
}

}  // namespace zem
