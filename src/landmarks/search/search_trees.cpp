// The tree operations on which the landmark side of a search builds a moved tree (re-rooting
// a clipped clade and joining it into a branch, on the child arrays in force), and the check
// of the weighting sets before a search. No output besides the refusal.
#include "data/data.h"
#include "interp/errors.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <vector>

namespace zem {

namespace {

// Both children of a search tree's node are each other's sisters.
void lm_set_children(int n, int a, int b, int32_t* anc) {
    lef[n] = a;
    rig[n] = b;
    sis[a] = b;
    sis[b] = a;
    anc[a] = n;
    anc[b] = n;
}

int lm_other_child(int n, int c) { return lef[n] == c ? rig[n] : lef[n]; }

}  // namespace

// The path from x's parent up to y turns round: each node on it keeps its other child and
// takes the node above it as its second; the node just below y takes y's other child.
void lm_reroot_clade(int x, int y, int32_t* anc) {
    if (x == y || anc[x] == y || y < ntax) return;
    int p = anc[x];
    int n = p, up = anc[p];
    int other = lm_other_child(p, x);
    for (;;) {
        if (up == y) {
            lm_set_children(n, other, lm_other_child(y, n), anc);
            break;
        }
        int next_up = anc[up], next_other = lm_other_child(up, n);
        lm_set_children(n, other, up, anc);
        n = up;
        up = next_up;
        other = next_other;
    }
    lm_set_children(y, x, p, anc);
}

void lm_join_clade(int c, int d, int32_t* anc) {
    int q = anc[c];
    if (d == 0) {
        lm_set_children(ntax, 0, c, anc);
        return;
    }
    int g = anc[d];
    int s = sis[d];
    lm_set_children(q, d, c, anc);
    anc[q] = g;
    lm_set_children(g, s, q, anc);
}

void lm_check_weight_sets() {
    if (!(xdovodu_stat && dovodu) || xdovodu_numpacksets <= 0 || !xdovodu_isinset_user) return;
    std::vector<uint8_t> kind;
    for (int c = 0; c < nc; ++c) {
        if (!charcodes[c].active) continue;
        int set = xdovodu_isinset_user[c];
        if (set < 0) continue;
        if (static_cast<size_t>(set) >= kind.size()) kind.resize(static_cast<size_t>(set) + 1, 0);
        uint8_t mine = charcodes[c].type == 16 ? 2 : 1;
        if (!kind[set])
            kind[set] = mine;
        else if (kind[set] != mine)
            error_exit("Cannot search trees with weighting sets mixing landmark and "
                       "non-landmark chars.");
    }
}

}  // namespace zem
