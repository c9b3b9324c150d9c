// Tree fusing: the exchange of clades between stored trees.
#pragma once
#include "trees/tree_repr.h"

namespace zem {

double fuse_trees(int& count, anc_vector_rec* trees, int rounds, double bound);
extern int fusesdone;

}  // namespace zem
