// The rows through which the interpreter and the tree commands call the taxonomy: a taxon moved
// ("taxname :"), tree shapes generated, and the categories the outgroup and rerooting read.
// Defines the rows only.
#include "interp/interp_rows.h"
#include "taxonomy/taxonomy.h"

namespace zem {

extern const interp_taxonomy_row interp_taxonomy_calls = {taxonomy_relocate_taxon};

}  // namespace zem
