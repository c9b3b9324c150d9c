// Matrix transformations reached by the data reader and the taxon-name command: editing cells
// of the loaded matrix ("xread ="), random missing entries and the renaming of taxa
// ("taxname /").
#pragma once

namespace zem {

// Reads the rest of "xread =" and changes cells of the loaded matrix.
void edit_matrix();
// "xread = ? Pc Pt": makes cells missing at random; skip_minmax leaves the steps stale.
void random_missing_entries(bool skip_minmax);
// "taxname /": "/" is the next input character.
void rename_taxa();

}  // namespace zem
