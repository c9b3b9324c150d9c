// The store of character, state and block names: one stretch of the arena's low end from
// charnames up to hicname under the lock cnamestag. Only the names code builds it; the tree
// buffer moves it through the two shifts declared in data/data.h.
#pragma once
#include <cstdint>

namespace zem {

// 1 when names are defined (the store is locked and holds the character array).
int names_defined();
// Entries of character i's state-name array: one per landmark for a landmark configuration,
// else maxstate.
int state_array_size(int i);
// Before a rebuild: frees search and optimization memory, the constraints (after the warning)
// and the old store. The old arrays are dropped at once, so an error before the new store is
// finished leaves no names; a block array that came with the data file stays.
// `checked` makes an unlocked store an error. Without `constraints` the constraints are left
// alone and no warning is given.
void release_name_store(bool checked, bool constraints = true);
// Pieces of a store being built, from the arena's low end.
char* store_text(const char* text);
char** store_state_array(int i);
// Ends a rebuild: the arrays become the names in force, hicname the store's end, and the
// store is locked.
void finish_name_store(char** names, char*** states, char** blocks);

}  // namespace zem
