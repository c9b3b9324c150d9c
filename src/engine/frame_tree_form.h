// The working form of a tree (lef, rig, sis, nodfork) built from an ancestor vector, and the
// level-order node list with the terminal counts, as the passes and the search frame use them.
#pragma once
#include <cstdint>

namespace zem {

// The working form of a tree of ntax terminals in packed numbering: lef, rig, sis (the two
// children of a node are each other's sis) and nodfork (children per node); absent taxa are
// left out. The tree must be binary.
void anc_to_lrs(const int32_t* tree);
// The internal nodes of that form in level order from the root (first child before second)
// into list, and tnodsize of each from its children (terminals already hold 1); returns the
// number listed.
int make_nodlist(int32_t* list);
// The working form of a tree of nt terminals in full numbering, any number of children:
// lef the first child, rig the last, sis chaining the children (-1 after the last), nodfork
// the count. Returns 1 when no node has more than two children.
int anc_to_lrs_nt(const int32_t* tree);

}  // namespace zem
