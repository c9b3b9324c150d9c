// The number of processors this process may run on: those of its affinity mask (a run
// confined to some processors by taskset or a batch system counts only those), else the
// number the system reports as available. No output.
#include "landmarks/search/nprocs.h"
#include <sched.h>
#include <sys/sysinfo.h>

namespace zem {

int lm_get_nprocs() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        const int n = CPU_COUNT(&mask);
        if (n > 0) return n;
    }
    return get_nprocs();
}

}  // namespace zem
