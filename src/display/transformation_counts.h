// "change" and change_counts: the fewest and the most transformations from one set of states
// into another over the most parsimonious reconstructions of discrete characters on trees.
#pragma once
#include <cstdint>

namespace zem {

// change [[ | ]] [trees] / [characters] / from to ;
void cmd_change();
// The same count for expressions and scripts: reads "[trees] / [characters] / from to" from the
// current input without echo and returns the total over the chosen trees and characters, the
// minimum for direction '-' and the maximum for '+'.
int change_counts(int direction);

// Reads one list of states ("from" or "to") into the sets of the chosen characters (choice > 0); 1 for
// "any" ("?"), else 0. Characters without a state of a given name are deselected (choice -1).
int read_change_states(int8_t* choice, uint32_t* sets, bool is_from, bool echo);
// The count for character c on the tree, minimum ('-') or maximum ('+'); 0 when c is inactive.
int count_transformations(int direction, int c, uint32_t from, uint32_t to, int32_t* tree);

// The "from" and "to" sets of the command (one per character), and the tables of the count in
// progress: the cost of every change (states x states) and each node's cost of every state,
// in steps scaled above the number of branches, and each node's set of states, in the end the
// one state of the chosen reconstruction.
extern uint32_t *xfrom, *xto;
extern int64_t* trancost;
extern int64_t* trancostmat;
extern uint32_t* tranmat;

}  // namespace zem
