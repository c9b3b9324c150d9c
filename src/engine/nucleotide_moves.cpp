// Complexes of linked characters in searches: the evaluators of candidate moves, which add
// the complexes' share (steps, or the change of fit under implied weighting) to the engine's
// running value of a join, reading the node and cluster tables as the kernels leave them.
#include "engine/complex_state.h"
#include "engine/nucleotide_search.h"
#include "engine/weighting_state.h"
#include <algorithm>

namespace zem {

namespace {

struct nuc_side {
    const uint32_t* set;
    const uint32_t* cost;
};

// The clipped side of a prepared member; `reroot` the flag as the engine passes it.
nuc_side nuc_clipped_side(int a, int b, int mode, int reroot, int k, bool target) {
    if (mode == 2 || (mode == 1 && target)) {
        const int cl = mode == 2 && target ? b : a;
        return {nucclusmat[cl].set[0][k], nucclusmat[cl].cost[0][k]};
    }
    if (mode == 1) {  // the clipped side is node b re-rooted
        const int sl = have_asym_nuclei ? 3 : 2;
        return {nucpem[b].set[sl][k], nucwkcostmat[b].cost[sl][k]};
    }
    if (target) return {nucpem[b].set[2][k], nucwkcostmat[b].cost[2][k]};
    const int sl = reroot ? (have_asym_nuclei ? 3 : 2) : 0;
    return {nucpem[a].set[sl][k], nucwkcostmat[a].cost[sl][k]};
}

bool nuc_sides_meet(const nuc_side& A, const nuc_side& B, int W) {
    for (int w = 0; w < W; ++w)
        if (A.set[w] & B.set[w]) return true;
    return false;
}

// Least cost of joining A below a node of state s on the target side B, the outer loop
// skipping target states whose own cost already reaches the best so far.
uint32_t nuc_join_least(const xnuc_rec& x, const uint32_t* B, const uint32_t* A) {
    uint32_t best = NUC_CAP;
    for (int s = 0; s < x.num_states; ++s) {
        if (B[s] >= best) continue;
        const int32_t* krow = x.cost_rows[s];
        for (int t = 0; t < x.num_states; ++t)
            best = std::min(best, B[s] + static_cast<uint32_t>(krow[t]) + A[t]);
    }
    return best;
}

// The same with the target side the smaller of two branch rows, over every state.
uint32_t nuc_join_least_two(const xnuc_rec& x, const uint32_t* B1, const uint32_t* B2,
                            const uint32_t* A) {
    uint32_t best = NUC_CAP;
    for (int s = 0; s < x.num_states; ++s) {
        const uint32_t bs = std::min(B1[s], B2[s]);
        const int32_t* krow = x.cost_rows[s];
        for (int t = 0; t < x.num_states; ++t)
            best = std::min(best, bs + static_cast<uint32_t>(krow[t]) + A[t]);
    }
    return best;
}

bool nuc_three_meet(int a, int b, int c, int k) {
    const uint32_t* sa = nucpem[a].set[0][k];
    const uint32_t* sb = nucpem[b].set[2][k];
    const uint32_t* sc = nucpem[c].set[2][k];
    for (int w = 0; w < xnuc[k].num_words; ++w)
        if (sa[w] & (sb[w] | sc[w])) return true;
    return false;
}

// The steps of complex k for a prepared join (0 when the two sides share a state).
uint32_t nuc_prepared_steps(int a, int b, int mode, int reroot, int k) {
    const xnuc_rec& x = xnuc[k];
    const nuc_side A = nuc_clipped_side(a, b, mode, reroot, k, false);
    const nuc_side B = nuc_clipped_side(a, b, mode, reroot, k, true);
    if (nuc_sides_meet(A, B, x.num_words)) return 0;
    return x.num_states > 0 ? nuc_join_least(x, B.cost, A.cost) : NUC_CAP;
}

uint32_t nuc_three_steps(int a, int b, int c, int k) {
    const xnuc_rec& x = xnuc[k];
    if (nuc_three_meet(a, b, c, k)) return 0;
    return nuc_join_least_two(x, nucwkcostmat[b].cost[2][k], nucwkcostmat[c].cost[2][k],
                              nucwkcostmat[a].cost[0][k]);
}

// The length the prepared fit is measured from.
double nuc_fit_base(int k, int reroot) {
    return xnuc[k].root_flag && reroot && nucnumpist ? nucnumpist[k] : xnuc[k].cur_length;
}

}  // namespace

double nuc_search_fit(int k, double len) {
    const xnuc_rec& x = xnuc[k];
    const double f = x.total_weight;
    if (f <= 0 || len <= x.min_steps) return 0.0;  // members of weight 0 add nothing
    const double kc = x.nuc_concavity, e = (len - x.min_steps) / f;
    const double ratio = (1 / (konk + 1)) / (1 / (kc + 1));
    return f * ratio * e / (kc + e);
}

double nuc_insert_cost_prepared(int a, int b, int mode, int reroot, double value, double bound) {
    for (int k = 0; k < inappnucs; ++k) {
        value += nuc_prepared_steps(a, b, mode, reroot, k);
        if (value > bound) return value;
    }
    return value;
}

double nuc_insert_cost(int a, int b, int c, double value, double bound) {
    for (int k = 0; k < inappnucs; ++k) {
        value += nuc_three_steps(a, b, c, k);
        if (value > bound) return value;
    }
    return value;
}

double nuc_clip_steps(int a, int b, int flag, double value) {
    for (int k = 0; k < inappnucs; ++k) {
        xnuc_rec& x = xnuc[k];
        const nuc_side A{nucpem[a].set[0][k], nucwkcostmat[a].cost[0][k]};
        const nuc_side B{nucpem[b].set[2][k], nucwkcostmat[b].cost[2][k]};
        const double before = x.cur_length;
        if (!nuc_sides_meet(A, B, x.num_words) && x.num_states > 0) {
            uint32_t best = NUC_CAP;
            for (int s = 0; s < x.num_states; ++s)
                for (int t = 0; t < x.num_states; ++t)
                    best = std::min(best, B.cost[s] + static_cast<uint32_t>(x.cost_rows[s][t]) + A.cost[t]);
            x.cur_length = before - best;
            value += nuc_search_fit(k, before) - nuc_search_fit(k, x.cur_length);
        }
        if (x.root_flag && flag && nucnumpistbas) nucnumpistbas[k] = static_cast<int32_t>(x.cur_length);
    }
    return value;
}

double nuc_insert_cost_prepared_iw(int a, int b, int mode, int reroot, double value,
                                   double bound) {
    for (int k = 0; k < inappnucs; ++k) {
        if (xnuc[k].total_weight <= 0) continue;
        const uint32_t steps = nuc_prepared_steps(a, b, mode, reroot, k);
        if (!steps) continue;
        const double L = nuc_fit_base(k, mode == 0 ? reroot : 1);
        value += nuc_search_fit(k, L + steps) - nuc_search_fit(k, L);
        if (value > bound) return value;
    }
    return value;
}

double nuc_swap_fit_kernel(int a, int b, int reroot) {
    double fit = 0;
    for (int k = 0; k < inappnucs; ++k) {
        const uint32_t steps = nuc_prepared_steps(a, b, 0, reroot, k);
        fit += nuc_search_fit(k, nuc_fit_base(k, reroot) + steps);
    }
    return fit;
}

void nuc_node_cost(int a, int b, int reroot) {
    for (int k = 0; k < inappnucs; ++k) {
        xnuc_rec& x = xnuc[k];
        const int sl = reroot ? 2 : 0;
        const nuc_side A{nucpem[a].set[sl][k], nucwkcostmat[a].cost[sl][k]};
        const nuc_side B{nucpem[b].set[2][k], nucwkcostmat[b].cost[2][k]};
        if (nuc_sides_meet(A, B, x.num_words) || x.num_states <= 0) continue;
        uint32_t best = NUC_CAP;
        for (int s = 0; s < x.num_states; ++s)
            for (int t = 0; t < x.num_states; ++t)
                best = std::min(best, B.cost[s] + static_cast<uint32_t>(x.cost_rows[s][t]) + A.cost[t]);
        x.cur_length += best;
    }
}

double nuc_insert_cost_iw(int a, int b, int c, double value, double bound) {
    for (int k = 0; k < inappnucs; ++k) {
        const xnuc_rec& x = xnuc[k];
        if (x.total_weight <= 0) continue;
        const uint32_t steps = nuc_three_steps(a, b, c, k);
        if (!steps) continue;
        value += nuc_search_fit(k, x.cur_length + steps) - nuc_search_fit(k, x.cur_length);
        if (value > bound) return value;
    }
    return value;
}

uint32_t nuc_prepared_join_steps(int a, int b, int mode, int reroot, int k) {
    return nuc_prepared_steps(a, b, mode, reroot, k);
}

uint32_t nuc_three_join_steps(int a, int b, int c, int k) { return nuc_three_steps(a, b, c, k); }

double nuc_prepared_fit_base(int k, int reroot) { return nuc_fit_base(k, reroot); }

}  // namespace zem
