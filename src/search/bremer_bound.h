// The bound of the moves of a swap that records Bremer values (record_bremer_moves): a move
// changes no value unless its score difference is at most the value of some branch it
// destroys, and values only fall during a swap. Per clip, the largest value on the branches
// each rerooting turns away and on those between the clip's old place and each destination
// (made again whenever a value falls) bound the cost worth evaluating, and the clusters' joined
// sets give floors of the costs. Moves above the bound are left out of the scans; the values
// come out the same. Only the dataset comparison's supports use it: the count of accepted
// moves then differs.
#pragma once
#include "engine/evaluators.h"
#include <cstdint>
#include <vector>

namespace zem {

struct node_cluster_rec;

// Set while the accepted count of the Bremer swaps (acceprearrangs) is read by nobody (the
// dataset comparison's supports): the scans may then leave out moves above the bound.
extern bool bremer_moves_uncounted;
// Set by the Bremer hook when it lowers a value that bounds moves: of a node flagged in
// bremer_bound_reads (per node of the swap under way; null: every node).
extern bool bremer_value_fell;
extern const uint8_t* bremer_bound_reads;
// The groups whose values are read after the swaps, sorted by the keys of their taxa
// (bremer_taxon_key summed over the taxa that are not excluded), with their nodes in the
// reference tree; empty: every group. Set by the dataset comparison's supports, which read
// only the least value of each group of the reference tree over the trees swapped (the
// running least values in bremer_read_minima; no tree adds a cost of its own there): the values
// of other groups need not come out exact, nor those of a group whose least value is 0 or below
// unless they are negative (a combined support is negative only with a negative score
// difference, since the bound leaves out asymmetric costs, under which the relative difference
// may not follow the sign of the score difference). Two groups whose keys collide are both
// read: a collision only loosens the bound.
struct bremer_read_group {
    uint64_t key;
    int32_t node;
    bool operator<(const bremer_read_group& o) const { return key < o.key; }
};
extern std::vector<bremer_read_group> bremer_read_groups;
extern const double* bremer_read_minima;
inline uint64_t bremer_taxon_key(int taxon) {
    uint64_t z = static_cast<uint64_t>(taxon) + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// The values of a Bremer swap started from those of an earlier swap of the same tree (same
// packed tree, taxa and exclusions) on data that differ from these by a few characters: a move
// changes its score difference by at most the slack (the most those characters' weighted steps
// can change in one rearrangement, each way), so the move that gave a branch its earlier value
// still lies within value + slack, and the value starts there. record: the slot (0 or 1, -1
// none) that keeps each swap's final values; from: the slot that seeds (-1 none); tree: the
// position of the swapped tree among the listed ones (set by the driver). The values come out
// as without seeds; only fewer moves are evaluated.
// With probe at 0 or above, each recording swap is followed by a probe of the same tree that
// keeps, per clip, how far its moves lie beyond the values a later swap seeded from it with a
// slack of at most probe may lower: a move that lowers a value v (started at most at
// was + slack, and within the range) has a score difference of at most v in that swap, and
// the change of data lowers the move's difference by at most the clip's own share of the
// switched characters (for a character of Fitch steps switched on, the step it takes between
// the clip and the rest where the clip is; switched off, one step less that). A clip with no
// move within that share is passed over in the seeded swaps, and so, on trees small enough to
// keep a figure per clip and node, is every rerooting point and destination of a clip with no
// such move through it. toggled: the characters switched since the seeding swap (set with
// from), each on or off.
struct bremer_toggle {
    int c;
    bool on;
};
struct bremer_seeding {
    int record = -1;
    int from = -1;
    double slack = 0;
    int tree = 0;
    double probe = -1;
    std::vector<bremer_toggle> toggled;
    int64_t seeded = 0;   // values started from seeds, counted over the swaps
    int64_t skipped = 0;  // clips passed over in seeded swaps
};
extern bremer_seeding bremer_seeds;
// Forgets the kept values and stops recording and seeding.
void bremer_seeds_clear();
// Whether the recording swap just ended wants its probe (run by the driver as another swap of
// the same tree, between bremer_probe_begin and bremer_probe_end).
bool bremer_probe_wanted();
void bremer_probe_begin();
void bremer_probe_end();
// The most one rearrangement can change the weighted steps of character c (a slack of the
// seeds when c is switched on or off), or -1 when no such bound is known.
double bremer_rearrangement_slack(int c);

}  // namespace zem

namespace zem::tbr {

// Whether the bound is in force for the clip under way (set by bremer_bound_clip).
extern bool bremer_bound_on;
// Per node of the packed tree, the clips a seeded swap passes over (null: none): none of their
// moves can lower a value there (see bremer_seeding).
extern const uint8_t* bremer_skipped_clips;
inline bool bremer_clip_skipped(int x) { return bremer_skipped_clips && bremer_skipped_clips[x]; }
// The clip's own eval_bound.
extern double bremer_clip_bound;
// Per node: the largest cost of a move through it (onto the branch above it, or attached at it
// as a rerooting point) that may lower a value of the branches it destroys; per cluster, the
// largest over its rerooting members and over its destination members.
// bremer_nothing_destroyed: no branch is destroyed.
extern const double* bremer_move_limit;
extern const double* bremer_reroot_cluster_limit;
extern const double* bremer_dest_cluster_limit;
inline constexpr double bremer_nothing_destroyed = -1e300;
// The limit of a node none of whose moves in the clip under way can lower a value (found by
// the probe of the seeding swap): a move through it is not evaluated.
inline constexpr double bremer_no_move = -2e300;

// At the start of a scan, with eval_bound the clip's own bound and the clusters of the clip
// assigned: whether the bound is in force (the Bremer hook while bremer_moves_uncounted, with
// integer costs that need no rerooting costs: no implied weighting, continuous, landmark or
// nucleotide-complex characters, asymmetric costs or node-cluster filters) and the limits of
// the clip of x (former sister s) per node and per cluster (rootlist: nr, deslist: nd).
void bremer_bound_clip(int x, int s, int nr, int nd);
// A new swap of the packed tree begins (the values set to none, the suboptimal limit set): the
// tree is read again at its first clip, and the values start from the seeds that apply.
void bremer_bound_new_swap(const int32_t* tree);
// The swap of the packed tree has ended: its values are kept when a slot records.
void bremer_bound_swap_done(const int32_t* tree);
// The hook of the probe (see bremer_seeding): reads the excess of the moves, lowers no value.
int bremer_probe_moves(saved_move_rec* end, saved_move_rec* best, int clip, int attach, int sister);
// The limits again from the values as they are now, when some value fell since they were
// made (values only fall).
void bremer_bound_refresh();

// Sets eval_bound for the moves whose limits (of the rerooting and of the destination) are a
// and b; false when such a move destroys nothing (it need not be evaluated).
inline bool bremer_bound_set(double a, double b) {
    if (a == bremer_no_move || b == bremer_no_move) return false;
    const double most = a > b ? a : b;
    if (most == bremer_nothing_destroyed) return false;
    eval_bound = most < bremer_clip_bound ? most : bremer_clip_bound;
    return true;
}
inline bool bremer_bound_set(double a) { return bremer_bound_set(a, a); }

// Per destination of the destination cluster under way: the least cost of a move onto it from
// any rerooting point of the rerooting cluster under way (from the cluster's joined sets), or
// above every limit when none can count.
extern const double* bremer_dest_floor;
// The floors of the destinations of dcl from the rerooting cluster rcl (rerooting-cluster
// limit rc_limit); clip_set_words, branch_set_words and the evaluation results change.
void bremer_floors(const node_cluster_rec& rcl, const node_cluster_rec& dcl, double rc_limit);
// bremer_bound_set for the move of the point under way (limit q_limit, least cost onto the
// destination cluster q_floor) onto the k-th destination t of the cluster, false also when a
// floor is above the limit.
inline bool bremer_move_set(double q_limit, double q_floor, int k, int t) {
    const double t_limit = bremer_move_limit[t];
    if (t_limit == bremer_no_move) return false;
    const double limit = q_limit > t_limit ? q_limit : t_limit;
    if (limit == bremer_nothing_destroyed || bremer_dest_floor[k] > limit || q_floor > limit)
        return false;
    eval_bound = limit < bremer_clip_bound ? limit : bremer_clip_bound;
    return true;
}
// eval_bound back to the clip's own.
inline void bremer_bound_reset() { eval_bound = bremer_clip_bound; }

}  // namespace zem::tbr
