// The tree-tag store: the tag tree, one text per node, and the settings that decide whether
// the tags of a tree read replace or join those present. Re-rooting keeps each text with the
// branch it labels.
#pragma once
#include <cstdint>
#include "trees/tree_tags_state.h"

namespace zem {

// "tread [" adds the tags read to those present (1), "tread ]" replaces them (0).
extern int cattags;
// Put between an old and an added text; 0 and 1 put nothing.
extern int cattagseparator;

// Sets every tag text aside, to be joined with the texts of the tree now being read.
void copy_tags_aside();
// Joins the texts just read with tree w (which differs from the tag tree) to the texts of the
// tag tree, group by group.
void merge_tags_by_groups(const int32_t* w);
// Re-roots the tag tree so that node hangs from the root, moving the texts with their
// branches; prints what it did.
void reroot_tag_tree(int node);
// Brings txtrsz and lastax up to date with txtr, and empties the texts of nodes beyond the tag
// tree's node count; anything that changes txtr calls it.
void recompute_tag_sizes();

// Tags read with a Newick or NEXUS tree: marks[i] is 1 where node i's tag carries a branch
// length (the whole text, or the text after its last ":" when a support comes first).
void keep_tag_lengths(const int32_t* marks);
// Node's tag is such a length, its text unchanged since it was read.
bool tag_is_length(int node);

// Steps of the reader (trees/tread.cpp): the start of a tree; one tag, after "=", for node of
// the working vector (nodes beyond the store are read and dropped: such a tree is refused
// later as unbalanced); and the end of a tree whose working vector w carried tags (renumbers
// w with its texts and puts them in the store).
void begin_tree_tags();
void read_tag_text(int node);
void finish_tree_tags(int32_t* w);

}  // namespace zem
