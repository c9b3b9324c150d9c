// The taxonomy's switch and store that the tree commands read: whether categories are read
// from the taxon names, the taxonomy as a tree and its node names. Declarations only;
// taxonomy/ defines them.
#pragma once
#include <cstdint>

namespace zem {

// Taxonomic categories are read from the taxon names (a task gets its master's value).
extern int allow_taxonomy;
// The taxonomy as a tree (nodz entries, node count in entry nt; taxa 0..nt-1, categories
// above the root nt) and per node its name (Namesize bytes; coinciding categories joined by
// ","). Null while taxonomy is off; they go with the data set.
extern int32_t* taxonomy_tree;
extern char** taxonomy_names;
}  // namespace zem
