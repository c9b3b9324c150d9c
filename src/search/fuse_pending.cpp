// Tree fusing stands in here until it is built: the automatic fusing of the ratchet and of
// drifting refuses.
#include "search/fuse.h"
#include "interp/errors.h"

namespace zem {

int fusesdone = 0;

double fuse_trees(int&, anc_vector_rec*, int, double) {
    error_exit("Tree fusing is not available in this version");
}

}  // namespace zem
