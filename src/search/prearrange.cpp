// The pre-arranged clipping order of a TBR swap: nodes whose branch changes many characters,
// and whose neighbourhood holds the states that change, are clipped first; the rest follow in
// decreasing node order. Computed once per swap from the starting tree.
#include "data/data.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "engine/pass_words.h"
#include "engine/scoring.h"
#include "search/constraint_state.h"
#include "search/swappers.h"
#include "search/tbr_internal.h"
#include "trees/treebuf.h"
#include <bit>
#include <vector>

namespace zem {

using namespace pass_words;

namespace {

// Fields of a packed word of width K holding a state.
template <int K> int filled_fields(uint32_t x) { return std::popcount(nonempty_field_bits<K>(x)); }

// The characters whose set on v's branch (its changes) shares a state with set s.
int shared_changes(const uint32_t* branch, const uint32_t* s) {
    int n = 0;
    for (int w = 0; w < nc8; ++w) {
        const uint32_t x = branch[w] & s[w];
        if (!x) continue;
        n += w < nc2 ? filled_fields<2>(x) : w < nc4 ? filled_fields<4>(x) : filled_fields<8>(x);
    }
    return n;
}

// The changes of v's branch: v's states in the fields where they share nothing with the final
// set of its parent, written to v's branch-set words; returns their number.
int branch_changes(int v, int parent) {
    const uint32_t* own = v < ntax ? pem[v].set[0] : pem[v].set[1];
    const uint32_t* up = pem[parent].set[1];
    uint32_t* out = pem[v].set[3];
    int n = 0;
    for (int w = 0; w < nc8; ++w) {
        const uint32_t x = own[w] & up[w];
        uint32_t change;
        if (w < nc2) {
            change = empty_fields<2>(x);
            n += 16 - filled_fields<2>(x);
        } else if (w < nc4) {
            change = empty_fields<4>(x);
            n += 8 - filled_fields<4>(x);
        } else {
            change = empty_fields<8>(x);
            n += 4 - filled_fields<8>(x);
        }
        out[w] = own[w] & change;
    }
    return n;
}

bool fixed_node(int v) { return nodeisfix && nodeisfix[v]; }

}  // namespace

void prearrange_clips() {
    int32_t* tree = engine_tree;
    const int root = ntax;
    tree_score(tree, 2);
    const bool constrained = use_constraints && use_treeconstraints && nodeisfix;
    // The fixed marks must be this tree's: those in place are the last tree's or move's.
    if (constrained) constraint_tree_states(tree);

    std::vector<int> length(static_cast<size_t>(hinod), 0);
    for (int v = 0; v < hinod; ++v)
        if (v != root && tree[v] >= root) length[v] = branch_changes(v, tree[v]);

    // Front part from position 1 on, with its scores (a sentinel before position 1); back part
    // from hinod - 1 down.
    std::vector<int> rank_score(static_cast<size_t>(hinod) + 1, 0);
    rank_score[0] = 32700;
    int front = 0, back = hinod - 1;
    int threshold = 1;
    int32_t* dist = nodlist;
    int32_t* queue = htulist;
    for (int v = 1; v < hinod; ++v) {
        const int parent = tree[v];
        if (v == root || parent < root || length[v] < threshold || parent == root) {
            if (v == root || parent >= root) prearranglist[back--] = v;
            continue;
        }
        if (constrained) {
            // A node that cannot move is left out, by the rule the swappers skip clips by.
            if (tbr::pinned_by_tree_constraint(tree, v)) continue;
            if (fixed_node(v)) {
                prearranglist[back--] = v;
                continue;
            }
        }
        // The neighbourhood: v's sister, the sisters of its ancestors, and below them.
        int count = 0;
        queue[count++] = sis[v];
        dist[sis[v]] = 1;
        int a = parent, d = 2;
        while (a != root && d <= 10 && !(constrained && fixed_node(a))) {
            queue[count++] = sis[a];
            dist[sis[a]] = d++;
            a = tree[a];
        }
        for (int q = 0; q < count; ++q) {
            const int w = queue[q];
            if (w < ntax || w == v || dist[w] >= 20 || (constrained && fixed_node(w))) continue;
            queue[count++] = lef[w];
            dist[lef[w]] = dist[w] + 1;
            queue[count++] = rig[w];
            dist[rig[w]] = dist[w] + 1;
        }
        int score = 0;
        const uint32_t* branch = pem[v].set[3];
        for (int q = 1; q < count; ++q) {
            const int w = queue[q];
            const int s = shared_changes(branch, w < ntax ? pem[w].set[0] : pem[w].set[1]);
            if (s > score) score = s;
        }
        if (front > ntax / 2) threshold = rank_score[ntax / 2];
        if (score < threshold) {
            prearranglist[back--] = v;
            continue;
        }
        int p = front + 1;
        while (rank_score[p - 1] <= score) --p;
        for (int m = front; m >= p; --m) {
            prearranglist[m + 1] = prearranglist[m];
            rank_score[m + 1] = rank_score[m];
        }
        prearranglist[p] = v;
        rank_score[p] = score;
        ++front;
    }
}

}  // namespace zem
