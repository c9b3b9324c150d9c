// The parenthetical tree reader and the command "tread": trees typed as command text, with
// titles, groups, tags, copies of stored subtrees and repair of unbalanced parentheses.
#pragma once
#include <cstdint>

namespace zem {

// Reads one tree whose opening "(" the caller has consumed, through the "*" or ";" that ends
// it, into dest (nodz entries, canonical numbering); returns that ending character. Tags go to
// the tag store (trees/tree_tags.h). On an error dest is left as it was.
int read_parenthetical_tree(int32_t* dest);

// Removes the internal nodes with fewer than two children from a working vector of n nodes
// (root nt) and renumbers it; refuses when tags were read with the tree.
void repair_parenthetical_tree(int32_t* work, int n, int tags_read);

// Every terminal hangs from the root; entry nt becomes nt + 1.
void make_bush_tree(int32_t* tree);

// "=G" (the trees read next form group G alone) or ">G" (they join it); with neither, the
// next automatic group when automatic groups are on. Returns the group or -1.
int read_tree_group_option();

// tread [ [ | ] sep ] [ =G | >G ] [ 'title' ] tree * tree * ... ;
void cmd_tread();

}  // namespace zem
