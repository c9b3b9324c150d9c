// The tree-tag store as the rooms below the tree room read it: the tag tree and one text per
// node. Declarations only; the routines that keep the store are in trees/tree_tags.h.
#pragma once
#include <cstdint>

namespace zem {

// The store, allocated with every data set (alloc_tree_tags, display/display.h); txtdatin and
// maxtxtsz are declared there too.
extern int32_t* txtr;    // the tag tree, nodz entries
extern int32_t* txtrsz;  // terminals below each node of the tag tree
extern int32_t* lastax;  // lowest-numbered terminal below each node of the tag tree
extern char** txtrmsg;   // per node a text of maxtxtsz bytes (empty: no tag)
extern char globaltitle[512];

}  // namespace zem
