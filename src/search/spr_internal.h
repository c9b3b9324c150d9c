// The evaluations of one clip shared by the SPR swapper (spr.cpp), the TBR clip loop (tbr.cpp)
// and the moves between two trees (spr_moves.cpp): the cost of the clip at its former place,
// the joint test of both children of a node, and one branch within the bound. Internal to
// those files.
#pragma once

namespace zem {

// The clip cost: x joined again to the branch above its former sister s (eval_bound lifted).
// Under implied weighting the join's steps leave the step counters, and the fit saved is the
// cost.
double spr_clip_cost(int x, int s);
// The join of the clip prepared in clip_set_words to the branch in branch_set_words (x the
// clip's node, s the branch's), by the kernels of the weighting in force; eval_bound as set.
double clip_join_cost(int x, int s);
// Both children l and r of a node at once, within eval_bound: false rules out both.
bool spr_pair_fits(int x, int l, int r);
// x (prepared in clip_set_words) joined to the branch above c, within eval_bound and keeping the
// group-matrix constraints.
bool spr_branch_fits(int x, int c);

// Clips x (its former sister s) for a walk of destinations: under constraints the node the walk
// starts from and the child it leaves out (-1 none) through excluded; x goes back at once, and
// the result is 0, when the constraints allow no other place. Otherwise the path is
// re-optimized, clip_cost holds the clip cost and eval_bound the bound of a better destination,
// and the result is the start node (ntax without constraints).
int spr_clip_for_walk(int x, int s, int* excluded);

}  // namespace zem
