// The best x of a branch for a sum of weighted logarithms of linear terms (see branch_opt.h).
#include "likelihood/branch_opt.h"
#include <cmath>

namespace zem {

double best_linear_x(const double* a, const double* b, const double* w, int n, double lo,
                     double x0) {
    // slope(x) = sum of w b / (a + b x), which falls as x grows
    auto slope = [&](double at, double* curve) {
        double g = 0, h = 0;
        for (int k = 0; k < n; ++k) {
            double q = b[k] / (a[k] + b[k] * at);
            double wk = w ? w[k] : 1.0;
            g += wk * q;
            h += wk * q * q;
        }
        if (curve) *curve = h;
        return g;
    };
    double hi = 1.0;
    if (!(slope(hi, nullptr) < 0)) return hi;  // NaN too: an end the data cannot leave
    if (!(slope(lo, nullptr) > 0)) return lo;
    double x = x0;
    if (!(x > lo && x < hi)) x = 0.5 * (lo + hi);
    for (int it = 0; it < 200; ++it) {
        double h;
        double g = slope(x, &h);
        if (g > 0)
            lo = x;
        else if (g < 0)
            hi = x;
        else
            break;
        double next = h > 0 ? x + g / h : 0.5 * (lo + hi);
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        bool done = std::fabs(next - x) <= 1e-14 * x || hi - lo <= 1e-15 * hi;
        x = next;
        if (done) break;
    }
    return x;
}

}  // namespace zem
