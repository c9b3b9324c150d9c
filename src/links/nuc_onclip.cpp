// Complexes of linked characters in the relative fit differences of moves: each complex's
// cost of joining the clipped subtree at its former place, the starting sums of a re-rooted
// clip for directional complexes, and each complex's part of a candidate move's favouring and
// contradicting sums. Called once per clip or per destination: no allocation, no output.
#include "data/costs.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "links/links.h"
#include "links/nuc_search.h"
#include "weights/weights.h"
#include "weights/xiw_sets.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zem {

namespace {

// The clipped side's slot: the preliminary rows, or in a search the branch rows, which then
// stand for the clipped subtree as it is rooted.
inline int clip_slot() { return !engine_in_search ? 0 : have_asym_nuclei ? 3 : 2; }

// The least cost of joining the clipped side (rows of node clip) to the branch of node dest,
// or 0 when the two share a state.
int64_t nuc_join_at(int k, int clip, int dest) {
    const xnuc_rec& x = xnuc[k];
    const int sl = clip_slot();
    const uint32_t* a = nucpem[clip].set[sl][k];
    const uint32_t* b = nucpem[dest].set[2][k];
    for (int w = 0; w < x.num_words; ++w)
        if (a[w] & b[w]) return 0;
    if (x.num_states <= 0) return NUC_CAP;
    const uint32_t* A = nucwkcostmat[clip].cost[sl][k];
    const uint32_t* B = nucwkcostmat[dest].cost[2][k];
    int64_t best = INT32_MAX;
    for (int s = 0; s < x.num_states; ++s) {
        if (B[s] >= best) continue;
        const int32_t* krow = x.cost_rows[s];
        for (int t = 0; t < x.num_states; ++t)
            best = std::min(best, static_cast<int64_t>(B[s]) + krow[t] + A[t]);
    }
    return best;
}

// A complex counts under implied weighting only with members of positive weight; under
// extended implied weighting the members of weighting sets count through their sets (as the
// scores count them: a complex of weight 0 or of a set beyond the packed ones by itself).
inline bool in_weight_set(int k) { return nuc_xiw_member_set(k) >= 0; }

inline bool weighed(int k, int scheme) {
    if (scheme == NUC_RFD_LINEAR) return true;
    return xnuc[k].total_weight > 0 && (scheme == NUC_RFD_IMPLIED || !in_weight_set(k));
}

// The value of complex k at length len: the length itself, or its fit (under extended implied
// weighting a complex whose first member has a constant weight costs the same for every
// extra step).
inline double value_at(int k, double len, int scheme) {
    if (scheme == NUC_RFD_LINEAR) return len;
    const xnuc_rec& x = xnuc[k];
    if (scheme == NUC_RFD_EXTENDED && xdovodu_fixwt_user && x.num_members &&
        xdovodu_fixwt_user[x.member_list[0]])
        return (len - x.min_steps) * xdovodu_factor;
    return nuc_search_fit(k, len);
}

// The length a complex's fit difference is measured from: its length over the two pieces,
// the one kept for the pieces as now rooted when its costs are directional.
inline double pieces_length(int k) {
    return xnuc[k].root_flag && engine_in_search && nucnumpist ? nucnumpist[k] : xnuc[k].cur_length;
}

}  // namespace

double fill_onclip_diff_nuc(int clip, int node, int scheme, double& asym_total) {
    if (!nuconclip_lendiff) return 0;
    if (!nuconclip_fitdiff) scheme = NUC_RFD_LINEAR;
    const bool implied = scheme != NUC_RFD_LINEAR;
    const bool keep_true = track_asym_indcosts && nuctrue_diffp;
    if (keep_true)
        for (int k = 0; k < inappnucs; ++k) {
            nuctrue_diffp[k] = 0;
            if (nuctrue_fitdiffp) nuctrue_fitdiffp[k] = 0;
        }
    double total = 0;
    for (int k = 0; k < inappnucs; ++k) {
        if (scheme == NUC_RFD_EXTENDED && in_weight_set(k)) continue;
        const int64_t m = nuc_join_at(k, clip, node);
        nuconclip_lendiff[k] = static_cast<int32_t>(m);
        if (!m || !weighed(k, scheme)) continue;
        double d = static_cast<double>(m);
        if (implied) {
            const double h = pieces_length(k);
            d = value_at(k, h + static_cast<double>(m), scheme) - value_at(k, h, scheme);
            nuconclip_fitdiff[k] = d;
        }
        total += d;
        if (xnuc[k].root_flag) asym_total += d;
        if (keep_true) {
            nuctrue_diffp[k] = static_cast<int32_t>(m);
            if (nuctrue_fitdiffp) nuctrue_fitdiffp[k] = d;
        }
    }
    return total;
}

void nuc_rfd_true_diffs(int scheme) {
    if (!nuctrue_diffp) return;
    for (int k = 0; k < inappnucs; ++k) {
        if (!xnuc[k].root_flag || (scheme == NUC_RFD_EXTENDED && in_weight_set(k))) continue;
        nuconclip_lendiff[k] = nuctrue_diffp[k];
        if (nuconclip_fitdiff && nuctrue_fitdiffp) nuconclip_fitdiff[k] = nuctrue_fitdiffp[k];
    }
}

void nuc_rfd_asymmetric_start(int scheme, double& contra, double& favour) {
    if (!nucpresplitsteps || !nucnumpist) return;
    if (!nuconclip_fitdiff) scheme = NUC_RFD_LINEAR;
    for (int k = 0; k < inappnucs; ++k) {
        if (!xnuc[k].root_flag || !weighed(k, scheme)) continue;
        const int32_t p = nucpresplitsteps[k], q = nucnumpist[k];
        const int32_t d = p - q;
        nuconclip_lendiff[k] = d;
        double f = std::abs(d);
        if (scheme != NUC_RFD_LINEAR) {
            f = d ? std::fabs(value_at(k, p, scheme) - value_at(k, q, scheme)) : 0.0;
            nuconclip_fitdiff[k] = f;
        }
        if (d > 0) contra += f;
        if (d < 0) favour += f;
    }
}

void nuc_rfd_move(int clip, int dest, int scheme, uint32_t gen, double& fav, double& con) {
    if (!nuconclip_lendiff) return;
    if (!nuconclip_fitdiff) scheme = NUC_RFD_LINEAR;
    const bool implied = scheme != NUC_RFD_LINEAR;
    for (int k = 0; k < inappnucs; ++k) {
        if (scheme == NUC_RFD_EXTENDED && in_weight_set(k)) {
            // A set member notes its homoplasy after the move; its set's share decides. The
            // set holds the member's length as clipped: a directional complex re-rooted with
            // the subtree brings its change of length to the set as well.
            const double after = pieces_length(k) + static_cast<double>(nuc_join_at(k, clip, dest));
            if (nucxdovodu_nufit) nucxdovodu_nufit[k] = nuc_xiw_set_h(k, after);
            const double g = nuc_xiw_set_h(k, after) - nuc_xiw_set_h(k, xnuc[k].cur_length);
            if (g != 0 && xdovodu_setlist)
                xiw_set_step(xdovodu_setlist[nuc_xiw_member_set(k)], gen, g);
            continue;
        }
        if (!weighed(k, scheme)) continue;
        const int64_t c = nuc_join_at(k, clip, dest);
        if (!c) continue;
        const int64_t d = nuconclip_lendiff[k];
        if (implied) {
            // The complex's value with the subtree at its former place against its value
            // after the move; the clip's entry leaves the sums first.
            if (d > 0) con -= nuconclip_fitdiff[k];
            if (d < 0) fav -= nuconclip_fitdiff[k];
            const double h = track_asym_indcosts && nucpresplitsteps
                                 ? nucpresplitsteps[k]
                                 : xnuc[k].cur_length + static_cast<double>(d);
            const double fo = value_at(k, h, scheme),
                         fn = value_at(k, h - static_cast<double>(d - c), scheme);
            if (fn > fo)
                fav += fn - fo;
            else
                con += fo - fn;
        } else if (d <= 0) {
            fav += static_cast<double>(c);
        } else if (d < c) {
            fav += static_cast<double>(c - d);
            con -= static_cast<double>(d);
        } else {
            con -= static_cast<double>(c);
        }
    }
}

}  // namespace zem
