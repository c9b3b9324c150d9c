// The tree buffer's state other layers read and set: its settings and counts, the stored
// trees, the buffer's region and the working form of a tree. Declarations only; trees/
// defines them.
#pragma once
#include <cstdint>
#include <cstdio>
#include "data/data_state.h"
#include "interp/file_writer.h"

namespace zem {

extern int trees_in_mem;
extern int maxtrees;
extern int num_treegroups;
extern int treegroupcells;
extern int autotreegroups;
extern int nextautotreegroup;
extern int outgroup;
extern unsigned char send_to_base;
extern file_writer treefile;  // the file of "tsave", open between commands
extern int tsavemode;

// The stored trees: row t is the ancestor vector of tree t (nodz entries, data/data_state.h;
// the root is node nt, data/data.h; the top bit of an entry marks a collapsed branch). None
// until data are read.
extern int32_t** mem_tree;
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
extern uint32_t** treegroup;    // treegroup[slot][word]: treegroupcells words per slot
extern char** treegroupname;    // num_treegroups names of Namesize bytes
extern uint32_t* treegroupdef;  // treegroupcells words
extern int32_t* treescopelist;  // maxtrees entries
extern int saved_trees;         // trees written to the open tree file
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

extern int quick_randomizations;
extern char treefilename[160];  // the open tree file's name as the user typed it
}  // namespace zem
