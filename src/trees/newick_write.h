// The parenthetical writers of exported files (a stored tree, and the tag tree with its tags),
// the taxon names as exported files write them, and path_basename. The writers write only to
// nexusfile; they read no input and print nothing.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include "trees/newick_write_state.h"

namespace zem {

// A name as exported files write it: plain when it is a word that every reader of this
// program (NEXUS matrix and trees, Newick trees) takes whole, else between single quotes with
// a quote doubled.
std::string quoted_name(const std::string& name);
// Taxon t's name in exported matrices and trees: cut to the output name length when that is
// set, then quoted as needed. The matrix and the trees of one file use the same form.
std::string exported_taxon_name(int t);

// The subtree of node in parenthetical form: children in increasing node number, taxa by name
// (followed by a blank) when taxon names are on, else by number from 1. With nt, the whole
// tree ttosav.
void write_tree(int node);
// The same over the tag tree, each node followed by its tag in a form Newick readers take: a
// tag read as a branch length is one again (its support the label); with nex_tag_char ":"
// any other tag that is a number is a branch length (none for the root); other tags of inner
// nodes are their labels (quoted when Newick needs it), of terminals comments after the name.
// A tag of separators alone is left out.
void write_tagged_tree(int node);

// The stored tree that the tag tree is, when every tag was read with it as a branch length
// (a support before it or none): exports write that tree with its lengths and supports and no
// tag tree apart. -1 when the tags hold anything else or no stored tree is the tag tree.
int tree_carrying_tag_lengths();

// The part of path after its last "/", or the whole path when it holds none.
const char* path_basename(const char* path);

}  // namespace zem
