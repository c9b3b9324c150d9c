// Combining the best sector trees that the tasks of an exclusive-sector job return (trees as
// ancestor vectors of 2 taxa - 1 entries: taxa first, the root at index taxa holding the
// number of nodes in use, an absent taxon hanging from 0).
#pragma once
#include <cstdint>
#include <vector>

namespace zem {

// The child lists of a tree: first child, next sister and last child (-1 for none), the
// number of children, a representative taxon and the number of taxa below every node, and
// the internal nodes breadth first from the root.
struct child_lists {
    std::vector<int32_t> first, sis, last, kids, rep, size, list;
};
void tree_child_lists(const int32_t* anc, int taxa, child_lists& cl);

// out (2 taxa - 1 entries) becomes base with the clade where the sector of the best sector
// tree sector stands replaced by the sector's resolution; each polytomy of the sector that is
// a clade of base keeps base's resolution. A sector tree with no sector, or whose sector is
// no clade of base, leaves base as it is.
// The internal nodes of out are not in canonical order.
void merge_sector_tree(int32_t* out, const int32_t* base, const int32_t* sector, int taxa);

}  // namespace zem
