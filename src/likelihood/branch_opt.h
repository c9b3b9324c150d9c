// The best length of one branch, or of the three branches at one node, when the vectors on
// their far ends are fixed: the finishing sweeps of "lik" and of the Mk calculators share it.
// No output, no state.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstring>

namespace zem {

// Two doubles side by side, for loops that take values a pair at a time: each value is computed
// exactly as it would be alone.
typedef double lik_pair __attribute__((vector_size(16)));
inline lik_pair lik_pair_at(const double* p) {
    lik_pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The sum of the logarithms of many positive factors, taken as a running product whose binary
// exponent is split off now and then, so that a logarithm is taken once per sum instead of once
// per factor. A factor of 0 makes the sum -infinity; very small ones are taken by their
// logarithm at once, so that the product never underflows.
struct log_product {
    double product = 1, logs = 0;
    int exponent = 0;
    void add(double p) {
        if (p < 1e-100) {
            logs += std::log(p);
            return;
        }
        product *= p;
        if (product < 1e-150 || product > 1e150) {
            int e;
            product = std::frexp(product, &e);
            exponent += e;
        }
    }
    // w log p: a weight of 1 joins the product
    void add(double p, double w) {
        if (w == 1)
            add(p);
        else
            logs += w * std::log(p);
    }
    double value() const { return std::log(product) + exponent * 0.69314718055994530942 + logs; }
};

// The peak of a smooth function of x within a bracket [lo, hi] whose slope is positive at lo and
// negative at hi, climbing from x, where slope(x, &curve) gives the slope g and the second
// derivative h (g and h at the starting x are the caller's): each step narrows the bracket on
// the sign of the slope and takes the Newton step where the function curves down and the step
// falls inside the bracket, the halving otherwise. Stops where the slope is 0 (or not a number)
// or the step is lost in rounding.
template <class S> double bracketed_newton(S slope, double lo, double hi, double x, double g,
                                           double h) {
    for (int it = 0; it < 200; ++it) {
        if (g > 0)
            lo = x;
        else if (g < 0)
            hi = x;
        else
            break;
        double next = h < 0 ? x - g / h : 0.5 * (lo + hi);
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        const bool done = std::fabs(next - x) <= 1e-14 * x || hi - lo <= 1e-15 * hi;
        x = next;
        if (done || it == 199) break;
        g = slope(x, &h);
    }
    return x;
}

// The x in [lo, 1] that maximises the sum over the n characters of w[k] log(a[k] + b[k] x)
// (w null: weight 1 each), starting from x0. The sum is concave in x, so its maximum is found
// exactly, by Newton steps kept inside a shrinking bracket. Characters whose a + b x is 0 at
// some end are allowed (their log is -infinity there). Where same is given, a character whose
// same[k] is not -1 has the a and b of character same[k] (an earlier one), whose quotients it
// takes instead of dividing again.
double best_linear_x(const double* a, const double* b, const double* w, int n, double lo,
                     double x0, const int* same = nullptr);

// The x in [lo, 1] at the peak uphill from x0 of the log-likelihood of one branch under the Mkv
// correction, every term of one rate: the sum over the n characters of w[k] log(a[k] + b[k] x),
// less, by character (mkv 2), w[k] log(1 - va[k] - vb[k] x), or, by one row for all (mkv 1),
// the sum of the weights times log(1 - inv_a - inv_b x). The correction's part is convex in x,
// so the whole is no longer concave: the climb keeps a bracket on the slope from x0 and narrows
// it by Newton steps (bracketed_newton).
double best_corrected_x(const double* a, const double* b, const double* w, int n, int mkv,
                        const double* va, const double* vb, double inv_a, double inv_b, double lo,
                        double x0);

// Brent's minimisation of f over [lo, hi] from the point x inside (golden-section steps, and
// parabolas through the three best points where they fall well inside): the best point and its
// value in x and fx.
template <class F> void brent_min(F f, double lo, double hi, double& x, double& fx) {
    const double g = 0.5 * (3.0 - std::sqrt(5.0));
    double w = x, v = x, fw = fx, fv = fx;
    double d = 0, e = 0;
    for (int it = 0; it < 100; ++it) {
        const double mid = 0.5 * (lo + hi);
        const double tol = 1e-9 * std::fabs(x) + 1e-12;
        if (std::fabs(x - mid) <= 2 * tol - 0.5 * (hi - lo)) break;
        bool golden = true;
        if (std::fabs(e) > tol) {
            double r = (x - w) * (fx - fv), q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2 * (q - r);
            if (q > 0) p = -p;
            q = std::fabs(q);
            const double last = e;
            e = d;
            if (std::fabs(p) < std::fabs(0.5 * q * last) && p > q * (lo - x) && p < q * (hi - x)) {
                d = p / q;
                const double u = x + d;
                if (u - lo < 2 * tol || hi - u < 2 * tol) d = mid > x ? tol : -tol;
                golden = false;
            }
        }
        if (golden) {
            e = x >= mid ? lo - x : hi - x;
            d = g * e;
        }
        const double u = std::fabs(d) >= tol ? x + d : x + (d > 0 ? tol : -tol);
        const double fu = f(u);
        if (fu <= fx) {
            if (u >= x)
                lo = x;
            else
                hi = x;
            v = w;
            fv = fw;
            w = x;
            fw = fx;
            x = u;
            fx = fu;
        } else {
            if (u < x)
                lo = u;
            else
                hi = u;
            if (fu <= fw || w == x) {
                v = w;
                fv = fw;
                w = u;
                fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }
}

// The best length of one branch for f(t), minus the log-likelihood at length t, where no closed
// form serves (characters of several rates, the Mkv correction, complexes): e^-t over
// [e^-longest, 1] is scanned and refined by Brent's steps around the best point and around the
// present length, in case its peak lies between the points scanned. Never worse than now.
template <class F> double best_length_scan(F f, double now, double shortest, double longest) {
    constexpr int points = 16;
    auto clamp = [&](double t) { return t > longest ? longest : (t < shortest ? shortest : t); };
    auto g = [&](double y) { return f(y >= 1 ? shortest : clamp(-std::log(y))); };
    const double y_min = std::exp(-longest);
    double ys[points + 1], fs[points + 1];
    int at = 0;
    for (int i = 0; i <= points; ++i) {
        ys[i] = i ? static_cast<double>(i) / points : y_min;
        fs[i] = g(ys[i]);
        if (fs[i] < fs[at]) at = i;
    }
    double x = ys[at], fx = fs[at];
    brent_min(g, ys[at > 0 ? at - 1 : 0], ys[at < points ? at + 1 : points], x, fx);
    double y_now = std::exp(-now), f_now = g(y_now);
    double z = y_now, fz = f_now;
    brent_min(g, std::max(y_min, y_now - 0.02), std::min(1.0, y_now + 0.02), z, fz);
    if (fz < fx) {
        x = z;
        fx = fz;
    }
    if (!(fx < f_now)) return now;
    return x >= 1 ? shortest : clamp(-std::log(x));
}

// The three branches at one node with the vectors on their far ends fixed: branch 0 the node's
// own, 1 and 2 its children's. Each character's likelihood is a sum over the subsets S of the
// three branches of c[S] times the product of e_l = e^(-rate t_l) over S (S a bit mask; under
// frequencies that sum to 1 the terms in a single e are 0, what a branch changes averaging out
// over the states at its far end). Under the Mkv correction by character (mkv 2) the
// probability of its invariant patterns takes the same form (v); by one dummy row for all
// (mkv 1) it is inv, with inv_rate. The caller's arrays hold n entries; a and b are scratch of n
// doubles, and so are va and vb under the correction by character (without them its branches
// are scanned).
struct node_terms {
    int n = 0, mkv = 0;
    // per character the place of an earlier one of the same terms but for the weight, or -1
    // (null: none such)
    const int* same = nullptr;
    double* c[8];
    double* v[8];
    double *rate, *w;
    double *a, *b;
    double *va = nullptr, *vb = nullptr;
    double inv[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    double inv_rate = 0;
};
// The coefficients of one row from the vectors on the three far ends (k entries each): m_l the
// mean of vector l under the weights g, and the root's weights f; each vector divided by its
// largest entry first when normalise is set (the value is then known up to a factor).
void node_row_coefs(int k, const double* g, const double* f, const double* const vec[3],
                    bool normalise, double out[8]);
// The log-likelihood of the terms at lengths len, up to a constant of the node (-HUGE_VAL where
// some value is 0 or the correction fails).
double node_terms_loglik(const node_terms& t, const double len[3]);
// Sets the free lengths of len, within [shortest, longest], to the best the terms give: a grid
// of five lengths for each free branch, then one branch at a time from its best point until a
// round gains nothing. Never worse than len as given; returns whether it moved.
bool best_node_lengths(const node_terms& t, double len[3], const bool free[3], double shortest,
                       double longest, double unit = 1.0);

}  // namespace zem
