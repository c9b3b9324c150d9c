// Hooks of the minimum and maximum steps that later code fills: the steps of discrete
// characters (with the optimization engine and the Sankoff minima) and the triangle repair of
// transformation costs. Until then discrete characters count as uninformative.
#include "data/data.h"
#include "data/minmax.h"

namespace zem {

void minmax_steps_discrete(int c) {
    char_code_rec& cc = charcodes[c];
    cc.min_steps = cc.max_steps = 0;
    cc.variable = 0;
}

void fix_triangle_inequality() {}

}  // namespace zem
