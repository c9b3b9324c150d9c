// The taxonomy as the rest of the program sees it.
#pragma once

namespace zem {

// Builds the taxonomy from the categories after "@" in the taxon names (every matrix reader
// calls it at its end).
void taxonomy_from_names(int flag);

}  // namespace zem
