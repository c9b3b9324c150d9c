// Display settings; drawings come with the tree-display code.
#include "display/display.h"
#include "data/data.h"

namespace zem {

unsigned char nakedtree = 1;
int narrow_tree = 0;
unsigned char linux_trees = 1;
void close_svg_file_at_exit() {}
char** nodmsg = nullptr;
int32_t* plotted_tree = nullptr;

const char* taxon_name_out(int t) { return taxname[t]; }

int32_t allow_shrinkings = 1;
shrink_group_rec* tshrink = nullptr;
int have_some_shrinks = 0;
int nexshrink = 0;
int txtdatin = 0;
int maxtxtsz = 128;
int defined_ref = 0;
double* ref_steps = nullptr;
double* ref_fit = nullptr;
// The shrunk-node table and the tag store come with the drawings.
void alloc_shrink_nodes() {}
void alloc_tree_tags() { txtdatin = 0; }
}  // namespace zem
