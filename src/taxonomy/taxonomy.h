// The taxonomy as the rest of the program sees it: the store built from the categories after
// "@" in the taxon names, the category lists, the closest group of a tree to a category, and
// the commands that change or compare it.
#pragma once
#include <cstdint>
#include "taxonomy/taxonomy_tree_state.h"

namespace zem {

// Preorder list of the taxonomy nodes the reports walk (the root first), and its length.
extern int32_t* list_of_taxonomic_categs;
extern int num_of_taxonomic_categs;
// Indentation level of the indented listing.
extern int curtax_level;
// The last match of taxonomy_closest_group: taxa of the category, extraneous, missing.
extern int taxtotal, taxadded, taxsubtr;

// Builds the taxonomy from the categories after "@" in the taxon names (every matrix reader
// calls it at its end with 0; a rebuild, 1, reuses the store). Nothing while taxonomy is off.
void taxonomy_from_names(int rebuild);
// Reads a list of categories (names, ":"patterns, numbers, ranges, "-" and "+") into flags, one
// signed byte per taxonomy node (1 listed, -1 listed after "-"); 0 when the list was empty.
int taxonomy_category_lookup(int8_t* flags);
// The internal node of tree whose group best corresponds to node of ref (0 when none). init
// recomputes what is derived from the pair; bufprvtree keeps per node of ref the taxa below it
// present in both trees.
int taxonomy_closest_group(const int32_t* ref, int node, const int32_t* tree, int init);
// Fills list_of_taxonomic_categs: the root, then the internal nodes and named terminals in
// preorder.
void taxonomy_preorder_list();
// 1 when climbing the taxonomy from taxon t reaches category before the taxonomy's root.
int taxonomy_taxon_in_category(int t, int category);
// 1 when node is a named node of the taxonomy.
int taxonomy_node_named(int node);
// What the expressions read ("iscateg", "numcategs"): 1 when node n of the taxonomy is a named
// category, and the taxonomy's node count minus 1; both 0 unless taxonomy is allowed and data
// are read (and, for the first, n is a node of the taxonomy).
int taxonomy_is_category(int n);
int taxonomy_category_count();

// The "=" word match of category selections: whether name contains word (see the command).
int taxonomy_word_matches(const char* name, const char* word);

// "taxname :" after the ":": moves taxa to another category by rewriting their names.
void taxonomy_relocate_taxon();
// "copytree [" after the "[": the tag tree becomes the taxonomy.
void taxonomy_from_tree_tags();

// taxonomy [= | - | ; | / | ] | + | * | & | \| | < | ! | :] ... ;
void cmd_taxonomy();

// kleex ; the heaviest cliques of compatible binary characters become the trees in memory.
void cmd_kleex();

}  // namespace zem
