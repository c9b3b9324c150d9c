// The likelihood's loops in their AVX2 forms (lik_kernels_avx2.cpp), run only where the
// processor has AVX2 (kernel_level, engine/kernels.h) and never a build requirement: every form
// gives the values of its plain form to the bit (the same operations in the same order, no fused
// multiply-add).
#pragma once
#include <cstring>

namespace zem {

// A row of a node's "lik" vectors whose largest value is positive but below this is divided by it.
constexpr double jc_scale_floor = 1e-150;

// prod[p] *= at[p] for every p below points, W products at a time (each product is the one
// rounding of its pair, whatever W); whether some product left [1e-150, 1e150]. Lanes holds W
// doubles and Marks W long longs. (Eight at a time, with AVX-512, measured slower than four.)
typedef double lik_lanes2 __attribute__((vector_size(16)));
typedef double lik_lanes4 __attribute__((vector_size(32)));
typedef long long lik_marks2 __attribute__((vector_size(16)));
typedef long long lik_marks4 __attribute__((vector_size(32)));
template <int W, class Lanes, class Marks>
__attribute__((always_inline)) inline bool multiply_points_by(double* prod, const double* at,
                                                              int points) {
    Marks out = {};
    int p = 0;
    for (; p + W <= points; p += W) {
        Lanes v, f;
        std::memcpy(&v, prod + p, sizeof v);
        std::memcpy(&f, at + p, sizeof f);
        v *= f;
        std::memcpy(prod + p, &v, sizeof v);
        out |= (v < 1e-150) | (v > 1e150);
    }
    bool left = false;
    for (int i = 0; i < W; ++i) left = left || out[i];
    for (; p < points; ++p) {
        prod[p] *= at[p];
        if (prod[p] < 1e-150 || prod[p] > 1e150) left = true;
    }
    return left;
}

#if defined(__x86_64__)
// The "lik" loops over the site patterns (jc_lik.cpp's plain forms, jc_lik.h).
void jc_rows_avx2(int npat, const double* vx, const double* vy, const double* sx, const double* sy,
                  double xo, double dx, double yo, double dy, double* out, double* os);
void jc_sites_avx2(int npat, const double* in, const double* out, double same, double other,
                   double* site);
bool jc_coefs_avx2(int npat, const double* dv, const double* uv, const double* weight, double* ca,
                   double* cb, double* cw, int& count);
// The slope of best_linear_x at x (without same) and in curve the second derivative; with ends,
// the slopes there too into at_ends.
double linear_slope_avx2(const double* a, const double* b, const double* w, int n, double at,
                         double* curve);
double linear_slopes_avx2(const double* a, const double* b, const double* w, int n, double at,
                          double* curve, const double ends[2], double at_ends[2]);
// prod[p] *= at[p], four products at a time (multiply_points_by).
bool multiply_points_avx2(double* prod, const double* at, int points);
#endif

}  // namespace zem
