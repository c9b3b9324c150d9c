// The pieces of the "taxonomy" command shared between its files: the category selection and
// the handlers of the options that compare trees with the taxonomy. Only taxonomy/ uses them.
#pragma once
#include <cstdint>

namespace zem {

// Reads the "/", backslash and "=" elements that follow into sel (nodz bytes, 1 selected);
// 0 when none followed. Leaves taxnum, lef and sis of the taxonomy tree.
int taxonomy_select_categories(uint8_t* sel);
// Option "*": categories as branch labels.
void taxonomy_label_trees();
// Option "<": groups of categories shrunk on a tree.
void taxonomy_shrink_groups();
// Options "&" and the bar: categories against trees.
void taxonomy_list_groups(bool bar);
// Option "!": the exceptions of one tree in words.
void taxonomy_verbose_list();
// Option ":": categories as colour tags.
void taxonomy_color_trees();
// Appends text to a node label (nodmsg), after a "," when the label is not empty.
void taxonomy_append_label(int node, const char* text);
// Reads a tree list for the taxonomy options into flags (one per stored tree, 1 taken);
// returns 0 when none was listed.
int taxonomy_read_tree_list(uint8_t* flags);

}  // namespace zem
