// Display settings; drawings come with the tree-display code.
#include "display/display.h"

namespace zem {

unsigned char nakedtree = 1;
int narrow_tree = 0;
void close_svg_file_at_exit() {}

}  // namespace zem
