// Node clusters of the working tree: dividing it into clusters of about clustersize nodes,
// keeping each cluster's union (and intersection) of its members' branch sets, restoring them
// after a clip, re-clustering after an accepted move, and the per-clip member lists. No
// output but the too-many-clusters error; no allocation outside alloc_cluster_records.
#include "search/node_clusters.h"
#include "data/data.h"
#include "engine/engine.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "links/links.h"
#include "links/nuc_search.h"
#include "search/constraint_state.h"
#include "search/schsup/search_frame.h"
#include "search/working_tree.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace zem {

reassign_clusters_fn reassign_clusters = clip_cluster_lists_free;
pending_destination* pending_destinations = nullptr;
// Each new set of lists takes the next number (never used again), so that a clip pays only for
// the records its lists touch.
int64_t cluster_lists_number = 0;

namespace {

constexpr uint32_t ALL_ONES = 0xffffffffu;

// The working tree's ancestor vector: the engine's tree while a search holds one, else anx.
int32_t* working_tree() {
    int32_t* t = get_current_tree();
    return t ? t : anx;
}

const uint32_t* branch_set(int node) { return pem[node].set[3]; }

// States of the i-th Sankoff character: its slot lies one further on past the pad slot that
// closes an odd 16-bit Sankoff block.
int sankoff_states(int i) {
    return indcc[belowsan + i + ((ncsan16 & 1) && i >= ncsan16 ? 1 : 0)].states;
}

bool range_empty(int32_t from, int32_t to) { return from > to; }

// Four words at a time: the compiler does not vectorize a loop of unknown length at -O2, and
// the re-clustering after every accepted move spends most of its time in these loops.
using words4 = uint32_t __attribute__((vector_size(16)));

// Words from to to - 1 of a branch set ORed into a cluster's union (op |) or ANDed into its
// intersection (op &), the working and the saved copy alike.
template <class Op>
void combine(uint32_t* __restrict kept, uint32_t* __restrict saved, const uint32_t* __restrict bs,
             int from, int to, Op op) {
    int w = from;
    for (; w + 4 <= to; w += 4) {
        words4 a, b;
        std::memcpy(&a, kept + w, sizeof a);
        std::memcpy(&b, bs + w, sizeof b);
        a = op(a, b);
        std::memcpy(kept + w, &a, sizeof a);
        std::memcpy(saved + w, &a, sizeof a);
    }
    for (; w < to; ++w) saved[w] = kept[w] = op(kept[w], bs[w]);
}
void widen(uint32_t* uni, uint32_t* saved, const uint32_t* bs, int from, int to) {
    combine(uni, saved, bs, from, to, [](auto a, auto b) { return a | b; });
}
void narrow(uint32_t* inter, uint32_t* saved, const uint32_t* bs, int from, int to) {
    combine(inter, saved, bs, from, to, [](auto a, auto b) { return a & b; });
}

// Breadth-first queue of the member lists; sized with the cluster records (the lists grow it
// only when records were made some other way).
std::vector<int32_t> walk_queue;

void set_ones(uint32_t* w, int from, int to) {
    for (int i = from; i <= to; ++i) w[i] = ALL_ONES;
}

void empty_sankoff_and_hulls(node_cluster_rec& r) {
    for (int i = 0; i < num_sankoff_chars; ++i)
        for (int s = 0; s < sankoff_states(i); ++s)
            r.san_low[i][s] = r.san_low_saved[i][s] = SANKOFF_EMPTY_COST;
    for (int c = 0; c < num_cont; ++c) r.cont_hull[c] = r.cont_hull_saved[c] = CONT_HULL_EMPTY;
    if (inappnucs > 0) nuc_cluster_reset(static_cast<int>(&r - clusmat));
}

void mark_changed_whole(node_cluster_rec& r) {
    r.changed = 1;
    r.uni_from = 0;
    r.uni_to = char_cells - 1;
    if (ands_in_use) {
        r.inter_from = 0;
        r.inter_to = char_cells - 1;
    }
}

void empty_ranges(node_cluster_rec& r) {
    r.uni_from = r.inter_from = CLUSTER_NO_RANGE;
    r.uni_to = r.inter_to = 0;
}

// Every node of x's subtree into cluster k (buf_isinclu is the stack).
void assign_subtree(int x, int k) {
    int n = 0;
    buf_isinclu[n++] = x;
    while (n) {
        int v = buf_isinclu[--n];
        isinclu[v] = k;
        if (v >= ntax) {
            buf_isinclu[n++] = lef[v];
            buf_isinclu[n++] = rig[v];
        }
    }
}

// The division proper. A cluster grows breadth first from its first node: whole subtrees of
// the right size become clusters of their own, small ones join, and a large subtree gives
// its root to the cluster and its children to the queues.
void divide_tree() {
    const int32_t* tree = working_tree();
    const int small = std::max(3, clustersize - 7), big = clustersize + 7;
    for (int v = 0; v < hinod; ++v) cladsz[v] = 2 * tnodsize[v] - 1;
    int nw = 0, c = 0;
    waglist[nw++] = sis[0];
    for (int wi = 0; wi < nw; ++wi) {
        int m = 0, nr = 0, next_free = c + 1;
        nodzin[c] = 0;
        rootlist[nr++] = waglist[wi];
        for (int ri = 0; ri < nr; ++ri) {
            int x = rootlist[ri], s = cladsz[x];
            bool whole;
            if (ri == 0 && wi > 0) {
                if (s <= small)
                    whole = false;
                else if (nodzin[isinclu[tree[x]]] + s > big)
                    whole = s <= clustersize;
                else {
                    assign_subtree(x, c);
                    nodzin[c] = m = s;
                    break;
                }
            } else
                whole = s > small && s <= clustersize;
            if (whole) {
                if (m == 0) {
                    assign_subtree(x, c);
                    nodzin[c] = m = s;
                    break;
                }
                int k = next_free++;
                assign_subtree(x, k);
                nodzin[k] = s;
                continue;
            }
            if (m + s <= big) {
                assign_subtree(x, c);
                nodzin[c] = m += s;
            } else if (m > clustersize)
                waglist[nw++] = x;
            else {
                isinclu[x] = c;
                nodzin[c] = ++m;
                if (x >= ntax) {
                    int32_t* to = m > clustersize ? waglist : rootlist;
                    int& n = m > clustersize ? nw : nr;
                    to[n++] = lef[x];
                    to[n++] = rig[x];
                }
            }
        }
        c = next_free;
    }
    isinclu[0] = c;
    nodzin[c] = 1;
    numclusters = c + 1;
    isinclu[ntax] = numclusters;
    std::memcpy(buf_isinclu, isinclu, sizeof(int32_t) * static_cast<size_t>(hinod));
    if (numclusters > maxclustnum) {
        ram_unlock(&schtag);
        error_printf("Ooops! sorry internal error setting clusters\n--->> Too many clusters! "
                     "(expected %i, have %i)\n",
                     maxclustnum, numclusters);
    }
}

void reset_record(node_cluster_rec& r) {
    std::memset(r.uni, 0, sizeof(uint32_t) * static_cast<size_t>(char_cells));
    std::memset(r.uni_saved, 0, sizeof(uint32_t) * static_cast<size_t>(char_cells));
    r.changed = 0;
    empty_ranges(r);
    if (ands_in_use) {
        set_ones(r.inter, 0, char_cells - 1);
        set_ones(r.inter_saved, 0, char_cells - 1);
        std::memset(r.inter_tight, 1, static_cast<size_t>(char_cells));
        std::memset(r.uni_tight, 1, static_cast<size_t>(char_cells));
        set_ones(r.miss_mask, 0, onlymissmat_size - 1);
    }
    empty_sankoff_and_hulls(r);
}

void and_into_miss_mask(node_cluster_rec& r, int node) {
    for (int w = 0; w < onlymissmat_size; ++w) r.miss_mask[w] &= onlymissmat[node][w];
}

}  // namespace

void build_node_clusters(int flag) {
    cluster_walk_forget_all();
    int previous = numclusters;
    divide_tree();
    if (flag) {
        for (int k = previous; k < numclusters; ++k) mark_changed_whole(clusmat[k]);
        return;
    }
    for (int k = 0; k < numclusters; ++k) reset_record(clusmat[k]);
    if (!ands_in_use) return;
    for (int v = 0; v < hinod; ++v)
        if (v != ntax) and_into_miss_mask(clusmat[isinclu[v]], v);
}

void set_node_clusters() { build_node_clusters(1); }

void cluster_sets_sankoff(int node) {
    node_cluster_rec& r = clusmat[isinclu[node]];
    for (int i = 0; i < num_sankoff_chars; ++i) {
        const int32_t* cost = wkcostmat[node].row[2][i];
        for (int s = 0; s < sankoff_states(i); ++s)
            if (cost[s] < r.san_low[i][s]) r.san_low[i][s] = r.san_low_saved[i][s] = cost[s];
    }
    for (int c = 0; c < num_cont; ++c) {
        uint32_t iv = contmat[node].set[2][c], hull = r.cont_hull[c];
        uint32_t lo = std::min(hull & 0xffffu, iv & 0xffffu);
        uint32_t hi = std::max(hull >> 16, iv >> 16);
        r.cont_hull[c] = r.cont_hull_saved[c] = lo | (hi << 16);
    }
    if (inappnucs > 0) nuc_cluster_add_node(node);
}

void cluster_set_unions(int node, int flag) {
    node_cluster_rec& r = clusmat[isinclu[node]];
    if (flag) {
        const uint32_t* bs = branch_set(node);
        widen(r.uni, r.uni_saved, bs, nc8, char_cells);
        if (ands_in_use) narrow(r.inter, r.inter_saved, bs, nc8, char_cells);
    }
    cluster_sets_sankoff(node);
}

void update_cluster_sets() {
    uint32_t* own = pem[0].set[0];
    uint32_t* bs = pem[0].set[3];
    std::memcpy(bs, own, sizeof(uint32_t) * static_cast<size_t>(char_cells));
    node_cluster_rec& r = clusmat[isinclu[0]];
    mark_changed_whole(r);
    std::memcpy(r.uni, own, sizeof(uint32_t) * static_cast<size_t>(char_cells));
    if (ands_in_use) std::memcpy(r.inter, own, sizeof(uint32_t) * static_cast<size_t>(char_cells));
    for (int c = 0; c < num_cont; ++c) r.cont_hull[c] = contmat[0].set[2][c] = contmat[0].set[0][c];
    if (inappnucs > 0) nuc_cluster_own_node0();
    // The constraint matrices need no copy: their insertion test reads terminal 0's own
    // words for a destination at node 0.
}

void restore_cluster_sets() {
    for (int k = 0; k < numclusters; ++k) {
        node_cluster_rec& r = clusmat[k];
        if (inappnucs > 0) nuc_cluster_restore(k);
        if (!r.changed) continue;
        r.changed = 0;
        if (!range_empty(r.uni_from, r.uni_to))
            std::memcpy(r.uni + r.uni_from, r.uni_saved + r.uni_from,
                        sizeof(uint32_t) * static_cast<size_t>(r.uni_to - r.uni_from + 1));
        if (ands_in_use &&
            (!range_empty(r.uni_from, r.uni_to) || !range_empty(r.inter_from, r.inter_to))) {
            std::memset(r.inter_tight, 1, static_cast<size_t>(r.inter_to) + 1);
            std::memset(r.uni_tight, 1, static_cast<size_t>(r.inter_to) + 1);
            if (!range_empty(r.inter_from, r.inter_to))
                std::memcpy(r.inter + r.inter_from, r.inter_saved + r.inter_from,
                            sizeof(uint32_t) * static_cast<size_t>(r.inter_to - r.inter_from + 1));
        }
        for (int i = 0; i < num_sankoff_chars; ++i)
            std::memcpy(r.san_low[i], r.san_low_saved[i],
                        sizeof(int32_t) * static_cast<size_t>(sankoff_states(i)));
        if (num_cont)
            std::memcpy(r.cont_hull, r.cont_hull_saved,
                        sizeof(uint32_t) * static_cast<size_t>(num_cont));
        empty_ranges(r);
    }
}

void cluster_add_node(int v) {
    node_cluster_rec& r = clusmat[isinclu[v]];
    const uint32_t* bs = branch_set(v);
    widen(r.uni, r.uni_saved, bs, 0, nc8);
    if (ands_in_use) {
        and_into_miss_mask(r, v);
        narrow(r.inter, r.inter_saved, bs, 0, nc8);
    }
    cluster_set_unions(v, 1);
}

namespace {

// After a new division of the tree (previous: the count of clusters before it): the clusters
// that lost nodes and those beyond the previous count are recomputed from their present
// members, and every node that changed cluster is added to its new one. in_tree(v) tells the
// nodes of the tree from those not (yet) in it.
template <class InTree> void update_records_after_division(int previous, InTree in_tree) {
    int moved = 0;
    for (int v = 0; v < hinod; ++v) {
        if (v == ntax || !in_tree(v) || isinclu[v] == old_isinclu[v]) continue;
        mark_changed_whole(clusmat[old_isinclu[v]]);
        nuclulist[moved++] = v;
    }
    const int records = std::max(previous, static_cast<int>(numclusters));
    for (int k = 0; k < records; ++k) {
        node_cluster_rec& r = clusmat[k];
        if (!r.changed) continue;
        if (!range_empty(r.uni_from, r.uni_to)) {
            std::memset(r.uni + r.uni_from, 0,
                        sizeof(uint32_t) * static_cast<size_t>(r.uni_to - r.uni_from + 1));
            std::memset(r.uni_saved + r.uni_from, 0,
                        sizeof(uint32_t) * static_cast<size_t>(r.uni_to - r.uni_from + 1));
        }
        if (ands_in_use &&
            (!range_empty(r.uni_from, r.uni_to) || !range_empty(r.inter_from, r.inter_to))) {
            set_ones(r.miss_mask, 0, onlymissmat_size - 1);
            size_t top = static_cast<size_t>(std::max(r.inter_to, r.uni_to)) + 1;
            std::memset(r.inter_tight, 1, top);
            std::memset(r.uni_tight, 1, top);
            if (!range_empty(r.inter_from, r.inter_to)) {
                set_ones(r.inter, r.inter_from, r.inter_to);
                set_ones(r.inter_saved, r.inter_from, r.inter_to);
            }
        }
        empty_sankoff_and_hulls(r);
    }
    for (int v = 0; v < hinod; ++v) {
        if (v == ntax || !in_tree(v)) continue;
        node_cluster_rec& r = clusmat[isinclu[v]];
        if (!r.changed) continue;
        const uint32_t* bs = branch_set(v);
        widen(r.uni, r.uni_saved, bs, r.uni_from, r.uni_to + 1);
        // The mask was reset above whenever either range was open, so it is rebuilt then too:
        // a mask left all ones would keep the tight flags from ever being cleared.
        if (ands_in_use &&
            (!range_empty(r.uni_from, r.uni_to) || !range_empty(r.inter_from, r.inter_to)))
            and_into_miss_mask(r, v);
        if (ands_in_use && !range_empty(r.inter_from, r.inter_to))
            narrow(r.inter, r.inter_saved, bs, r.inter_from, r.inter_to + 1);
        if (have_unpacked) cluster_sets_sankoff(v);
    }
    for (int k = 0; k < records; ++k) {
        clusmat[k].changed = 0;
        empty_ranges(clusmat[k]);
    }
    for (int i = 0; i < moved; ++i) cluster_add_node(nuclulist[i]);
}

}  // namespace

namespace {

// The records' order after a new division: a move shifts the numbers of the clusters that
// follow it in the division's order while most keep their members, and a record follows its
// members to their new number, so that only clusters whose members changed are recomputed.
// Records that no cluster keeps whole go to the clusters that are new, the record their first
// member came from first. Renumbers old_isinclu to the records' new places; the records hold
// all of a cluster's state, so nothing else follows them (the clusters' exits are forgotten).
struct record_order {
    std::vector<int32_t> old_size, new_size, from, whole, to, taken;
    std::vector<node_cluster_rec> moved;
};
record_order order;

void keep_records_with_members(int previous) {
    const int records = std::max(previous, static_cast<int>(numclusters));
    const size_t nr = static_cast<size_t>(records);
    order.old_size.assign(nr, 0);
    order.from.assign(nr, -1);  // per new cluster: the old one of its first member
    order.whole.assign(nr, 1);  // per new cluster: every member came from that one
    order.to.assign(nr, -1);    // per new cluster: the record it takes
    order.taken.assign(nr, 0);  // per record: taken by some new cluster
    order.new_size.assign(nr, 0);
    for (int v = 0; v < hinod; ++v) {
        if (v == ntax) continue;
        const size_t o = static_cast<size_t>(old_isinclu[v]), k = static_cast<size_t>(isinclu[v]);
        ++order.old_size[o];
        ++order.new_size[k];
        if (order.from[k] < 0)
            order.from[k] = old_isinclu[v];
        else if (order.from[k] != old_isinclu[v])
            order.whole[k] = 0;
    }
    // The same members: the record stays with them.
    for (size_t k = 0; k < static_cast<size_t>(numclusters); ++k) {
        const int32_t j = order.from[k];
        if (j < 0 || !order.whole[k] || order.old_size[static_cast<size_t>(j)] != order.new_size[k])
            continue;
        order.to[k] = j;
        order.taken[static_cast<size_t>(j)] = 1;
    }
    // New clusters take the record of their first member if still free, else the first free.
    for (size_t k = 0; k < static_cast<size_t>(numclusters); ++k) {
        if (order.to[k] >= 0) continue;
        const int32_t j = order.from[k];
        if (j >= 0 && !order.taken[static_cast<size_t>(j)]) {
            order.to[k] = j;
            order.taken[static_cast<size_t>(j)] = 1;
        }
    }
    size_t free_at = 0;
    for (size_t k = 0; k < nr; ++k) {
        if (order.to[k] >= 0) continue;
        while (order.taken[free_at]) ++free_at;
        order.to[k] = static_cast<int32_t>(free_at);
        order.taken[free_at] = 1;
    }
    bool same = true;
    for (size_t k = 0; k < nr && same; ++k) same = order.to[k] == static_cast<int32_t>(k);
    if (same) return;
    // Move the records; where the record of cluster j now lies, by from (reused).
    order.moved.assign(clusmat, clusmat + records);
    for (size_t k = 0; k < nr; ++k) {
        clusmat[k] = order.moved[static_cast<size_t>(order.to[k])];
        order.from[static_cast<size_t>(order.to[k])] = static_cast<int32_t>(k);
    }
    for (int v = 0; v < hinod; ++v)
        if (v != ntax) old_isinclu[v] = order.from[static_cast<size_t>(old_isinclu[v])];
}

}  // namespace

void recluster_tree() {
    cluster_walk_forget_all();
    std::memcpy(old_isinclu, isinclu, sizeof(int32_t) * static_cast<size_t>(hinod));
    anc_to_lrs(working_tree());
    make_nodlist(nodlist);
    int previous = numclusters;
    set_node_clusters();
    if (inappnucs == 0) keep_records_with_members(previous);
    update_records_after_division(previous, [](int) { return true; });
}

void recluster_partial_tree() {
    const int32_t* tree = working_tree();
    std::memcpy(old_isinclu, isinclu, sizeof(int32_t) * static_cast<size_t>(hinod));
    make_nodlist(nodlist);
    int previous = numclusters;
    set_node_clusters();
    // Terminals not yet added have ancestor entry 0; internal nodes are used in order up to
    // the root's entry.
    const int next_free = tree[ntax];
    update_records_after_division(
        previous, [tree, next_free](int v) { return v < ntax ? tree[v] != 0 : v < next_free; });
}

namespace {

// The record of cluster c, its counts zero unless the lists under way set them: a record
// whose lists_made differs from cluster_lists_number holds counts of earlier lists (or of a
// copy of another record), which count as none.
node_cluster_rec& listed_record(int c) {
    node_cluster_rec& r = clusmat[c];
    if (r.lists_made != cluster_lists_number) {
        r.lists_made = cluster_lists_number;
        r.n_dest = r.n_reroot = 0;
    }
    return r;
}

// Cluster c found as a destination from its first node top; false when the lists under way
// have found it already (a cluster split in two).
bool mark_pending(int c, int top) {
    pending_destination& p = pending_destinations[c];
    if (p.lists == cluster_lists_number) return false;
    p.lists = cluster_lists_number;
    p.top = top;
    return true;
}

void visit_reroot(int v, int& nr) {
    const int c = isinclu[v];
    // The rerooting points follow the destination members in the one array.
    if (pending_destinations[c].lists == cluster_lists_number) list_pending_members(c);
    node_cluster_rec& r = listed_record(c);
    if (r.n_reroot == 0) {
        rootlist[nr++] = c;
        r.reroot_members = r.members + r.n_dest;
    }
    r.reroot_members[r.n_reroot++] = v;
}

// The pending destinations' array, sized with the cluster records (an entry of lists 0 is
// never pending: the first lists are number 1).
std::vector<pending_destination> pending_store;
void size_pending_destinations() {
    if (pending_store.size() < static_cast<size_t>(maxclustnum) + 1)
        pending_store.resize(static_cast<size_t>(maxclustnum) + 1, pending_destination{0, 0});
    pending_destinations = pending_store.data();
}

// Members per cluster while the destination lists fill, kept apart from the records so that
// the fill loop touches one dense array; all zero between clips.
std::vector<int32_t> dest_count;

// Begins new member lists: every record's counts read as 0 from here on.
int32_t* clear_member_lists() {
    ++cluster_lists_number;
    if (walk_queue.size() < static_cast<size_t>(hinod) + 2)
        walk_queue.resize(static_cast<size_t>(hinod) + 2);
    if (dest_count.size() < static_cast<size_t>(maxclustnum) + 1)
        dest_count.resize(static_cast<size_t>(maxclustnum) + 1);
    size_pending_destinations();
    return walk_queue.data();
}

// Breadth first from the nodes already queued (q[0..nq-1]); children(v, push) queues the
// children of an internal node that the variant lets the walk enter. Returns the length of
// the queue, which then holds every node walked in the order walked.
template <class Children> int breadth_first(int32_t* q, int nq, Children children) {
    auto push = [&](int c) { q[nq++] = c; };
    for (int i = 0; i < nq; ++i)
        if (q[i] > ntax) children(q[i], push);
    return nq;
}

// The destinations: the remaining tree from start, each node into its cluster's member list
// in the order walked, each cluster into deslist in the order of its first node.
template <class Children> int walk_destinations(int32_t* q, int start, Children children) {
    q[0] = start;
    const int nq = breadth_first(q, 1, children);
    int32_t* count = dest_count.data();
    int nd = 0;
    for (int i = 0; i < nq; ++i) {
        const int v = q[i], c = isinclu[v];
        const int m = count[c]++;
        if (m == 0) deslist[nd++] = c;
        clusmat[c].members[m] = v;
    }
    for (int i = 0; i < nd; ++i) {
        const int c = deslist[i];
        listed_record(c).n_dest = count[c];
        count[c] = 0;
    }
    return nd;
}

// The destination clusters of the remaining tree from start, in the order of their first
// nodes in the breadth-first walk, each with its first node and its members left pending.
// A cluster is a connected part of the tree, so its first node is the one whose parent lies
// in another cluster. Returns the count, or -1 when some cluster turned out to be split in
// two (its members are then only to be had from the whole walk).
int walk_destination_clusters(int32_t* q, int start) {
    int nq = 0, nd = 0;
    auto first_node = [&nd](int v, int c) {
        if (!mark_pending(c, v)) return false;
        deslist[nd++] = c;
        return true;
    };
    q[nq++] = start;
    first_node(start, isinclu[start]);
    for (int i = 0; i < nq; ++i) {
        const int v = q[i];
        if (v <= ntax) continue;
        const int c = isinclu[v], a = lef[v], b = rig[v];
        q[nq++] = a;
        q[nq++] = b;
        const int ca = isinclu[a], cb = isinclu[b];
        if ((ca != c && !first_node(a, ca)) || (cb != c && !first_node(b, cb))) return -1;
    }
    return nd;
}

// The exits of each cluster, as a walk of the cluster from its first node meets them, with
// their depth below that node and their cluster (clusters change only by a division, which
// forgets every cluster's exits). Each cluster's exits lie in one block of the store, so that
// the walk reads one or two cache lines per cluster that has any (most have none); head holds,
// densely, the first node they were listed from (-1: none) and their count.
struct cluster_exit {
    int32_t node, depth, cluster;
};
struct cluster_exits {
    bool on = false;
    int room = 0;  // exits per block
    std::vector<cluster_exit> store;
    struct exits_head {
        int32_t entry, count;
    };
    std::vector<exits_head> head;
    // The clusters in the order of the depth-first walk with the depth of their first nodes
    // (node: the cluster), the count of first nodes per depth, and the stack of the walk.
    std::vector<cluster_exit> ranked, stack;
    std::vector<int32_t> per_depth;
    cluster_exit* block(int c) {
        return store.data() + static_cast<size_t>(c) * static_cast<size_t>(room);
    }
    size_t clusters() const { return head.size(); }
};
cluster_exits exits;

// Lists the exits of cluster c from its first node e, depth first with the first child
// first; false when they do not fit the cluster's room (the whole walk then serves). Uses the
// walk's stack above top.
bool list_cluster_exits(int c, int e, size_t top) {
    cluster_exit* out = exits.block(c);
    cluster_exit* sp = exits.stack.data() + top;
    *sp++ = {e, 0, c};
    int n = 0;
    bool fits = true;
    while (sp != exits.stack.data() + top) {
        const cluster_exit x = *--sp;
        const int v = x.node;
        const int k = isinclu[v];
        if (v != e && k != c) {
            if (n == exits.room) {
                fits = false;
                continue;
            }
            out[n++] = {v, x.depth, k};
            continue;
        }
        if (v <= ntax) continue;
        *sp++ = {rig[v], x.depth + 1, 0};
        *sp++ = {lef[v], x.depth + 1, 0};
    }
    exits.head[static_cast<size_t>(c)] = {fits ? e : -1, n};
    return fits;
}

// The destination clusters from start by the exits of the clusters: the clusters depth first
// (each one's exits in its own walk's order), then ordered by the depth of their first node,
// the depth-first order breaking ties, which is the order of the breadth-first walk. Returns
// the count, or -1 when the whole walk must serve (a split cluster, exits without room).
int walk_clusters_by_exits(int start) {
    // Each node is the exit of one cluster at most, and a cluster's own walk needs twice its
    // room: the stack never holds more than the tree's nodes and that.
    const size_t need = static_cast<size_t>(hinod) + 2 * static_cast<size_t>(exits.room) + 4;
    if (exits.stack.size() < need) exits.stack.resize(need);
    if (exits.ranked.size() < exits.clusters()) exits.ranked.resize(exits.clusters());
    cluster_exit* const base = exits.stack.data();
    cluster_exit* sp = base;
    cluster_exit* ranked = exits.ranked.data();
    const int known = static_cast<int>(exits.clusters());
    *sp++ = {start, 0, isinclu[start]};
    int deepest = 0, nd = 0;
    while (sp != base) {
        const cluster_exit x = *--sp;
        const int e = x.node, d = x.depth, c = x.cluster;
        if (c >= known || !mark_pending(c, e)) {
            cluster_walk_forget_all();
            return -1;
        }
        if (exits.head[static_cast<size_t>(c)].entry != e) {
            if (static_cast<size_t>(sp - base) + 2 * static_cast<size_t>(exits.room) + 4 >
                    exits.stack.size() ||
                !list_cluster_exits(c, e, static_cast<size_t>(sp - base))) {
                cluster_walk_forget_all();
                return -1;
            }
        }
        ranked[nd++] = {c, d, 0};
        deepest = std::max(deepest, d);
        const int n = exits.head[static_cast<size_t>(c)].count;
        if (n == 0) continue;
        if (static_cast<size_t>(sp - base) + static_cast<size_t>(n) > exits.stack.size()) {
            cluster_walk_forget_all();
            return -1;
        }
        const cluster_exit* b = exits.block(c);
        for (int i = n; i-- > 0;) *sp++ = {b[i].node, d + b[i].depth, b[i].cluster};
    }
    // By depth, the walk's order kept within a depth.
    std::vector<int32_t>& place = exits.per_depth;
    place.assign(static_cast<size_t>(deepest) + 2, 0);
    for (int i = 0; i < nd; ++i) ++place[static_cast<size_t>(ranked[i].depth) + 1];
    for (size_t d = 1; d < place.size(); ++d) place[d] += place[d - 1];
    for (int i = 0; i < nd; ++i)
        deslist[place[static_cast<size_t>(ranked[i].depth)]++] = ranked[i].node;
    return nd;
}

// The rerooting points of the clipped subtree x: x itself for a terminal, else the branch
// between x's two children (listed once, as its second child) and what lies below; the
// children of x's first child are entered when open_first says so.
template <class Children> int walk_reroots(int32_t* q, int x, bool open_first, Children children) {
    int nq = 0, nr = 0;
    if (x < ntax)
        q[nq++] = x;
    else {
        q[nq++] = rig[x];
        const int first = lef[x];
        if (first > ntax && open_first) {
            q[nq++] = lef[first];
            q[nq++] = rig[first];
        }
    }
    nq = breadth_first(q, nq, children);
    for (int i = 0; i < nq; ++i) visit_reroot(q[i], nr);
    return nr;
}

auto both_children = [](int v, auto push) {
    push(lef[v]);
    push(rig[v]);
};

// The first fixed node at or above v, below the root; -1 when there is none.
int first_fixed_below_root(const int32_t* tree, int v) {
    for (; v != ntax; v = tree[v])
        if (nodeisfix[v]) return v;
    return -1;
}

// The highest node reached from v by climbing while the parent, not the root, holds as many
// non-floating terminals as v.
int highest_same_float_count(const int32_t* tree, int v) {
    const int32_t count = float_nodsize[v];
    while (tree[v] != ntax && float_nodsize[tree[v]] == count) v = tree[v];
    return v;
}

}  // namespace

// Without tree constraints every branch of the remaining tree is a destination and every
// branch of the clipped subtree a rerooting point.
void clip_cluster_lists_free(int clipped, int, int* rootlist_end, int* deslist_end) {
    int32_t* q = clear_member_lists();
    int nd = exits.on ? walk_clusters_by_exits(sis[0]) : -1;
    if (nd >= 0 && cluster_walk_check) {
        // The same clusters, first nodes and order as the whole walk gives them?
        std::vector<int32_t> got(deslist, deslist + nd), tops;
        for (int c : got) tops.push_back(pending_destinations[c].top);
        q = clear_member_lists();
        const int want = walk_destination_clusters(q, sis[0]);
        bool same = want == nd;
        for (int i = 0; same && i < nd; ++i)
            same = deslist[i] == got[static_cast<size_t>(i)] &&
                   pending_destinations[deslist[i]].top == tops[static_cast<size_t>(i)];
        ++cluster_walk_checks;
        if (!same) ++cluster_walk_mismatches;
        nd = want;
    }
    if (nd < 0) nd = destination_clusters(sis[0]);
    *deslist_end = nd;
    *rootlist_end = walk_reroots(walk_queue.data(), clipped, true, both_children);
}

int destination_clusters(int start) {
    const int nd = walk_destination_clusters(clear_member_lists(), start);
    return nd >= 0 ? nd : cluster_destination_lists(start);
}

bool cluster_walk_check = false;
int64_t cluster_walk_checks = 0, cluster_walk_mismatches = 0;

void cluster_walk_cache(bool on) {
    exits.on = on && clusmat && isinclu;
    if (!exits.on) return;
    const size_t records = static_cast<size_t>(maxclustnum) + 1;
    // A cluster of k nodes has at most k + 1 exits; its member lists hold clustersize + 17.
    exits.room = clustersize + 18;
    exits.store.resize(records * static_cast<size_t>(exits.room));
    exits.head.assign(records, {-1, 0});
}

void cluster_walk_forget(int node) {
    if (!exits.on || node < 0 || node >= hinod) return;
    const int c = isinclu[node];
    if (c >= 0 && static_cast<size_t>(c) < exits.clusters())
        exits.head[static_cast<size_t>(c)].entry = -1;
}

void cluster_walk_forget_all() {
    if (exits.on)
        for (auto& h : exits.head) h.entry = -1;
}

void list_pending_members(int c) {
    node_cluster_rec& r = listed_record(c);
    r.dest_top = pending_destinations[c].top;
    list_destination_members(c);
}

void list_destination_members(int c) {
    node_cluster_rec& r = clusmat[c];
    if (static_cast<size_t>(c) < pending_store.size())
        pending_store[static_cast<size_t>(c)].lists = 0;
    int32_t* m = r.members;
    int n = 0;
    m[n++] = r.dest_top;
    for (int i = 0; i < n; ++i) {
        const int v = m[i];
        if (v <= ntax) continue;
        if (isinclu[lef[v]] == c) m[n++] = lef[v];
        if (isinclu[rig[v]] == c) m[n++] = rig[v];
    }
    r.n_dest = n;
}

void complete_destination_lists(int nd) {
    for (int i = 0; i < nd; ++i) destination_members(deslist[i]);
}

int cluster_destination_lists(int start) {
    return walk_destinations(clear_member_lists(), start, both_children);
}

// A subtree clipped from under an open (not fixed) node may return anywhere inside the
// smallest fixed group that held it, that group's own branch included; one whose parent was
// fixed may only return onto its sister's branch or below an open sister.
void clip_cluster_lists_hard(int clipped, int sister, int* rootlist_end, int* deslist_end) {
    const int32_t* tree = working_tree();
    int32_t* q = clear_member_lists();
    int start = 0, open_start = -1;
    if (sis[0] != 0) {
        if (!nodeisfix[tree[clipped]]) {
            open_start = first_fixed_below_root(tree, tree[sister]);
            start = open_start >= 0 ? open_start : sis[0];
        } else
            start = sister == ntax ? sis[0] : sister;
    }
    auto open = [open_start](int v, auto push) {
        if (v == open_start || !nodeisfix[v]) both_children(v, push);
    };
    *deslist_end = walk_destinations(q, start, open);
    auto not_fixed = [](int v, auto push) {
        if (!nodeisfix[v]) both_children(v, push);
    };
    const int first = clipped > ntax ? lef[clipped] : -1;
    *rootlist_end = walk_reroots(q, clipped, first > ntax && !nodeisfix[first], not_fixed);
}

// Floating taxa may lie anywhere: a fixed group's region reaches up over the nodes that add
// only floating taxa to it, and rerooting may pass a fixed node on the side of the node's
// non-floating terminals.
void clip_cluster_lists_float(int clipped, int sister, int* rootlist_end, int* deslist_end) {
    if (float_nodsize[clipped] == 0) {
        clip_cluster_lists_free(clipped, sister, rootlist_end, deslist_end);
        return;
    }
    hardfixpoint = -1;
    const int32_t* tree = working_tree();
    int32_t* q = clear_member_lists();
    int start = 0, open_a = -1, open_b = -1;
    if (sis[0] != 0) {
        const int p = tree[clipped], g = tree[sister];
        if (!nodeisfix[p]) {
            open_b = first_fixed_below_root(tree, g);
            open_a = open_b >= 0 ? highest_same_float_count(tree, open_b) : -1;
            start = open_a >= 0 ? open_a : sis[0];
        } else if (g != ntax && float_nodsize[g] == float_nodsize[p])
            start = highest_same_float_count(tree, g);
        else
            start = sister == ntax ? sis[0] : sister;
    }
    auto open = [open_a, open_b](int v, auto push) {
        if (v == open_a || v == open_b || !nodeisfix[v]) both_children(v, push);
    };
    *deslist_end = walk_destinations(q, start, open);
    const int32_t own = float_nodsize[clipped];
    auto reroot_open = [own](int v, auto push) {
        if (!nodeisfix[v] || float_nodsize[v] == own) {
            both_children(v, push);
            return;
        }
        for (int c : {lef[v], rig[v]})
            if (float_nodsize[c] == float_nodsize[v]) push(c);
    };
    const int first = clipped > ntax ? lef[clipped] : -1;
    const bool open_first = first > ntax && (!nodeisfix[first] || float_nodsize[first] == own);
    *rootlist_end = walk_reroots(q, clipped, open_first, reroot_open);
}

namespace {}  // namespace

void select_cluster_reassign() {
    if (!use_treeconstraints || !nodeisfix) {
        reassign_clusters = clip_cluster_lists_free;
        return;
    }
    if (use_constraints && hardconst && constsz) {
        packed_counts_scope packed;
        terminals_below(hardconst, constsz);
    }
    reassign_clusters =
        is_float_constree && float_nodsize ? clip_cluster_lists_float : clip_cluster_lists_hard;
}

void onlymiss_downpass_node(int node) {
    const uint32_t* a = onlymissmat[lef[node]];
    const uint32_t* b = onlymissmat[rig[node]];
    for (int w = onlymissmat_size - 1; w >= 0; --w) onlymissmat[node][w] = a[w] & b[w];
}

void onlymiss_update_path(int node) {
    const int32_t* tree = working_tree();
    if (node == ntax) return;
    for (int w = 0; w < onlymissmat_size; ++w) {
        for (int v = tree[node];; v = tree[v]) {
            uint32_t now = onlymissmat[lef[v]][w] & onlymissmat[rig[v]][w];
            if (now == onlymissmat[v][w]) break;
            onlymissmat[v][w] = now;
            if (v == ntax) break;
        }
    }
}

void alloc_and_ord_list() {
    and_ord_list = static_cast<and_ord_bucket*>(ram_alloc_low_zero(sizeof(and_ord_bucket) * 17));
    for (int i = 0; i < 17; ++i) {
        and_ord_list[i].words =
            static_cast<uint32_t*>(ram_alloc_low(sizeof(uint32_t) * static_cast<size_t>(nc8)));
        and_ord_list[i].masks =
            static_cast<uint32_t*>(ram_alloc_low(sizeof(uint32_t) * static_cast<size_t>(nc8)));
    }
}

and_ord_hook_fn get_and_ord_hook() { return alloc_and_ord_list; }

void set_and_ord_list(and_ord_bucket* list) { and_ord_list = list; }

extern const node_cluster_row node_cluster_calls = {alloc_cluster_records, alloc_and_ord_list,
                                                    build_node_clusters};

void alloc_cluster_records() {
    const size_t n = static_cast<size_t>(maxclustnum);
    clusmat = static_cast<node_cluster_rec*>(ram_alloc_low_zero(sizeof(node_cluster_rec) * n));
    const bool inters = user_wants_ands && (nc8 || nc16 || nc32);
    const size_t cells = static_cast<size_t>(char_cells);
    auto words = [](size_t k) {
        return static_cast<uint32_t*>(ram_alloc_low_zero(sizeof(uint32_t) * k));
    };
    auto cost_rows = [] {
        auto rows = static_cast<int32_t**>(
            ram_alloc_low(sizeof(int32_t*) * static_cast<size_t>(num_sankoff_chars)));
        for (int i = 0; i < num_sankoff_chars; ++i)
            rows[i] = static_cast<int32_t*>(
                ram_alloc_low(sizeof(int32_t) * static_cast<size_t>(sankoff_states(i))));
        return rows;
    };
    for (size_t k = n; k-- > 0;) {
        node_cluster_rec& r = clusmat[k];
        r.uni = words(cells);
        r.uni_saved = words(cells);
        r.members = static_cast<int32_t*>(
            ram_alloc_low(sizeof(int32_t) * static_cast<size_t>(clustersize + 17)));
        r.reroot_members = r.members;
        if (inters) {
            r.inter = words(cells);
            r.inter_saved = words(cells);
            r.inter_tight = static_cast<uint8_t*>(ram_alloc_low(cells + 1));
            r.uni_tight = static_cast<uint8_t*>(ram_alloc_low(cells + 1));
            r.inter_tight16 = r.inter_tight + nc8;
            r.inter_tight32 = r.inter_tight + type32shift;
            r.uni_tight16 = r.uni_tight + nc8;
            r.uni_tight32 = r.uni_tight + type32shift;
            r.miss_mask = words(static_cast<size_t>(onlymissmat_size));
        }
        if (num_sankoff_chars) {
            r.san_low = cost_rows();
            r.san_low_saved = cost_rows();
        }
        if (num_cont) {
            r.cont_hull = words(static_cast<size_t>(num_cont));
            r.cont_hull_saved = words(static_cast<size_t>(num_cont));
        }
        empty_ranges(r);
    }
    numclusters = 0;
    // The member lists' queue, sized here so that clips do not allocate.
    if (walk_queue.size() < static_cast<size_t>(hinod) + 2)
        walk_queue.resize(static_cast<size_t>(hinod) + 2);
}

}  // namespace zem
