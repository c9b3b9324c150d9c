// Multidimensional scaling for "set :" and the script function "mdscaling": the classical
// coordinates as a start, then at most 100 sweeps that move one point at a time towards the
// place its distances ask for. No output.
#include "likelihood/numeric/mds.h"
#include "consensus/group_compat.h"
#include "interp/arena.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace zem {

namespace {

// Places n objects in dims dimensions so that their mutual distances approach those in D.
// mds_scale squares and double-centres a copy of D, takes the leading eigenvectors of it from
// mds_power_iteration as starting coordinates, and refines them by moving one point at a time. The
// power iteration gets its sizes from the two variables here, which mds_scale sets first, so they
// must match the tables passed to it. The fit is returned and also left in last_correl_r.
int mds_point_count = 0;
int mds_dim_count = 0;

double mds_dot(const double* a, const double* b, int n) {
    double s = 0;
    for (int i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
}

double mds_distance(double** Y, int dims, int i, int j) {
    double s = 0;
    for (int d = 0; d < dims; ++d) {
        double v = Y[d][i] - Y[d][j];
        s += v * v;
    }
    return std::sqrt(s);
}

}  // namespace

// Multiplies all directions by B at once, makes them mutually orthogonal and rescales them, until
// none turns any more. V must hold starting vectors on entry.
void mds_power_iteration(double** B, double** V, double* lambda) {
    int n = mds_point_count, dims = mds_dim_count;
    if (dims < 1) return;
    double** P = ram_rows_of<double>(dims, n);
    auto normalise = [&](int d) {
        double len = std::sqrt(mds_dot(V[d], V[d], n));
        lambda[d] = len;
        // a direction without an eigenvalue keeps zeros rather than not-numbers
        for (int i = 0; i < n; ++i) V[d][i] = len > 0 ? V[d][i] / len : 0;
    };
    for (int d = 0; d < dims; ++d) normalise(d);
    for (int step = 0; step < mds_power_steps_max; ++step) {
        for (int d = 0; d < dims; ++d)
            for (int i = 0; i < n; ++i) P[d][i] = V[d][i];
        for (int d = 0; d < dims; ++d)
            for (int i = 0; i < n; ++i) {
                double s = 0;
                for (int k = 0; k < n; ++k) s += P[d][k] * B[k][i];
                V[d][i] = s;
            }
        // Without this step every direction would drift to the same dominant eigenvector.
        // Ascending order matters: V[d1] is already orthogonal to those before it when V[d2] loses
        // its share of it. A zero vector is skipped, as it has no share to remove and would divide
        // by zero.
        for (int d2 = 1; d2 < dims; ++d2)
            for (int d1 = 0; d1 < d2; ++d1) {
                double den = mds_dot(V[d1], V[d1], n);
                if (den <= 0) continue;
                double c = mds_dot(V[d2], V[d1], n) / den;
                for (int i = 0; i < n; ++i) V[d2][i] -= c * V[d1][i];
            }
        // P was of unit length, so the length measured here, before rescaling, estimates the size
        // of the eigenvalue.
        for (int d = 0; d < dims; ++d) normalise(d);
        double cmin = 1;
        for (int d = 0; d < dims; ++d) {
            // Both vectors have unit length, so this is the cosine of the turn made in this step.
            // The absolute value is needed because a negative eigenvalue flips the vector each
            // step without changing its line.
            double c = std::fabs(mds_dot(V[d], P[d], n));
            if (std::isnan(c)) continue;
            if (c < cmin) cmin = c;
        }
        if (cmin >= 0.99999) break;
    }
}

double mds_scale(double** D, int n, double** X, int dims, double** W) {
    mds_point_count = n;
    mds_dim_count = dims;
    double** B = ram_rows_of<double>(n, n);
    // B is changed in place below, while the sweeps and the fit still need the plain distances in
    // D.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) B[i][j] = D[i][j];
    seed_random();
    double** Y = ram_rows_of<double>(dims, n);
    for (int d = 0; d < dims; ++d)
        for (int i = 0; i < n; ++i) Y[d][i] = (std::rand() % 10000) / 10000.0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) B[i][j] *= B[i][j];
    for (int i = 0; i < n; ++i) {
        double m = 0;
        for (int j = 0; j < n; ++j) m += B[i][j];
        m /= n;
        for (int j = 0; j < n; ++j) B[i][j] -= m;
    }
    // Taking column means after the row means completes the double centring, and -0.5 turns
    // squared distances into inner products about the centroid. Two points at distance 2 give rows
    // (0, 4) and (4, 0), then (-2, 2) and (2, -2), and finally (1, -1) and (-1, 1).
    for (int j = 0; j < n; ++j) {
        double m = 0;
        for (int i = 0; i < n; ++i) m += B[i][j];
        m /= n;
        for (int i = 0; i < n; ++i) B[i][j] = (B[i][j] - m) * -0.5;
    }
    double* lambda = ram_low_array_zero<double>(static_cast<uint64_t>(dims) + 1);
    mds_power_iteration(B, Y, lambda);
    // Eigenvectors have unit length; the root of the eigenvalue gives them their scale. In the
    // two-point case the eigenvalue 2 turns entries of about 0.707 into 1 and -1, again 2 apart.
    for (int d = 0; d < dims; ++d) {
        lambda[d] = std::sqrt(lambda[d]);
        for (int i = 0; i < n; ++i) Y[d][i] *= lambda[d];
    }
    double* a = ram_low_array_zero<double>(static_cast<uint64_t>(dims) + 1);
    std::time_t started = std::time(nullptr);
    for (int sweep = 0; sweep < 100; ++sweep) {
        double s_old = 0, s_diff = 0;
        for (int i = 0; i < n; ++i) {
            for (int d = 0; d < dims; ++d) a[d] = 0;
            double divisor = n;
            if (W) {
                divisor = 0;
                for (int j = 0; j < n; ++j) divisor += W[j][i];
                // A point whose weights sum to zero stays where it is, which avoids dividing by
                // zero.
                if (divisor == 0) continue;
            }
            for (int j = 0; j < n; ++j) {
                double e = mds_distance(Y, dims, i, j);
                double w = W ? W[j][i] : 1;
                for (int d = 0; d < dims; ++d) {
                    // The place on the line from j through i that lies at the wanted distance from
                    // j. With i at 3, j at 1 and D = 1, e is 2 and the term is 1 + 2 * 1 / 2 = 2.
                    // Coincident points, i itself included, have no direction and contribute the
                    // position of j.
                    double term = e == 0 ? Y[d][j] : Y[d][j] + (Y[d][i] - Y[d][j]) * D[j][i] / e;
                    a[d] += w * term;
                }
            }
            // Coordinates are replaced only after all terms of point i are summed, since each
            // distance uses its old position. Later points in the same sweep already see the new
            // one.
            for (int d = 0; d < dims; ++d) {
                double now = a[d] / divisor, old = Y[d][i];
                s_old += old * old;
                s_diff += (now - old) * (now - old);
                Y[d][i] = now;
            }
        }
        double change = s_old > 0 ? std::sqrt(s_diff / s_old) : 0;
        // Tested after a full sweep, so at least one is always completed; a mytimeout of 0 sets no
        // limit.
        if (mytimeout && std::difftime(std::time(nullptr), started) >= mytimeout) break;
        if (change < 0.001) break;
    }
    for (int d = 0; d < dims; ++d)
        for (int i = 0; i < n; ++i) X[d][i] = Y[d][i];
    double residual = 0, total = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            double w = W ? W[i][j] : 1;
            double e = mds_distance(Y, dims, i, j);
            // Squared misfit, set against the squared distances themselves: one pair with D = 2
            // placed 1 apart gives 1 - 1 / 4 = 0.75.
            residual += w * (D[i][j] - e) * (D[i][j] - e);
            total += w * D[i][j] * D[i][j];
        }
    // distances of zero are reproduced exactly by any configuration of coincident points
    last_correl_r = total > 0 ? 1 - residual / total : 1;
    return last_correl_r;
}

}  // namespace zem
