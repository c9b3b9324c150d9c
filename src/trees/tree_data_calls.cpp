// The tree room's routines as the data room's readers and writers call them: the row of
// data/data_upcalls_state.h. Only forwards.
#include "data/data_upcalls_state.h"
#include "trees/condense.h"
#include "trees/newick_write.h"
#include "trees/nexus_trees.h"
#include "trees/random_order.h"
#include "trees/tree_groups.h"
#include "trees/tree_repr.h"
#include "trees/tree_tags.h"
#include "trees/tree_utils.h"
#include "trees/tree_write.h"
#include "trees/treebuf.h"

namespace zem {

extern const data_trees_row data_trees_calls = {
    write_tree_file_header,
    check_tree_file_written,
    read_nexus_trees_block,
    get_tree,
    add_tree_slot,
    random_order_masked,
    set_tree_group_name,
    auto_tree_group,
    put_tree_in_group,
    clear_model_tree_group,
    recompute_tag_sizes,
    build_child_lists,
    descendant_list,
    count_tree_terminals,
    poll_tree_loop,
    exported_taxon_name,
    write_tree,
    write_tagged_tree,
    tree_carrying_tag_lengths,
};

}  // namespace zem
