// Scoring trees on the packed data: the down-pass of one node (packed words, one member per
// weighting scheme, and the unpacked blocks), the final pass of one node, the re-run of the
// down-pass along a path, the scores of whole trees, the implied-weighting fit of the step
// counters, and the incremental re-optimization after a clip or a paste. The matrix must have
// been packed (pack_data) and the evaluators installed (select_optimizer). No output.
#pragma once
#include <cstdint>

namespace zem {

// ---- Down-pass of one internal node (children from lef and rig) --------------------------
// Packed words: set [0] and set [2] of the node; the result is the node's steps (0 under
// implied weights, where the slots' step counters rise instead).
int32_t downpass_node(int node);         // uniform weights, whole words
int32_t downpass_node_wts(int node);     // user weight classes (globwts)
int32_t downpass_node_indwts(int node);  // individual weights
int32_t downpass_node_iw(int node);      // implied weights
// Fusing steps under implied weights: set [0] only, and fuse_indsteps per slot.
int32_t downpass_node_fuse(int node);
// Unpacked blocks while fusing steps are prepared (under implied weights / other weightings).
int32_t downpass_node_unpacked_fuse(int node);
int32_t downpass_node_unpacked_fusetot(int node);
// Unpacked blocks at all other times: the weighted steps of the 16/32-bit and Sankoff blocks
// plus the complexes' steps; continuous length goes to continuous_length only.
int32_t downpass_node_unpacked(int node);
using downpass_member_fn = int32_t (*)(int node);
// The packed member for the weighting scheme in force (implied weights, uniform, individual,
// weight classes).
downpass_member_fn packed_member();
// After a whole down-pass: the root's final Sankoff rows, continuous intervals and complex
// rows start from their down-pass values.
void sankoff_root_setup();

// Fusing records (all indexed by node), pointed by the fusing code at one of its buffer sets.
extern int32_t* fuse_steps;
extern int32_t** fuse_indsteps;
extern int32_t** nucfuse_indsteps;
extern int32_t** contfuse_indsteps;
extern double* contfuse_steps;
extern int prepare_fusing;

// The Sankoff state set (a bit per state) of character k in set [which] of a node's row.
uint32_t sankoff_state_set(int node, int which, int k);
void put_sankoff_state_set(int node, int which, int k, uint32_t v);
// The down-pass of Sankoff character k at node n from two children's cost rows dl, dr and
// state sets sl, sr: the cost row into dv, the state set into set_out; returns the unweighted
// least cost (at the root an ancestral character takes only the outgroup's states).
int32_t sankoff_join(int n, int k, const int32_t* dl, uint32_t sl, const int32_t* dr, uint32_t sr,
                     int32_t* dv, uint32_t& set_out);
// Two continuous intervals (thousandths: low 16 bits lower end, high 16 bits upper end)
// joined: the overlap, or the interval between them with its length in gap.
inline uint32_t continuous_join(uint32_t a, uint32_t b, uint32_t& gap) {
    const uint32_t alo = a & 0xffff, ahi = a >> 16, blo = b & 0xffff, bhi = b >> 16;
    if (alo > bhi) {
        gap = alo - bhi;
        return bhi | alo << 16;
    }
    if (blo > ahi) {
        gap = blo - ahi;
        return ahi | blo << 16;
    }
    gap = 0;
    return (alo > blo ? alo : blo) | (ahi < bhi ? ahi : bhi) << 16;
}

// ---- Final pass of one node ----------------------------------------------------------------
// Requires set [1] of the ancestor (engine_tree[v]) and sets [0], [2] of v: writes sets [1]
// and [3] of an internal node, set [3] of a terminal; then, while engine_in_search is set, the
// node's cluster record.
void finalpass_node(int v);       // packed words
void finalpass_node_wide(int v);  // 16/32-bit fields, Sankoff, continuous, complexes
// After a move: clears the final values from v up to stop and re-runs their down-pass (all
// blocks, and the positive-constraint matrix when in use).
void downpass_single(int v, int stop);
// A 32-bit word as 32 characters '0'/'1', bit 0 first (two buffers, for two words in one
// message).
const char* bits_text_a(uint32_t word);
const char* bits_text_b(uint32_t word);

// ---- Whole trees ---------------------------------------------------------------------------
// Modes 0/1: down-pass and score; 2: also the final pass of internal nodes; 3: and of the
// terminals; 4 and above: only the final pass (after a mode 1 score of the same tree), 0.
double tree_score(int32_t* tree, int mode);
inline double tree_score_final(int32_t* tree) { return tree_score(tree, 3); }
// The internal nodes of the working form (lef, rig) in level order from the root, first child
// before second, into list; returns their number. make_nodlist's order, without the sizes.
int level_order_nodes(int32_t* list);
inline double tree_score_plain(int32_t* tree) { return tree_score(tree, 1); }
// The step counters before a whole down-pass: under implied weighting every slot and
// continuous character restarts from its base steps (non-Sankoff slots plus steps_offset) less
// its minimum steps; otherwise only the Sankoff slots restart from 0.
void reset_step_counters();
// The weighted continuous length of the last scored tree, in thousandths.
extern double continuous_length;
// The fit of the step counters as they stand (implied or extended implied weighting).
double implied_fit();
// The implied (or extended implied) fit of the tree whose fusing step arrays were just filled,
// from the root's arrays, which it turns into step counters in place.
double fuse_steps_fit();
// Raises the step counters for joining the subtree of clip to the branch below target.
void join_steps_iw(int clip, int target);
extern int join_uses_branch_set;
// Per-character values of a tree: fits under implied weighting, else weighted steps.
void char_steps_all(int32_t* tree, double* per_slot, double* per_cont);
// (D - U) / D of the per-slot values of two trees.
double char_steps_diff(int32_t* tree_a, int32_t* tree_b);
// steps_offset with get_steps_offset and clear_steps_offset: engine/fit_table_state.h.
void scan_char_min_steps(int character, int cls, uint32_t mask, int divisor);

// ---- Fusing and rebuilding -----------------------------------------------------------------
// The score of tree (as tree_score mode 1) while the fusing records pointed at by fuse_steps
// (and the others) take every subtree's steps; sizes[v] = terminals below each internal node.
// With copy set, every node's branch values (set [3], Sankoff rows [2], intervals [2]) then
// become its down-pass values.
double prepare_fuse_steps(int32_t* tree, int copy, int32_t* sizes);
// Refuses asymmetric costs and constraints (for every t), then re-roots tree so that the taxon
// at position t takes terminal 0's place and 0 again hangs first from the root; with
// exchange_data the packed data of terminals 0 and t are exchanged too (swap_first_terminal_data,
// its own inverse: fusing a pair of trees exchanges them once).
void fuse_reroot_check(int t, int32_t* tree, int exchange_data = 1);
// Down-pass and final pass of a pruned tree in the order of htulist (lef/rig built by the
// caller), then every internal node the tree leaves out emptied.
void score_tree_htu_order(int32_t* tree);
void score_tree_htu_order_nodes(int v);

// ---- Incremental re-optimization after a clip or a paste ---------------------------------
void reopt_path(int start);
void reopt_path_nocl(int start);
void reopt_path_paste(int start, int clipped);
void reopt_path_paste_nocl(int start, int clipped);
void reopt_path_sankoff(int start, int clipped);
void reopt_path_clusters(int start, int clipped);
// Putting a clip back without walking its path again. reopt_undo_arm has the next clip's walk
// (reopt_path_paste or reopt_path_paste_nocl with a clipped node, packed blocks alone) keep the
// value of every word it overwrites; any later re-optimization forgets the record, and so does
// reopt_undo_drop. reopt_undo_ready tells whether the record is that of the clip of clipped
// from start (its former sister); reopt_undo_restore, once the clip is pasted back there,
// returns every set the walk changed to what it held before the clip. The caller vouches that
// nothing else wrote the sets in between.
void reopt_undo_arm();
bool reopt_undo_ready(int start, int clipped);
void reopt_undo_restore();
void reopt_undo_drop();

}  // namespace zem
