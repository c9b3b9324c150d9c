// "map": the state sets of characters drawn on, or listed along, stored trees.
#pragma once
#include <cstdint>

namespace zem {

// The lists of the mapping commands: a tree list (all trees when empty), an optional "/",
// and a character list (by number or name), into fresh arrays of marks at the arena's low end.
// Returns whether any character was listed (the caller decides which an empty list means).
bool read_map_lists(uint8_t** trees, uint8_t** chars);

// map [[|-|:|!] [trees] [/ characters] ;
void cmd_map();

// For character c of a set of ambiguous homology: 1 when, in the taxon's row, some member of
// an alternative of the set other than c's own holds less than every applicable state (the
// taxon has that part, so c's part is absent there, not unknown); 0 otherwise.
int other_alternative_applicable(int c, int taxon);

}  // namespace zem
