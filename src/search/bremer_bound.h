// The bound of the moves of a swap that records Bremer values (record_bremer_moves): a move
// changes no value unless its score difference is at most the value of some branch it
// destroys, and values only fall during a swap. Per clip, the largest value on the branches
// each rerooting turns away and on those between the clip's old place and each destination
// (read when the clip begins: later values are no larger) bound the cost worth evaluating.
// Moves above the bound are left out of the scans; the values come out the same.
#pragma once
#include <cstdint>

namespace zem {

// Set while the accepted count of the Bremer swaps (acceprearrangs) is read by nobody (the
// dataset comparison's supports): the scans may then leave out moves above the bound.
extern bool bremer_moves_uncounted;

}  // namespace zem

namespace zem::tbr {

// Whether the bound is in force for the clip under way (set by bremer_bound_clip).
extern bool bremer_bound_on;

// At the start of a scan, with eval_bound the clip's own bound and the clusters of the clip
// assigned: whether the bound is in force (the Bremer hook while bremer_moves_uncounted, with
// integer costs that need no rerooting costs: no implied weighting, continuous, landmark or
// nucleotide-complex characters, asymmetric costs or node-cluster filters) and the largest
// values per rerooting point and destination of the clip of x (former sister s) and per
// cluster (rootlist: nr, deslist: nd).
void bremer_bound_clip(int x, int s, int nr, int nd);
// The largest value of the branches destroyed by a move attached at q (a rerooting point)
// onto the branch above t; of a rerooting cluster or a destination cluster at once.
double bremer_reroot_value(int q);
double bremer_dest_value(int t);
double bremer_reroot_cluster_value(int rc);
double bremer_dest_cluster_value(int dc);
// Sets eval_bound for moves whose destroyed branches hold at most the values a and b; false
// when no such move destroys anything (then it need not be evaluated).
bool bremer_bound_set(double a, double b);
inline bool bremer_bound_set(double a) { return bremer_bound_set(a, a); }
// eval_bound back to the clip's own.
void bremer_bound_reset();

}  // namespace zem::tbr
