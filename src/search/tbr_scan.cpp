// The moves of one TBR clip: the SPR scan of subtrees of one or two terminals, the TBR scan of
// larger ones over the node clusters of the reroot and destination branches, and the handing
// over of each pass's candidate records. Runs inside tbr_swap only: no allocation, no output.
#include "data/costs.h"
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>
#include "engine/collapse.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "engine/scoring.h"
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

struct dest_group_rows {
    std::vector<uint32_t> store;
    uint32_t* rows = nullptr;  // the groups' rows, then the groups of groups' rows
    int stride = 0, room = 0, groups = 0;
};
dest_group_rows groups;

uint32_t* group_row(int g) {
    return groups.rows + static_cast<size_t>(g) * static_cast<size_t>(groups.stride);
}

// The packed words of u ORed into row.
void or_into(uint32_t* row, const uint32_t* u) {
    for (int w = 0; w < nc8; ++w) row[w] |= u[w];
}

// The rows of the groups of deslist[0..nd-1]; false when groups do not pay.
bool build_dest_groups(int nr, int nd) {
    if (nr < GROUP_MIN_REROOTS || nd < 2 * GROUP) return false;
    const int stride = row_stride(char_cells), count = (nd + GROUP - 1) / GROUP;
    const int supers = (nd + SUPER - 1) / SUPER;
    if (stride != groups.stride || count + supers > groups.room) {
        // 64-byte aligned rows; the words past the packed ones hold every state, which costs
        // nothing against any set.
        const int room = std::max(count + supers, maxclustnum / GROUP * 2 + 2);
        groups.store.assign(static_cast<size_t>(room) * static_cast<size_t>(stride) + 16,
                            0xffffffffu);
        const uintptr_t at = reinterpret_cast<uintptr_t>(groups.store.data());
        groups.rows = groups.store.data() + ((64 - at % 64) % 64) / sizeof(uint32_t);
        groups.stride = stride;
        groups.room = room;
    }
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
        if (!st.first_better && cost < clip_cost && !swapcollapse) st.first_better = rec;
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

void spr_scan() {
    const int x = st.x, s = st.s;
    const int v = x < ntax ? x : lef[x];
    const uint32_t* vset = pem[v].set[3];
    int nr = 0, nd = 0;
    list_clip_clusters(x, s, &nr, &nd);
    clear_records();
    bremer_bound_clip(x, s, nr, nd);
    const bool bremer = bremer_bound_on;
    for (int di = 0; di < nd; ++di) {
        const int dc = deslist[di];
        const node_cluster_rec& cl = clusmat[dc];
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
            if (t == s) continue;
            if (bremer && !bremer_bound_set(bremer_move_limit[t])) continue;
            branch_set_words = pem[t].set[3];
            evaluate_destination(v, t, ands);
            if (!eval_done) continue;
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
    // The groups' bound holds only where nothing but the candidates moves the bound.
    const bool grouped = !asym && !bremer && !dovodu && !st.landmarks && !st.perturb &&
                         !have_unpacked && build_dest_groups(nr, nd);
    for (int ri = 0; ri < nr; ++ri) {
        const int rc = rootlist[ri];
        const node_cluster_rec& rcl = clusmat[rc];
        for (int di = 0; di < nd; ++di) {
            int skip = 0;
            if (grouped && di % GROUP == 0 && !dest_group_open(rcl, di, skip)) {
                di += skip - 1;
                continue;
            }
            const int dc = deslist[di];
            const node_cluster_rec& dcl = clusmat[dc];
            if (asym) {
                eval_bound = st.base_bound - cluster_root_change_cost[rc];
                if (eval_bound < 0) continue;
                if (indcosts && numpistclust) numpist = numpistclust[rc];
                if (indcosts && nucnumpistclust) nucnumpist = nucnumpistclust[rc];
            }
            if (bremer &&
                !bremer_bound_set(bremer_reroot_cluster_limit[rc], bremer_dest_cluster_limit[dc]))
                continue;
            // Every rerooting of the one cluster against every branch of the other.
            clip_set_words = rcl.uni;
            branch_set_words = dcl.uni;
            ins_cost_fixed_fn();
            if (eval_done && have_unpacked) unpacked_ins_cost_fixed_fn(rc, dc, 2);
            if (!eval_done) continue;
            if (bremer) bremer_floors(rcl, dcl, bremer_reroot_cluster_limit[rc]);
            const bool ands = ands_in_use != 0;
            if (ands) ins_cost_ands_fn(rc, dc, 1);
            for (int m = 0; m < rcl.n_reroot; ++m) {
                const int q = rcl.reroot_members[m];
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
                    if (t == s && q == r0) continue;  // the unchanged tree
                    if (bremer && !bremer_move_set(q_limit, q_floor, k, t)) continue;
                    branch_set_words = pem[t].set[3];
                    evaluate_destination(q, t, ands);
                    if (!eval_done) continue;
                    if (take_candidate(eval_cost + reroot_cost, t, q, reroot_cost, may_stop)) {
                        stop = true;
                        break;
                    }
                }
                if (bremer) bremer_bound_reset();
                if (hand_over(q, true) || stop) return;
                if (bremer) bremer_bound_refresh();
            }
        }
    }
    if (bremer) bremer_bound_reset();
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
        for (int a = g; a != root && ancestors < lim - 2; a = tree[a]) {
            dist[a] = ancestors;
            deslist[n++] = a;
            ++ancestors;
        }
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
        allowed = allowed && (p == st.lim_start ? v != st.lim_excluded : spr_walk_enters(v, st.x));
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
    for (int ri = 0; ri < reroots; ++ri) {
        const int q = rootlist[ri];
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
