// The number of processors the system reports as available. No output.
#include "landmarks/search/nprocs.h"
#include <sys/sysinfo.h>

namespace zem {

int lm_get_nprocs() { return get_nprocs(); }

}  // namespace zem
