// The optimization of one character as the data room's minimum steps call it: the row of
// data/data_upcalls_state.h. Only forwards; the work is in soft_minmax.cpp.
#include "data/data_upcalls_state.h"
#include "weights/soft_minmax.h"

namespace zem {

extern const data_weights_row data_weights_calls = {soft_optimize};

}  // namespace zem
