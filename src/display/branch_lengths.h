// "blength" and the collapse costs of a tree's branches, which also give a search its
// suboptimality ("subopt:", "bsupport :").
#pragma once

namespace zem {

// blength [*/<>[]] [trees] [/ characters] ;
void cmd_blength();
// costs[k] for nodes nt + 1 .. nodes in use - 1 of tree t: the cost of collapsing the branch
// above k under the weighting in force (-1.0 for absent nodes); other entries untouched.
void branch_collapse_costs(int t, double* costs);

}  // namespace zem
