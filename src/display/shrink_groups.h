// Shrunk groups of taxa: the command "tshrink" and the parenthetical writer of trees with the
// groups that are on written as names.
#pragma once
#include <cstdint>

namespace zem {

// tshrink [!|+|;|*L|/|=N name L ...|[L|]L|-L] ;
void cmd_tshrink();
// The slot of the next item (a number, "+" for the next slot, or a group's name); sets
// nexshrink.
int select_shrink_group();
// The group definitions as a "tshrink" command that defines them again.
void print_shrink_settings();
// lef/sis and taxnum of tree, then shrinkthenod of the nodes that show a group that is on;
// returns the terminals those nodes hide.
int mark_shrunk_nodes(const int32_t* tree);
// The subtree of node in parenthetical form, marked groups as their names.
void print_shrunk_tree(int node);
// "tshrink *L": the trees listed (none: all) as a "tread" command.
void save_shrunk_trees();

}  // namespace zem
