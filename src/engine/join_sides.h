// The two sides of a join costed by the continuations of the insertion evaluators over the
// blocks beside the packed words: the clipped side's and the other side's 16/32-bit sets,
// Sankoff sets and cost rows and continuous intervals, for two branches at once or for one
// target (node, or node cluster of a swap). Inline; included by the continuations only.
#pragma once
#include "engine/evaluators.h"
#include "engine/node_cluster_state.h"
#include "engine/packed.h"
#include <cstdint>

namespace zem::unpacked {

// The two sides of a join. The other side has two rows when two branches are bounded at once
// (a and b); a single target repeats its row, which changes nothing in the ORs and minima.
struct join_sides {
    const uint32_t *x, *ya, *yb;                // 16/32-bit fields
    const uint32_t *xs, *ysa, *ysb;             // Sankoff fields
    int32_t *const *u, *const *ta, *const *tb;  // Sankoff rows (clipped side: u)
    const uint32_t *cl, *cta, *ctb;             // continuous intervals
    // For the complexes of linked characters: the nodes (or clusters) joined, and the mode of
    // a prepared join (-1 for a clipped node and two branch ends).
    int na, nb, nc, mode;
};

inline int32_t* const* sankoff_rows(int node, int row) {
    return num_sankoff_chars ? wkcostmat[node].row[row] : nullptr;
}
inline const uint32_t* intervals(int node, int set) {
    return num_cont ? contmat[node].set[set] : nullptr;
}

inline join_sides three_sides(int c, int a, int b) {
    join_sides j;
    j.x = j.xs = pem[c].set[0];
    j.ya = j.ysa = pem[a].set[3];
    j.yb = j.ysb = pem[b].set[3];
    j.u = sankoff_rows(c, 0);
    j.ta = sankoff_rows(a, 2);
    j.tb = sankoff_rows(b, 2);
    j.cl = intervals(c, 0);
    j.cta = intervals(a, 2);
    j.ctb = intervals(b, 2);
    j.na = c;
    j.nb = a;
    j.nc = b;
    j.mode = -1;
    return j;
}

// Mode 0: clipped node and target node; 1: a node cluster (for the clipped side) and a node;
// 2: two node clusters.
inline join_sides prepared_sides(int cs, int ts, int mode) {
    join_sides j;
    j.na = cs;
    j.nb = ts;
    j.nc = -1;
    j.mode = mode;
    if (mode == 0) {
        if (engine_in_search) {
            // The clipped node's branch sets stand for the clip as it is rerooted.
            j.x = j.xs = pem[cs].set[3];
            j.u = sankoff_rows(cs, 2);
            j.cl = intervals(cs, 2);
            if (have_asymmetric) {
                j.xs = pem[cs].set[4];
                j.u = sankoff_rows(cs, 3);
            }
        } else {
            j.x = j.xs = pem[cs].set[0];
            j.u = sankoff_rows(cs, 0);
            j.cl = intervals(cs, 0);
        }
        j.ya = j.yb = j.ysa = j.ysb = pem[ts].set[3];
        j.ta = j.tb = sankoff_rows(ts, 2);
        j.cta = j.ctb = intervals(ts, 2);
    } else if (mode == 1) {
        const node_cluster_rec& k = clusmat[cs];
        j.x = j.xs = k.uni;
        j.u = k.san_low;
        j.cl = k.cont_hull;
        j.ya = j.yb = j.ysa = j.ysb = pem[ts].set[3];
        j.ta = j.tb = sankoff_rows(ts, 2);
        j.cta = j.ctb = intervals(ts, 2);
        if (have_asymmetric) {
            // Costs are directed: the node is the rerooted clip, the cluster the destinations.
            j.xs = pem[ts].set[4];
            j.u = sankoff_rows(ts, 3);
            j.ysa = j.ysb = k.uni;
            j.ta = j.tb = k.san_low;
        }
    } else {
        const node_cluster_rec &k1 = clusmat[cs], &k2 = clusmat[ts];
        j.x = j.xs = k1.uni;
        j.u = k1.san_low;
        j.cl = k1.cont_hull;
        j.ya = j.yb = j.ysa = j.ysb = k2.uni;
        j.ta = j.tb = k2.san_low;
        j.cta = j.ctb = k2.cont_hull;
    }
    return j;
}

}  // namespace zem::unpacked
