// The tree buffer's routines as the interpreter sees them; its state is in trees/treebuf_state.h.
#pragma once
#include <cstdint>
#include <cstdio>
#include "trees/treebuf_state.h"

namespace zem {

// The ancestor vector of stored tree n ("Tree-buffer has" N "trees" when n is not stored).
int32_t* get_tree(int n);
// The included entries of 0 to n - 1 in random order (first at the front when 0 or more),
// then the excluded ones; a null mask includes all (trees/random_order.h).
void random_order_masked(int n, int* order, int first, const uint8_t* mask);

// The buffer's own routines (trees/treebuf.cpp). Slots are numbered from 0; the vectors of
// all slots lie in one block in storage order, so a slot's storage position follows from its
// pointer.
//
// Claims slot trees_in_mem and returns its number; the caller then writes its tree into
// mem_tree[slot]. A full buffer grows by about 10 slots when may_grow is set (after the
// warning), else the command ends. With a name while automatic groups are on, the new tree
// goes alone into the next automatic group, named after it.
int add_tree_slot(const char* name, int may_grow);
// Ends the reading of a tree file whose next tree finds the buffer full: how many of its trees
// were stored, and how to make room for them all.
[[noreturn]] void tree_file_full(int read_from_file);
// Copies the vector's entries 0 .. tree[nt] - 1 into slot trees_in_mem, clears that slot's
// groups and counts it; the caller has made sure a slot is free.
void append_tree(const int32_t* tree);
// Keeps, in their order, the stored trees whose flag is above 0 (one flag per stored tree).
void keep_flagged_trees(const int8_t* flags);
// Removes stored tree n; later trees move down one slot.
void delete_tree(int n);
// Points slot j back at vector j, carrying each tree's group set with it.
void normalize_tree_slots();
// Rebuilds the buffer's region for m slots, keeping trees, groups, names and constraints.
// Report mode 0 declines quietly (returns 0) when memory is short, 1 reports the new size and
// fails when short, 2 fails when short and prints nothing. Returns 1 on success.
int set_tree_space(int m, int report_mode);
// The group set of a slot (treegroupcells words), and single group bits of it.
inline bool tree_in_group(int slot, int g) {
    return (treegroup[slot][g / 32] >> (g % 32)) & 1u;
}
inline void put_tree_in_group(int slot, int g) { treegroup[slot][g / 32] |= 1u << (g % 32); }
inline void take_tree_from_group(int slot, int g) {
    treegroup[slot][g / 32] &= ~(1u << (g % 32));
}
inline bool tree_group_defined(int g) { return (treegroupdef[g / 32] >> (g % 32)) & 1u; }
}  // namespace zem
