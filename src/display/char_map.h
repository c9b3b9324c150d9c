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

}  // namespace zem
