// Display settings; drawings come with the tree-display code.
#include "display/display.h"
#include "data/data.h"
#include "interp/arena.h"

namespace zem {

unsigned char nakedtree = 1;
int narrow_tree = 0;
unsigned char linux_trees = 1;
char** nodmsg = nullptr;
int32_t* plotted_tree = nullptr;

int32_t allow_shrinkings = 1;
shrink_group_rec* tshrink = nullptr;
int have_some_shrinks = 0;
int nexshrink = 0;
int txtdatin = 0;
int recalctree = 0;
int maxtxtsz = 128;
int defined_ref = 0;
double* ref_steps = nullptr;
double* ref_fit = nullptr;
// The shrunk-node table of the drawings.
int32_t* shrinkthenod = nullptr;
void alloc_shrink_nodes() {
    shrinkthenod = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    for (int i = 0; i < nodz; ++i) shrinkthenod[i] = -1;
}
}  // namespace zem
