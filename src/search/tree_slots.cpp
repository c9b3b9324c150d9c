// Putting a finished tree into a chosen slot of the tree buffer: the duplicate test of a tree
// that a driver wants to know about before swapping it, and the plain copy. Nothing here
// links chains, changes the count of stored trees or prints.
#include "search/tree_slots.h"
#include "engine/packed.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "trees/treebuf.h"

namespace zem {

int store_tree_in_slot(const int32_t* tree, int slot) {
    int32_t* dest = mem_tree[slot];
    const int check = collapse_into_slot(tree, slot);
    return find_stored_duplicate(dest, check, [slot](int other, double) { return other != slot; }) <
           0;
}

void copy_tree_to_slot(const int32_t* tree, int slot) {
    if (mem_tree[slot] != tree) copy_tree_vector(tree, mem_tree[slot]);
}

}  // namespace zem
