// Incremental re-optimization after a clip or a paste: reopt_path and its variants bring the
// preliminary, final and branch sets of every block (and the node clusters' unions) up to date
// along the changed path only. No output, no allocation; the callers are the tree builders and
// the branch swappers, which trust these routines to leave the sets as a full score would.
#include "engine/complex_state.h"
#include "engine/nucleotide_search.h"
#include "engine/reopt_walk.h"
#include "engine/scoring.h"
#include "engine/evaluators.h"
#include <algorithm>
#include <cstring>
#include <type_traits>

namespace zem {

namespace {

// ---- Continuous characters -------------------------------------------------------------

constexpr uint32_t NO_INTERVAL = 1;  // lower end 1 above upper end 0: no computed interval

inline uint32_t lo_of(uint32_t v) { return v & 0xffffu; }
inline uint32_t hi_of(uint32_t v) { return v >> 16; }
inline uint32_t interval(uint32_t lo, uint32_t hi) { return lo | (hi << 16); }

// The down-pass interval of two children: their overlap, or the gap between them.
uint32_t down_interval(uint32_t l, uint32_t r) {
    if (lo_of(l) > hi_of(r)) return interval(hi_of(r), lo_of(l));
    if (hi_of(l) < lo_of(r)) return interval(hi_of(l), lo_of(r));
    return interval(std::max(lo_of(l), lo_of(r)), std::min(hi_of(l), hi_of(r)));
}

bool inside(uint32_t a, uint32_t p) { return lo_of(p) <= lo_of(a) && hi_of(a) <= hi_of(p); }

uint32_t hull(uint32_t f, uint32_t a) {
    return interval(std::min(lo_of(f), lo_of(a)), std::max(hi_of(f), hi_of(a)));
}

uint32_t terminal_final(uint32_t p, uint32_t a) {
    if (inside(a, p)) return a;
    if (hi_of(p) < lo_of(a)) return interval(hi_of(p), hi_of(p));
    if (lo_of(p) > hi_of(a)) return interval(lo_of(p), lo_of(p));
    return interval(std::max(lo_of(p), lo_of(a)), std::min(hi_of(p), hi_of(a)));
}

uint32_t internal_final(uint32_t p, uint32_t a, uint32_t l, uint32_t r) {
    if (inside(a, p)) return a;
    const uint32_t loc = std::min(lo_of(l), lo_of(r)), hic = std::max(hi_of(l), hi_of(r));
    if (hic < lo_of(a)) return interval(hi_of(p), hic);
    if (loc > hi_of(a)) return interval(loc, lo_of(p));
    return interval(std::min(hi_of(p), std::max(loc, lo_of(a))),
                    std::max(lo_of(p), std::min(hic, hi_of(a))));
}

// The cluster's hull is not widened here; the cluster is only marked for its restore.
template <class Pol> void cluster_interval(int node, int i, uint32_t br) {
    if constexpr (std::is_same_v<Pol, reopt::union_clusters>) {
        node_cluster_rec& c = clusmat[isinclu[node]];
        const uint32_t h = c.cont_hull[i];
        if (lo_of(h) > lo_of(br) || hi_of(h) < hi_of(br)) c.changed = 1;
    }
}

template <class Pol> void walk_continuous(int i, int a, int b) {
    const int32_t* anc = engine_tree;
    const int root = ntax;
    auto set = [i](int node, int s) -> uint32_t& { return contmat[node].set[s][i]; };
    int v = a, unchanged = 0;
    bool at_root = a == root;
    // An interval that comes out unchanged does not stop the walk until the third one.
    while (v != root) {
        const int p = anc[v];
        const uint32_t np = down_interval(set(lef[p], 0), set(rig[p], 0));
        if (np == set(p, 0) && ++unchanged == 3) {
            at_root = p == root;
            break;
        }
        set(p, 0) = np;
        set(p, 1) = NO_INTERVAL;
        if (p == root) {
            at_root = true;
            break;
        }
        v = p;
    }
    int32_t* list = reoplist;
    int first;
    int n = reopt::seed_reoplist(v, at_root, a, b, first, [&] { set(root, 1) = set(root, 0); });
    if (b >= 0) {
        if (b < ntax) {
            if (engine_in_search) {
                set(b, 2) = set(b, 0);
                if (Pol::active()) cluster_interval<Pol>(b, i, set(b, 2));
            }
            if (a == root) first = 2;
        } else {
            if (a == root) {
                set(0, 2) = set(0, 0);
                if (Pol::active()) cluster_interval<Pol>(0, i, set(0, 2));
                first = 2;
            }
            set(b, 2) = set(b, 0);
            if (set(b, 1) != set(b, 0)) {
                set(b, 1) = set(b, 0);
                list[n++] = lef[b];
                list[n++] = rig[b];
            }
        }
    }
    for (int k = first; k < n; ++k) {
        const int x = list[k];
        const uint32_t a_fin = set(anc[x], 1), p = set(x, 0);
        uint32_t fin;
        if (x < ntax)
            fin = terminal_final(p, a_fin);
        else {
            fin = internal_final(p, a_fin, set(lef[x], 0), set(rig[x], 0));
            if (fin != set(x, 1)) {
                set(x, 1) = fin;
                list[n++] = lef[x];
                list[n++] = rig[x];
            }
        }
        set(x, 2) = hull(fin, a_fin);
        if (Pol::active()) cluster_interval<Pol>(x, i, set(x, 2));
    }
}

// ---- The four variants --------------------------------------------------------------------

template <bool Paste, class Pol> void reopt_all(int start, int clipped) {
    const int b = Paste ? clipped : -1;
    // Only an armed clip's walk over packed blocks alone is recorded; any other walk makes the
    // record stale.
    reopt::undo_record& u = reopt::undo;
    const bool record = u.armed && Paste && b >= 0 && !have_unpacked && inappnucs == 0;
    u.armed = u.ready = false;
    if (record) {
        u.n_words = u.n_groups = 0;
        u.recording = true;
        u.start = start;
        u.clipped = clipped;
    }
    const int a = reopt::prepare_start(start, b, Paste);
    reopt::walk_fitch_blocks<Pol>(a, b);
    if (record) {
        u.recording = false;
        u.ready = true;
    }
    if (have_unpacked) {
        if (num_sankoff_chars) reopt_path_sankoff(a, b);
        for (int i = 0; i < num_cont; ++i) walk_continuous<Pol>(i, a, b);
    }
    if (inappnucs > 0) {
        // As for the blocks above: a re-used node above the start holds stale rows, which
        // must not pass for unchanged ones.
        if (a != 0 && a != ntax && b < 0 && engine_tree[a] > ntax)
            nuc_clear_prelim_sets(engine_tree[a]);
        nuc_reopt_after_move(a, b, Pol::active() ? 1 : 0, engine_tree, replaying_saved_moves);
    }
}

}  // namespace

namespace reopt {
undo_record undo;
void undo_record::grow_words() { words.resize(std::max<size_t>(1024, 2 * words.size())); }
void undo_record::grow_groups() { groups.resize(std::max<size_t>(256, 2 * groups.size())); }
}  // namespace reopt

void reopt_undo_arm() {
    reopt::undo.armed = true;
    reopt::undo.ready = false;
}

bool reopt_undo_ready(int start, int clipped) {
    const reopt::undo_record& u = reopt::undo;
    return u.ready && u.start == start && u.clipped == clipped;
}

void reopt_undo_drop() { reopt::undo.armed = reopt::undo.ready = false; }

void reopt_undo_restore() {
    reopt::undo_record& u = reopt::undo;
    for (size_t i = u.n_groups; i-- > 0;) {
        const reopt::undo_group& g = u.groups[i];
        // A whole group (the common case) is one fixed copy the compiler makes in registers.
        if (g.count == 16)
            std::memcpy(g.at, g.old, sizeof g.old);
        else
            std::memcpy(g.at, g.old, sizeof(uint32_t) * static_cast<size_t>(g.count));
    }
    for (size_t i = u.n_words; i-- > 0;) *u.words[i].at = u.words[i].old;
    u.ready = false;
}

void reopt_path(int start) { reopt_all<false, reopt::union_clusters>(start, -1); }

void reopt_path_nocl(int start) { reopt_all<false, reopt::no_clusters>(start, -1); }

void reopt_path_paste(int start, int clipped) {
    reopt_all<true, reopt::union_clusters>(start, clipped);
}

void reopt_path_paste_nocl(int start, int clipped) {
    reopt_all<true, reopt::no_clusters>(start, clipped);
}

}  // namespace zem
