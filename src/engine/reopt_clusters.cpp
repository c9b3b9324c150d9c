// Incremental re-optimization while the node-cluster intersection filter is in force: the walk
// of reopt_path_paste over the packed words and the 16- and 32-bit fields, keeping every
// touched cluster's union and intersection, their changed ranges and uniformity flags. No
// output, no allocation; Sankoff and continuous characters are left as they are.
#include "engine/reopt_walk.h"
#include "engine/scoring.h"

namespace zem {

void reopt_path_clusters(int start, int clipped) {
    reopt_undo_drop();
    const int a = reopt::prepare_start(start, clipped, true);
    // Nothing of the clipped node's cluster is skipped during the call.
    uint32_t* own_mask = nullptr;
    node_cluster_rec* own = clipped > 0 ? &clusmat[isinclu[clipped]] : nullptr;
    if (own) {
        own_mask = own->miss_mask;
        own->miss_mask = reinterpret_cast<uint32_t*>(onlymiss_skip_division);
    }
    reopt::walk_fitch_blocks<reopt::full_clusters>(a, clipped);
    if (own) own->miss_mask = own_mask;
}

}  // namespace zem
