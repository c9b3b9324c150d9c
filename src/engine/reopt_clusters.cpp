// Incremental re-optimization while the node-cluster intersection filter is in force: the walk
// of reopt_path_paste over the packed words and the 16- and 32-bit fields, keeping every
// touched cluster's union and intersection, their changed ranges and uniformity flags. No
// output, no allocation; Sankoff and continuous characters are left as they are.
#include "engine/reopt_walk.h"
#include "engine/scoring.h"

namespace zem {

namespace {

// Unions and intersections both follow every recomputed branch set, whether or not a swap is
// under way.
struct full_clusters {
    static constexpr bool terminal_always = true;
    static bool active() { return true; }
    // Node's new set s placed in word n; mask: the bits of word n that belong to its field.
    static void update(int node, int n, uint32_t s, uint32_t mask) {
        node_cluster_rec& c = clusmat[isinclu[node]];
        uint32_t& inter = c.inter[n];
        uint32_t& uni = c.uni[n];
        if (!((c.miss_mask[n >> 5] >> (n & 31)) & 1u)) {
            if (uni & mask & ~s) c.uni_tight[n] = 0;
            if (s & ~inter) c.inter_tight[n] = 0;
        }
        if (inter & mask & ~s) {
            if (n < c.inter_from) c.inter_from = n;
            if (n > c.inter_to) c.inter_to = n;
            c.changed = 1;
            inter &= s | ~mask;
        }
        if (s & ~uni) {
            if (n < c.uni_from) c.uni_from = n;
            if (n > c.uni_to) c.uni_to = n;
            uni |= s;
            c.changed = 1;
        }
    }
};

}  // namespace

void reopt_path_clusters(int start, int clipped) {
    const int a = reopt::prepare_start(start, clipped, true);
    // Nothing of the clipped node's cluster is skipped during the call.
    uint32_t* own_mask = nullptr;
    node_cluster_rec* own = clipped > 0 ? &clusmat[isinclu[clipped]] : nullptr;
    if (own) {
        own_mask = own->miss_mask;
        own->miss_mask = reinterpret_cast<uint32_t*>(onlymiss_skip_division);
    }
    reopt::walk_fitch_blocks<full_clusters>(a, clipped);
    if (own) own->miss_mask = own_mask;
}

}  // namespace zem
