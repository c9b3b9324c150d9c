// The row through which the settings commands call the distance comparisons: the renaming of
// taxa ("taxname /") and the undoing of state permutations before the method of drawing them
// changes ("rseed"). Defines the row only.
#include "interp/interp_rows.h"
#include "dcomp/dcomp.h"

namespace zem {

extern const interp_dcomp_row interp_dcomp_calls = {rename_taxa, xperm_undo};

}  // namespace zem
