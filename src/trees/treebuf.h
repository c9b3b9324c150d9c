// The tree buffer's settings and counts as the interpreter sees them.
#pragma once
#include <cstdint>
#include <cstdio>

namespace zem {

extern int trees_in_mem;
extern int maxtrees;
extern int num_treegroups;
extern int treegroupcells;
extern int autotreegroups;
extern int nextautotreegroup;
extern int outgroup;
extern unsigned char send_to_base;
extern FILE* treefile;
extern int tsavemode;

// The stored trees: row t is the ancestor vector of tree t (nodz entries; the root is node
// nt, data/data.h; the top bit of an entry marks a collapsed branch). None until data are
// read.
extern int32_t** mem_tree;
extern int nodz;  // entries of an ancestor vector
extern int have_vault;       // a tree vault exists
extern int max_vault_trees;  // its size

// The rest of the buffer's region, laid out by the matrix reader after every new data set and
// rebuilt by set_tree_space: the slot table, one duplicate-check record per slot and 128 list
// heads, the group set of every slot, the group names and definitions, the slot marks.
extern int realmaxtrees;
struct tree_check_rec {
    double score;
    int32_t* tree;
    tree_check_rec* next;
    tree_check_rec* previous;
    uint32_t check;  // 0 to 127; 255 marks the tree for removal
};
extern tree_check_rec* treechk;
extern tree_check_rec* treechklist;
extern uint32_t** treegroup;     // treegroup[slot][word]: treegroupcells words per slot
extern char** treegroupname;     // num_treegroups names of Namesize bytes
extern uint32_t* treegroupdef;   // treegroupcells words
extern int32_t* treescopelist;   // maxtrees entries
extern int saved_trees;          // trees written to the open tree file
extern int taxonomic_outgroup;
extern int automate_taxonomic_rooting;

// Working form of a tree, allocated with the data: lef and rig have nodz + 1 words, drawat
// nt, the others nodz.
extern int32_t *lef, *rig, *anx, *sis, *issupp, *nodfork, *waglist, *nodlist, *ladd, *htulist;
extern int32_t *bufprvtree, *taxnum, *lineof, *doat, *drawat, *branchlen, *tmpspace;
// Tree groups: bit g of word g / 32 of a tree's set (treegroup above) is set when the tree is
// in group g; vault_treegroup the same for the vault trees.
extern uint32_t** vault_treegroup;
// Taxa placed so far by the parenthetical tree reader.
extern int tread_placed_taxa;

// The ancestor vector of stored tree n ("Tree-buffer has" N "trees" when n is not stored).
int32_t* get_tree(int n);
// The included entries of 0 to n - 1 in random order (first at the front when 0 or more),
// then the excluded ones; a null mask includes all (trees/random_order.h).
void random_order_masked(int n, int* order, int first, const uint8_t* mask);
extern int quick_randomizations;

extern char treefilename[160];  // the open tree file's name as the user typed it

// The buffer's own routines (trees/treebuf.cpp). Slots are numbered from 0; the vectors of
// all slots lie in one block in storage order, so a slot's storage position follows from its
// pointer.
//
// Claims slot trees_in_mem and returns its number; the caller then writes its tree into
// mem_tree[slot]. A full buffer grows by about 10 slots when may_grow is set (after the
// warning), else the command ends. With a name while automatic groups are on, the new tree
// goes alone into the next automatic group, named after it.
int add_tree_slot(const char* name, int may_grow);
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
