// Complexes of linked characters under extended implied weighting in searches: what a complex
// of a given length gives the score (its own fit, a constant weight's, or homoplasy for its
// weighting set), and the clip of a subtree lowering the lengths. No output, no allocation;
// called by the weighting evaluators, the engine's scores and the down-pass of complexes.
#include "engine/complex_state.h"
#include "engine/nucleotide_search.h"
#include "engine/weighting_state.h"
#include "interp/startup.h"

namespace zem {

double complex_fit_of_length(const xnuc_rec& x, double length, bool* set_case) {
    *set_case = false;
    if (x.total_weight <= 0) return 0.0;  // members of weight 0 add nothing
    int64_t extra = static_cast<int64_t>(length - x.min_steps);
    if (extra < 0) extra = 0;
    if (xdovodu_stat && xdovodu_numpacksets && x.iw_set >= 0) {
        *set_case = true;
        return 0.0;
    }
    if (xdovodu_stat && xdovodu_fixwt_user && xdovodu_fixwt_user[x.member_list[0]])
        return (length - x.min_steps) / x.total_weight * xdovodu_factor;
    double h = static_cast<double>(extra) / x.total_weight;
    if (multik_is_on) {
        double k = x.nuc_concavity;
        return ((1 / (konk + 1)) / (1 / (k + 1))) * h / (k + h);
    }
    return h / (konk + h);
}

int nuc_xiw_member_set(int k) {
    const xnuc_rec& x = xnuc[k];
    if (x.total_weight <= 0 || x.iw_set < 0) return -1;
    return x.iw_set < xdovodu_numpacksets ? x.iw_set : -1;
}

int nuc_xiw_set(int k) { return xdovodu_stat && dovodu ? nuc_xiw_member_set(k) : -1; }

double nuc_xiw_fit(int k, double len) {
    const xnuc_rec& x = xnuc[k];
    bool set_case;
    const double f = complex_fit_of_length(x, len, &set_case);
    return set_case ? 0.0 : f * x.total_weight;
}

double nuc_xiw_set_h(int k, double len) {
    const double extra = static_cast<double>(static_cast<int64_t>(len - xnuc[k].min_steps));
    return extra > 0 ? extra : 0.0;
}

bool complexes_below_minimum() {
    for (int k = 0; k < inappnucs; ++k)
        if (xnuc[k].total_weight > 0 && xnuc[k].cur_length < xnuc[k].min_steps) return true;
    return false;
}

void flag_complexes_below_minimum() {
    if (complexes_below_minimum()) warn_some_vodu_error |= 1;
}

double nuc_xiw_fits() {
    double fit = 0;
    for (int k = 0; k < inappnucs; ++k) {
        const double len = xnuc[k].cur_length;
        const int set = nuc_xiw_set(k);
        if (set >= 0)
            xdovodu_setlist[set].h += nuc_xiw_set_h(k, len);
        else
            fit += nuc_xiw_fit(k, len);
    }
    return fit;
}

double nuc_clip_steps_xiw(int a, int b, int flag) {
    double lost = 0;
    for (int k = 0; k < inappnucs; ++k) {
        xnuc_rec& x = xnuc[k];
        const uint32_t d = nuc_prepared_join_steps(a, b, 0, 0, k);
        if (d) {
            const double before = x.cur_length, after = before - d;
            const int set = nuc_xiw_set(k);
            if (set >= 0)
                xdovodu_setlist[set].h -= nuc_xiw_set_h(k, before) - nuc_xiw_set_h(k, after);
            else
                lost += nuc_xiw_fit(k, before) - nuc_xiw_fit(k, after);
            x.cur_length = after;
        }
        if (x.root_flag && flag && nucnumpistbas)
            nucnumpistbas[k] = static_cast<int32_t>(x.cur_length);
    }
    return lost;
}

}  // namespace zem
