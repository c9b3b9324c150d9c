// The line searches of alignment: one parameter (a turn or a shift) is bracketed from two
// tiny probes and the bracket narrowed by comparing both sides of its middle; every trial
// starts from the saved state. The searches of pairwise-linear fitting to a reference, and
// those of the tree method that move one or both children of a node to shorten it locally.
#include "landmarks/align.h"
#include "landmarks/landmarks.h"
#include <cmath>
#include <cstring>

namespace zem {

double (**two_land_matrix)[3] = nullptr;

namespace {

// The motion of a search.
enum lmls_kind { LMLS_ROTZ, LMLS_SHIFTX, LMLS_SHIFTY, LMLS_SHIFTZ, LMLS_ROTX, LMLS_ROTY };

// What the search moves (one node, or both children of a node together) and measures: the
// summed distance of the moved node to the reference r, or (a >= 0) the local length at the
// node N joining a, b and c.
struct lmls_job {
    int nodes[2];
    int count;
    double (*saved[2])[3];
    double centre[2][3];
    int n, conf, kind;
    lmalign_table_rotation probe_rotation;
    int r, a, b, c, N;
};

double lmls_objective(const lmls_job& j) {
    if (j.a >= 0) return lmalign_node_length(j.a, j.b, j.c, j.conf);
    return lmalign_conf_dist(j.r, j.nodes[0], j.n, j.conf);
}

void lmls_restore(const lmls_job& j) {
    for (int k = 0; k < j.count; ++k) {
        std::memcpy(tot_land_matrix[j.nodes[k]], j.saved[k], sizeof(double[3]) * j.n);
        if (centerpts)
            for (int d = 0; d < 3; ++d) centerpts[j.nodes[k]][d] = j.centre[k][d];
    }
}

void lmls_move(const lmls_job& j, double u) {
    for (int k = 0; k < j.count; ++k) {
        int m = j.nodes[k];
        switch (j.kind) {
        case LMLS_ROTZ:
            lmalign_rotz_angle(u, m);
            break;
        case LMLS_ROTX:
            lmalign_rotx_angle(u, m);
            break;
        case LMLS_ROTY:
            lmalign_roty_angle(u, m);
            break;
        default:
            lmalign_shift_conf(j.kind == LMLS_SHIFTX ? u : 0, j.kind == LMLS_SHIFTY ? u : 0,
                               j.kind == LMLS_SHIFTZ ? u : 0, m);
        }
    }
}

// The objective after moving the saved state by u; the state is restored.
double lmls_value(const lmls_job& j, double u) {
    lmls_move(j, u);
    double f = lmls_objective(j);
    lmls_restore(j);
    return f;
}

// The probe on side sign: a table turn by index 19 or a shift by 1e-7.
double lmls_probe(const lmls_job& j, int sign) {
    bool turn = j.kind == LMLS_ROTZ || j.kind == LMLS_ROTX || j.kind == LMLS_ROTY;
    if (turn)
        for (int k = 0; k < j.count; ++k) j.probe_rotation(19 * sign, j.nodes[k]);
    else
        lmls_move(j, sign * 1e-7);
    double f = lmls_objective(j);
    lmls_restore(j);
    return f;
}

int lmls_search(lmls_job& j, double s, double e, double* f0) {
    for (int k = 0; k < j.count; ++k) {
        std::memcpy(j.saved[k], tot_land_matrix[j.nodes[k]], sizeof(double[3]) * j.n);
        for (int d = 0; d < 3; ++d) j.centre[k][d] = centerpts ? centerpts[j.nodes[k]][d] : 0;
    }
    // The joining node N is only measured through its Fermat points, never moved, until the
    // search succeeds: it needs no saved copy.
    double fp = lmls_probe(j, 1), fm = lmls_probe(j, -1);
    if (fp >= *f0 && fm >= *f0) return 0;
    double lo, hi;
    if (fm < *f0) {
        // The value one step the other way bounds the bracket; it does not change as x moves.
        const double other = lmls_value(j, e);
        double prev = fm, x = -e;
        for (;;) {
            x -= s;
            double v = lmls_value(j, x);
            if (v >= prev) {
                lo = x, hi = -e;
                break;
            }
            if (v > other) {
                lo = x + e, hi = -e;
                break;
            }
            prev = v;
        }
    } else {
        const double other = lmls_value(j, -e);
        double prev = fp, x = e;
        for (;;) {
            x += s;
            double v = lmls_value(j, x);
            if (v >= prev) {
                lo = e, hi = x;
                break;
            }
            if (v > other) {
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
    *f0 = lmls_objective(j);
    if (j.a >= 0) lmalign_node_fermat(j.a, j.b, j.c, j.N, j.conf);
    return 1;
}

// Twice the absolute mean (over the landmarks present in both) of w times (m - c) on axis u;
// 0 when they share none.
double lmls_offset(int m, int c, int n, int conf, int u) {
    const double(*pm)[3] = tot_land_matrix[m];
    const double(*pc)[3] = tot_land_matrix[c];
    double sum = 0;
    int k = 0;
    for (int i = 0; i < n; ++i) {
        if (pm[i][0] < LM_MISSING_BELOW || pc[i][0] < LM_MISSING_BELOW) continue;
        sum += lmalign_weight(conf, i) * (pm[i][u] - pc[i][u]);
        ++k;
    }
    return k ? 2 * std::fabs(sum / k) : 0;
}

int lmls_shift(int r, int t, double* f0, int conf, int axis) {
    int n = gnumrecs[conf];
    double D = lmls_offset(t, r, n, global_conf, axis);
    double s = D < 0.002 ? 0.001 : D, e = D < 0.002 ? 1e-7 : D / 10000;
    lmls_job j{
        {t, -1}, 1, {bespoints, nullptr}, {}, n, conf, LMLS_SHIFTX + axis, nullptr, r, -1, -1,
        -1,      -1};
    return lmls_search(j, s, e, f0);
}

// A search at node N (children a and b, ancestor c) moving m alone or, with both, a and b.
int lmls_node_search(int m, bool both, int a, int b, int c, int N, int conf, int kind,
                     lmalign_table_rotation rotate, double* f0) {
    int n = gnumrecs[conf];
    lmls_job j{{m, -1}, 1, {bespoints, nullptr}, {}, n, conf, kind, rotate, -1, a, b, c, N};
    if (both)
        j = lmls_job{{a, b}, 2,      {two_land_matrix[a], two_land_matrix[b]},
                     {},     n,      conf,
                     kind,   rotate, -1,
                     a,      b,      c,
                     N};
    double s, e;
    if (kind == LMLS_ROTX || kind == LMLS_ROTY || kind == LMLS_ROTZ) {
        s = std::acos(cosenos[6]);
        e = std::acos(cosenos[19]);
    } else {
        int u = kind - LMLS_SHIFTX;
        s = lmls_offset(both ? a : m, c, n, conf, u);
        if (s < 0.002)
            s = 0.001, e = u == 0 ? 1e-6 : 1e-8;
        else
            e = u == 0 ? s / 1000 : s / 100000;
    }
    return lmls_search(j, s, e, f0);
}

int lmls_kind_of_axis(int axis) {
    return axis == 0 ? LMLS_ROTX : axis == 1 ? LMLS_ROTY : LMLS_ROTZ;
}

}  // namespace

int lmalign_rot_line_search(int r, int t, double* f0, int conf, lmalign_table_rotation rotate) {
    lmls_job j{
        {t, -1}, 1, {bespoints, nullptr}, {}, gnumrecs[conf], conf, LMLS_ROTZ, rotate, r, -1, -1,
        -1,      -1};
    return lmls_search(j, std::acos(cosenos[6]), std::acos(cosenos[19]), f0);
}

int lmalign_shiftx_line_search(int r, int t, double* f0, int conf) {
    return lmls_shift(r, t, f0, conf, 0);
}
int lmalign_shifty_line_search(int r, int t, double* f0, int conf) {
    return lmls_shift(r, t, f0, conf, 1);
}

int lmalign_node_rot_search(int m, int a, int b, int c, int N, double* f0, int conf,
                            lmalign_table_rotation rotate, int axis) {
    return lmls_node_search(m, false, a, b, c, N, conf, lmls_kind_of_axis(axis), rotate, f0);
}
int lmalign_node_shiftx_search(int m, int a, int b, int c, int N, int conf, double* f0) {
    return lmls_node_search(m, false, a, b, c, N, conf, LMLS_SHIFTX, nullptr, f0);
}
int lmalign_node_shifty_search(int m, int a, int b, int c, int N, int conf, double* f0) {
    return lmls_node_search(m, false, a, b, c, N, conf, LMLS_SHIFTY, nullptr, f0);
}
int lmalign_node_shiftz_search(int m, int a, int b, int c, int N, int conf, double* f0) {
    return lmls_node_search(m, false, a, b, c, N, conf, LMLS_SHIFTZ, nullptr, f0);
}

int lmalign_pair_rot_search(int a, int b, int c, int n, double* L, int conf,
                            lmalign_table_rotation rotate, int axis) {
    return lmls_node_search(a, true, a, b, c, n, conf, lmls_kind_of_axis(axis), rotate, L);
}
int lmalign_pair_shiftx_search(int a, int b, int c, int n, int conf, double* L) {
    return lmls_node_search(a, true, a, b, c, n, conf, LMLS_SHIFTX, nullptr, L);
}
int lmalign_pair_shifty_search(int a, int b, int c, int n, int conf, double* L) {
    return lmls_node_search(a, true, a, b, c, n, conf, LMLS_SHIFTY, nullptr, L);
}
int lmalign_pair_shiftz_search(int a, int b, int c, int n, int conf, double* L) {
    return lmls_node_search(a, true, a, b, c, n, conf, LMLS_SHIFTZ, nullptr, L);
}

}  // namespace zem
