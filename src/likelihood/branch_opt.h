// The best length of one branch when each character's likelihood across it is A + B x, x being
// e^-(rate x length): the finishing sweeps of "lik" and of the Mk calculators share it. No
// output, no state.
#pragma once

namespace zem {

// The x in [lo, 1] that maximises the sum over the n characters of w[k] log(a[k] + b[k] x)
// (w null: weight 1 each), starting from x0. The sum is concave in x, so its maximum is found
// exactly, by Newton steps kept inside a shrinking bracket. Characters whose a + b x is 0 at
// some end are allowed (their log is -infinity there).
double best_linear_x(const double* a, const double* b, const double* w, int n, double lo,
                     double x0);

}  // namespace zem
