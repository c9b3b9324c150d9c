// The moves of one TBR clip: the SPR scan of subtrees of one or two terminals, the TBR scan of
// larger ones over the node clusters of the reroot and destination branches, and the handing
// over of each pass's candidate records. Runs inside tbr_swap only: no allocation, no output.
#include "data/costs.h"
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <vector>
#include "engine/collapse.h"
#include "engine/eval_counter.h"
#include "engine/evaluators.h"
#include "engine/kernels.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "interp/progress.h"
#include "links/links.h"
#include "links/nuc_search.h"
#include "search/bremer_bound.h"
#include "search/constraint_state.h"
#include "search/node_clusters.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/tbr_internal.h"
#include "search/working_tree.h"
#include "trees/treebuf.h"
#include "weights/weights.h"

namespace zem::tbr {

namespace {

using tbr::buffer_full;

// The count of destination clusters of the clip being scanned (deslist).
int clip_destinations = 0;

// The destination clusters of the clip of x (former sister s) and its rerooting clusters;
// with the Bremer bound every member list at once, which the bound reads whole.
void list_clip_clusters(int x, int s, int* nr, int* nd) {
    reassign_clusters(x, s, nr, nd);
    clip_destinations = *nd;
    if (bremer_bound_on) complete_destination_lists(*nd);
}

// ---- Destination groups ----------------------------------------------------------------
// Consecutive destination clusters of a clip (breadth first, so mostly neighbours in the tree)
// share one row, the OR of their unions, and groups of groups one more. A wider branch set
// never costs more, so a rerooting cluster that cannot join a group's row within the bound
// joins none of the group's clusters, and their tests are passed over at once; the bound
// cannot change over tests that all fail. The rows pay only for a clip with many rerooting
// clusters.
constexpr int GROUP = 8, SUPER = 8 * GROUP, GROUP_MIN_REROOTS = 8;

// Rows of packed words, 64-byte aligned, a row stride apart; the words past the packed ones
// hold every state, which costs nothing against any set.
struct aligned_rows {
    std::vector<uint32_t> store;
    uint32_t* rows = nullptr;
    int stride = 0, room = 0;
    // Room for count rows (at least least_room when new room is made); true when the rows
    // were made afresh.
    bool reserve(int count, int least_room) {
        const int s = row_stride(char_cells);
        if (rows && s == stride && count <= room) return false;
        room = std::max(count, least_room);
        store.assign(static_cast<size_t>(room) * static_cast<size_t>(s) + 16, 0xffffffffu);
        const uintptr_t at = reinterpret_cast<uintptr_t>(store.data());
        rows = store.data() + ((64 - at % 64) % 64) / sizeof(uint32_t);
        stride = s;
        return true;
    }
    uint32_t* row(int i) const {
        return rows + static_cast<size_t>(i) * static_cast<size_t>(stride);
    }
};

// Fetches the first lines of a row of packed words that a bounded test reads soon: most tests
// close within them, and a node's row may lie anywhere in memory.
inline void fetch_row_start(const uint32_t* row) {
    const char* p = reinterpret_cast<const char*>(row);
    for (int at = 0; at < 256; at += 64) __builtin_prefetch(p + at);
}
// Whether the nodes' branch sets outgrow the caches, so that fetching them ahead pays: with
// fewer rows they mostly wait in the caches, and the fetches only cost.
inline bool branch_rows_outgrow_caches() {
    constexpr int64_t CACHED_BYTES = int64_t{2} << 20;
    return int64_t{hinod} * nc8 * int64_t{sizeof(uint32_t)} > CACHED_BYTES;
}

struct dest_group_rows {
    aligned_rows rows;  // the groups' rows, then the groups of groups' rows
    int groups = 0;
};
dest_group_rows groups;

uint32_t* group_row(int g) { return groups.rows.row(g); }

// The packed words of u ORed into row.
void or_into(uint32_t* row, const uint32_t* u) {
    for (int w = 0; w < nc8; ++w) row[w] |= u[w];
}

// The rows of the groups of deslist[0..nd-1]; false when groups do not pay.
bool build_dest_groups(int nr, int nd) {
    if (nr < GROUP_MIN_REROOTS || nd < 2 * GROUP) return false;
    const int count = (nd + GROUP - 1) / GROUP;
    const int supers = (nd + SUPER - 1) / SUPER;
    groups.rows.reserve(count + supers, maxclustnum / GROUP * 2 + 2);
    groups.groups = count;
    for (int g = 0; g < count; ++g) {
        uint32_t* row = group_row(g);
        std::fill(row, row + nc8, 0u);
        for (int di = g * GROUP; di < std::min(nd, (g + 1) * GROUP); ++di)
            or_into(row, clusmat[deslist[di]].uni);
    }
    constexpr int per_super = SUPER / GROUP;
    for (int h = 0; h < supers; ++h) {
        uint32_t* row = group_row(count + h);
        std::fill(row, row + nc8, 0u);
        for (int g = h * per_super; g < std::min(count, (h + 1) * per_super); ++g)
            or_into(row, group_row(g));
    }
    return true;
}

// With groups: false when the group (and the group of groups) starting at destination di
// cannot take rerooting cluster rcl within the bound; skip is then the destinations passed.
bool dest_group_open(const node_cluster_rec& rcl, int di, int& skip) {
    clip_set_words = rcl.uni;
    if (di % SUPER == 0) {
        branch_set_words = group_row(groups.groups + di / SUPER);
        ins_cost_fixed_fn();
        if (!eval_done) {
            skip = SUPER;
            return false;
        }
    }
    branch_set_words = group_row(di / GROUP);
    ins_cost_fixed_fn();
    skip = GROUP;
    return eval_done != 0;
}

// ---- Cluster blocks ------------------------------------------------------------------------
// The clusters numbered BLOCK * b to BLOCK * b + BLOCK - 1 (neighbours in the division's
// order, so mostly in one region of the tree) share block b's row: the OR of their whole-tree
// unions, made when the swap begins and again after each move it applies. While no cluster of
// the block has widened its union in the clip under way (changed), the row holds every branch
// set of the block's clusters, and a clip that cannot join it within the bound joins none of
// them: the scan of a small clip then tests each block once, not each cluster. The bound only
// falls during a scan, so a block found closed stays closed.
constexpr int BLOCK = 8;

struct cluster_block_rows {
    aligned_rows rows;
    int blocks = 0;
    bool ready = false;
    // Per block the scan that tested it last and whether it was open then.
    std::vector<int64_t> tested_in;
    std::vector<uint8_t> open;
    int64_t scan_number = 0;
    // Per block the clip that last asked whether some union of the block widened in it, and
    // the answer.
    std::vector<int64_t> widened_in;
    std::vector<uint8_t> widened;
    int64_t clip_number = 0;
    // Per cluster its count of nodes and one of them.
    std::vector<int32_t> nodes, anchor;
    // Per rerooting cluster and block, the steps of joining the cluster's union to the
    // block's row (-1 while not counted): both stay as they are until the rows are made again,
    // while the cluster's union and the block's unions do not widen in a clip.
    std::vector<int32_t> join_steps;
    int join_clusters = 0;
    bool join_steps_clear = false;
};
cluster_block_rows blocks;

uint32_t* block_row(int b) { return blocks.rows.row(b); }

// Whether some cluster of block b widened its union in the clip under way (clip_number).
bool block_widened(int b) {
    const size_t i = static_cast<size_t>(b);
    if (blocks.widened_in[i] != blocks.clip_number) {
        const int from = b * BLOCK, to = std::min(numclusters, from + BLOCK);
        bool widened = false;
        for (int c = from; c < to && !widened; ++c) widened = clusmat[c].changed != 0;
        blocks.widened_in[i] = blocks.clip_number;
        blocks.widened[i] = widened ? 1 : 0;
    }
    return blocks.widened[i] != 0;
}

// Whether the clip's set may join some cluster of block b within the bound: by the block's
// row, or by the clusters' own unions when one of them widened in this clip.
bool block_open(int b, const uint32_t* clip_set) {
    const int from = b * BLOCK, to = std::min(numclusters, from + BLOCK);
    branch_set_words = clip_set;
    if (!block_widened(b)) {
        clip_set_words = block_row(b);
        ins_cost_fixed_fn();
        return eval_done != 0;
    }
    for (int c = from; c < to; ++c) {
        clip_set_words = clusmat[c].uni;
        ins_cost_fixed_fn();
        if (eval_done) return true;
    }
    return false;
}

// The clusters that hold the clipped nodes or their former parent.
struct clip_neighbourhood {
    int clusters[4];
    int n = 0;
    bool holds(int c) const { return std::find(clusters, clusters + n, c) != clusters + n; }
    void add(int c) {
        if (!holds(c)) clusters[n++] = c;
    }
};

// Whether some destination of the clip in cluster c takes the clip's set within the bound,
// member by member. The walk inside the cluster starts at from[0..starts-1] and must meet
// every node of the cluster but the lost ones (those the clip took away); when it does not
// (or meets a number that is no node), the answer is yes (the scan decides). s, the former sister,
// and terminal 0 are no destinations.
bool members_open(int c, const int* from, int starts, int lost, int s, const uint32_t* clip_set) {
    const int32_t* tree = st.tree;
    constexpr int ROOM = 64;
    int found[ROOM];
    int n = 0;
    auto reach = [&](int v) {
        if (v < 0 || v >= hinod) return false;
        if (v == ntax || isinclu[v] != c) return true;
        if (std::find(found, found + n, v) != found + n) return true;
        if (n == ROOM) return false;
        found[n++] = v;
        return true;
    };
    for (int i = 0; i < starts; ++i)
        if (!reach(from[i])) return true;
    for (int i = 0; i < n; ++i) {
        const int v = found[i];
        if (!reach(tree[v])) return true;
        if (v > ntax && (!reach(lef[v]) || !reach(rig[v]))) return true;
    }
    if (n + lost != blocks.nodes[static_cast<size_t>(c)]) return true;
    const bool ahead = branch_rows_outgrow_caches();
    for (int i = 0; i < n; ++i) {
        const int t = found[i];
        if (ahead && i + 1 < n) fetch_row_start(pem[found[i + 1]].set[3]);
        if (t == s || t == 0) continue;
        clip_set_words = clip_set;
        branch_set_words = pem[t].set[3];
        ins_cost_fixed_fn();
        if (eval_done) return true;
    }
    return false;
}

// Whether no destination of the clip of x (one or two terminals; former parent p, former
// sister s, now below g) can take its set within the bound; then the clip needs no lists and
// no scan. The blocks' rows rule out most clusters; a cluster that the rows leave open (its
// block's row passes, or some union of the block widened in this clip) is tested by its own
// union, and when that passes too, member by member. The clusters that held the clipped
// nodes or p pass any union test (their unions hold the clip's own sets) and go member by
// member at once: what remains of them joins the rest of the tree at s or at g.
bool no_destination_within_bound(int x, int p, int s, const uint32_t* clip_set) {
    clip_neighbourhood near;
    near.add(isinclu[p]);
    near.add(isinclu[x]);
    if (x > ntax) {
        near.add(isinclu[lef[x]]);
        near.add(isinclu[rig[x]]);
    }
    const int ends[2] = {s, st.tree[s]};
    for (int b = 0; b < blocks.blocks; ++b) {
        const int from = b * BLOCK, to = std::min(numclusters, from + BLOCK);
        bool by_row = true;
        for (int c = from; c < to && by_row; ++c) by_row = !near.holds(c) && !clusmat[c].changed;
        if (by_row) {
            clip_set_words = block_row(b);
            branch_set_words = clip_set;
            ins_cost_fixed_fn();
            blocks.tested_in[static_cast<size_t>(b)] = blocks.scan_number;
            blocks.open[static_cast<size_t>(b)] = eval_done ? 1 : 0;
            if (!eval_done) continue;
        }
        for (int c = from; c < to; ++c) {
            if (near.holds(c)) {
                int lost = isinclu[p] == c ? 1 : 0;
                lost += isinclu[x] == c ? 1 : 0;
                if (x > ntax) lost += (isinclu[lef[x]] == c) + (isinclu[rig[x]] == c);
                if (members_open(c, ends, 2, lost, s, clip_set)) return false;
                continue;
            }
            clip_set_words = clusmat[c].uni;
            branch_set_words = clip_set;
            ins_cost_fixed_fn();
            if (eval_done &&
                members_open(c, &blocks.anchor[static_cast<size_t>(c)], 1, 0, s, clip_set))
                return false;
        }
    }
    return true;
}

// Whether destination cluster dc is worth its own test in the scan under way.
bool block_may_join(int dc, const uint32_t* clip_set) {
    const size_t b = static_cast<size_t>(dc / BLOCK);
    if (blocks.tested_in[b] != blocks.scan_number) {
        blocks.tested_in[b] = blocks.scan_number;
        blocks.open[b] = block_open(static_cast<int>(b), clip_set) ? 1 : 0;
    }
    return blocks.open[b] != 0;
}

// The TBR scan's use of the blocks: the destination clusters of a clip by block (each block
// once, with the places in deslist of its clusters), and per rerooting cluster the places
// whose block its union may join within the bound (a join costs the same whichever side is
// clipped). A rerooting cluster then tests each block once and passes over the closed ones'
// clusters without a look.
struct clip_block_lists {
    std::vector<int64_t> listed_in;  // per block the clip that listed it last
    std::vector<int32_t> slot;       // per block listed, its place in list
    std::vector<int32_t> list;       // the blocks, in the order of their first destination
    std::vector<int32_t> start;      // per block listed, its places' start in places
    std::vector<int32_t> places;     // the places in deslist, block by block, in order
    std::vector<uint64_t> open;      // one bit per place: its block open
    int count = 0;
};
clip_block_lists by_block;

// Lists the blocks of deslist[0..nd-1].
void list_destination_blocks(int nd) {
    clip_block_lists& l = by_block;
    if (l.listed_in.size() < static_cast<size_t>(blocks.rows.room)) {
        l.listed_in.assign(static_cast<size_t>(blocks.rows.room), 0);
        l.slot.resize(static_cast<size_t>(blocks.rows.room));
    }
    const size_t room = static_cast<size_t>(nd) + 1;
    if (l.list.size() < room) {
        l.list.resize(room);
        l.start.resize(room + 1);
        l.places.resize(room);
        l.open.resize(room / 64 + 1);
    }
    int n = 0;
    for (int di = 0; di < nd; ++di) {
        const size_t b = static_cast<size_t>(deslist[di] / BLOCK);
        if (l.listed_in[b] != blocks.clip_number) {
            l.listed_in[b] = blocks.clip_number;
            l.slot[b] = n;
            l.list[static_cast<size_t>(n)] = static_cast<int32_t>(b);
            l.start[static_cast<size_t>(++n)] = 0;
        }
        ++l.start[static_cast<size_t>(l.slot[b]) + 1];
    }
    l.start[0] = 0;
    for (int k = 0; k < n; ++k)
        l.start[static_cast<size_t>(k) + 1] += l.start[static_cast<size_t>(k)];
    for (int di = 0; di < nd; ++di) {
        const size_t k = static_cast<size_t>(l.slot[static_cast<size_t>(deslist[di] / BLOCK)]);
        l.places[static_cast<size_t>(l.start[k]++)] = di;
    }
    for (int k = n; k > 0; --k)
        l.start[static_cast<size_t>(k)] = l.start[static_cast<size_t>(k) - 1];
    l.start[0] = 0;
    l.count = n;
}

// How well the blocks' tests of the TBR scan pay: a block test costs more than a cluster
// pair's (its row is wider, and an open one is read whole) and saves the tests of the block's
// clusters only when it closes, so the blocks serve while at least half their tests close
// (most of them on data of little homoplasy, few on data of much). Their recent tests and
// closed ones, halved now and then; every PROBE-th clip uses the blocks whatever they yield,
// so that the counts follow the search.
struct block_yield {
    int64_t tests = 0, closed = 0, clips = 0;
    static constexpr int64_t HALVE_AT = 1 << 14, PROBE = 64;
    bool worth() const { return tests < 64 || 2 * closed >= tests; }
    bool use() { return worth() || ++clips % PROBE == 0; }
    void count(bool was_closed) {
        ++tests;
        closed += was_closed ? 1 : 0;
        if (tests >= HALVE_AT) {
            tests /= 2;
            closed /= 2;
        }
    }
};
block_yield yield;
// A clip with fewer destination clusters scans them as cheaply one by one (or by its own
// destination groups) as by the blocks.
constexpr int BLOCKS_MIN_DESTINATIONS = 16 * BLOCK;

// The TBR scan tests the same rerooting clusters against the same blocks in clip after clip
// until a move makes the rows again: under equal weights the steps of each join are counted
// once, whole, and each test then compares them with the bound (the bounded count stops above
// it, and passes exactly where the whole count is within it). Returns the row of rerooting
// cluster rc's counts, or nullptr where they do not serve.
int32_t* join_steps_of(int rc) {
    const bool counted =
        uniform_weights && (ins_cost_fixed_fn == kernels_in_use.ins_cost_eqw_fixed ||
                            ins_cost_fixed_fn == kernels_in_use.ins_cost_eqw_fixed64);
    if (!counted || clusmat[rc].changed) return nullptr;
    if (!blocks.join_steps_clear) {
        blocks.join_clusters = numclusters;
        blocks.join_steps.assign(
            static_cast<size_t>(numclusters) * static_cast<size_t>(blocks.blocks), -1);
        blocks.join_steps_clear = true;
    }
    if (rc >= blocks.join_clusters) return nullptr;
    return blocks.join_steps.data() + static_cast<size_t>(rc) * static_cast<size_t>(blocks.blocks);
}

// The steps of joining reroot_set to block b's row, counted whole the first time.
int32_t join_steps(int32_t* steps, int b, const uint32_t* reroot_set) {
    int32_t& n = steps[b];
    if (n < 0) {
        const double bound = eval_bound;
        eval_bound = INT32_MAX;
        clip_set_words = block_row(b);
        branch_set_words = reroot_set;
        ins_cost_fixed_fn();
        n = static_cast<int32_t>(eval_cost);
        eval_bound = bound;
    }
    return n;
}

// The open bits of deslist[0..nd-1] for rerooting cluster rc of union reroot_set.
void open_destinations(int rc, const uint32_t* reroot_set, int nd) {
    clip_block_lists& l = by_block;
    std::fill_n(l.open.begin(), nd / 64 + 1, uint64_t{0});
    int32_t* steps = join_steps_of(rc);
    const int32_t bound = eval_counter::bound_trunc();
    for (int k = 0; k < l.count; ++k) {
        const int b = l.list[static_cast<size_t>(k)];
        bool open;
        if (steps && !block_widened(b)) {
            open = join_steps(steps, b, reroot_set) <= bound;
            if (block_skip_check && open != block_open(b, reroot_set)) ++block_skip_mismatches;
        } else {
            open = block_open(b, reroot_set);
        }
        yield.count(!open);
        if (!open) continue;
        for (int i = l.start[static_cast<size_t>(k)]; i < l.start[static_cast<size_t>(k) + 1];
             ++i) {
            const int di = l.places[static_cast<size_t>(i)];
            l.open[static_cast<size_t>(di / 64)] |= uint64_t{1} << (di % 64);
        }
    }
}

bool destination_open(int di) {
    return (by_block.open[static_cast<size_t>(di / 64)] >> (di % 64)) & 1u;
}

// The first place from on whose block is open; nd when none is.
int next_open_destination(int from, int nd) {
    if (from >= nd) return nd;
    size_t w = static_cast<size_t>(from / 64);
    uint64_t bits = by_block.open[w] & (~uint64_t{0} << (from % 64));
    const size_t words = static_cast<size_t>(nd / 64) + 1;
    while (bits == 0) {
        if (++w == words) return nd;
        bits = by_block.open[w];
    }
    return std::min(nd, static_cast<int>(w) * 64 + std::countr_zero(bits));
}

// A landmark swap polls for an interruption before every candidate, its moves being slow to
// score: the scan ends at once.
inline bool landmark_scan_stopped() { return st.landmarks && userstop; }

void clear_records() {
    st.end = gooddest;
    st.first_better = nullptr;
    st.pass_improved = false;
    st.pass_d = st.d;
    st.pass_r = st.r;
}

// The candidate at t (and the rerooting under way) costs cost: its record, and the best move
// when it is strictly better. Returns true when no later candidate can be better (a join of
// cost 0 with nothing collected).
// reroot_cost: the asymmetric cost of the rerooting q, already in cost.
bool take_candidate(double cost, int t, int q, double reroot_cost, bool may_stop) {
    if (st.landmarks) {
        lm_take_candidate(cost, t, q, reroot_cost);
        return false;
    }
    if (st.perturb) {
        // The perturbation applies the last candidate it takes; it never ends a scan early.
        if (st.perturb == 1 ? cost > clip_cost + 1e-9 : !perturb_accepts(cost, t, q)) return false;
        st.d = t;
        st.r = q;
        clip_cost = cost;
        if (st.asym) {
            st.base_bound = cost + accept_tolerance;
            eval_bound = st.base_bound - reroot_cost;
        } else {
            eval_bound = cost + accept_tolerance;
        }
        return false;
    }
    if (st.collecting || dovodu) {
        saved_move_rec* rec = st.end++;
        rec->score = st.best - (clip_cost - cost);
        rec->destination = t;
        // Every strictly better record is cheaper than the one before it: the last is the
        // move the swap applies, and the hook keeps no record worse than it.
        if (cost < clip_cost && !swapcollapse) st.first_better = rec;
    }
    if (cost >= clip_cost || swapcollapse) return false;
    const double gain = clip_cost - cost;
    st.d = t;
    st.r = q;
    clip_cost = cost;
    st.pass_improved = true;
    // Under implied weighting the score is left to the hand-over.
    if (!dovodu) st.best -= gain;
    if (st.asym) {
        // The rest of this rerooting's pass is bounded without its own cost.
        st.base_bound = cost + accept_tolerance;
        eval_bound = st.base_bound - reroot_cost;
    } else {
        eval_bound = cost + accept_tolerance;
    }
    return may_stop && !st.collecting && cost == 0.0;
}

// Hands the records of one pass over; attach is the node of the clipped subtree that the
// records join to their destinations. Returns true when the scan must end.
bool hand_over(int attach, bool rerooting) {
    if (landmark_scan_stopped()) {
        // The estimates of the pass were never scored exactly: the best move stays the one
        // the earlier passes confirmed.
        st.d = st.pass_d;
        st.r = st.pass_r;
        clear_records();
        return true;
    }
    if (st.end == gooddest || st.perturb) {
        clear_records();
        return false;
    }
    // What follows may move branches of the tree for a while (exact fits, stored trees,
    // hooks): the destinations of the clip are listed before that, as the clip left the tree.
    if (st.landmarks || dovodu || st.collecting) {
        complete_destination_lists(clip_destinations);
        cluster_walk_forget_all();
    }
    if (st.landmarks) {
        lm_hand_over(attach, rerooting);
    } else if (dovodu) {
        // The scan's costs are those of the counters as the clip left them; the exact fits
        // decide, and a move they do not confirm is forgotten again.
        saved_move_rec* best_record = st.first_better;
        int destination = st.d;
        const double fit = best_destination_iw(st.end, &best_record, attach, &destination, st.best);
        if (fit < st.best && !swapcollapse && best_record) {
            st.d = destination;
            if (rerooting) st.r = attach;
            st.best = fit;
            st.first_better = best_record;
            st.pass_improved = true;
        } else if (st.pass_improved) {
            st.d = st.pass_d;
            st.r = st.pass_r;
            st.pass_improved = false;
            st.first_better = nullptr;
        }
    }
    if (!st.collecting) {
        clear_records();
        return false;
    }
    // What follows may store trees, score them or hand the moves to a hook: the clip goes
    // back by a walk of its path.
    reopt_undo_drop();
    bool end_scan = false;
    if (swapcollapse) {
        if (saved_moves_hook && saved_moves_hook(st.end, st.first_better, st.x, attach, st.s))
            st.stop_request = 1;
    } else {
        if (st.pass_improved) {
            keep_suboptimal_trees(st.first_tree, st.best);
            set_accept_tolerance2(buffer_full() ? 1 : 0, st.best);
            // The tree being swapped may have left the buffer with the trees the better
            // score drops; a full buffer then takes the better tree in place of its worst.
            const bool swapped_kept = now_being_swapped >= 0;
            if (st.first_better &&
                (buffer_full() ||
                 (swapped_kept && treechk[now_being_swapped].score > st.best + suboptimal))) {
                if (store_equal_move(st.first_better, st.x, attach, st.s, st.first_tree) == 1) {
                    st.stop_request = 1;
                    end_scan = true;
                } else {
                    st.first_better->destination = -1;
                }
            }
        }
        if (!end_scan) {
            if (!buffer_full()) {
                if (saved_moves_hook &&
                    saved_moves_hook(st.end, st.first_better, st.x, attach, st.s))
                    st.stop_request = 1;
            }
        }
    }
    if (st.stop_request) end_scan = true;
    clear_records();
    return end_scan;
}

// The constraint-matrix test of a move (clip rooted at q onto the branch above t) replaces
// eval_done.
inline void constraint_matrix_test(int q, int t) {
    if (eval_done && !insertion_keeps_constraints(q, t)) eval_done = 0;
}

// The cost of pasting the clip rooted at q onto the branch above t (branch_set_words already
// set), through the node-cluster filter when it is on, then the constraint-matrix test.
inline void evaluate_destination(int q, int t, bool ands) {
    if (ands) {
        ands_filter_test_b(q, t);
        if (eval_done) safe_ands_filter_test(q, t);
    } else {
        ins_cost_fixed_fn();
        if (eval_done && have_unpacked) unpacked_ins_cost_fixed_fn(q, t, 0);
    }
    if (use_matconstraints) constraint_matrix_test(q, t);
}

}  // namespace

void build_block_rows() {
    blocks.ready = false;
    const int count = (numclusters + BLOCK - 1) / BLOCK;
    if (blocks.rows.reserve(count, maxclustnum / BLOCK + 1)) {
        blocks.tested_in.assign(static_cast<size_t>(blocks.rows.room), 0);
        blocks.open.assign(static_cast<size_t>(blocks.rows.room), 0);
        blocks.widened_in.assign(static_cast<size_t>(blocks.rows.room), 0);
        blocks.widened.assign(static_cast<size_t>(blocks.rows.room), 0);
    }
    blocks.blocks = count;
    blocks.join_steps_clear = false;
    blocks.nodes.assign(static_cast<size_t>(numclusters) + 1, 0);
    blocks.anchor.assign(static_cast<size_t>(numclusters) + 1, 0);
    for (int v = 0; v < hinod; ++v) {
        if (v == ntax) continue;
        const size_t c = static_cast<size_t>(isinclu[v]);
        ++blocks.nodes[c];
        blocks.anchor[c] = v;
    }
    for (int b = 0; b < count; ++b) {
        uint32_t* row = block_row(b);
        std::fill(row, row + nc8, 0u);
        for (int c = b * BLOCK; c < std::min(numclusters, (b + 1) * BLOCK); ++c)
            or_into(row, clusmat[c].uni_saved);
    }
    blocks.ready = true;
}

void drop_block_rows() { blocks.ready = false; }

void spr_scan() {
    const int x = st.x, s = st.s;
    const int v = x < ntax ? x : lef[x];
    const uint32_t* vset = pem[v].set[3];
    // Where no destination can take the clip within the bound, the clip's lists are not made.
    const bool by_blocks = blocks.ready && !bremer_bound_on;
    bool none = false;
    if (by_blocks) {
        ++blocks.scan_number;
        ++blocks.clip_number;
        none = s != 0 && st.tree[s] != ntax && no_destination_within_bound(x, st.tree[x], s, vset);
        if (none && !block_skip_check) return;
    }
    int nr = 0, nd = 0;
    list_clip_clusters(x, s, &nr, &nd);
    clear_records();
    bremer_bound_clip(x, s, nr, nd);
    const bool bremer = bremer_bound_on;
    for (int di = 0; di < nd; ++di) {
        const int dc = deslist[di];
        const node_cluster_rec& cl = clusmat[dc];
        const bool closed = by_blocks && (none || !block_may_join(dc, vset));
        if (closed && !block_skip_check) continue;
        if (closed) ++block_skip_checks;
        if (bremer && !bremer_bound_set(bremer_dest_cluster_limit[dc])) continue;
        clip_set_words = cl.uni;
        branch_set_words = vset;
        ins_cost_fixed_fn();
        if (eval_done && have_unpacked) unpacked_ins_cost_fixed_fn(dc, v, 1);
        if (!eval_done) continue;
        clip_set_words = vset;
        const bool ands = ands_in_use != 0;
        if (ands) ins_cost_ands_fn(v, dc, 0);
        destination_members(dc);
        bool stop = false;
        for (int m = 0; m < cl.n_dest; ++m) {
            const int t = cl.members[m];
            if (landmark_scan_stopped()) {
                stop = true;
                break;
            }
            if (t == s) continue;
            if (bremer && !bremer_bound_set(bremer_move_limit[t])) continue;
            branch_set_words = pem[t].set[3];
            evaluate_destination(v, t, ands);
            if (!eval_done) continue;
            if (closed) ++block_skip_mismatches;
            if (take_candidate(eval_cost, t, st.r0, 0.0, true)) {
                stop = true;
                break;
            }
        }
        if (bremer) bremer_bound_reset();
        if (hand_over(v, false) || stop) break;
        if (bremer) bremer_bound_refresh();
    }
    if (bremer) bremer_bound_reset();
}

void tbr_scan() {
    const int x = st.x, s = st.s, r0 = st.r0;
    int nr = 0, nd = 0;
    list_clip_clusters(x, s, &nr, &nd);
    clear_records();
    bremer_bound_clip(x, s, nr, nd);
    const bool bremer = bremer_bound_on;
    const bool asym = st.asym;
    const bool indcosts = asym && (dovodu || track_asym_indcosts);
    // A join of cost 0 ends the scan only where a rerooting cannot lower the cost.
    const bool may_stop = !asym && !dovodu;
    const bool fetch_ahead = branch_rows_outgrow_caches();
    // The blocks' and the groups' bounds hold only where nothing but the candidates moves the
    // bound. The swap's cluster blocks, where it keeps them, rule out destination clusters by
    // their block for each rerooting cluster at no cost per clip; the clip's own destination
    // groups serve where there are no blocks.
    const bool plain =
        !asym && !bremer && !dovodu && !st.landmarks && !st.perturb && !have_unpacked;
    const bool by_blocks = plain && blocks.ready &&
                           (block_skip_check || (nd >= BLOCKS_MIN_DESTINATIONS && yield.use()));
    const bool grouped = plain && !by_blocks && build_dest_groups(nr, nd);
    if (by_blocks) {
        ++blocks.clip_number;
        list_destination_blocks(nd);
    }
    // The scan of rerooting cluster rc (rcl) against destination cluster deslist[di]; closed:
    // the blocks rule the pair out (scanned only when their skips are being checked). Returns
    // true when the scan must end.
    auto scan_pair = [&](int rc, const node_cluster_rec& rcl, int di, bool closed)
        __attribute__((always_inline)) {
        const int dc = deslist[di];
        const node_cluster_rec& dcl = clusmat[dc];
        if (asym) {
            eval_bound = st.base_bound - cluster_root_change_cost[rc];
            if (eval_bound < 0) return false;
            if (indcosts && numpistclust) numpist = numpistclust[rc];
            if (indcosts && nucnumpistclust) nucnumpist = nucnumpistclust[rc];
        }
        if (bremer &&
            !bremer_bound_set(bremer_reroot_cluster_limit[rc], bremer_dest_cluster_limit[dc]))
            return false;
        // Every rerooting of the one cluster against every branch of the other.
        clip_set_words = rcl.uni;
        branch_set_words = dcl.uni;
        ins_cost_fixed_fn();
        if (eval_done && have_unpacked) unpacked_ins_cost_fixed_fn(rc, dc, 2);
        if (!eval_done) return false;
        if (bremer) bremer_floors(rcl, dcl, bremer_reroot_cluster_limit[rc]);
        const bool ands = ands_in_use != 0;
        if (ands) ins_cost_ands_fn(rc, dc, 1);
        // The members' rows are fetched two members ahead.
        if (fetch_ahead && rcl.n_reroot > 1) fetch_row_start(pem[rcl.reroot_members[1]].set[3]);
        for (int m = 0; m < rcl.n_reroot; ++m) {
            const int q = rcl.reroot_members[m];
            if (fetch_ahead && m + 2 < rcl.n_reroot)
                fetch_row_start(pem[rcl.reroot_members[m + 2]].set[3]);
            if (asym) {
                eval_bound = st.base_bound - root_change_cost[q];
                if (eval_bound < 0) continue;
                rfd_reroot_node = -1;
                if (indcosts && lookup_indcost) numpist = lookup_indcost[q];
                if (indcosts && nuclookup_indcost) nucnumpist = nuclookup_indcost[q];
            }
            const double q_limit = bremer ? bremer_move_limit[q] : 0.0;
            if (bremer && !bremer_bound_set(q_limit, bremer_dest_cluster_limit[dc])) continue;
            const uint32_t* qset = pem[q].set[3];
            clip_set_words = dcl.uni;
            branch_set_words = qset;
            if (ands) {
                ands_filter_test(dc, q);
            } else {
                ins_cost_fixed_fn();
                if (eval_done && have_unpacked) unpacked_ins_cost_fixed_fn(dc, q, 1);
            }
            if (!eval_done) continue;
            const double q_floor = eval_cost;
            clip_set_words = qset;
            destination_members(dc);
            const double reroot_cost = asym ? root_change_cost[q] : 0.0;
            bool stop = false;
            for (int k = 0; k < dcl.n_dest; ++k) {
                const int t = dcl.members[k];
                if (landmark_scan_stopped()) {
                    stop = true;
                    break;
                }
                if (t == s && q == r0) continue;  // the unchanged tree
                if (bremer && !bremer_move_set(q_limit, q_floor, k, t)) continue;
                branch_set_words = pem[t].set[3];
                evaluate_destination(q, t, ands);
                if (!eval_done) continue;
                if (closed) ++block_skip_mismatches;
                if (take_candidate(eval_cost + reroot_cost, t, q, reroot_cost, may_stop)) {
                    stop = true;
                    break;
                }
            }
            if (bremer) bremer_bound_reset();
            if (hand_over(q, true) || stop) return true;
            if (bremer) bremer_bound_refresh();
        }
        return false;
    };
    // A landmark swap of many taxa spends long in one clip: a progress row (and a poll)
    // before each rerooting cluster.
    const bool lm_reports = st.landmarks && ntax > 20;
    for (int ri = 0; ri < nr; ++ri) {
        const int rc = rootlist[ri];
        const node_cluster_rec& rcl = clusmat[rc];
        if (lm_reports) search_report(st.best, 0);
        if (by_blocks && !block_skip_check) {
            // Only the places of open blocks.
            open_destinations(rc, rcl.uni, nd);
            for (int di = next_open_destination(0, nd); di < nd;
                 di = next_open_destination(di + 1, nd))
                if (scan_pair(rc, rcl, di, false)) return;
        } else if (by_blocks) {
            open_destinations(rc, rcl.uni, nd);
            for (int di = 0; di < nd; ++di) {
                const bool closed = !destination_open(di);
                if (closed) ++block_skip_checks;
                if (scan_pair(rc, rcl, di, closed)) return;
            }
        } else {
            for (int di = 0; di < nd; ++di) {
                int skip = 0;
                if (grouped && di % GROUP == 0 && !dest_group_open(rcl, di, skip)) {
                    di += skip - 1;
                    continue;
                }
                if (scan_pair(rc, rcl, di, false)) return;
            }
        }
    }
    if (bremer) bremer_bound_reset();
}

// Under a tree constraint a rerooting does not pass a fixed node, except, with floating taxa,
// on the side of a node's non-floating terminals (all of it when the node holds as many of
// them as the clip): whether the rerooting walk goes from v into its child c.
bool reroot_opens(int x, int v) {
    if (!use_treeconstraints || !use_constraints || !nodeisfix || !nodeisfix[v]) return true;
    if (!is_float_constree || !float_nodsize) return false;
    return float_nodsize[x] == 0 || float_nodsize[v] == float_nodsize[x];
}
bool reroot_enters(int x, int v, int c) {
    return reroot_opens(x, v) ||
           (is_float_constree && float_nodsize && float_nodsize[c] == float_nodsize[v]);
}

namespace {

// The destinations of the clip of x (former sister s) within tbr_distlim nodes; returns their
// number. dist is the distance of each listed node from x's former grandparent.
int distlim_destinations(int s, int32_t* dist) {
    const int32_t* tree = st.tree;
    const int root = ntax, lim = tbr_distlim;
    if (s == 0) {
        deslist[0] = 0;
        return 1;
    }
    const int g = tree[s];
    dist[g] = 0;
    int n = 0;
    int ancestors = 0;
    if (lim >= 3 && g != root) {
        int a = g;
        for (; a != root && ancestors < lim - 2; a = tree[a]) {
            dist[a] = ancestors;
            deslist[n++] = a;
            ++ancestors;
        }
        // The parent of the highest ancestor listed is one level further still: its other
        // child, the highest ancestor's sister, takes its distance from it below.
        dist[a] = ancestors;
    }
    const int from = n;
    deslist[n++] = s;
    if (sis[s] != 0) deslist[n++] = sis[s];
    for (int k = ancestors - 1; k >= 0; --k) {
        const int a = deslist[k];
        if (sis[a] != 0) deslist[n++] = sis[a];
    }
    for (int k = from; k < n; ++k) {
        const int v = deslist[k];
        dist[v] = dist[tree[v]] + 1;
        if (dist[v] < lim && v > root) {
            deslist[n++] = lef[v];
            deslist[n++] = rig[v];
        }
    }
    return n;
}

// The rerooting points of the clipped subtree x within tbr_distlim nodes; returns their number.
int distlim_reroots(int x, int32_t* dist) {
    if (x < ntax) {
        rootlist[0] = x;
        return 1;
    }
    const int lim = tbr_distlim;
    int n = 0;
    auto expand = [&](int from) {
        for (int k = from; k < n; ++k) {
            const int v = rootlist[k];
            if (v >= ntax && dist[v] < lim) {
                for (int c : {lef[v], rig[v]}) {
                    if (!reroot_enters(x, v, c)) continue;
                    dist[c] = dist[v] + 1;
                    rootlist[n++] = c;
                }
            }
        }
    };
    rootlist[n++] = rig[x];
    dist[rig[x]] = 1;
    expand(0);
    const int l = lef[x];
    // Both children of x's first child, or neither (its own branch joins them to rig[x]).
    if (l >= ntax && reroot_opens(x, l)) {
        const int from = n;
        dist[lef[l]] = dist[rig[l]] = 2;
        rootlist[n++] = lef[l];
        rootlist[n++] = rig[l];
        expand(from);
    }
    return n;
}

}  // namespace

// Under a tree constraint: whether the children of node u are destinations of the clip, by the
// SPR walk's rule (the children of the start node but the excluded one, and below them the
// nodes the walk may enter). mark keeps the answers of this clip (stamp: yes, -stamp: no).
bool children_allowed(int u, int32_t* mark, int32_t* path, int stamp) {
    const int32_t* tree = st.tree;
    int n = 0;
    bool allowed;
    for (;;) {
        if (u == st.lim_start || mark[u] == stamp) {
            allowed = true;
            break;
        }
        if (mark[u] == -stamp || u == ntax) {
            allowed = false;
            break;
        }
        path[n++] = u;
        u = tree[u];
    }
    while (n > 0) {
        const int v = path[--n], p = tree[v];
        allowed = allowed && (p == st.lim_start
                                 ? v != st.lim_excluded && spr_walk_enters_first(v, st.lim_start)
                                 : spr_walk_enters(v, st.x));
        mark[v] = allowed ? stamp : -stamp;
    }
    return allowed;
}

// Keeps the destinations the constraints allow, in their order; returns their number.
int allowed_destinations(int nd, int32_t* mark, int32_t* path) {
    static int32_t stamp = 0;
    if (++stamp == INT32_MAX) {
        std::fill_n(mark, hinod, 0);
        stamp = 1;
    }
    if (st.lim_start == 0) {
        // Nothing but the former place.
        deslist[0] = st.s;
        return 1;
    }
    int kept = 0;
    for (int k = 0; k < nd; ++k) {
        const int t = deslist[k], p = st.tree[t];
        if (t == ntax || (p == st.lim_start && t == st.lim_excluded)) continue;
        if (children_allowed(p, mark, path, stamp)) deslist[kept++] = t;
    }
    return kept;
}

bool move_within_limit(int r, int d) {
    int nd = distlim_destinations(st.s, limit_dist.data());
    if (use_constraints && use_treeconstraints && nodeisfix)
        nd = allowed_destinations(nd, limit_mark.data(), limit_path.data());
    if (std::find(deslist, deslist + nd, d) == deslist + nd) return false;
    // Either child of the clipped node names its own rooting (the branch between them).
    if (st.x >= ntax && st.tree[r] == st.x) r = st.r0;
    if (st.limited != 1) return r == st.r0;
    const int nr = distlim_reroots(st.x, limit_dist.data());
    return std::find(rootlist, rootlist + nr, r) != rootlist + nr;
}

void limited_scan(int32_t* dist, int32_t* mark, int32_t* path, bool scan) {
    const int x = st.x, s = st.s, r0 = st.r0;
    const bool tbr_moves = st.limited == 1;
    clip_destinations = 0;  // deslist lists nodes here, not clusters
    int nd = distlim_destinations(s, dist);
    if (use_constraints && use_treeconstraints && nodeisfix)
        nd = allowed_destinations(nd, mark, path);
    const int nr = distlim_reroots(x, dist);
    uint64_t moves = nd ? static_cast<uint64_t>(nd) : 1;
    if (tbr_moves) moves *= static_cast<uint64_t>(nr);
    count_rearrangs(moves);
    if (!scan) return;
    clear_records();
    const bool asym = st.asym;
    const bool indcosts = asym && (dovodu || track_asym_indcosts);
    const bool may_stop = !asym && !dovodu;
    const int reroots = tbr_moves ? nr : 1;  // SPR moves keep the subtree's own rooting
    const bool lm_reports = st.landmarks && ntax > 20;
    for (int ri = 0; ri < reroots; ++ri) {
        const int q = rootlist[ri];
        if (lm_reports) search_report(st.best, 0);
        const bool rerooted = x >= ntax && q != r0;
        double reroot_cost = 0.0;
        if (asym && x >= ntax) {
            eval_bound = st.base_bound - root_change_cost[q];
            if (eval_bound < 0) continue;
            if (indcosts && lookup_indcost) numpist = lookup_indcost[q];
            if (indcosts && nuclookup_indcost) nucnumpist = nuclookup_indcost[q];
            if (rerooted) reroot_cost = root_change_cost[q];
        } else if (asym) {
            eval_bound = st.base_bound;
        }
        clip_set_words = x < ntax ? pem[x].set[0] : pem[q].set[3];
        bool stop = false;
        for (int k = 0; k < nd; ++k) {
            const int t = deslist[k];
            if (landmark_scan_stopped()) {
                stop = true;
                break;
            }
            if (t == s && q == r0) continue;  // the unchanged tree
            branch_set_words = pem[t].set[3];
            evaluate_destination(q, t, false);
            if (!eval_done) continue;
            if (take_candidate(eval_cost + reroot_cost, t, q, reroot_cost, may_stop)) {
                stop = true;
                break;
            }
        }
        if (hand_over(q, true) || stop) return;
    }
}

}  // namespace zem::tbr
