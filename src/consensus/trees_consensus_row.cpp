// The row through which the tree tags call the consensus room: the groups of a tree matched in
// the tag tree. Defines the row only.
#include "trees/trees_rows.h"
#include "consensus/group_matches.h"

namespace zem {

extern const trees_consensus_row trees_consensus_calls = {show_group_matches};

}  // namespace zem
