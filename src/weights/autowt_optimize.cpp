// The auto-weighted optimization of one character on one tree: the reduction of the tree to
// the nodes whose states must be chosen, the plain-cost passes that give the first bound, the
// allowed states, the branch-and-bound enumeration on an explicit stack, and the write-back of
// the best reconstructions' sets. Allocates nothing; prints only in verbose and mapping modes.
#include "data/data.h"
#include "interp/bits.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "trees/treebuf.h"
#include "weights/autowt.h"
#include "weights/autowt_internal.h"
#include <algorithm>
#include <bit>
#include <cstdio>
#include <ctime>

namespace zem {

int autowt_mode_search = 0, autowt_mode_map = 0, autowt_mode_count = 0, autowt_mode_stored = 0;
int autowt_counts_frozen = 0;
double autowt_score_cap = 1e30;
int autowt_count_dir = '+';
uint32_t autowt_count_from = 0, autowt_count_to = 0;
int32_t autowt_count_result = 0;
int autowt_recon_number = 0;
const int32_t* autowt_cost = nullptr;
int autowt_states = 0;
double autowt_best = 0, autowt_bound = 0, autowt_cost_now = 0;
int32_t autowt_steps = 0;
const int32_t* autowt_tree = nullptr;
int autowt_cur_char = 0;
int64_t autowt_reconstructions_done = 0, autowt_branches_pruned = 0;
int autowt_timeouts = 0;
time_t optimtime = 0;

namespace {

int32_t autowt_counter = 0;
int autowt_list_end = 0;  // the end of the work list in force (a stop cuts it)
int autowt_nl_end = 0;    // the end of the node list
uint32_t autowt_anc_set = 0;
int32_t autowt_top_count = 0;  // the count of the kind the enumeration has counted most so far

inline int single_state(uint32_t s) { return s && !(s & (s - 1)); }
inline int lowst(uint32_t s) { return autowt_lowbit[s & 0xffffu]; }
inline int32_t cost_of_kind(int i, int j) { return autowt_cost[i * 16 + j]; }

double autowt_objective(int32_t* steps) {
    double score = 0;
    int32_t st = 0;
    for (int k = 0; k < 256; ++k) {
        int32_t n = autowt_counts[k];
        if (n <= 0 || n > AUTOWT_FORBIDDEN_ABOVE) continue;
        score += autowt_cost[k] * autowt_weight_table[n];
        st += n * autowt_cost[k];
    }
    if (steps) *steps = st;
    return score;
}

int32_t autowt_count_steps() {
    int32_t st = 0;
    for (int k = 0; k < 256; ++k) {
        int32_t n = autowt_counts[k];
        if (n > 0 && n <= AUTOWT_FORBIDDEN_ABOVE) st += n * autowt_cost[k];
    }
    return st;
}

bool is_root(int n) { return n == autowt_ntax; }
bool is_top(int n) { return n == autowt_ntax || n == autowt_clip_node; }

// ---- Preparation ------------------------------------------------------------------------

void autowt_reduce_tree(int c, int nint) {
    const int T = autowt_ntax;
    const uint32_t* sets = autowt_sets[c];
    const uint32_t* known = autowt_known[c];
    const uint8_t* poly = autowt_polymorph[c];
    for (int t = 0; t < T; ++t) {
        autowt_assigned[t] = sets[t];
        autowt_kn[t] = known[t];
        autowt_rep[t] = t;
        autowt_tip_fixed[t] = 0;
        autowt_final[t] = 0;
        autowt_mult[t] = 0;
        autowt_takes_child[t] = 0;
    }
    for (int i = 0; i < nint; ++i) {
        int n = nodlist[i];
        autowt_takes_child[n] = 0;
        autowt_final[n] = 0;
        autowt_kn[n] = 0;
        autowt_chain_side[n] = 2;
        autowt_tip_fixed[n] = 0;
    }
    // Bottom-up: known sets, and polymorphic terminals that must agree with their parent.
    for (int i = nint - 1; i >= 0; --i) {
        int n = nodlist[i];
        autowt_rep[n] = -1;
        autowt_mult[n] = 0;
        if (n == autowt_clip_parent) {
            autowt_rep[n] = n;
            continue;
        }
        int l = lef[n], r = rig[n];
        uint32_t S = is_top(n) ? 0 : autowt_kn[sis[n]];
        for (int side = 0; side < 2; ++side) {
            int x = side ? r : l, y = side ? l : r;
            if (x >= T || !poly[x] || autowt_rep[x] != x) continue;
            uint32_t K = autowt_kn[y];
            if (single_state(K) && (K & autowt_kn[x]) == K && K == S) {
                autowt_kn[x] = K;
                autowt_assigned[x] = K;
                autowt_rep[x] = n;
            }
        }
        autowt_kn[n] = autowt_kn[l] | autowt_kn[r];
    }
    // The node list: internal nodes, then the polymorphic terminals left to choose.
    int nl = 0;
    for (int i = 0; i < nint; ++i) autowt_node_list[nl++] = nodlist[i];
    for (int t = 0; t < T; ++t) {
        if (!poly[t] || autowt_rep[t] != t) continue;
        if (autowt_parent(t) < 0 && t != autowt_clip_node) continue;
        autowt_node_list[nl++] = t;
    }
    autowt_nl_end = nl;
}

void autowt_takes(int n, int child) {
    autowt_takes_child_list[autowt_takes_child_end++] = n;
    autowt_takes_child[n] = 1;
    autowt_rep[n] = autowt_rep[child];
}

void autowt_enlist(int n) {
    autowt_work_list[autowt_work_end++] = n;
    autowt_rep[n] = n;
}

// Rule 6: a node whose sisters up the tree hold one state (or nothing) becomes a chain node.
bool autowt_try_chain(int n) {
    const uint32_t L = autowt_kn[lef[n]], R = autowt_kn[rig[n]];
    uint32_t chain_state = 0;
    int m = 0, visited = 0, last = -1, x = n;
    for (;;) {
        int p = autowt_parent(x);
        if (p < 0 || autowt_rep[p] != -1) break;
        uint32_t sk = autowt_kn[sis[x]];
        if (sk) {
            if (!single_state(sk)) break;
            if (!chain_state)
                chain_state = sk;
            else if (sk != chain_state)
                break;
            ++m;
            last = visited;
        }
        autowt_chain_buf[visited++] = p;
        x = p;
        if (is_top(x)) break;
    }
    if (m == 0 || (chain_state != L && chain_state != R)) return false;
    autowt_enlist(n);
    autowt_mult[n] = m;
    autowt_chain_side[n] = chain_state == L ? 0 : 1;
    for (int j = 0; j <= last; ++j) autowt_rep[autowt_chain_buf[j]] = n;
    for (int j = last + 1; j < visited; ++j) {
        int a = autowt_chain_buf[j];
        autowt_takes_child_list[autowt_takes_child_end++] = a;
        autowt_takes_child[a] = 1;
        autowt_rep[a] = n;
    }
    return true;
}

void autowt_classify() {
    const int T = autowt_ntax;
    autowt_work_end = autowt_takes_child_end = autowt_noinfo_end = autowt_fixed_end = 0;
    for (int i = autowt_nl_end - 1; i >= 0; --i) {
        int n = autowt_node_list[i];
        if (n < T) {
            autowt_work_list[autowt_work_end++] = n;
            continue;
        }
        if (autowt_rep[n] != -1) continue;
        const int l = lef[n], r = rig[n];
        const uint32_t K = autowt_kn[n], L = autowt_kn[l], R = autowt_kn[r];
        const uint32_t S = is_top(n) ? 0 : autowt_kn[sis[n]];
        if (!K) {
            autowt_noinfo_list[autowt_noinfo_end++] = n;
            autowt_rep[n] = n;
            autowt_assigned[n] = AUTOWT_ALL;
            continue;
        }
        if (single_state(K) && (L == K || (!L && S == K)) && (R == K || (!R && S == K))) {
            autowt_fixed_list[autowt_fixed_end++] = n;
            autowt_final[n] = autowt_assigned[n] = K;
            autowt_rep[n] = n;
            continue;
        }
        if (!L && std::popcount(R) <= 1) {
            autowt_takes(n, r);
            continue;
        }
        if (!R && std::popcount(L) <= 1) {
            autowt_takes(n, l);
            continue;
        }
        if (is_root(n) || (std::popcount(L) >= 2 && std::popcount(R) >= 2)) {
            autowt_enlist(n);
            continue;
        }
        if (!is_top(n) && std::popcount(S) <= 1 && autowt_try_chain(n)) continue;
        if (!L)
            autowt_takes(n, r);
        else if (!R)
            autowt_takes(n, l);
        else
            autowt_enlist(n);
    }
}

// ---- The plain-cost passes ---------------------------------------------------------------

uint32_t range_mask(int lo, int hi) {
    uint32_t m = 0;
    for (int i = lo; i <= hi; ++i) m |= 1u << i;
    return m;
}

int dist_to_set(int i, uint32_t set) {
    int best = 99;
    for (uint32_t s = set & 0xffffu; s; s &= s - 1) {
        int j = std::countr_zero(s), d = i > j ? i - j : j - i;
        if (d < best) best = d;
    }
    return best == 99 ? 0 : best;
}

int32_t* san_vec(int n) { return autowt_san_vec + static_cast<int64_t>(n) * 16; }

void autowt_mpr_downpass(int c, int nint) {
    uint32_t* sets = autowt_sets[c];
    const autowt_char_rec& rec = mycharcodes[c];
    const int s = autowt_states;
    if (rec.sankoff)
        for (int t = 0; t < autowt_ntax; ++t) {
            int32_t* v = san_vec(t);
            for (int i = 0; i < 16; ++i) v[i] = (sets[t] >> i & 1) ? 0 : 32700;
        }
    for (int k = nint - 1; k >= 0; --k) {
        int n = nodlist[k];
        if (n == autowt_clip_parent) continue;
        uint32_t a = sets[lef[n]], b = sets[rig[n]], x = a & b;
        if (rec.sankoff) {
            int32_t* v = san_vec(n);
            const int32_t *vl = san_vec(lef[n]), *vr = san_vec(rig[n]);
            int32_t least = 32700;
            for (int st = 0; st < s; ++st) {
                if (x >> st & 1) {
                    v[st] = 0;
                } else {
                    int32_t bl = 32700, br = 32700;
                    for (int j = 0; j < s; ++j) {
                        bl = std::min(bl, cost_of_kind(st, j) + vl[j]);
                        br = std::min(br, cost_of_kind(st, j) + vr[j]);
                    }
                    v[st] = std::min(32700, bl + br);
                }
                if (n == autowt_ntax && rec.ancestral && autowt_anc_set &&
                    !(autowt_anc_set >> st & 1))
                    v[st] = 32700;
                least = std::min(least, v[st]);
            }
            uint32_t set = 0;
            for (int st = 0; st < s; ++st) {
                v[st] -= least;
                if (!v[st]) set |= 1u << st;
            }
            for (int st = s; st < 16; ++st) v[st] = 32700;
            sets[n] = set ? set : AUTOWT_ALL;
        } else if (x) {
            sets[n] = x;
            autowt_allowed[n] = a | b;
        } else if (rec.additive) {
            int ha = 31 - std::countl_zero(a), la = std::countr_zero(a);
            int hb = 31 - std::countl_zero(b), lb = std::countr_zero(b);
            sets[n] = ha < lb ? range_mask(ha, lb) : range_mask(hb, la);
        } else {
            sets[n] = a | b;
            autowt_allowed[n] = AUTOWT_ALL;
        }
    }
}

void autowt_mpr_uppass(int c, int nint) {
    uint32_t* sets = autowt_sets[c];
    const autowt_char_rec& rec = mycharcodes[c];
    const int s = autowt_states;
    for (int k = 0; k < nint; ++k) {
        int n = nodlist[k];
        if (is_top(n) || n == autowt_clip_parent) continue;
        uint32_t p = sets[autowt_parent(n)], own = sets[n];
        if ((own & p) == p) {
            sets[n] = p;
            continue;
        }
        if (!rec.sankoff && !rec.additive) {
            sets[n] = own | (p & autowt_allowed[n]);
            continue;
        }
        uint32_t out = 0;
        for (uint32_t q = p & 0xffffu; q; q &= q - 1) {
            int ps = std::countr_zero(q);
            if (ps >= s) break;
            int best = 1 << 30;
            uint32_t arg = 0;
            for (int i = 0; i < s; ++i) {
                int v = rec.sankoff ? cost_of_kind(ps, i) + san_vec(n)[i]
                                    : (ps > i ? ps - i : i - ps) + dist_to_set(i, sets[lef[n]]) +
                                          dist_to_set(i, sets[rig[n]]);
                if (v < best) {
                    best = v;
                    arg = 0;
                }
                if (v == best) arg |= 1u << i;
            }
            out |= arg;
        }
        sets[n] = out ? out : own;
    }
}

// The state a polymorphic terminal takes below a parent in state i: i itself when the terminal
// has it, else the one it reaches most cheaply.
int autowt_tip_state(int i, uint32_t set) {
    if (i >= 16 || (set >> i & 1)) return i < 16 ? i : lowst(set);
    int best = lowst(set);
    for (uint32_t s = set & 0xffffu; s; s &= s - 1) {
        const int j = std::countr_zero(s);
        if (j < autowt_states && cost_of_kind(i, j) < cost_of_kind(i, best)) best = j;
    }
    return best;
}

// Every internal node present takes the lowest state of its plain set, every terminal the
// state nearest its parent's; the counts of that reconstruction give the first bound (and the
// score when no node is left to choose: a polymorphic terminal that agrees with its parent
// is counted so).
void autowt_initial_counts(int c, int nint) {
    const uint32_t* sets = autowt_sets[c];
    for (int k = 0; k < 256; ++k) autowt_counts[k] = 0;
    auto count_branch = [&](int x) {
        if (is_top(x) || x == autowt_clip_parent) return;
        if (x < autowt_ntax && sets[x] == autowt_missing) return;
        int p = autowt_parent(x);
        if (p < 0) return;
        int i = lowst(sets[p]);
        int j = x < autowt_ntax ? autowt_tip_state(i, sets[x]) : lowst(sets[x]);
        if (i != j && i < 16 && j < 16) ++autowt_counts[i * 16 + j];
    };
    for (int t = 0; t < autowt_ntax; ++t)
        if (autowt_parent(t) >= 0 || t == autowt_clip_node) count_branch(t);
    for (int k = 0; k < nint; ++k) count_branch(nodlist[k]);
}

void autowt_prepare_bound(int c, int nint) {
    uint32_t* sets = autowt_sets[c];
    autowt_mpr_downpass(c, nint);
    autowt_mpr_uppass(c, nint);
    // The ancestral state binds the tree's root, also while a clade is clipped (the clade's
    // own root is no root of the tree).
    const int root = autowt_ntax;
    if (mycharcodes[c].ancestral && autowt_anc_set) {
        uint32_t x = sets[root] & autowt_anc_set;
        sets[root] = x ? x : autowt_anc_set;
    }
    const int s = autowt_states;
    if (autowt_mode_stored) {
        for (int k = 0; k < nint; ++k)
            autowt_allowed[nodlist[k]] = autowt_sets_saved[c][nodlist[k]];
    } else if (slfwt_useminset && s >= slfwt_exops) {
        for (int k = 0; k < nint; ++k) autowt_allowed[nodlist[k]] = sets[nodlist[k]];
    }
    autowt_initial_counts(c, nint);
    autowt_best = autowt_objective(&autowt_steps);
    if (autowt_mode_search && !autowt_counts_frozen) {
        for (int k = 0; k < 256; ++k)
            autowt_min_counts[c][k] = autowt_max_counts[c][k] = autowt_counts[k];
    }
    autowt_bound = std::min(autowt_best + slfwt_tolerance, autowt_score_cap);
    if (s < slfwt_exops) {
        for (int k = 0; k < 256; ++k) autowt_counts[k] = 0;
        return;
    }
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) autowt_counts[i * 16 + j] = i == j ? 0 : AUTOWT_FORBIDDEN;
    auto allow_branch = [&](int x) {
        if (is_top(x) || x == autowt_clip_parent || sets[x] == autowt_missing) return;
        int p = autowt_parent(x);
        if (p < 0) return;
        for (uint32_t a = sets[p] & 0xffffu; a; a &= a - 1)
            for (uint32_t b = sets[x] & 0xffffu; b; b &= b - 1) {
                int i = std::countr_zero(a), j = std::countr_zero(b);
                if (i != j) autowt_counts[i * 16 + j] = 0;
            }
    };
    for (int t = 0; t < autowt_ntax; ++t)
        if (autowt_parent(t) >= 0) allow_branch(t);
    for (int k = 0; k < nint; ++k) allow_branch(nodlist[k]);
}

uint32_t autowt_chain_child_known(int n) {
    return autowt_kn[autowt_chain_side[n] == 0 ? lef[n] : rig[n]];
}

bool autowt_climb_stops(int x) { return is_top(x); }

void autowt_delimit(int nint) {
    const int T = autowt_ntax, A = slfwt_maxdist_above, B = slfwt_maxdist_below;
    const int M = slfwt_maxrepeat;
    const uint32_t* sets = autowt_sets[autowt_cur_char];
    for (int k = 0; k < nint; ++k) autowt_kn[nodlist[k]] = 0;
    if (A > 0)
        for (int t = 0; t < T; ++t) {
            if (sets[t] == autowt_missing || (autowt_parent(t) < 0)) continue;
            if (t == autowt_clip_node) continue;
            int received = 0;
            for (int x = autowt_parent(t); x >= 0; x = autowt_parent(x)) {
                if (x == autowt_clip_parent) break;
                autowt_kn[x] |= sets[t];
                if (!autowt_takes_child[x]) ++received;
                if (autowt_climb_stops(x) || received >= A) break;
            }
        }
    for (int k = 0; k < nint; ++k) {
        int n = nodlist[k];
        if (n == autowt_clip_parent || autowt_mult[n] >= M) continue;
        uint32_t allow = autowt_kn[n];
        int counted = 0;
        if (!autowt_climb_stops(n))
            for (int x = autowt_parent(n); x >= 0 && counted < B; x = autowt_parent(x)) {
                allow |= autowt_kn[x];
                if (!autowt_takes_child[x]) ++counted;
                if (autowt_climb_stops(x)) break;
            }
        allow &= 0xffffu;
        if (!allow) allow = AUTOWT_ALL;
        if (mycharcodes[autowt_cur_char].additive && allow != AUTOWT_ALL)
            allow = range_mask(std::countr_zero(allow), 31 - std::countl_zero(allow));
        autowt_allowed[n] = allow;
    }
}

void autowt_set_allowed(int c, int nint) {
    const int s = autowt_states, E = slfwt_exops, L = slfwt_setlim, M = slfwt_maxrepeat;
    const int T = autowt_ntax, A = slfwt_maxdist_above;
    for (int t = 0; t < T; ++t) autowt_allowed[t] = autowt_sets[c][t];
    if (autowt_mode_stored) return;
    bool delimit;
    if (!slfwt_useminset) {
        for (int k = 0; k < nint; ++k) {
            int n = nodlist[k];
            autowt_allowed[n] = autowt_mult[n] >= M ? autowt_chain_child_known(n) : AUTOWT_ALL;
        }
        delimit = s >= L && (s < E || T > A);
    } else {
        for (int k = 0; k < nint; ++k) {
            int n = nodlist[k];
            if (s < E) autowt_allowed[n] = AUTOWT_ALL;
            if (!(s >= E && s > L) && autowt_mult[n] >= M)
                autowt_allowed[n] = autowt_chain_child_known(n);
        }
        delimit = L <= s && s < E;
    }
    if (delimit) autowt_delimit(nint);
}

// ---- The enumeration ----------------------------------------------------------------------

inline uint32_t child_set(int x) { return autowt_assigned[autowt_rep[x]]; }

// The candidate states of the node entered at frame f.
void autowt_enter(autowt_frame& f, int n) {
    f.node = n;
    f.kind0 = f.kind1 = -1;
    f.in_rest = 0;
    f.top_before = autowt_top_count;
    f.cost_before = autowt_cost_now;
    if (n < autowt_ntax) {
        f.next_state = autowt_tip_fixed[n] ? -1 : static_cast<int32_t>(autowt_allowed[n] & 0xffffu);
        return;
    }
    uint32_t a = child_set(lef[n]), b = child_set(rig[n]);
    uint32_t cand;
    int la = lowst(a), lb = lowst(b);
    if (la == lb && la < 16)
        cand = 1u << la;
    else
        cand = autowt_states >= 16 ? 0xffffu : (1u << autowt_states) - 1;
    f.next_state = static_cast<int32_t>(cand & autowt_allowed[n] & 0xffffu);
}

void autowt_undo(autowt_frame& f) {
    if (f.kind0 >= 0) autowt_counts[f.kind0] -= f.inc0;
    if (f.kind1 >= 0) autowt_counts[f.kind1] -= f.inc1;
    autowt_top_count = f.top_before;
    f.kind0 = f.kind1 = -1;
    autowt_cost_now = f.cost_before;
}

// Gives node n state i; false when a forbidden kind would be needed.
bool autowt_apply(autowt_frame& f, int n, int i) {
    autowt_assigned[n] = 1u << i;
    if (n < autowt_ntax) return true;
    for (int side = 0; side < 2; ++side) {
        int x = side ? rig[n] : lef[n];
        uint32_t cs = child_set(x);
        if (cs >> i & 1) continue;
        int j = lowst(cs);
        if (j >= 16) continue;
        int kind = i * 16 + j;
        int32_t o = autowt_counts[kind];
        if (o > AUTOWT_FORBIDDEN_ABOVE) {
            autowt_undo(f);
            return false;
        }
        int32_t inc = 1;
        double add;
        if (autowt_chain_side[n] == side) {
            inc = 1 + autowt_mult[n];
            add = cost_of_kind(i, j) * (autowt_weight_table[o + inc] - autowt_weight_table[o]);
        } else {
            add = cost_of_kind(i, j) * autowt_marginal[o];
        }
        autowt_counts[kind] += inc;
        autowt_top_count = std::max(autowt_top_count, autowt_counts[kind]);
        autowt_cost_now += add;
        if (side == 0) {
            f.kind0 = kind;
            f.inc0 = inc;
        } else {
            f.kind1 = kind;
            f.inc1 = inc;
        }
    }
    return true;
}

void autowt_record_reconstruction() {
    const double x = autowt_cost_now;
    if (autowt_mode_map) autowt_print_reconstruction();
    if (autowt_best > x + slfwt_tolerance) {
        if (autowt_mode_count) autowt_count_result = autowt_count_dir == '+' ? 0 : 10000000;
        if (autowt_mode_search && !autowt_counts_frozen) {
            int32_t* lo = autowt_min_counts[autowt_cur_char];
            int32_t* hi = autowt_max_counts[autowt_cur_char];
            for (int k = 0; k < 256; ++k)
                if (autowt_counts[k] <= AUTOWT_FORBIDDEN_ABOVE) {
                    lo[k] = 30000;
                    hi[k] = 0;
                }
        }
        for (int k = 0; k < autowt_work_end; ++k) autowt_final[autowt_work_list[k]] = 0;
        autowt_best = x;
        autowt_bound = x + slfwt_tolerance + 1e-11;
        autowt_steps = autowt_count_steps();
    }
    for (int k = 0; k < autowt_work_end; ++k) {
        int n = autowt_work_list[k];
        autowt_final[n] |= autowt_assigned[n];
    }
    if (autowt_mode_count) {
        int32_t sum = 0;
        for (uint32_t a = autowt_count_from & 0xffffu; a; a &= a - 1)
            for (uint32_t b = autowt_count_to & 0xffffu; b; b &= b - 1) {
                int i = std::countr_zero(a), j = std::countr_zero(b);
                int32_t n = autowt_counts[i * 16 + j];
                if (i != j && n <= AUTOWT_FORBIDDEN_ABOVE) sum += n;
            }
        if (autowt_count_dir == '+' ? sum > autowt_count_result : sum < autowt_count_result)
            autowt_count_result = sum;
        return;
    }
    int32_t st = autowt_count_steps();
    if (st < autowt_steps) autowt_steps = st;
    if (autowt_mode_search && !autowt_counts_frozen) {
        int32_t* lo = autowt_min_counts[autowt_cur_char];
        int32_t* hi = autowt_max_counts[autowt_cur_char];
        for (int k = 0; k < 256; ++k) {
            int32_t n = autowt_counts[k];
            if (n > AUTOWT_FORBIDDEN_ABOVE) {
                lo[k] = hi[k] = 0;
                continue;
            }
            if (n < lo[k]) lo[k] = n;
            if (n > hi[k]) hi[k] = n;
        }
    }
}

// Polled every ten million pruned branches: the user's stop and the time limit.
bool autowt_poll_stop() {
    autowt_counter = 0;
    if (slfwt_verbose) {
        std::snprintf(aprinbuf, sizeof aprinbuf, "Char. %i, score %.6f ", autowt_cur_char,
                      autowt_best);
        report_progress(0, 0, aprinbuf);
    } else {
        check_user_interrupt(1);
    }
    bool timed = slfwt_timeout && std::difftime(std::time(nullptr), optimtime) > slfwt_timeout;
    if (!userstop && !timed) return false;
    if (timed) ++autowt_timeouts;
    if (slfwt_verbose && timed && autowt_work_end > 0) {
        clear_progress_line();
        print_strings("Interrupting optimization (time-limit!)", "\n");
    }
    return true;
}

bool autowt_ancestral_ok() {
    if (!csetts->ancestral || !autowt_anc_set) return true;
    int rep = autowt_rep[autowt_ntax];
    if (rep < 0) return true;
    return (autowt_assigned[rep] & autowt_anc_set) != 0;
}

// The final sets into the character's node-set row (search mode) or into the matrix rows
// of the internal nodes (report mode).
void autowt_write_sets(int c, int nint) {
    autowt_node_sets(autowt_out, 1, nint);
    const int ch = mycharcodes[c].character;
    for (int k = 0; k < nint; ++k) {
        int n = nodlist[k];
        if (n == autowt_clip_parent) continue;
        uint32_t v = autowt_out[n];
        if (autowt_mode_search) {
            autowt_sets[c][n] = v;
        } else if (celldim == 1) {
            matrix1[n][ch] = static_cast<uint8_t>(v);
        } else if (celldim == 2) {
            matrix[n][ch] = static_cast<uint16_t>(v);
        } else {
            matrix4[n][ch] = v;
        }
    }
}

// ---- The bound on what the nodes still to be chosen add -----------------------------------
//
// The nodes of the work list not yet given a state need at least as many changes as a Fitch
// pass over them finds, the states chosen so far standing at the nodes below (chain
// multiplicities, allowed sets and forbidden kinds can only add to them). Every kind costs its
// weight from its own count on and the weights never grow, so these changes cost at least what
// as many changes of the kind counted most so far would add, at the least cost of a change.

int32_t autowt_least_change = 0;  // the least cost of a change between two states; 0: no bound
int32_t autowt_rest_changes = 0;  // the changes of the pass over the nodes not yet chosen

inline uint32_t autowt_rest_child(const autowt_rest_rec& q, int k) {
    return q.child[k] >= 0 ? autowt_rest[q.child[k]].set : q.fixed[k];
}

// The place p takes set v with change flag c; the places that read it follow while their sets
// change.
void autowt_rest_put(int p, uint32_t v, int32_t c) {
    autowt_rest_rec* r = autowt_rest + p;
    autowt_rest_changes += c - r->change;
    r->change = c;
    if (r->set == v) return;
    r->set = v;
    for (int q = r->reader; q >= 0; q = autowt_rest[q].reader) {
        autowt_rest_rec& a = autowt_rest[q];
        const uint32_t x = autowt_rest_child(a, 0), y = autowt_rest_child(a, 1);
        const uint32_t both = x & y, nv = both ? both : x | y;
        const int32_t nc = both ? 0 : 1;
        autowt_rest_changes += nc - a.change;
        a.change = nc;
        if (a.set == nv) break;
        a.set = nv;
    }
}

// The set place p holds while its node has no state yet.
void autowt_rest_release(int p) {
    const int n = autowt_work_list[p];
    if (n < autowt_ntax) {
        const uint32_t a = autowt_allowed[n] & 0xffffu;
        autowt_rest_put(p, a ? a : AUTOWT_ALL, 0);
        return;
    }
    const autowt_rest_rec& r = autowt_rest[p];
    const uint32_t x = autowt_rest_child(r, 0), y = autowt_rest_child(r, 1);
    autowt_rest_put(p, (x & y) ? x & y : x | y, (x & y) ? 0 : 1);
}

// What c changes add at least when the kind counted most has top changes.
inline double autowt_rest_cost(int32_t top, int32_t c) {
    const int32_t hi = std::min(top + c, static_cast<int32_t>(autowt_nodes));
    // Less a margin for the rounding of the sums the enumeration adds.
    return autowt_least_change * (autowt_weight_table[hi] - autowt_weight_table[top]) - 1e-9;
}

// True when the partial reconstruction cannot be completed below the bound.
bool autowt_rest_prunes() {
    const int32_t c = autowt_rest_changes;
    return c > 0 && autowt_cost_now + autowt_rest_cost(std::min(autowt_top_count,
                                                                static_cast<int32_t>(autowt_nodes)),
                                                       c) >=
                        autowt_bound;
}

// The places of the work list, who reads whom, and the least cost of a change.
void autowt_prepare_rest() {
    const int T = autowt_ntax, s = autowt_states, end = autowt_work_end;
    int32_t least = 1 << 30;
    for (int i = 0; i < s; ++i)
        for (int j = 0; j < s; ++j)
            if (i != j) least = std::min(least, cost_of_kind(i, j));
    // Weights that fall somewhere (a user's function) leave no bound.
    const bool rising = autowt_nodes < 1 || autowt_marginal[autowt_nodes - 1] >= 0;
    autowt_least_change =
        autowt_rest_bound_on && rising && least < (1 << 30) ? std::max(least, 0) : 0;
    if (!autowt_least_change) return;
    for (int n = 0; n < autowt_nodes; ++n) autowt_work_pos[n] = -1;
    for (int k = 0; k < end; ++k) {
        autowt_work_pos[autowt_work_list[k]] = k;
        autowt_rest[k].reader = -1;
    }
    for (int k = 0; k < end; ++k) {
        const int u = autowt_work_list[k];
        autowt_rest_rec& q = autowt_rest[k];
        q.child[0] = q.child[1] = -1;
        q.fixed[0] = q.fixed[1] = AUTOWT_ALL;
        if (u < T) continue;
        for (int side = 0; side < 2; ++side) {
            const int r = autowt_rep[side ? rig[u] : lef[u]];
            if (r == u) continue;  // a terminal that always agrees with u
            if (autowt_work_pos[r] >= 0) {
                q.child[side] = autowt_work_pos[r];
                autowt_rest[autowt_work_pos[r]].reader = k;
            } else {
                const uint32_t v = autowt_assigned[r] & 0xffffu;
                q.fixed[side] = v ? v : AUTOWT_ALL;
            }
        }
    }
}

// Every place without a state: the whole pass, children first.
void autowt_start_rest() {
    autowt_rest_changes = 0;
    for (int k = 0; k < autowt_work_end; ++k) {
        autowt_rest[k].set = 0xffffffffu;  // no set yet: the first put always takes
        autowt_rest[k].change = 0;
    }
    for (int k = 0; k < autowt_work_end; ++k) {
        const int r = autowt_rest[k].reader;
        autowt_rest[k].reader = -1;  // the readers are passed in their own turn
        autowt_rest_release(k);
        autowt_rest[k].reader = r;
    }
}

}  // namespace

int autowt_parent(int n) {
    if (n == autowt_ntax || n == autowt_clip_node) return -1;
    // A taxon left out of the tree (an inactive one in a report) has no parent: its entry is
    // 0, a terminal, never a node of the tree.
    const int p = autowt_tree[n];
    return p == 0 ? -1 : p;
}

void autowt_enumerate() {
    const int end = autowt_work_end;
    if (end <= 0) return;
    autowt_cost_now = 0;
    autowt_top_count = 0;
    int depth = 0;
    const bool rest = autowt_least_change > 0;
    if (rest) autowt_start_rest();
    autowt_enter(autowt_frames[0], autowt_work_list[0]);
    bool stop = false;
    while (depth >= 0) {
        autowt_frame& f = autowt_frames[depth];
        autowt_undo(f);
        const int n = f.node;
        if (stop || f.next_state == 0) {
            // The node's place in the bound's pass goes back to the set of its children (while
            // it tries its states, the place holds the last one put, the next one replaces it).
            if (f.in_rest && !stop) autowt_rest_release(depth);
            --depth;
            continue;
        }
        if (f.next_state == -1) {  // a tip fixed to its whole set: entered once
            f.next_state = 0;
            autowt_assigned[n] = autowt_allowed[n];
        } else {
            int i = std::countr_zero(static_cast<uint32_t>(f.next_state));
            f.next_state &= f.next_state - 1;
            if (!autowt_apply(f, n, i)) continue;
        }
        if (autowt_cost_now < autowt_bound) {
            if (depth + 1 < end) {
                if (rest) {
                    const uint32_t v = autowt_assigned[n] & 0xffffu;
                    autowt_rest_put(depth, v ? v : AUTOWT_ALL, 0);
                    f.in_rest = 1;
                    if (autowt_rest_prunes()) {
                        ++autowt_branches_pruned;
                        if (++autowt_counter > 9999999 && autowt_poll_stop()) stop = true;
                        continue;
                    }
                }
                ++depth;
                autowt_enter(autowt_frames[depth], autowt_work_list[depth]);
                continue;
            }
            ++autowt_counter;
            ++autowt_reconstructions_done;
            if (autowt_ancestral_ok()) autowt_record_reconstruction();
        } else {
            ++autowt_branches_pruned;
            if (++autowt_counter > 9999999 && autowt_poll_stop()) stop = true;
        }
    }
    autowt_cost_now = 0;
}

void autowt_node_sets(uint32_t* out, int use_final, int nint) {
    const int T = autowt_ntax;
    const uint32_t empty = autowt_mode_search ? AUTOWT_ALL : 32768u;
    const uint32_t* sets = autowt_sets[autowt_cur_char];
    for (int t = 0; t < T; ++t) out[t] = sets[t];
    for (int k = 0; k < autowt_work_end; ++k) {
        int n = autowt_work_list[k];
        if (n < T) {
            if (!use_final) out[n] = autowt_assigned[n];
            continue;
        }
        uint32_t v = use_final ? autowt_final[n] : autowt_assigned[n];
        if (!v) v = empty;
        out[n] = v;
        for (int a = autowt_parent(n); a >= 0 && autowt_rep[a] == n; a = autowt_parent(a))
            out[a] = v;
    }
    for (int k = 0; k < autowt_fixed_end; ++k)
        out[autowt_fixed_list[k]] = autowt_final[autowt_fixed_list[k]];
    for (int k = autowt_takes_child_end - 1; k >= 0; --k) {
        int n = autowt_takes_child_list[k];
        int rp = autowt_rep[n];
        int par = autowt_parent(n);
        uint32_t p = par >= 0 ? out[par] : out[rp];
        uint32_t r = out[rp];
        out[n] = rp >= T ? (p | r) : ((p & r) ? p : (p | r));
    }
    for (int k = autowt_noinfo_end - 1; k >= 0; --k) {
        int n = autowt_noinfo_list[k];
        int par = autowt_parent(n);
        out[n] = par >= 0 ? out[par] : AUTOWT_ALL;
    }
    (void)nint;
}

double autowt_optimize_char(const int32_t* tree, int c, int nint) {
    csetts = &mycharcodes[c];
    autowt_cur_char = c;
    autowt_tree = tree;
    autowt_states = std::min(csetts->states, 16);
    autowt_cost = csetts->cost_rows;
    const int ch = csetts->character;
    autowt_anc_set = 0;
    if (csetts->ancestral) {
        uint32_t a = celldim == 1 ? ancstates1[ch] : celldim == 2 ? ancstates[ch] : ancstates4[ch];
        if (a != MISSING) autowt_anc_set = a & 0xffffu;
    }
    autowt_reduce_tree(c, nint);
    autowt_classify();
    autowt_prepare_bound(c, nint);
    autowt_set_allowed(c, nint);
    if (csetts->ancestral && autowt_anc_set) {
        autowt_allowed[autowt_ntax] = autowt_sets[c][autowt_ntax];
    }
    for (int k = 0; k < autowt_work_end; ++k) {
        int t = autowt_work_list[k];
        if (t >= autowt_ntax) break;
        int p = autowt_parent(t);
        if (p >= 0 && (autowt_allowed[p] & ~autowt_sets[c][t] & 0xffffu) == 0)
            autowt_tip_fixed[t] = 1;
    }
    autowt_prepare_rest();
    autowt_counter = 0;
    autowt_cost_now = 0;
    autowt_list_end = autowt_work_end;
    if (slfwt_verbose) {
        std::snprintf(aprinbuf, sizeof aprinbuf, "Char. %i, score %.6f", c, autowt_best);
        report_progress(0, 0, aprinbuf);
    }
    // A stop already pending leaves every later character with its first reconstruction.
    if (autowt_work_end > 0 && !userstop) {
        optimtime = std::time(nullptr);
        autowt_enumerate();
        if (slfwt_verbose) {
            clear_progress_line();
            print_formatted("Char. %i, score: %.6f\n", c, autowt_best);
        }
    }
    autowt_work_end = autowt_list_end;
    autowt_write_sets(c, nint);
    charcodes[ch].scored_steps = static_cast<uint32_t>(autowt_steps);
    return autowt_best;
}

}  // namespace zem
