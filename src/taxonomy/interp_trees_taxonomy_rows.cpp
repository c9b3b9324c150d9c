// The rows through which the interpreter and the tree commands call the taxonomy: a taxon moved
// ("taxname :"), tree shapes generated, and the categories the outgroup and rerooting read.
// Defines the rows only.
#include "interp/interp_rows.h"
#include "trees/trees_rows.h"
#include "taxonomy/tree_shapes.h"
#include "taxonomy/taxonomy.h"

namespace zem {

extern const interp_taxonomy_row interp_taxonomy_calls = {taxonomy_relocate_taxon};

extern const trees_taxonomy_row trees_taxonomy_calls = {
    tree_shapes_generate,
    taxonomy_category_lookup,
    taxonomy_taxon_in_category,
    taxonomy_node_named,
};

}  // namespace zem
