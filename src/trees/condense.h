// Condensing and pruning: collapsing unsupported branches of stored trees under the collapse
// rule in force, collapsing chosen nodes, pruning taxa from stored trees and from the tag tree
// (whose labels follow their groups). Trees change in place; only rule 4 adds trees.
#pragma once
#include <cstdint>

namespace zem {

// flags: one byte per node of the tag tree; above 0 marks it. Marked terminals are pruned,
// marked internal nodes collapsed, and every surviving label moves to the node that now holds
// its group. Fewer than two taxa left: "Tree must have two or more taxa", nothing changed.
// Overwrites waglist, htulist, nodfork, nodlist, lef, sis, ladd and issupp.
void prune_tag_tree(int8_t* flags);

// Reads a tree list and optionally "/" and a taxon list, then collapses the unsupported
// branches of the listed trees under the rule in force (ignoring, then pruning, the taxa
// given). keep_constraints above 0 keeps the constrained groups. Prints its summary.
void condense_trees(int keep_constraints);

// The once-a-second poll of the loops over stored trees: automatic saving, the time-out,
// interruption by the user. False when the time-out has passed: that pass shows no progress.
bool poll_tree_loop();

// condense [ [ ] [trees] [/ taxa] ; | condense / T nodes ; | condense /* nodes|=label|<V|>V ;
void cmd_condense();
// pruntax [trees | *] [/] [taxa | ! | =label] ;
void cmd_pruntax();

}  // namespace zem
