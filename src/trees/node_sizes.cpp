// Per-node sizes and one representative taxon per node, read by the matching of groups
// between trees. No output; leaves the tree's working form in lef, sis and nodfork.
#include "trees/node_sizes.h"
#include "data/data.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"

namespace zem {

// Children come before parents when the breadth-first list is read from its end.
int node_sizes_and_first_taxa(const int32_t* tree, int32_t* sizes, int32_t* first, int32_t* list) {
    for (int t = 0; t < nt; ++t) {
        sizes[t] = 1;
        first[t] = t;
    }
    int n = postorder_nodes(list, tree);
    for (int i = n - 1; i >= 0; --i) {
        int v = list[i], size = 0, taxon = -1;
        for (int c = lef[v]; c >= 0; c = sis[c]) {
            size += sizes[c];
            taxon = first[c];
        }
        sizes[v] = size;
        first[v] = taxon;
    }
    return n;
}

}  // namespace zem
