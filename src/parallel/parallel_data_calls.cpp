// The tables of parallel jobs as the data room allocates them with a data set: the row of
// data/data_upcalls_state.h. Only forwards.
#include "data/data_upcalls_state.h"
#include "parallel/parallel.h"

namespace zem {

extern const data_parallel_row data_parallel_calls = {alloc_parallel_tables};

}  // namespace zem
