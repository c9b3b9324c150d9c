// The groups of a consensus found again in the trees it summarizes (representative terminals
// and corresponding nodes), shared by the super-sets of "map" and the common synapomorphies
// of "apo". No output.
#include "display/consensus_match.h"
#include "data/data.h"

namespace zem {

void consensus_representatives(const int32_t* cons, int32_t* reps) {
    for (int t = nt - 1; t > 0; --t) {
        if (!cons[t]) continue;
        for (int v = t;; v = cons[v]) {
            reps[v] = t;
            if (v == nt || !cons[v]) break;
        }
    }
}

int corresponding_node(const int32_t* tree, const int32_t* tree_counts, const int32_t* cons_counts,
                       const int32_t* reps, int x) {
    if (x == nt) return nt;
    if (x < nt) return x;
    int u = reps[x];
    while (u != nt && tree_counts[u] < cons_counts[x]) u = tree[u];
    return u;
}

}  // namespace zem
