// The processor count the landmark thread pool chooses from (the processors this process may
// run on), also served to the macro and C-script values and to the processor-counting children
// of the parallel layer.
#pragma once

namespace zem {

int lm_get_nprocs();

}  // namespace zem
