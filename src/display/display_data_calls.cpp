// The display room's tables as the data room allocates them with a data set, and the drawing
// of the model tree that data simulated on a tree show: the row of data/data_upcalls_state.h.
#include "data/data_state.h"
#include "data/data_upcalls_state.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "interp/args.h"
#include <cstdio>

namespace zem {

namespace {

// The model tree with each node labelled by the branch length it was evolved with.
void draw_model_tree(const int32_t* anc, const std::vector<int32_t>& order,
                     const std::vector<double>& lengths) {
    clear_node_labels();
    // Taxon 0's label shows the length it was evolved with, like every other node's.
    for (int32_t n : order)
        std::snprintf(nodmsg[n], static_cast<size_t>(2 * Namesize), "%g",
                      lengths[static_cast<size_t>(n)]);
    nodmsg[nt][0] = 0;
    int32_t was = store_treemsg;
    store_treemsg = 0;
    std::snprintf(treetitle, sizeof treetitle, "Branch lengths of model tree");
    draw_tree(anc, nt);
    store_treemsg = was;
}

}  // namespace

extern const data_display_row data_display_calls = {alloc_shrink_nodes, alloc_tree_tags,
                                                    draw_model_tree};

}  // namespace zem
