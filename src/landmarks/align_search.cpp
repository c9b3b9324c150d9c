// The line searches of alignment: one parameter (a turn or a shift) is bracketed from two
// tiny probes and the bracket narrowed by comparing both sides of its middle; every trial
// starts from the saved state. Here the searches of pairwise-linear fitting to a reference.
#include "landmarks/align.h"
#include "landmarks/landmarks.h"
#include <cmath>
#include <cstring>

namespace zem {

namespace {

// What the search moves and measures.
struct lmls_job {
    int r, t, n, conf;
    int kind;  // 0 turn about z, 1 shift x, 2 shift y
    lmalign_table_rotation probe_rotation;
    double centre[3];
};

void lmls_restore(const lmls_job& j) {
    std::memcpy(tot_land_matrix[j.t], bespoints, sizeof(double[3]) * j.n);
    if (centerpts)
        for (int d = 0; d < 3; ++d) centerpts[j.t][d] = j.centre[d];
}

void lmls_move(const lmls_job& j, double u) {
    if (j.kind == 0)
        lmalign_rotz_angle(u, j.t);
    else
        lmalign_shift_conf(j.kind == 1 ? u : 0, j.kind == 2 ? u : 0, 0, j.t);
}

// The objective after moving the saved state by u; the state is restored.
double lmls_value(const lmls_job& j, double u) {
    lmls_move(j, u);
    double f = lmalign_conf_dist(j.r, j.t, j.n, j.conf);
    lmls_restore(j);
    return f;
}

// The probe on side sign: a table turn by index 19 or a shift by 1e-7.
double lmls_probe(const lmls_job& j, int sign) {
    if (j.kind == 0)
        j.probe_rotation(19 * sign, j.t);
    else
        lmls_move(j, sign * 1e-7);
    double f = lmalign_conf_dist(j.r, j.t, j.n, j.conf);
    lmls_restore(j);
    return f;
}

int lmls_search(lmls_job& j, double s, double e, double* f0) {
    std::memcpy(bespoints, tot_land_matrix[j.t], sizeof(double[3]) * j.n);
    for (int d = 0; d < 3; ++d) j.centre[d] = centerpts ? centerpts[j.t][d] : 0;
    double fp = lmls_probe(j, 1), fm = lmls_probe(j, -1);
    if (fp >= *f0 && fm >= *f0) return 0;
    double lo, hi;
    if (fm < *f0) {
        double prev = fm, x = -e;
        for (;;) {
            x -= s;
            double v = lmls_value(j, x);
            if (v >= prev) {
                lo = x, hi = -e;
                break;
            }
            if (v > lmls_value(j, e)) {
                lo = x + e, hi = -e;
                break;
            }
            prev = v;
        }
    } else {
        double prev = fp, x = e;
        for (;;) {
            x += s;
            double v = lmls_value(j, x);
            if (v >= prev) {
                lo = e, hi = x;
                break;
            }
            if (v > lmls_value(j, -e)) {
                lo = e, hi = x - e;
                break;
            }
            prev = v;
        }
    }
    double mid = lo + (hi - lo) / 2;
    while (hi - lo >= e) {
        if (lmls_value(j, mid - e) < lmls_value(j, mid + e))
            hi = mid - e;
        else
            lo = mid + e;
        mid = lo + (hi - lo) / 2;
    }
    lmls_move(j, mid);
    *f0 = lmalign_conf_dist(j.r, j.t, j.n, j.conf);
    return 1;
}

int lmls_shift(int r, int t, double* f0, int conf, int axis) {
    int n = gnumrecs[conf];
    const double(*pt)[3] = tot_land_matrix[t];
    const double(*pr)[3] = tot_land_matrix[r];
    double sum = 0;
    int k = 0;
    for (int i = 0; i < n; ++i) {
        if (pt[i][0] < LM_MISSING_BELOW || pr[i][0] < LM_MISSING_BELOW) continue;
        sum += lmalign_weight(global_conf, i) * (pt[i][axis] - pr[i][axis]);
        ++k;
    }
    double D = k ? 2 * std::fabs(sum / k) : 0;
    double s = D < 0.002 ? 0.001 : D, e = D < 0.002 ? 1e-7 : D / 10000;
    lmls_job j{r, t, n, conf, axis + 1, nullptr, {0, 0, 0}};
    return lmls_search(j, s, e, f0);
}

}  // namespace

int lmalign_rot_line_search(int r, int t, double* f0, int conf, lmalign_table_rotation rotate) {
    lmls_job j{r, t, gnumrecs[conf], conf, 0, rotate, {0, 0, 0}};
    return lmls_search(j, std::acos(cosenos[6]), std::acos(cosenos[19]), f0);
}

int lmalign_shiftx_line_search(int r, int t, double* f0, int conf) { return lmls_shift(r, t, f0, conf, 0); }
int lmalign_shifty_line_search(int r, int t, double* f0, int conf) { return lmls_shift(r, t, f0, conf, 1); }

}  // namespace zem
