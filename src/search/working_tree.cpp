// The move primitives of the working tree and its depth and size helpers. They keep engine_tree,
// lef, rig and sis consistent by themselves and never touch state sets: the engine re-optimizes
// the paths a move changes. No allocation, no output, no failure.
#include "search/working_tree.h"
#include "data/data.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "trees/treebuf.h"

namespace zem {

int32_t* float_nodsize = nullptr;

int clip_node(int x) {
    int32_t* anc = engine_tree;
    const int root = ntax;
    const int a = anc[x];
    if (a == root) {
        // The root cannot move: terminal 0 is left alone under it.
        sis[0] = 0;
        rig[root] = 0;
        anc[0] = root;
        lef[root] = 0;
        anc[x] = x;
        return root;
    }
    const int s = sis[x], ss = sis[a], g = anc[a];
    lef[g] = s;
    sis[ss] = s;
    sis[s] = ss;
    anc[ss] = g;
    anc[s] = g;
    rig[g] = ss;
    return ss;
}

int paste_node(int x, int t) {
    int32_t* anc = engine_tree;
    const int root = ntax;
    if (t == 0) {
        sis[x] = 0;
        lef[root] = 0;
        anc[0] = root;
        sis[0] = x;
        rig[root] = x;
        anc[x] = root;
        return root;
    }
    const int a = anc[x], ts = sis[t], g = anc[t];
    anc[t] = a;
    anc[a] = g;
    lef[a] = t;
    rig[a] = x;
    sis[t] = x;
    sis[x] = t;
    lef[g] = ts;
    sis[ts] = a;
    rig[g] = a;
    sis[a] = ts;
    return g;
}

void reroot_clipped(int p, int q) {
    int32_t* anc = engine_tree;
    if (anc[p] == q || q < ntax) return;
    // The path p = u0, u1, ..., uk (the child of q): each ui below uk takes its old parent as a
    // child in the slot that held the node below it.
    const int u1 = anc[p];
    int prev = p, u = u1, up = anc[u1];
    while (up != q) {
        const int upup = anc[up];
        int other;
        if (lef[u] == prev) {
            lef[u] = up;
            other = rig[u];
        } else {
            rig[u] = up;
            other = lef[u];
        }
        anc[up] = u;
        sis[up] = other;
        sis[other] = up;
        prev = u;
        u = up;
        up = upup;
    }
    // uk closes q's old place: its child off the path and q's other child become sisters.
    const int w = lef[u] == prev ? rig[u] : lef[u];
    const int z = lef[q] == u ? rig[q] : lef[q];
    lef[u] = w;
    rig[u] = z;
    anc[w] = u;
    anc[z] = u;
    sis[w] = z;
    sis[z] = w;
    // q goes on the branch between p and u1; its own entry (the carried node) stays.
    lef[q] = p;
    rig[q] = u1;
    anc[p] = q;
    anc[u1] = q;
    sis[p] = u1;
    sis[u1] = p;
}

void compute_distoroot() {
    const int32_t* anc = engine_tree;
    const int root = ntax;
    distoroot[root] = 0;
    int n = 0;
    nodlist[n++] = lef[root];
    nodlist[n++] = rig[root];
    for (int i = 0; i < n; ++i) {
        const int v = nodlist[i];
        distoroot[v] = distoroot[anc[v]] + 1;
        if (v > root) {
            nodlist[n++] = lef[v];
            nodlist[n++] = rig[v];
        }
    }
}

int common_ancestor_by_depth(int a, int b) {
    const int32_t* anc = engine_tree;
    const int root = ntax;
    if (a == root || b == root) return root;
    while (distoroot[a] > distoroot[b]) a = anc[a];
    while (distoroot[b] > distoroot[a]) b = anc[b];
    while (a != b) {
        a = anc[a];
        b = anc[b];
    }
    return a;
}

namespace {

// Ancestors common to both places lose and regain k, so the order of the two walks does not
// matter.
void move_counts(int32_t* size, int x, int from, int to) {
    const int32_t* anc = engine_tree;
    const int root = ntax;
    const int32_t k = size[x];
    if (from != root)
        for (int v = anc[from];; v = anc[v]) {
            size[v] -= k;
            if (v == root) break;
        }
    if (to != root)
        for (int v = anc[to];; v = anc[v]) {
            size[v] += k;
            if (v == root) break;
        }
    size[anc[x]] = size[x] + size[to];
}

}  // namespace

void update_nodesize_move(int x, int from, int to) {
    move_counts(tnodsize, x, from, to);
    if (is_float_constree && float_nodsize) move_counts(float_nodsize, x, from, to);
}

}  // namespace zem
