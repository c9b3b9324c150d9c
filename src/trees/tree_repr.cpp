// Ancestor vectors and the working form built from them; re-rooting, equality and the
// validity check. No output and no heap allocation: scratch from the arena's low end only.
#include "trees/tree_repr.h"
#include "data/data.h"
#include "interp/arena.h"
#include "trees/treebuf.h"

namespace zem {

// Children are linked in the order in which the climbs from the taxa, last to first, first
// reach them: each climb stops at the root or at a node some earlier climb went through.
void build_child_lists(const int32_t* tree, int32_t* first, int32_t* next, int32_t* last,
                       int32_t* forks) {
    for (int i = 0; i < nodz; ++i) first[i] = next[i] = last[i] = -1;
    if (forks)
        for (int i = 0; i < nodz; ++i) forks[i] = 0;
    for (int t = nt - 1; t >= 0; --t) {
        int a = tree[t];
        if (a == 0) continue;
        int child = t;
        while (a != nt && first[a] < 0) {
            first[a] = last[a] = child;
            if (forks) ++forks[a];
            child = a;
            a = tree[a];
        }
        if (forks) ++forks[a];
        if (first[a] < 0) first[a] = child;
        if (last[a] >= 0) next[last[a]] = child;
        last[a] = child;
    }
}

void anc_to_lefsis(const int32_t* tree) {
    char* mark = ram_low_mark();
    int32_t* last = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    build_child_lists(tree, lef, sis, last, nullptr);
    ram_release_low(mark);
}

// The list serves as the last-child scratch first; the breadth-first list then overwrites it
// from the front, which the linking no longer needs.
int postorder_nodes(int32_t* list, const int32_t* tree) {
    build_child_lists(tree, lef, sis, list, nodfork);
    int n = 0;
    list[n++] = nt;
    for (int i = 0; i < n; ++i)
        for (int c = lef[list[i]]; c >= 0; c = sis[c])
            if (c >= nt) list[n++] = c;
    return n;
}

// 1 when r is x's ancestor (or the root, which is every present node's ancestor).
static int hangs_below(const int32_t* tree, int x, int r) {
    if (r == nt) return 1;
    for (int a = tree[x]; a != nt; a = tree[a])
        if (a == r) return 1;
    return 0;
}

int reroot_anc(int32_t* tree, int x, int r) {
    if (tree[x] == r) return 1;
    if (tree[x] == 0) return 0;
    int n = tree[nt];
    // The root cannot hang from anything, and r must lie on x's path to the root; checked
    // before anything is written so that a refused call leaves the tree as it was.
    if (x == nt || x >= n || !hangs_below(tree, x, r)) return 0;
    int found = 0, third = -1;
    for (int i = n - 1; i >= 0 && found < 3; --i)
        if (tree[i] == r && ++found == 3) third = i;
    if (third >= 0) {
        for (int i = 0; i < n; ++i)
            if (tree[i] == r) tree[i] = n;
        tree[third] = r;
        tree[n] = r;
        tree[nt] = ++n;
        if (tree[x] == r) {
            canonical_renumber(tree);
            return 1;
        }
    }
    int a = tree[x], c = a;
    if (tree[a] != r) {
        int below = a, cur = tree[a];
        while (tree[cur] != r) {
            int above = tree[cur];
            tree[cur] = below;
            below = cur;
            cur = above;
        }
        tree[cur] = below;
        c = cur;
    }
    for (int i = 0; i < n; ++i)
        if (tree[i] == r) tree[i] = c;
    tree[x] = r;
    tree[a] = r;
    canonical_renumber(tree);
    return 1;
}

int trees_equal(const int32_t* a, const int32_t* b) {
    if (a[nt] != b[nt]) return 0;
    for (int i = a[nt] - 1; i >= 0; --i)
        if (a[i] != b[i]) return 0;
    return 1;
}

// Beyond the counts, every present node must hang from the root or an internal node in use,
// and every internal node must reach the root: a vector received from elsewhere must not send
// a later climb out of range or round a cycle.
int tree_is_valid(const int32_t* tree) {
    int n = tree[nt];
    if (n > nodz || n <= nt) return 0;
    for (int t = 0; t < nt; ++t)
        if (tree[t] != 0 && (tree[t] < nt || tree[t] >= n)) return 0;
    char* mark = ram_low_mark();
    int32_t* children = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    int32_t* seen = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    int ok = 1;
    for (int i = 0; i < n && ok; ++i) {
        if (i == nt) continue;
        int a = tree[i];
        if (i > nt && (a < nt || a >= n))
            ok = 0;
        else if (a != 0)
            ++children[a];
    }
    for (int v = nt + 1; v < n && ok; ++v)
        if (children[v] < 2) ok = 0;
    // seen: 1 reaches the root, v + 2 met on the climb from v (met again: a cycle).
    seen[nt] = 1;
    for (int v = nt + 1; v < n && ok; ++v) {
        int a = v;
        while (seen[a] == 0) {
            seen[a] = v + 2;
            a = tree[a];
        }
        if (seen[a] != 1) ok = 0;
        for (int b = v; seen[b] == v + 2; b = tree[b]) seen[b] = 1;
    }
    ram_release_low(mark);
    return ok;
}

}  // namespace zem
