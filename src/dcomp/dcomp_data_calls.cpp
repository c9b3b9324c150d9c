// The matrix editor as the data room's matrix reader calls it ("xread ="): the row of
// data/data_upcalls_state.h. Only forwards.
#include "data/data_upcalls_state.h"
#include "dcomp/dcomp.h"

namespace zem {

extern const data_dcomp_row data_dcomp_calls = {edit_matrix};

}  // namespace zem
