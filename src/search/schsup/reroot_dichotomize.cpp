// The random resolution of polytomies and the rerooting of starting trees. The draws are made
// in a fixed order (two per join), so a seed always gives the same resolution. Output only
// through the warnings; scratch from the arena's low end.
#include "search/schsup/reroot_dichotomize.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <cstdlib>

namespace zem {

// Sibling lists of the whole tree: lef the first child reached climbing from the terminals
// nt-1 down to 0, then each later child appended (rig the last one, sis -1 ending the list).
// nodfork counts children; 1 when no node has three or more.
static int child_lists(const int32_t* tree) {
    int n = tree[nt];
    for (int v = nt; v < n; ++v) {
        nodfork[v] = 0;
        lef[v] = rig[v] = -1;
    }
    int mark = n;
    for (int t = nt - 1; t >= 0; --t) {
        if (tree[t] == 0 || tree[t] == mark) continue;
        int c = t;
        for (int a = tree[t]; a != mark; a = tree[a]) {
            sis[c] = -1;
            if (nodfork[a] == 0) {
                lef[a] = rig[a] = c;
                nodfork[a] = 1;
                c = a;
                continue;
            }
            sis[rig[a]] = c;
            rig[a] = c;
            ++nodfork[a];
            break;
        }
    }
    for (int v = nt; v < n; ++v)
        if (nodfork[v] > 2) return 0;
    return 1;
}

void join_under_new_node(int a, int b, int32_t* tree) {
    int w = tree[nt];
    tree[w] = tree[b];
    tree[b] = w;
    tree[a] = w;
    tree[nt] = w + 1;
}

static void reroot_on_outgroup(int32_t* tree) {
    if (outgroup >= 0 && outgroup < nt && tree[outgroup] != 0) reroot_anc(tree, outgroup, nt);
}

// One node of k children: positions 0..k-1 hold the children, each a free piece; join s
// creates the node at position k+s. slot[q] is the free piece (named by its position) the
// node at position q belongs to, top[p] the top node of the piece at position p.
static void resolve_node(int32_t* tree, int v, int32_t* node, int32_t* slot, int32_t* top,
                         uint8_t* is_free) {
    int k = 0;
    for (int c = lef[v]; c >= 0; c = sis[c]) {
        node[k] = top[k] = c;
        slot[k] = k;
        is_free[k] = 1;
        ++k;
    }
    for (int i = k; i < 2 * k; ++i) is_free[i] = 0;
    for (int s = 0; s <= k - 3; ++s) {
        int r1 = std::rand() % (k - s);
        int r2 = std::rand() % (k + s);
        int p = 0;
        for (int seen = -1;; ++p)
            if (is_free[p] && ++seen == r1) break;
        int q = r2;
        while (slot[q] == p) q = q + 1 > k + s - 2 ? 0 : q + 1;
        int target = node[q], other = slot[q];
        join_under_new_node(top[p], target, tree);
        int made = k + s;
        node[made] = tree[nt] - 1;
        if (target == top[other]) {
            top[p] = node[made];
            is_free[other] = 0;
            for (int i = 0; i < made; ++i)
                if (slot[i] == other) slot[i] = p;
            slot[made] = p;
        } else {
            is_free[p] = 0;
            for (int i = 0; i < made; ++i)
                if (slot[i] == p) slot[i] = other;
            slot[made] = other;
        }
    }
}

int reroot_dichotomize_trees(int32_t* tree, unsigned seed, int reroot, int quiet) {
    if (child_lists(tree)) {
        if (!reroot) return 0;
        if (!quiet && outgroup >= 0 && outgroup < nt && tree[outgroup] != 0 && tree[outgroup] != nt)
            warn_printf("Trees will be rerooted on %s (current outgroup)", taxname[outgroup]);
        reroot_on_outgroup(tree);
        return 1;
    }
    int listed = 0;
    for (int v = tree[nt] - 1; v >= nt; --v)
        if (nodfork[v] > 2) nodlist[listed++] = v;
    if (!listed) return 0;
    if (!quiet) warn_user("Non-binary starting trees will be dichotomized (randomly)");
    std::srand(seed);
    char* mark = ram_low_mark();
    uint64_t room = 2 * static_cast<uint64_t>(nt) + 2;
    int32_t* node = ram_low_array<int32_t>(room);
    int32_t* slot = ram_low_array<int32_t>(room);
    int32_t* top = ram_low_array<int32_t>(room);
    uint8_t* is_free = ram_low_array_zero<uint8_t>(room);
    for (int i = listed - 1; i >= 0; --i) resolve_node(tree, nodlist[i], node, slot, top, is_free);
    ram_release_low(mark);
    if (reroot || (outgroup >= 0 && outgroup < nt && tree[outgroup] != 0 && tree[outgroup] != nt))
        reroot_on_outgroup(tree);
    return 1;
}

}  // namespace zem
