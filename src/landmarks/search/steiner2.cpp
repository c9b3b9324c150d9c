// The two-point Steiner estimate of a moved internal clade: the union node S1 between the
// ends A and B of the destination branch, the clipped node S2 between the ends U and V of its
// attachment branch, placed by alternating Fermat points from seven starts. No allocation.
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include <cmath>

namespace zem {

namespace {

constexpr double steiner_none = 99999999.0;
constexpr double weber_implausible = 555555555.0;
int steiner_dims = 2;  // of the point in hand

double lm_dist(int dims, const double* a, const double* b) {
    double dx = a[0] - b[0], dy = a[1] - b[1], dz = dims == 3 ? a[2] - b[2] : 0.0;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

lm_point3 lm_p3(const double* p) { return {p[0], p[1], p[2]}; }

void lm_fermat(double* out, const double* a, const double* b, const double* c) {
    fermatpoint(out, lm_p3(a), lm_p3(b), lm_p3(c));
}

double lm_mid(double a, double b) { return a < b ? a + (b - a) / 2 : b + (a - b) / 2; }

void lm_midpoint(int dims, double* out, const double* a, const double* b) {
    out[0] = lm_mid(a[0], b[0]);
    out[1] = lm_mid(a[1], b[1]);
    if (dims == 3) out[2] = lm_mid(a[2], b[2]);
}

void lm_copy3(double* to, const double* from) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

}  // namespace

double lm_steiner2_rounds(int dims, int second_first, double* s1, double* s2, const double* a,
                          const double* b, const double* u, const double* v) {
    for (int round = 0; round < 2; ++round) {
        if (second_first) {
            lm_fermat(s2, u, v, s1);
            lm_fermat(s1, a, b, s2);
        } else {
            lm_fermat(s1, a, b, s2);
            lm_fermat(s2, u, v, s1);
        }
    }
    return lm_dist(dims, a, s1) + lm_dist(dims, b, s1) + lm_dist(dims, s1, s2) +
           lm_dist(dims, s2, u) + lm_dist(dims, s2, v);
}

double lm_weber_sum4(const double* p, const double* a, const double* b, const double* u,
                     const double* v) {
    return lm_dist(steiner_dims, p, a) + lm_dist(steiner_dims, p, b) + lm_dist(steiner_dims, p, u) +
           lm_dist(steiner_dims, p, v);
}

// Axis by axis, a pattern search from the centroid with steps of a twentieth of the point's
// frame; a second pass with twenty-first parts only after an implausibly long first one.
void lm_weber_point4(const land_point_rec* r, double* p, const double* a, const double* b,
                     const double* u, const double* v) {
    double entry[3];
    lm_copy3(entry, p);
    int axes = steiner_dims == 3 ? 3 : 2;
    for (int i = 0; i < 3; ++i) p[i] = (a[i] + b[i] + u[i] + v[i]) / 4;
    const double lo[3] = {r->xmin, r->ymin, r->zmin}, hi[3] = {r->xmax, r->ymax, r->zmax};
    double prev = weber_implausible;
    int divisions = 20;
    for (;;) {
        for (int ax = 0; ax < axes; ++ax) {
            double step = (hi[ax] - lo[ax]) / divisions;
            double dir = 1;
            for (int round = 0; round < 50; ++round) {
                double f0 = lm_weber_sum4(p, a, b, u, v);
                p[ax] += dir * step;
                double f1 = lm_weber_sum4(p, a, b, u, v);
                if (f1 < f0) continue;
                if (f1 - f0 < 0.0001) break;
                step /= 2;
                p[ax] -= dir * step;
                dir = -dir;
            }
        }
        double f = lm_weber_sum4(p, a, b, u, v);
        if (f - prev < itercut || divisions == 21) {
            if (f > weber_implausible) lm_copy3(p, entry);
            return;
        }
        prev = f;
        divisions = 21;
    }
}

double lm_steiner2_tree(const land_point_rec* r, double* s1out, double* s2out, const double* a,
                        const double* b, const double* u, const double* v) {
    steiner_dims = r->dims;
    int dims = steiner_dims;
    double s1[3] = {0, 0, 0}, s2[3] = {0, 0, 0};
    lm_copy3(s1, s1out);
    lm_copy3(s2, s2out);
    double best = steiner_none;
    auto keep = [&](double len) {
        if (len < best) {
            best = len;
            lm_copy3(s1out, s1);
            lm_copy3(s2out, s2);
        }
    };
    lm_midpoint(dims, s1, a, b);
    keep(lm_steiner2_rounds(dims, 1, s1, s2, a, b, u, v));
    lm_copy3(s1, a);
    keep(lm_steiner2_rounds(dims, 1, s1, s2, a, b, u, v));
    lm_copy3(s1, b);
    keep(lm_steiner2_rounds(dims, 1, s1, s2, a, b, u, v));
    lm_midpoint(dims, s2, u, v);
    keep(lm_steiner2_rounds(dims, 0, s1, s2, a, b, u, v));
    lm_copy3(s2, u);
    keep(lm_steiner2_rounds(dims, 0, s1, s2, a, b, u, v));
    lm_copy3(s2, v);
    keep(lm_steiner2_rounds(dims, 0, s1, s2, a, b, u, v));
    lm_weber_point4(r, s1, a, b, u, v);
    lm_copy3(s2, s1);
    keep(lm_steiner2_rounds(dims, 1, s1, s2, a, b, u, v));
    return best;
}

}  // namespace zem
