// Putting a finished tree into a chosen slot of the tree buffer: the duplicate test of a tree
// that a driver wants to know about before swapping it, and the plain copy. Nothing here
// links chains, changes the count of stored trees or prints.
#include "search/tree_slots.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "search/schsup/store_trees.h"
#include "trees/treebuf.h"
#include <cstring>

namespace zem {

int store_tree_in_slot(const int32_t* tree, int slot) {
    int32_t* dest = mem_tree[slot];
    tree_check_rec* rec = treechk + slot;
    if (dest != tree) std::memcpy(dest, tree, sizeof(int32_t) * static_cast<size_t>(hinod));
    // The final sets are what the collapse rules read.
    rec->score = tree_score(dest, 2);
    schcollapser(dest, nodsuprt);
    // Tree constraints would mark their fixed nodes here (after bringing the floating node
    // sizes up to date); no tree constraint can be in force during a search in this version.
    if (use_constraints) mark_supported_nodes(dest, nodsuprt);
    int check = collapsed_tree_form(dest, nodsuprt);
    rec->check = static_cast<uint32_t>(check);
    for (const tree_check_rec* r = treechklist[check].next; r; r = r->next) {
        // Records left in a chain by a buffer cut short hold no stored tree any more.
        if (r == rec || r - treechk >= trees_in_mem) continue;
        if (same_collapsed_trees(dest, r->tree)) return 0;
    }
    return 1;
}

void copy_tree_to_slot(const int32_t* tree, int slot) {
    int32_t* dest = mem_tree[slot];
    if (dest != tree) std::memcpy(dest, tree, sizeof(int32_t) * static_cast<size_t>(hinod));
}

}  // namespace zem
