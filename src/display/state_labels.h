// Node labels made of character states: the state set of a node, its single state, a tree
// resolved into one reconstruction, and the states and alternative positions of cells of
// characters of ambiguous homology.
#pragma once
#include <cstdint>
#include <string>

namespace zem {

// The node's label becomes a copy of text, exactly its size, at the arena's low end; the first
// label of a command hangs nodmsg on a copy of the data set's pointer array.
void set_state_label(int node, const std::string& text);

// The node's label becomes the text of its whole state set of character c.
void node_states_label(int node, int c);
// The node's label becomes its lowest state of character c, "*" first when starred.
void cell_state_label(int node, int c, int starred);
// Resolves every present node of tree to one state of character c (internal nodes first, in
// the order of waglist, which the caller fills parents first) and labels it; resolved nodes
// are starred. 1 when some cell changed. The caller seeds the generator.
int label_tree_with_states(int c, const int32_t* tree);
// The possible states of a terminal's cell of a character of ambiguous homology, MISSING, or
// -1 (an internal node, or a character outside such sets).
int64_t ambaln_state_set(int c, int node, int parent);
// The name of character c within its set of ambiguous homology: the name of its group, and
// its place in the group when groups hold several characters ("A0.1"); its number outside sets.
std::string ambaln_name_in_set(int c);
// Appends "/(...)" with the alternative positions of character c at the node to text;
// returns the number of entries (0: nothing written). scratch (33 entries) may be null.
int ambaln_state_text(int c, int node, int parent, char* text, int32_t* scratch);
// The same text as a string, its number of entries in count; the string form is the one to use
// where the text's size is not known beforehand (names of characters within their sets).
std::string ambaln_homology_text(int c, int node, int parent, int32_t* scratch, int* count);

}  // namespace zem
