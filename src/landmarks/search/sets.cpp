// The weighting sets that hold landmark characters, scored apart from the packed sets: the
// score of a tree from its configuration totals (recording each set's reference), the score of
// a candidate rescored exactly (trial fields), and the estimated change of a move. No output.
#include "data/data.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "weights/weights.h"

namespace zem {

int32_t* schgnumrecs = nullptr;
int32_t* landischar = nullptr;
double *homoindwhole = nullptr, *homoinddiv = nullptr, *homoindnew = nullptr;

namespace {

// How a configuration's character enters: 1 fixed weight, 2 in a set, 0 neither.
int lm_set_class(int ch) {
    if (xdovodu_fixwt_user && xdovodu_fixwt_user[ch]) return 1;
    return xdovodu_isinset_true && xdovodu_isinset_true[ch] >= 0 ? 2 : 0;
}

// The character of configuration k, through its first point record.
template <class F> void lm_each_configuration(F f) {
    const land_point_rec* r = landlist;
    for (int k = 0; k < actlandnc; ++k) {
        f(k, r->charnum);
        r += schgnumrecs[k];
    }
}

weight_set_rec* lm_landsets_begin() { return xdovodu_setlist + xdovodu_non_landsets; }
weight_set_rec* lm_landsets_end() { return xdovodu_setlist + xdovodu_num_landsets; }

}  // namespace

// A negative homoplasy (a tree below the minimum) keeps its negative fit.
double lm_set_fit(const weight_set_rec& s, double h) {
    double n = s.n;
    if (n == 0) return 0;
    double a = h / n;
    if (multik_is_on) return n * (s.kfactor * a) / (a + s.k);
    return n * a / (konk + a);
}

namespace {

// The fixed-weight part of the configuration totals, and the sets' homoplasy summed into
// `field`; a tree's score counts no total below its minimum, a trial counts it as it is.
double lm_sum_totals(double weight_set_rec::*field, bool clamp) {
    for (weight_set_rec* s = lm_landsets_begin(); s < lm_landsets_end(); ++s) s->*field = 0;
    double total = 0;
    lm_each_configuration([&](int, int ch) {
        const char_code_rec& cc = charcodes[ch];
        double x = cc.real_steps - cc.cont_min;
        if (clamp && x < 0) x = 0;
        int cls = lm_set_class(ch);
        if (cls == 1)
            total += x * xdovodu_factor * cc.weight;
        else if (cls == 2)
            xdovodu_setlist[xdovodu_isinset_true[ch]].*field += x * cc.weight;
    });
    return total;
}

}  // namespace

double lm_sets_score() {
    double total = lm_sum_totals(&weight_set_rec::h, true);
    for (weight_set_rec* s = lm_landsets_begin(); s < lm_landsets_end(); ++s) {
        s->work_h = s->h;
        s->fit = s->work_fit = lm_set_fit(*s, s->h);
        total += s->fit;
    }
    return total;
}

double lm_sets_score_trial() {
    double total = lm_sum_totals(&weight_set_rec::clip_h, false);
    for (weight_set_rec* s = lm_landsets_begin(); s < lm_landsets_end(); ++s) {
        s->clip_fit = lm_set_fit(*s, s->clip_h);
        total += s->clip_fit;
    }
    return total;
}

double lm_sets_change_estimate() {
    for (weight_set_rec* s = lm_landsets_begin(); s < lm_landsets_end(); ++s) s->clip_h = 0;
    double total = 0;
    lm_each_configuration([&](int k, int ch) {
        const char_code_rec& cc = charcodes[ch];
        double now = homoindnew[k];
        int cls = lm_set_class(ch);
        if (cls == 1)
            total += (now - homoinddiv[k]) * xdovodu_factor * cc.weight;
        else if (cls == 2)
            xdovodu_setlist[xdovodu_isinset_true[ch]].clip_h += (now - cc.cont_min) * cc.weight;
    });
    for (weight_set_rec* s = lm_landsets_begin(); s < lm_landsets_end(); ++s) {
        s->clip_fit = lm_set_fit(*s, s->clip_h);
        total += s->clip_fit - s->fit;
    }
    return total;
}

}  // namespace zem
