// The error monitor of the landmark move estimates (histograms of the percent error of every
// candidate rescored exactly), its report and statistics, the dynamic margin, and the stages
// of the tolerance margin during swapping. Runs on the main thread only.
#include "interp/errors.h"
#include "interp/output.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "search/schsup/search_frame.h"
#include "engine/packed.h"
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zem {

uint32_t landerrmonitor[LM_ERRBINS], negerrmonitor[LM_ERRBINS];
uint32_t dynomonitor[LM_ERRBINS], negdynomonitor[LM_ERRBINS];
int at_stage_plandsch_errmarg = 6;
double twodimdiv = 0, twodimwhole = 0;
std::atomic<int> warned_change_of_minimum{0};

void lm_errmon_reset() {
    if (jaking) return;  // a resampling run gathers the cases of all its replicates
    if (plandsch_errmarg >= 1 && !numstages_plandsch_errmarg && report_curlanderrors)
        error_exit("With tolerance 100%, error margins can't be calculated");
    std::memset(landerrmonitor, 0, sizeof landerrmonitor);
    std::memset(negerrmonitor, 0, sizeof negerrmonitor);
}

void lm_errmon_reset_dyn() {
    std::memset(dynomonitor, 0, sizeof dynomonitor);
    std::memset(negdynomonitor, 0, sizeof negdynomonitor);
}

void lm_errmon_add_case(double est, double exact) {
    if (plandsch_errmarg >= 1) return;
    // The estimated increase over the divided tree before the margin was taken off.
    double e = (est - twodimdiv) / (1 - plandsch_errmarg);
    if (e == 0) {
        ++landerrmonitor[0];
        return;
    }
    double err = (e - (exact - twodimdiv)) * 100 / e;
    if (err < 0) {
        int bin = err < -100 ? 100 : static_cast<int>(-err);
        ++negerrmonitor[bin];
        ++negdynomonitor[bin];
    } else {
        int bin = err + 0.5 > 100 ? 100 : static_cast<int>(err + 0.5);
        ++landerrmonitor[bin];
        ++dynomonitor[bin];
    }
}

// The dispersion is sqrt(SS) / (n - 1) (SS the summed squared deviations from the mean): it
// narrows as cases accumulate, so that a dynamic margin of the mean plus N dispersions
// settles on the mean error of a long search.
lm_errstats lm_errmon_stats(const uint32_t* pos, const uint32_t* neg) {
    lm_errstats st{0, 0, 0, 100, 0};
    double s = 0;
    for (int i = 0; i < LM_ERRBINS; ++i) {
        st.n += pos[i] + neg[i];
        s += static_cast<double>(i) * pos[i] - static_cast<double>(i) * neg[i];
        if (pos[i]) {
            if (i < st.min) st.min = i;
            if (i > st.max) st.max = i;
        }
        if (neg[i] && -i < st.min) st.min = -i;
    }
    if (st.n == 0) return st;
    st.mean = s / st.n;
    double ss = 0;
    for (int i = 0; i < LM_ERRBINS; ++i)
        ss += pos[i] * (st.mean - i) * (st.mean - i) + neg[i] * (st.mean + i) * (st.mean + i);
    st.sd = ss == 0 || st.n < 2 ? 0 : std::sqrt(ss) / (st.n - 1);
    return st;
}

double lm_errmon_report(int print, int what) {
    if (!actlandnc || (print && !report_curlanderrors) || plandsch_errmarg >= 1) return 0.0;
    lm_errstats st = lm_errmon_stats(landerrmonitor, negerrmonitor);
    if (print) {
        if (st.n == 0) {
            print_strings("Landmark approximation: error not evaluated (no cases)\n");
        } else if (st.n == 1) {
            std::snprintf(aprinbuf, sizeof aprinbuf,
                          "Landmark approximation: error %.1f percent (single case)\n",
                          static_cast<double>(st.min));
            print_strings(aprinbuf);
        } else {
            std::snprintf(aprinbuf, sizeof aprinbuf,
                          "Landmark approximation: error %.1f%% %c %.1f (min=%i, max=%i, %i "
                          "cases)\n",
                          st.mean, static_cast<char>(0xB1), st.sd, st.min, st.max,
                          static_cast<int>(st.n));
            print_strings(aprinbuf);
        }
        return 0.0;
    }
    if (st.n == 0) return 0.0;
    if (st.n == 1) st.mean = st.min, st.max = st.min, st.sd = 100.0;
    switch (what) {
    case 0:
        return st.mean;
    case 1:
        return st.sd;
    case 2:
        return st.min;
    case 3:
        return st.max;
    case 4:
        return st.n;
    default:
        return -1.0;
    }
}

void lm_errmon_dynamic() {
    lm_errstats st = lm_errmon_stats(dynomonitor, negdynomonitor);
    if (st.n < 2) return;
    double m = (st.mean + std::fabs(dyno_errmarg / 100.0 * st.sd)) / 100;
    if (m < 0) m = 0;
    if (dyno_errmarg > 0 ? m > plandsch_errmarg : m < plandsch_errmarg) plandsch_errmarg = m;
}

void reset_errmarg_stage() {
    if (!actlandnc || !numstages_plandsch_errmarg) return;
    at_stage_plandsch_errmarg = 0;
    plandsch_errmarg = 0;
}

int advance_errmarg_stage(int done) {
    int s = at_stage_plandsch_errmarg;
    if (!numstages_plandsch_errmarg || s >= numstages_plandsch_errmarg) return done;
    int p = static_cast<int>((static_cast<double>(done) / hinod + 0.005) * 100);
    if (late_plandsch_errmarg[s] > p) return done;
    plandsch_errmarg = stage_plandsch_errmarg[s];
    at_stage_plandsch_errmarg = s + 1;
    if (dyno_errmarg && s + 1 == numstages_plandsch_errmarg) lm_errmon_dynamic();
    return 1;
}

void lm_errmarg_last_stage() {
    at_stage_plandsch_errmarg = 6;
    if (numstages_plandsch_errmarg)
        plandsch_errmarg = stage_plandsch_errmarg[numstages_plandsch_errmarg - 1];
}

}  // namespace zem
