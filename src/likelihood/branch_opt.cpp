// The best x of a branch for a sum of weighted logarithms of linear terms (see branch_opt.h).
#include "likelihood/branch_opt.h"
#include "engine/kernels.h"
#include "likelihood/lik_kernels.h"
#include <cmath>
#include <cstring>
#include <vector>

namespace zem {

double best_linear_x(const double* a, const double* b, const double* w, int n, double lo, double x0,
                     const int* same) {
    // Where places repeat earlier ones (same), the quotients of the first places are taken in
    // pairs from their a and b gathered in order, and every place reads its first place's
    // quotient by its slot: the sum runs without a branch on which kind each place is.
    static thread_local std::vector<double> firsts_a, firsts_b, quotients;
    static thread_local std::vector<int> slot;
    bool ones = true;  // every weight 1
#if defined(__x86_64__)
    // the loops without same in their AVX2 forms
    const bool wide = !same && kernel_level >= KL_AVX2;
#endif
    if (same) {
        firsts_a.clear();
        firsts_b.clear();
        slot.resize(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) {
            if (w && w[k] != 1) ones = false;
            if (same[k] >= 0) {
                slot[static_cast<size_t>(k)] = slot[static_cast<size_t>(same[k])];
                continue;
            }
            slot[static_cast<size_t>(k)] = static_cast<int>(firsts_a.size());
            firsts_a.push_back(a[k]);
            firsts_b.push_back(b[k]);
        }
        quotients.resize(firsts_a.size());
    }
    // slope(x) = sum of w b / (a + b x), which falls as x grows
    auto slope = [&](double at, double* curve) {
        double g = 0, h = 0;
        if (same) {
            const int m = static_cast<int>(firsts_a.size());
            const double *fa = firsts_a.data(), *fb = firsts_b.data();
            double* kept = quotients.data();
            int j = 0;
            for (; j + 1 < m; j += 2) {
                const lik_pair bj = lik_pair_at(fb + j);
                const lik_pair q = bj / (lik_pair_at(fa + j) + bj * at);
                std::memcpy(kept + j, &q, sizeof q);
            }
            for (; j < m; ++j) kept[j] = fb[j] / (fa[j] + fb[j] * at);
            const int* place = slot.data();
            if (ones)
                // (a weight of 1 leaves its products as they are)
                for (int k = 0; k < n; ++k) {
                    const double q = kept[place[k]];
                    g += q;
                    h -= q * q;
                }
            else
                for (int k = 0; k < n; ++k) {
                    const double q = kept[place[k]];
                    const double wk = w[k];
                    g += wk * q;
                    h -= wk * q * q;
                }
            if (curve) *curve = h;
            return g;
        }
#if defined(__x86_64__)
        if (wide) {
            double h_at;
            const double g_at = linear_slope_avx2(a, b, w, n, at, &h_at);
            if (curve) *curve = h_at;
            return g_at;
        }
#endif
        int k = 0;
        // two quotients at a time, summed in order
        for (; k + 1 < n; k += 2) {
            const lik_pair bk = lik_pair_at(b + k);
            const lik_pair q = bk / (lik_pair_at(a + k) + bk * at);
            const double w0 = w ? w[k] : 1.0, w1 = w ? w[k + 1] : 1.0;
            g += w0 * q[0];
            h -= w0 * q[0] * q[0];
            g += w1 * q[1];
            h -= w1 * q[1] * q[1];
        }
        for (; k < n; ++k) {
            const double q = b[k] / (a[k] + b[k] * at);
            const double wk = w ? w[k] : 1.0;
            g += wk * q;
            h -= wk * q * q;
        }
        if (curve) *curve = h;
        return g;
    };
    const double hi = 1.0;
    double x = x0;
    if (!(x > lo && x < hi)) x = 0.5 * (lo + hi);
    double h;
#if defined(__x86_64__)
    if (wide) {
        // the slope at x and at both ends in one pass
        const double ends[2] = {lo, hi};
        double at_ends[2];
        const double g = linear_slopes_avx2(a, b, w, n, x, &h, ends, at_ends);
        if (!(g < 0) && !(at_ends[1] < 0)) return hi;
        if (!(g > 0) && !(at_ends[0] > 0)) return lo;
        return bracketed_newton(slope, lo, hi, x, g, h);
    }
#endif
    const double g = slope(x, &h);
    // The slope falls as x grows: only the end on the side it points to can hold the peak
    // (a slope that is not a number there, too: an end the data cannot leave).
    if (!(g < 0) && !(slope(hi, nullptr) < 0)) return hi;
    if (!(g > 0) && !(slope(lo, nullptr) > 0)) return lo;
    return bracketed_newton(slope, lo, hi, x, g, h);
}

double best_corrected_x(const double* a, const double* b, const double* w, int n, int mkv,
                        const double* va, const double* vb, double inv_a, double inv_b, double lo,
                        double x0) {
    double weights = 0;
    for (int i = 0; i < n; ++i) weights += w[i];
    auto slope = [&](double x, double* curve) {
        double g = 0, h = 0;
        for (int i = 0; i < n; ++i) {
            if (b[i] != 0) {
                const double q = b[i] / (a[i] + b[i] * x);
                g += w[i] * q;
                h -= w[i] * q * q;
            }
            if (mkv == 2 && vb[i] != 0) {
                const double r = vb[i] / (1 - va[i] - vb[i] * x);
                g += w[i] * r;
                h += w[i] * r * r;
            }
        }
        if (mkv == 1 && inv_b != 0) {
            const double r = inv_b / (1 - inv_a - inv_b * x);
            g += weights * r;
            h += weights * r * r;
        }
        *curve = h;
        return g;
    };
    double hi = 1.0, h;
    double x = x0 >= lo && x0 <= hi ? x0 : 0.5 * (lo + hi);
    double g = slope(x, &h);
    if (g > 0) {
        double end_curve;
        if (!(slope(hi, &end_curve) < 0)) return hi;
        lo = x;
    } else if (g < 0) {
        double end_curve;
        if (!(slope(lo, &end_curve) > 0)) return lo;
        hi = x;
    } else {
        return x;  // a flat point, or a slope the terms cannot give
    }
    return bracketed_newton(slope, lo, hi, x, g, h);
}

}  // namespace zem

namespace zem {

namespace {

// sum over the subsets S of c[S] times the product of e over S
inline double node_poly(const double* c, const double e[3]) {
    const double e01 = e[0] * e[1];
    return c[0] + c[1] * e[0] + c[2] * e[1] + c[3] * e01 + c[4] * e[2] + c[5] * e[0] * e[2] +
           c[6] * e[1] * e[2] + c[7] * e01 * e[2];
}

// Row i's coefficients gathered from the per-character arrays.
inline void node_gather(double* const* arrays, int i, double out[8]) {
    for (int s = 0; s < 8; ++s) out[s] = arrays[s][i];
}

// One character's likelihood at the e's of its rate, over its chance of being variable under
// the correction by character: false where either is not positive.
inline bool node_char_ratio(const node_terms& t, int i, const double e[3], double& out) {
    double c[8];
    node_gather(t.c, i, c);
    double L = node_poly(c, e);
    if (!(L > 0)) return false;
    if (t.mkv == 2) {
        node_gather(t.v, i, c);
        double V = 1 - node_poly(c, e);
        if (!(V > 0)) return false;
        L /= V;
    }
    out = L;
    return true;
}

inline double node_e(double rate, double len) { return rate > 0 ? std::exp(-rate * len) : 1.0; }

bool multiply_points(double* prod, const double* at, int points) {
#if defined(__x86_64__)
    if (kernel_level >= KL_AVX2) return multiply_points_avx2(prod, at, points);
#endif
    return multiply_points_by<2, lik_lanes2, lik_marks2>(prod, at, points);
}

}  // namespace

void node_row_coefs(int k, const double* g, const double* f, const double* const vec[3],
                    bool normalise, double out[8]) {
    double m[3], top[3];
    for (int l = 0; l < 3; ++l) {
        top[l] = 1;
        if (normalise) {
            double most = 0;
            for (int i = 0; i < k; ++i) most = std::max(most, vec[l][i]);
            if (most > 0) top[l] = most;
        }
        m[l] = 0;
        for (int i = 0; i < k; ++i) m[l] += g[i] * vec[l][i] / top[l];
    }
    for (int s = 0; s < 8; ++s) out[s] = 0;
    // out[S] sums f times, branch by branch in order, d where S has the branch and m where
    // not; the products of the first one and two branches are shared by the subsets
    for (int i = 0; i < k; ++i) {
        double d[3];
        for (int l = 0; l < 3; ++l) d[l] = vec[l][i] / top[l] - m[l];
        const double a0 = f[i] * m[0], a1 = f[i] * d[0];
        const double b0 = a0 * m[1], b1 = a1 * m[1], b2 = a0 * d[1], b3 = a1 * d[1];
        out[0] += b0 * m[2];
        out[1] += b1 * m[2];
        out[2] += b2 * m[2];
        out[3] += b3 * m[2];
        out[4] += b0 * d[2];
        out[5] += b1 * d[2];
        out[6] += b2 * d[2];
        out[7] += b3 * d[2];
    }
}

double node_terms_loglik(const node_terms& t, const double len[3]) {
    log_product total;
    double weights = 0;
    // the e's are taken again only where the rate changes from one character to the next
    double rate = -1, e[3] = {1, 1, 1};
    if (t.same) {
        // the characters not met before first, then every one in its place
        static thread_local std::vector<double> values;
        if (values.size() < static_cast<size_t>(t.n)) values.resize(static_cast<size_t>(t.n));
        for (int i = 0; i < t.n; ++i) {
            if (t.same[i] >= 0) continue;
            if (t.rate[i] != rate) {
                rate = t.rate[i];
                for (int l = 0; l < 3; ++l) e[l] = node_e(rate, len[l]);
            }
            if (!node_char_ratio(t, i, e, values[static_cast<size_t>(i)])) return -HUGE_VAL;
        }
        for (int i = 0; i < t.n; ++i) {
            total.add(values[static_cast<size_t>(t.same[i] >= 0 ? t.same[i] : i)], t.w[i]);
            weights += t.w[i];
        }
    } else {
        for (int i = 0; i < t.n; ++i) {
            if (t.rate[i] != rate) {
                rate = t.rate[i];
                for (int l = 0; l < 3; ++l) e[l] = node_e(rate, len[l]);
            }
            double value;
            if (!node_char_ratio(t, i, e, value)) return -HUGE_VAL;
            total.add(value, t.w[i]);
            weights += t.w[i];
        }
    }
    double sum = total.value();
    if (t.mkv == 1) {
        const double e[3] = {node_e(t.inv_rate, len[0]), node_e(t.inv_rate, len[1]),
                             node_e(t.inv_rate, len[2])};
        double V = 1 - node_poly(t.inv, e);
        if (!(V > 0)) return -HUGE_VAL;
        sum -= weights * std::log(V);
    }
    return sum;
}

bool best_node_lengths(const node_terms& t, double len[3], const bool free[3], double shortest,
                       double longest, double unit) {
    const double grid[5] = {shortest, 0.05 * unit, 0.3 * unit, 1.0 * unit, longest};
    double cand[3][5];
    int count[3];
    for (int l = 0; l < 3; ++l) {
        count[l] = free[l] ? 5 : 1;
        for (int g = 0; g < count[l]; ++g) cand[l][g] = free[l] ? grid[g] : len[l];
    }
    // the grid, character by character: five exponentials per branch, then every point. Each
    // point keeps the running product of log_product (its factor, exponent and logarithms);
    // where a character's values at every point join the products plainly (weight 1, none
    // small), they are multiplied in one loop, the points' exponents split off after it.
    const int points = count[0] * count[1] * count[2];
    double prod[125], logs[125];
    int expo[125];
    bool lost[125] = {};
    for (int p = 0; p < points; ++p) {
        prod[p] = 1;
        logs[p] = 0;
        expo[p] = 0;
    }
    // one character's values at the points (at) joined to the points' products
    auto grid_take = [&](const double* at, bool plain, double w) {
        if (plain) {
            // the exponents split off where some product left the range
            if (multiply_points(prod, at, points))
                for (int p = 0; p < points; ++p)
                    if (prod[p] < 1e-150 || prod[p] > 1e150) {
                        int e;
                        prod[p] = std::frexp(prod[p], &e);
                        expo[p] += e;
                    }
        } else {
            for (int p = 0; p < points; ++p) {
                if (!(at[p] > 0)) {
                    lost[p] = true;
                    continue;
                }
                log_product s{prod[p], logs[p], expo[p]};
                s.add(at[p], w);
                prod[p] = s.product;
                logs[p] = s.logs;
                expo[p] = s.exponent;
            }
        }
    };
    double weights = 0;
    double E[3][5], E_rate = -1;
    // A character met before (same) takes the values at the points of its first, kept by the
    // first's slot among the characters not met before.
    static thread_local std::vector<double> kept;
    static thread_local std::vector<char> kept_big;
    static thread_local std::vector<int> kept_slot;
    if (t.same) {
        kept_slot.resize(static_cast<size_t>(t.n));
        int firsts = 0;
        for (int i = 0; i < t.n; ++i)
            if (t.same[i] < 0) kept_slot[static_cast<size_t>(i)] = firsts++;
        if (kept.size() < static_cast<size_t>(firsts) * static_cast<size_t>(points))
            kept.resize(static_cast<size_t>(firsts) * static_cast<size_t>(points));
        if (kept_big.size() < static_cast<size_t>(firsts))
            kept_big.resize(static_cast<size_t>(firsts));
    }
    for (int i = 0; i < t.n; ++i) {
        const double w = t.w[i];
        if (t.same && t.same[i] >= 0) {
            const size_t from = static_cast<size_t>(kept_slot[static_cast<size_t>(t.same[i])]);
            grid_take(kept.data() + from * static_cast<size_t>(points), w == 1 && kept_big[from],
                      w);
            weights += w;
            continue;
        }
        if (t.rate[i] != E_rate) {
            E_rate = t.rate[i];
            for (int l = 0; l < 3; ++l)
                for (int g = 0; g < count[l]; ++g) E[l][g] = node_e(E_rate, cand[l][g]);
        }
        double c[8], v[8];
        node_gather(t.c, i, c);
        if (t.mkv == 2) node_gather(t.v, i, v);
        // the polynomial as p + q e_2, p and q taken once for each pair of the first two
        auto split = [&](const double* k, double e0, double e1, double& p, double& q) {
            p = k[0] + k[1] * e0 + k[2] * e1 + k[3] * e0 * e1;
            q = k[4] + k[5] * e0 + k[6] * e1 + k[7] * e0 * e1;
        };
        bool big = true;
        double at[125];
        for (int g0 = 0, p = 0; g0 < count[0]; ++g0)
            for (int g1 = 0; g1 < count[1]; ++g1) {
                double lp, lq, vp = 0, vq = 0;
                split(c, E[0][g0], E[1][g1], lp, lq);
                if (t.mkv == 2) split(v, E[0][g0], E[1][g1], vp, vq);
                for (int g2 = 0; g2 < count[2]; ++g2, ++p) {
                    double L = lp + lq * E[2][g2];
                    if (t.mkv == 2) {
                        const double V = 1 - (vp + vq * E[2][g2]);
                        L = V > 0 ? L / V : 0;
                    }
                    at[p] = L;
                    big = big && L >= 1e-100;
                }
            }
        if (t.same) {
            const size_t slot = static_cast<size_t>(kept_slot[static_cast<size_t>(i)]);
            std::memcpy(kept.data() + slot * static_cast<size_t>(points), at,
                        sizeof(double) * static_cast<size_t>(points));
            kept_big[slot] = big;
        }
        grid_take(at, w == 1 && big, w);
        weights += w;
    }
    double sum[125];
    int best = 0;
    for (int g0 = 0, p = 0; g0 < count[0]; ++g0)
        for (int g1 = 0; g1 < count[1]; ++g1)
            for (int g2 = 0; g2 < count[2]; ++g2, ++p) {
                sum[p] = lost[p] ? -HUGE_VAL : log_product{prod[p], logs[p], expo[p]}.value();
                if (t.mkv == 1) {
                    const double e[3] = {node_e(t.inv_rate, cand[0][g0]),
                                         node_e(t.inv_rate, cand[1][g1]),
                                         node_e(t.inv_rate, cand[2][g2])};
                    double V = 1 - node_poly(t.inv, e);
                    sum[p] = V > 0 ? sum[p] - weights * std::log(V) : -HUGE_VAL;
                }
                if (sum[p] > sum[best]) best = p;
            }
    double x[3] = {cand[0][best / (count[1] * count[2])], cand[1][(best / count[2]) % count[1]],
                   cand[2][best % count[2]]};
    double fx = sum[best];
    if (!(fx > -HUGE_VAL)) return false;
    // one branch at a time: each character's likelihood is linear in the e of that branch; with
    // one rate for all its best e is found exactly, or under the Mkv correction (whose chance of
    // an invariant pattern is linear in that e too) by the climb of best_corrected_x; otherwise
    // each branch is scanned
    double rate = 0;
    bool one_rate = true;
    auto take = [&](double r) {
        if (r == 0) return;
        if (rate == 0)
            rate = r;
        else if (r != rate)
            one_rate = false;
    };
    for (int i = 0; i < t.n; ++i) take(t.rate[i]);
    if (t.mkv == 1) take(t.inv_rate);
    if (rate == 0) return false;  // nothing here depends on these branches
    const bool exact = one_rate && t.mkv == 0;
    const bool corrected = one_rate && (t.mkv == 1 || (t.mkv == 2 && t.va && t.vb));
    auto clamp = [&](double v) { return v > longest ? longest : (v < shortest ? shortest : v); };
    for (int round = 0; round < 50; ++round) {
        const double before = fx;
        for (int l = 0; l < 3; ++l) {
            if (!free[l]) continue;
            double y[3] = {x[0], x[1], x[2]};
            if (exact) {
                double e[3] = {node_e(rate, x[0]), node_e(rate, x[1]), node_e(rate, x[2])};
                for (int i = 0; i < t.n; ++i) {
                    // (best_linear_x reads a repeated character's quotient from its first)
                    if (t.same && t.same[i] >= 0) continue;
                    double c[8];
                    node_gather(t.c, i, c);
                    e[l] = 0;
                    t.a[i] = node_poly(c, e);
                    e[l] = 1;
                    t.b[i] = node_poly(c, e) - t.a[i];
                }
                double z = best_linear_x(t.a, t.b, t.w, t.n, std::exp(-rate * longest),
                                         node_e(rate, x[l]), t.same);
                y[l] = clamp(z < 1 ? -std::log(z) / rate : shortest);
            } else if (corrected) {
                const double e_rate[3] = {node_e(rate, x[0]), node_e(rate, x[1]),
                                          node_e(rate, x[2])};
                // a + b e_l of a polynomial in the e's, the other two at their present values
                // (a rate of 0 leaves every e at 1)
                auto linear = [&](const double* c, bool moves, double& a, double& b) {
                    double e[3] = {1, 1, 1};
                    if (!moves) {
                        a = node_poly(c, e);
                        b = 0;
                        return;
                    }
                    for (int k = 0; k < 3; ++k) e[k] = e_rate[k];
                    e[l] = 0;
                    a = node_poly(c, e);
                    e[l] = 1;
                    b = node_poly(c, e) - a;
                };
                for (int i = 0; i < t.n; ++i) {
                    double c[8];
                    node_gather(t.c, i, c);
                    linear(c, t.rate[i] != 0, t.a[i], t.b[i]);
                    if (t.mkv == 2) {
                        node_gather(t.v, i, c);
                        linear(c, t.rate[i] != 0, t.va[i], t.vb[i]);
                    }
                }
                double inv_a = 0, inv_b = 0;
                if (t.mkv == 1) linear(t.inv, t.inv_rate != 0, inv_a, inv_b);
                double z = best_corrected_x(t.a, t.b, t.w, t.n, t.mkv, t.va, t.vb, inv_a, inv_b,
                                            std::exp(-rate * longest), e_rate[l]);
                y[l] = clamp(z < 1 ? -std::log(z) / rate : shortest);
            } else {
                y[l] = best_length_scan(
                    [&](double v) {
                        double at[3] = {x[0], x[1], x[2]};
                        at[l] = v;
                        return -node_terms_loglik(t, at);
                    },
                    x[l], shortest, longest);
            }
            double fy = node_terms_loglik(t, y);
            if (fy > fx) {
                x[l] = y[l];
                fx = fy;
            }
        }
        if (!(fx - before > 1e-10)) break;
    }
    if (!(fx > node_terms_loglik(t, len) + 1e-12)) return false;
    for (int l = 0; l < 3; ++l) len[l] = x[l];
    return true;
}

}  // namespace zem
