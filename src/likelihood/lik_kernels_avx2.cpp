// The AVX2 forms of the likelihood's loops (lik_kernels.h). Only the functions of this file and
// of the engine's kernel files are built for more than x86-64-v2, each by its own target
// attribute, and they run only where the processor has the level; the file is compiled without
// contraction of multiplies and adds, so that no form rounds otherwise than the plain one.
#include "likelihood/lik_kernels.h"
#include <cmath>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>

namespace zem {

namespace {

// The slope of best_linear_x at x (its first loop, without same) and in curve the second
// derivative, with the quotients b / (a + b x) taken four at a time by the AVX2 division (each
// rounded as it is alone) and the sums over them in order. With ends (lo and hi), the slopes
// there too, into at_ends, from the same pass: the sums at the three places are separate chains,
// each in order, which run side by side.
template <bool with_ends>
__attribute__((target("avx2"), always_inline)) inline double
linear_slope_wide(const double* a, const double* b, const double* w, int n, double at,
                  double* curve, const double* ends, double* at_ends) {
    typedef double v4 __attribute__((vector_size(32)));
    double g = 0, h = 0, g_lo = 0, g_hi = 0;
    const v4 x = {at, at, at, at};
    const double lo_x = with_ends ? ends[0] : 0, hi_x = with_ends ? ends[1] : 0;
    const v4 lo = {lo_x, lo_x, lo_x, lo_x}, hi = {hi_x, hi_x, hi_x, hi_x};
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        v4 ak, bk;
        std::memcpy(&ak, a + k, sizeof ak);
        std::memcpy(&bk, b + k, sizeof bk);
        const v4 q = bk / (ak + bk * x);
        v4 q_lo = q, q_hi = q;
        if (with_ends) {
            q_lo = bk / (ak + bk * lo);
            q_hi = bk / (ak + bk * hi);
        }
        if (w)
            for (int j = 0; j < 4; ++j) {
                g += w[k + j] * q[j];
                h -= w[k + j] * q[j] * q[j];
                if (with_ends) {
                    g_lo += w[k + j] * q_lo[j];
                    g_hi += w[k + j] * q_hi[j];
                }
            }
        else
            for (int j = 0; j < 4; ++j) {
                g += q[j];
                h -= q[j] * q[j];
                if (with_ends) {
                    g_lo += q_lo[j];
                    g_hi += q_hi[j];
                }
            }
    }
    for (; k < n; ++k) {
        const double wk = w ? w[k] : 1.0;
        const double q = b[k] / (a[k] + b[k] * at);
        g += wk * q;
        h -= wk * q * q;
        if (with_ends) {
            g_lo += wk * (b[k] / (a[k] + b[k] * lo_x));
            g_hi += wk * (b[k] / (a[k] + b[k] * hi_x));
        }
    }
    if (with_ends) {
        at_ends[0] = g_lo;
        at_ends[1] = g_hi;
    }
    *curve = h;
    return g;
}


// The AVX2 forms of the loops over the patterns, taken where the processor has AVX2 (and
// ZEM_KERNELS does not keep the portable kernels). Four patterns at a time, the rows turned into
// columns (one base of the four patterns per vector), so that every value is formed by the same
// operations in the same order as by the plain loop, and rounds alike: no fused multiply-add
// (the target leaves it out), sums over a row's bases in their order, and the largest of a row
// taken as the plain loop takes it (vmaxpd keeps its second operand unless the first is greater).
__attribute__((target("avx2"))) inline void jc_transpose(__m256d& a, __m256d& b, __m256d& c,
                                                         __m256d& d) {
    const __m256d ab_lo = _mm256_unpacklo_pd(a, b), ab_hi = _mm256_unpackhi_pd(a, b);
    const __m256d cd_lo = _mm256_unpacklo_pd(c, d), cd_hi = _mm256_unpackhi_pd(c, d);
    a = _mm256_permute2f128_pd(ab_lo, cd_lo, 0x20);
    b = _mm256_permute2f128_pd(ab_hi, cd_hi, 0x20);
    c = _mm256_permute2f128_pd(ab_lo, cd_lo, 0x31);
    d = _mm256_permute2f128_pd(ab_hi, cd_hi, 0x31);
}

// The rows of patterns k to k + 3 turned into columns; rows from r on (the last block's
// patterns beyond the end) read as zeros.
__attribute__((target("avx2"))) inline void jc_columns(const double* p, int r, __m256d& c0,
                                                       __m256d& c1, __m256d& c2, __m256d& c3) {
    const __m256d zero = _mm256_setzero_pd();
    c0 = _mm256_loadu_pd(p);
    c1 = r > 1 ? _mm256_loadu_pd(p + 4) : zero;
    c2 = r > 2 ? _mm256_loadu_pd(p + 8) : zero;
    c3 = r > 3 ? _mm256_loadu_pd(p + 12) : zero;
    jc_transpose(c0, c1, c2, c3);
}

// f times the sum of each row's four bases in their order, for the four patterns of columns c.
__attribute__((target("avx2"))) inline __m256d jc_times_sum(__m256d f, __m256d c0, __m256d c1,
                                                            __m256d c2, __m256d c3) {
    return _mm256_mul_pd(f, _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(c0, c1), c2), c3));
}

}  // namespace

__attribute__((target("avx2"))) double linear_slope_avx2(const double* a, const double* b,
                                                         const double* w, int n, double at,
                                                         double* curve) {
    return linear_slope_wide<false>(a, b, w, n, at, curve, nullptr, nullptr);
}

__attribute__((target("avx2"))) double linear_slopes_avx2(const double* a, const double* b,
                                                          const double* w, int n, double at,
                                                          double* curve, const double ends[2],
                                                          double at_ends[2]) {
    return linear_slope_wide<true>(a, b, w, n, at, curve, ends, at_ends);
}

__attribute__((target("avx2"))) void jc_rows_avx2(int npat, const double* vx, const double* vy,
                                                  const double* sx, const double* sy, double xo,
                                                  double dx, double yo, double dy, double* out,
                                                  double* os) {
    const __m256d Xo = _mm256_set1_pd(xo), Dx = _mm256_set1_pd(dx);
    const __m256d Yo = _mm256_set1_pd(yo), Dy = _mm256_set1_pd(dy);
    const __m256d zero = _mm256_setzero_pd(), floor = _mm256_set1_pd(jc_scale_floor);
    for (int k = 0; k < npat; k += 4) {
        const int r = npat - k < 4 ? npat - k : 4;  // the patterns of this block
        __m256d p0, p1, p2, p3, q0, q1, q2, q3;
        jc_columns(vx + 4 * k, r, p0, p1, p2, p3);
        jc_columns(vy + 4 * k, r, q0, q1, q2, q3);
        const __m256d cx = jc_times_sum(Xo, p0, p1, p2, p3), cy = jc_times_sum(Yo, q0, q1, q2, q3);
        __m256d v0 = _mm256_mul_pd(_mm256_add_pd(cx, _mm256_mul_pd(Dx, p0)),
                                   _mm256_add_pd(cy, _mm256_mul_pd(Dy, q0)));
        __m256d v1 = _mm256_mul_pd(_mm256_add_pd(cx, _mm256_mul_pd(Dx, p1)),
                                   _mm256_add_pd(cy, _mm256_mul_pd(Dy, q1)));
        __m256d v2 = _mm256_mul_pd(_mm256_add_pd(cx, _mm256_mul_pd(Dx, p2)),
                                   _mm256_add_pd(cy, _mm256_mul_pd(Dy, q2)));
        __m256d v3 = _mm256_mul_pd(_mm256_add_pd(cx, _mm256_mul_pd(Dx, p3)),
                                   _mm256_add_pd(cy, _mm256_mul_pd(Dy, q3)));
        __m256d m = _mm256_max_pd(v0, zero);
        m = _mm256_max_pd(v1, m);
        m = _mm256_max_pd(v2, m);
        m = _mm256_max_pd(v3, m);
        const int small = _mm256_movemask_pd(
            _mm256_and_pd(_mm256_cmp_pd(m, floor, _CMP_LT_OQ), _mm256_cmp_pd(m, zero, _CMP_GT_OQ)));
        jc_transpose(v0, v1, v2, v3);
        double* v = out + 4 * k;
        _mm256_storeu_pd(v, v0);
        if (r > 1) _mm256_storeu_pd(v + 4, v1);
        if (r > 2) _mm256_storeu_pd(v + 8, v2);
        if (r > 3) _mm256_storeu_pd(v + 12, v3);
        __m256d factor = zero;
        if (small) {
            // the rare rows to rescale, as jc_row_from rescales them
            alignas(32) double mv[4], fv[4] = {0, 0, 0, 0};
            _mm256_store_pd(mv, m);
            for (int j = 0; j < r; ++j) {
                if (!(small >> j & 1)) continue;
                for (int i = 0; i < 4; ++i) v[4 * j + i] /= mv[j];
                fv[j] = std::log(mv[j]);
            }
            factor = _mm256_load_pd(fv);
        }
        if (r == 4) {
            _mm256_storeu_pd(os + k, _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(sx + k),
                                                                 _mm256_loadu_pd(sy + k)),
                                                   factor));
            continue;
        }
        alignas(32) double fv[4];
        _mm256_store_pd(fv, factor);
        for (int j = 0; j < r; ++j) os[k + j] = sx[k + j] + sy[k + j] + fv[j];
    }
}

// jc_sites_plain four patterns at a time (see jc_rows_avx2).
__attribute__((target("avx2"))) void jc_sites_avx2(int npat, const double* in, const double* out,
                                                   double same, double other, double* site) {
    const __m256d Other = _mm256_set1_pd(other), D = _mm256_set1_pd(same - other);
    const __m256d quarter = _mm256_set1_pd(0.25);
    for (int k = 0; k < npat; k += 4) {
        const int r = npat - k < 4 ? npat - k : 4;
        __m256d u0, u1, u2, u3, x0, x1, x2, x3;
        jc_columns(out + 4 * k, r, u0, u1, u2, u3);
        jc_columns(in + 4 * k, r, x0, x1, x2, x3);
        const __m256d sum = jc_times_sum(Other, u0, u1, u2, u3);
        const __m256d t0 =
            _mm256_mul_pd(_mm256_mul_pd(quarter, x0), _mm256_add_pd(sum, _mm256_mul_pd(D, u0)));
        const __m256d t1 =
            _mm256_mul_pd(_mm256_mul_pd(quarter, x1), _mm256_add_pd(sum, _mm256_mul_pd(D, u1)));
        const __m256d t2 =
            _mm256_mul_pd(_mm256_mul_pd(quarter, x2), _mm256_add_pd(sum, _mm256_mul_pd(D, u2)));
        const __m256d t3 =
            _mm256_mul_pd(_mm256_mul_pd(quarter, x3), _mm256_add_pd(sum, _mm256_mul_pd(D, u3)));
        const __m256d p = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(t0, t1), t2), t3);
        if (r == 4) {
            _mm256_storeu_pd(site + k, p);
            continue;
        }
        alignas(32) double pv[4];
        _mm256_store_pd(pv, p);
        for (int j = 0; j < r; ++j) site[k + j] = pv[j];
    }
}

// jc_coefs_plain four patterns at a time (see jc_rows_avx2).
__attribute__((target("avx2"))) bool jc_coefs_avx2(int npat, const double* dv, const double* uv,
                                                   const double* weight, double* ca, double* cb,
                                                   double* cw, int& count) {
    const __m256d quarter = _mm256_set1_pd(0.25), zero = _mm256_setzero_pd();
    const __m256d sign = _mm256_set1_pd(-0.0);
    int says = 0;
    for (int k = 0; k < npat; k += 4) {
        const int r = npat - k < 4 ? npat - k : 4;
        const int lanes = (1 << r) - 1;
        __m256d d0, d1, d2, d3, u0, u1, u2, u3;
        jc_columns(dv + 4 * k, r, d0, d1, d2, d3);
        jc_columns(uv + 4 * k, r, u0, u1, u2, u3);
        __m256d mean = _mm256_add_pd(zero, _mm256_mul_pd(quarter, u0));
        mean = _mm256_add_pd(mean, _mm256_mul_pd(quarter, u1));
        mean = _mm256_add_pd(mean, _mm256_mul_pd(quarter, u2));
        mean = _mm256_add_pd(mean, _mm256_mul_pd(quarter, u3));
        d0 = _mm256_mul_pd(quarter, d0);
        d1 = _mm256_mul_pd(quarter, d1);
        d2 = _mm256_mul_pd(quarter, d2);
        d3 = _mm256_mul_pd(quarter, d3);
        const __m256d fd =
            _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_add_pd(zero, d0), d1), d2), d3);
        __m256d fdu = _mm256_add_pd(zero, _mm256_mul_pd(d0, u0));
        fdu = _mm256_add_pd(fdu, _mm256_mul_pd(d1, u1));
        fdu = _mm256_add_pd(fdu, _mm256_mul_pd(d2, u2));
        fdu = _mm256_add_pd(fdu, _mm256_mul_pd(d3, u3));
        const __m256d a = _mm256_mul_pd(fd, mean);
        const __m256d b = _mm256_sub_pd(fdu, a);
        says |= _mm256_movemask_pd(_mm256_cmp_pd(b, zero, _CMP_NEQ_UQ)) & lanes;
        // jc_add_coef: the larger of |a| and |a + b| (|a| where greater), the patterns it
        // leaves out those whose scale is not positive
        const __m256d scale =
            _mm256_max_pd(_mm256_andnot_pd(sign, a), _mm256_andnot_pd(sign, _mm256_add_pd(a, b)));
        const int kept = _mm256_movemask_pd(_mm256_cmp_pd(scale, zero, _CMP_GT_OQ)) & lanes;
        const __m256d qa = _mm256_div_pd(a, scale), qb = _mm256_div_pd(b, scale);
        if (kept == 15) {
            _mm256_storeu_pd(ca + count, qa);
            _mm256_storeu_pd(cb + count, qb);
            _mm256_storeu_pd(cw + count, _mm256_loadu_pd(weight + k));
            count += 4;
            continue;
        }
        alignas(32) double av[4], bv[4];
        _mm256_store_pd(av, qa);
        _mm256_store_pd(bv, qb);
        for (int j = 0; j < r; ++j) {
            if (!(kept >> j & 1)) continue;
            ca[count] = av[j];
            cw[count] = weight[k + j];
            cb[count++] = bv[j];
        }
    }
    return says != 0;
}

__attribute__((target("avx2"))) bool multiply_points_avx2(double* prod, const double* at,
                                                           int points) {
    return multiply_points_by<4, lik_lanes4, lik_marks4>(prod, at, points);
}

}  // namespace zem
#endif
