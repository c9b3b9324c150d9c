// The taxonomy as the rest of the program sees it.
#pragma once

namespace zem {

// Builds the taxonomy from the categories after "@" in the taxon names (every matrix reader
// calls it at its end).
void taxonomy_from_names(int flag);
// Taxonomic categories are read from the taxon names (a task gets its master's value).
extern int allow_taxonomy;

}  // namespace zem
