// Eigen-decomposition of real general matrices along the classic path (balance, elimination to
// Hessenberg form, accumulation, shifted double QR with eigenvectors, back-balancing), with
// tolerances in place of the exact-zero tests, and the LU inverse of the eigenvectors. No
// output; failures end the command with "Error calculating Eigen values/vectors".
#include "likelihood/numeric/eigen.h"
#include "consensus/group_compat.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace zem {

// Bounds of the block left after eigen_balance has moved isolated eigenvalues aside. The later
// stages read them from here, so balancing must come first and the stages of two decompositions
// must not be interleaved.
int eigen_low = 0, eigen_high = 0;

namespace {

// Scaling by powers of 2 changes only the exponent of a binary floating-point number, so balancing
// adds no rounding error, barring underflow or overflow.
constexpr double eigen_radix = 2.0;
// A discriminant slightly below zero is taken as rounding of a double real root, not as a complex
// pair. The same bound later recognises the second member of a pair by its negative imaginary
// part.
constexpr double eigen_pair_discriminant = -1e-12;

inline bool eig_is_zero(double v) { return v >= -eigen_zero && v <= eigen_zero; }

[[noreturn]] void eigen_fail() { error_exit("Error calculating Eigen values/vectors"); }

// Complex division (ar + i ai) / (br + i bi).
void eig_cdiv(double ar, double ai, double br, double bi, double& cr, double& ci) {
    // Dividing through by the larger part of the divisor avoids squaring it, which could overflow.
    // (1 + 2i) / (3 + 4i) takes the second branch: r = 0.75, d = 6.25, result 0.44 + 0.08i. The
    // operands are copies, so the results may be written over them.
    if (std::fabs(br) >= std::fabs(bi)) {
        double r = bi / br, d = br + r * bi;
        cr = (ar + r * ai) / d;
        ci = (ai - r * ar) / d;
    } else {
        double r = br / bi, d = bi + r * br;
        cr = (r * ar + ai) / d;
        ci = (r * ai - ar) / d;
    }
}

// Swapping both the columns and the rows j and m is a similarity transform and leaves the
// eigenvalues as they are. The limits k and l skip parts that the earlier permutations have
// already cleared.
void eig_swap_rows_cols(int n, double** a, int j, int m, int k, int l) {
    for (int i = 0; i <= l; ++i) std::swap(a[i][j], a[i][m]);
    for (int i = k; i < n; ++i) std::swap(a[j][i], a[m][i]);
}

// Modulus computed from the ratio of the parts, so that large values are not squared: 3 and 4 give
// 4 * sqrt(1 + 0.5625) = 5. Parts within the tolerance count as 0.
double eig_cabs(double re, double im) {
    double x = std::fabs(re), y = std::fabs(im);
    if (eig_is_zero(x)) x = 0;
    if (eig_is_zero(y)) y = 0;
    double big = std::max(x, y), small = std::min(x, y);
    if (big == 0) return 0;
    double q = small / big;
    return big * std::sqrt(1 + q * q);
}

}  // namespace

// Permutes rows and columns so that isolated eigenvalues sit at the two ends, then scales the
// block between them. scale holds two kinds of value for eigen_balance_back: outside low..high the
// index swapped with, inside it the scaling factor.
void eigen_balance(int n, double** a, double* scale) {
    int k = 0, l = n - 1;
    // rows isolating an eigenvalue go to the bottom
    for (bool again = true; again && l >= 0;) {
        again = false;
        for (int j = l; j >= 0; --j) {
            // Row j isolates an eigenvalue when it has no entry off the diagonal within columns
            // 0..l.
            bool isolated = true;
            for (int i = 0; i <= l && isolated; ++i)
                if (i != j && !eig_is_zero(a[j][i])) isolated = false;
            if (!isolated) continue;
            scale[l] = j;
            if (j != l) eig_swap_rows_cols(n, a, j, l, k, l);
            if (l == 0) {
                // the last row left stands in the range low..high: a factor, not an index
                scale[0] = 1.0;
                eigen_low = k;
                eigen_high = l;
                return;
            }
            // Dropping a row and its column can isolate another, so the scan starts again on the
            // smaller block.
            --l;
            again = true;
            break;
        }
    }
    // columns isolating an eigenvalue go to the left
    for (bool again = true; again;) {
        again = false;
        for (int j = k; j <= l; ++j) {
            // The same test on columns, now limited to the rows k..l that remain.
            bool isolated = true;
            for (int i = k; i <= l && isolated; ++i)
                if (i != j && !eig_is_zero(a[i][j])) isolated = false;
            if (!isolated) continue;
            scale[k] = j;
            if (j != k) eig_swap_rows_cols(n, a, j, k, k, l);
            ++k;
            again = true;
            break;
        }
    }
    for (int i = k; i <= l; ++i) scale[i] = 1.0;
    const double b2 = eigen_radix * eigen_radix;
    for (bool noconv = true; noconv;) {
        noconv = false;
        for (int i = k; i <= l; ++i) {
            // c and r are the column and row sums without the diagonal, which a diagonal scaling
            // cannot change.
            double c = 0, r = 0;
            for (int j = k; j <= l; ++j) {
                if (j == i) continue;
                c += std::fabs(a[j][i]);
                r += std::fabs(a[i][j]);
            }
            // A zero sum cannot be balanced, and with c at 0 the doubling loop below would not
            // end.
            if (eig_is_zero(c) || eig_is_zero(r)) continue;
            // Finds the power of two that brings the column sum near the row sum; c moves by 4
            // because the column grows by f while the row shrinks by f. With c = 1 and r = 16, f
            // ends at 4 and both sums become 4.
            double g = r / eigen_radix, f = 1.0, s = c + r;
            while (c < g) {
                f *= eigen_radix;
                c *= b2;
            }
            g = r * eigen_radix;
            while (c >= g) {
                f /= eigen_radix;
                c /= b2;
            }
            // Scales only when the combined sum falls by more than 5 percent, so the loop stops
            // once little is left to gain. In the example above, 8 against 0.95 * 17 = 16.15 is a
            // clear gain.
            if ((c + r) / f >= 0.95 * s) continue;
            g = 1.0 / f;
            scale[i] *= f;
            noconv = true;
            // The row is multiplied by 1/f and the column by f, a similarity transform, so
            // eigenvalues stay the same and only the vectors need correcting later.
            for (int j = k; j < n; ++j) a[i][j] *= g;
            for (int j = 0; j <= l; ++j) a[j][i] *= f;
        }
    }
    eigen_low = k;
    eigen_high = l;
}

// Reduces the block low..high to zero below the first subdiagonal by elimination. Each row
// operation is paired with the inverse column operation to keep the eigenvalues. The row swaps go
// to interchanges, which is filled for low + 1 to high - 1 and read back by
// eigen_accumulate_transforms.
void eigen_to_hessenberg(int n, double** a, int* interchanges) {
    int low = eigen_low, high = eigen_high;
    for (int m = low + 1; m <= high - 1; ++m) {
        double x = 0;
        int i = m;
        // The largest entry in the column becomes the pivot, which keeps the multipliers at most 1
        // in size.
        for (int j = m; j <= high; ++j)
            if (std::fabs(a[j][m - 1]) > std::fabs(x)) {
                x = a[j][m - 1];
                i = j;
            }
        interchanges[m] = i;
        if (i != m) {
            for (int j = m - 1; j < n; ++j) std::swap(a[i][j], a[m][j]);
            for (int j = 0; j <= high; ++j) std::swap(a[j][i], a[j][m]);
        }
        // Nothing to eliminate in this column; dividing by such a pivot would blow up the
        // multipliers.
        if (eig_is_zero(x)) continue;
        for (i = m + 1; i <= high; ++i) {
            double y = a[i][m - 1];
            if (eig_is_zero(y)) continue;
            y /= x;
            // The multiplier is kept in the cell it has just cleared, where
            // eigen_accumulate_transforms looks for it.
            a[i][m - 1] = y;
            for (int j = m; j < n; ++j) a[i][j] -= y * a[m][j];
            for (int j = 0; j <= high; ++j) a[j][m] += y * a[j][i];
        }
    }
}

// Rebuilds in z the product of the elimination steps from the multipliers left under the
// subdiagonal of a and the recorded swaps. It must run before eigen_hqr2, which overwrites a.
void eigen_accumulate_transforms(int n, double** a, const int* interchanges, double** z) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) z[i][j] = i == j ? 1.0 : 0.0;
    int low = eigen_low, high = eigen_high;
    // Runs from the last step to the first, so each step acts on a part of z already built from
    // the later ones.
    for (int mp = high - 1; mp >= low + 1; --mp) {
        for (int i = mp + 1; i <= high; ++i) z[i][mp] = a[i][mp - 1];
        int i = interchanges[mp];
        if (i == mp) continue;
        // Applies the recorded swap: row i moves to row mp, and what remains of row i is a single
        // 1 in column mp.
        for (int j = mp; j <= high; ++j) {
            z[mp][j] = z[i][j];
            z[i][j] = 0;
        }
        z[i][mp] = 1.0;
    }
}

// Shifted QR iteration on the Hessenberg matrix H, with the transforms gathered in V, followed by
// back-substitution for the vectors. Eigenvalues go to d (real) and e (imaginary), and vectors to
// the columns of V, a complex pair using two neighbouring columns for its real and imaginary
// parts. H is destroyed. Returns 1 when the iterations run out, 0 otherwise.
int eigen_hqr2(int nn, double** H, double* d, double* e, double** V) {
    int low = eigen_low, high = eigen_high;
    double exshift = 0, p = 0, q = 0, r = 0, s = 0, z = 0, t, w, x, y;
    double norm = 0;
    for (int i = 0; i < nn; ++i) {
        // Rows outside low..high were isolated by balancing, so their eigenvalues are already on
        // the diagonal.
        if (i < low || i > high) {
            d[i] = H[i][i];
            e[i] = 0;
        }
        for (int j = std::max(i - 1, 0); j < nn; ++j) norm += std::fabs(H[i][j]);
    }
    // The budget of 30 * nn sweeps is shared by all eigenvalues, while iter counts sweeps since
    // the last one was found.
    int n = nn - 1, iter = 0, left = 30 * nn;
    while (n >= low) {
        int l = n;
        // Looks upwards for a subdiagonal entry that is negligible beside its diagonal neighbours;
        // the active block is then l..n. One row left gives a real eigenvalue, two give a pair,
        // more need another sweep.
        while (l > low) {
            s = std::fabs(H[l - 1][l - 1]) + std::fabs(H[l][l]);
            if (eig_is_zero(s)) s = norm;
            if (std::fabs((std::fabs(H[l][l - 1]) + s) - s) < eigen_zero) break;
            --l;
        }
        if (l == n) {
            // The exceptional shifts were subtracted from the diagonal, so their sum is added back
            // once an eigenvalue is split off.
            H[n][n] += exshift;
            d[n] = H[n][n];
            e[n] = 0;
            --n;
            iter = 0;
        } else if (l == n - 1) {
            // Solves the trailing 2 by 2 block from half the diagonal difference p and the
            // off-diagonal product w. For rows (2, 1) and (1, 2), p = 0 and w = 1, so z = 1 and
            // the eigenvalues are 3 and 1.
            w = H[n][n - 1] * H[n - 1][n];
            p = (H[n - 1][n - 1] - H[n][n]) / 2.0;
            q = p * p + w;
            z = std::sqrt(std::fabs(q));
            H[n][n] += exshift;
            H[n - 1][n - 1] += exshift;
            x = H[n][n];
            if (q >= eigen_pair_discriminant) {
                // Taking the sign of p avoids cancellation; the second root then comes from the
                // product of the roots, x - w / z.
                z = p >= 0 ? p + z : p - z;
                d[n - 1] = x + z;
                d[n] = d[n - 1];
                if (!eig_is_zero(z)) d[n] = x - w / z;
                e[n - 1] = e[n] = 0;
                x = H[n][n - 1];
                s = std::fabs(x) + std::fabs(z);
                if (!eig_is_zero(s)) {
                    p = x / s;
                    q = z / s;
                    r = std::sqrt(p * p + q * q);
                    p /= r;
                    q /= r;
                    // The rotation (p, q) makes the block upper triangular. It is applied to the
                    // rows and columns of H and to V, since the back-substitution needs the whole
                    // triangular form and not just the eigenvalues.
                    for (int j = n - 1; j < nn; ++j) {
                        z = H[n - 1][j];
                        H[n - 1][j] = q * z + p * H[n][j];
                        H[n][j] = q * H[n][j] - p * z;
                    }
                    for (int i = 0; i <= n; ++i) {
                        z = H[i][n - 1];
                        H[i][n - 1] = q * z + p * H[i][n];
                        H[i][n] = q * H[i][n] - p * z;
                    }
                    for (int i = low; i <= high; ++i) {
                        z = V[i][n - 1];
                        V[i][n - 1] = q * z + p * V[i][n];
                        V[i][n] = q * V[i][n] - p * z;
                    }
                }
            } else {
                // A conjugate pair, with the positive imaginary part stored first. Both the
                // back-substitution and eigen_real_general rely on that order.
                d[n - 1] = d[n] = x + p;
                e[n - 1] = z;
                e[n] = -z;
            }
            n -= 2;
            iter = 0;
        } else {
            if (left-- <= 0) return 1;
            x = H[n][n];
            y = w = 0;
            if (l < n) {
                y = H[n - 1][n - 1];
                w = H[n][n - 1] * H[n - 1][n];
            }
            // An exceptional shift after 10 and 20 sweeps without success, to break a cycle in
            // which the ordinary shifts make no progress. What is subtracted from the diagonal is
            // remembered in exshift.
            if (iter == 10 || iter == 20) {
                exshift += x;
                for (int i = low; i <= n; ++i) H[i][i] -= x;
                s = std::fabs(H[n][n - 1]) + std::fabs(H[n - 1][n - 2]);
                x = y = 0.75 * s;
                w = -0.4375 * s * s;
            }
            ++iter;
            // Searches upwards for two small consecutive subdiagonal entries, so that the sweep
            // can start at row m instead of l. p, q and r are the first column of the double
            // shift, scaled by their sum to avoid overflow.
            int m = n - 2;
            while (m >= l) {
                z = H[m][m];
                r = x - z;
                s = y - z;
                p = (r * s - w) / H[m + 1][m] + H[m][m + 1];
                q = H[m + 1][m + 1] - z - r - s;
                r = H[m + 2][m + 1];
                s = std::fabs(p) + std::fabs(q) + std::fabs(r);
                p /= s;
                q /= s;
                r /= s;
                if (m == l) break;
                double tst1 = std::fabs(p) * (std::fabs(H[m - 1][m - 1]) + std::fabs(z) +
                                              std::fabs(H[m + 1][m + 1]));
                double tst2 = tst1 + std::fabs(H[m][m - 1]) * (std::fabs(q) + std::fabs(r));
                if (std::fabs(tst2 - tst1) < eigen_zero) break;
                --m;
            }
            // Clears what lies below the subdiagonal from row m + 2 on, where old multipliers or
            // the previous sweep may have left values.
            for (int i = m + 2; i <= n; ++i) {
                H[i][i - 2] = 0;
                if (i > m + 2) H[i][i - 3] = 0;
            }
            for (int k = m; k <= n - 1; ++k) {
                // The reflection spans three rows, except in the last step, where row k + 2 would
                // lie outside the block and r is taken as 0.
                bool notlast = k != n - 1;
                if (k != m) {
                    p = H[k][k - 1];
                    q = H[k + 1][k - 1];
                    r = notlast ? H[k + 2][k - 1] : 0.0;
                    x = std::fabs(p) + std::fabs(q) + std::fabs(r);
                    if (eig_is_zero(x)) continue;
                    p /= x;
                    q /= x;
                    r /= x;
                }
                s = std::sqrt(p * p + q * q + r * r);
                // Giving s the sign of p makes p + s an addition of like signs, so no digits are
                // lost.
                if (p < 0) s = -s;
                if (eig_is_zero(s)) continue;
                if (k != m)
                    H[k][k - 1] = -s * x;
                else if (l != m)
                    H[k][k - 1] = -H[k][k - 1];
                p += s;
                x = p / s;
                y = q / s;
                z = r / s;
                q /= p;
                r /= p;
                // Runs to the last column, beyond the active block, because the full triangular
                // form is needed for the vectors.
                for (int j = k; j < nn; ++j) {
                    p = H[k][j] + q * H[k + 1][j];
                    if (notlast) {
                        p += r * H[k + 2][j];
                        H[k + 2][j] -= p * z;
                    }
                    H[k][j] -= p * x;
                    H[k + 1][j] -= p * y;
                }
                // Below row k + 3 these columns are zero in Hessenberg form, so the column update
                // can stop there.
                for (int i = 0; i <= std::min(n, k + 3); ++i) {
                    p = x * H[i][k] + y * H[i][k + 1];
                    if (notlast) {
                        p += z * H[i][k + 2];
                        H[i][k + 2] -= p * r;
                    }
                    H[i][k] -= p;
                    H[i][k + 1] -= p * q;
                }
                for (int i = low; i <= high; ++i) {
                    p = x * V[i][k] + y * V[i][k + 1];
                    if (notlast) {
                        p += z * V[i][k + 2];
                        V[i][k + 2] -= p * r;
                    }
                    V[i][k] -= p;
                    V[i][k + 1] -= p * q;
                }
            }
        }
    }
    // A matrix that is zero within the tolerance has nothing to substitute; V keeps the
    // accumulated transforms as its vectors.
    if (norm < eigen_zero) return 0;
    // back-substitution for the vectors of the upper triangular form
    for (n = nn - 1; n >= 0; --n) {
        p = d[n];
        q = e[n];
        if (eig_is_zero(q)) {
            int l = n;
            // The vector's last component is set to 1 and the others are solved upwards. They are
            // written over column n of H, which the vectors still to come, for smaller n, do not
            // read.
            H[n][n] = 1.0;
            for (int i = n - 1; i >= 0; --i) {
                w = H[i][i] - p;
                r = 0;
                for (int j = l; j <= n; ++j) r += H[i][j] * H[j][n];
                // Row i is the second of a complex pair and cannot be solved alone. Its w and r
                // are kept in z and s for the next pass, which solves both rows together.
                if (e[i] < eigen_pair_discriminant) {
                    z = w;
                    s = r;
                    continue;
                }
                l = i;
                if (eig_is_zero(e[i])) {
                    if (!eig_is_zero(w))
                        H[i][n] = -r / w;
                    else {
                        // a tiny value the norm no longer notices
                        double tiny = norm;
                        if (tiny > eigen_zero)
                            do tiny *= 0.01;
                            while (norm + tiny != norm);
                        H[i][n] = -r / tiny;
                    }
                } else {
                    x = H[i][i + 1];
                    y = H[i + 1][i];
                    // q is the determinant of the 2 by 2 system for the pair. The second unknown
                    // is taken from the equation with the larger divisor.
                    q = (d[i] - p) * (d[i] - p) + e[i] * e[i];
                    t = (x * s - z * r) / q;
                    H[i][n] = t;
                    if (std::fabs(x) > std::fabs(z))
                        H[i + 1][n] = (-r - w * t) / x;
                    else
                        H[i + 1][n] = (-s - y * t) / z;
                }
                t = std::fabs(H[i][n]);
                // True once 1/t vanishes beside t, roughly above 1e8 in double precision. The
                // column is then scaled down before further products can overflow; an eigenvector
                // may have any length.
                if (t > eigen_zero && 1 / t + t == t)
                    for (int j = i; j <= n; ++j) H[j][n] /= t;
            }
        } else if (q < eigen_pair_discriminant) {
            // Reached at the second member of a pair, and handles both: column n - 1 takes the
            // real part of the vector and column n the imaginary part. When the loop then meets
            // the first member, its positive q fits neither branch.
            int l = n - 1;
            if (std::fabs(H[n][n - 1]) > std::fabs(H[n - 1][n])) {
                H[n - 1][n - 1] = q / H[n][n - 1];
                H[n - 1][n] = -(H[n][n] - p) / H[n][n - 1];
            } else
                eig_cdiv(0.0, -H[n - 1][n], H[n - 1][n - 1] - p, q, H[n - 1][n - 1],
                         H[n - 1][n]);
            // Fixes the last component of the vector at 0 + 1i, the free scale of a complex
            // eigenvector.
            H[n][n - 1] = 0;
            H[n][n] = 1.0;
            double ra, sa, vr, vi;
            for (int i = n - 2; i >= 0; --i) {
                ra = sa = 0;
                for (int j = l; j <= n; ++j) {
                    ra += H[i][j] * H[j][n - 1];
                    sa += H[i][j] * H[j][n];
                }
                w = H[i][i] - p;
                if (e[i] < eigen_pair_discriminant) {
                    z = w;
                    r = ra;
                    s = sa;
                    continue;
                }
                l = i;
                if (eig_is_zero(e[i]))
                    eig_cdiv(-ra, -sa, w, q, H[i][n - 1], H[i][n]);
                else {
                    x = H[i][i + 1];
                    y = H[i + 1][i];
                    // vr + i vi is the complex determinant of the pair's system. If it vanishes, a
                    // value negligible beside the matrix is put in its place so that the division
                    // can go ahead.
                    vr = (d[i] - p) * (d[i] - p) + e[i] * e[i] - q * q;
                    vi = (d[i] - p) * 2.0 * q;
                    if (eig_is_zero(vr) && eig_is_zero(vi)) {
                        double tiny = norm * (std::fabs(w) + std::fabs(q) + std::fabs(x) +
                                              std::fabs(y) + std::fabs(z));
                        vr = tiny;
                        if (tiny > eigen_zero) {
                            double base = tiny;
                            do vr *= 0.01;
                            while (base + vr != base);
                        }
                    }
                    eig_cdiv(x * r - z * ra + q * sa, x * s - z * sa - q * ra, vr, vi,
                             H[i][n - 1], H[i][n]);
                    if (std::fabs(x) > std::fabs(z) + std::fabs(q)) {
                        H[i + 1][n - 1] = (-ra - w * H[i][n - 1] + q * H[i][n]) / x;
                        H[i + 1][n] = (-sa - w * H[i][n] - q * H[i][n - 1]) / x;
                    } else
                        eig_cdiv(-r - y * H[i][n - 1], -s - y * H[i][n], z, q, H[i + 1][n - 1],
                                 H[i + 1][n]);
                }
                // The same guard against overflow as for real vectors, applied to both columns
                // with one factor so that real and imaginary parts stay in proportion.
                t = std::max(std::fabs(H[i][n - 1]), std::fabs(H[i][n]));
                if (t > eigen_zero && 1 / t + t == t)
                    for (int j = i; j <= n; ++j) {
                        H[j][n - 1] /= t;
                        H[j][n] /= t;
                    }
            }
        }
    }
    // Rows outside low..high took no part in the transforms, so their components come straight
    // from the triangular solution.
    for (int i = 0; i < nn; ++i)
        if (i < low || i > high)
            for (int j = i; j < nn; ++j) V[i][j] = H[i][j];
    // Multiplies the accumulated transforms by the triangular vectors in place. Going from the
    // last column down is required: column j uses columns up to j, which must still hold their old
    // values.
    for (int j = nn - 1; j >= low; --j)
        for (int i = low; i <= high; ++i) {
            z = 0;
            for (int k = low; k <= std::min(j, high); ++k) z += V[i][k] * H[k][j];
            V[i][j] = z;
        }
    return 0;
}

// Turns vectors of the balanced matrix into vectors of the original one: first the scaling is
// undone on rows low..high, then the swaps, in the reverse of the order in which eigen_balance
// made them.
void eigen_balance_back(int n, const double* scale, double** z) {
    int low = eigen_low, high = eigen_high;
    for (int i = low; i <= high; ++i)
        for (int j = 0; j < n; ++j) z[i][j] *= scale[i];
    for (int ii = 0; ii < n; ++ii) {
        int i = ii;
        if (i >= low && i <= high) continue;
        // Below low the order is turned round, since those swaps were made upwards from 0. With
        // low = 2, high = 4 and n = 6 the rows are visited as 1, 0, 5.
        if (i < low) i = low - 1 - ii;
        int k = static_cast<int>(scale[i]);
        if (k == i) continue;
        std::swap_ranges(z[i], z[i] + n, z[k]);
    }
}

// ---------------------------------------------------------------------------------------------
// LU decomposition (Crout, implicit pivoting), real and complex

void lu_decompose_real(int n, double** a, int* order, double* parity) {
    // Factors a in place with row interchanges: the upper factor on and above the diagonal, the
    // lower one below it with an implied diagonal of 1. order records the swaps for lu_solve_real,
    // and parity, which may be null, receives +1 or -1 for an even or odd number of them.
    char* mark = ram_low_mark();
    double* vv = ram_low_array<double>(static_cast<uint64_t>(n));
    double sign = 1;
    for (int i = 0; i < n; ++i) {
        double big = 0;
        // Each row's largest entry sets its scale for choosing pivots. A row of zeros means a
        // singular matrix and ends the command.
        for (int j = 0; j < n; ++j) big = std::max(big, std::fabs(a[i][j]));
        if (big < eigen_zero) eigen_fail();
        vv[i] = 1 / big;
    }
    // Crout's step: the entry less the products of factors already found, which is why the loops
    // below go column by column and from the top down.
    auto crout = [&](int i, int j, int upto) {
        double sum = a[i][j];
        for (int k = 0; k < upto; ++k) sum -= a[i][k] * a[k][j];
        a[i][j] = sum;
    };
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) crout(i, j, i);
        double big = 0;
        int imax = j;
        for (int i = j; i < n; ++i) {
            crout(i, j, j);
            // Pivots are compared relative to their row's scale. Between rows (1, 1000) and (1, 1)
            // the second wins, 1 against 0.001, though the entries are equal.
            double dum = vv[i] * std::fabs(a[i][j]);
            if (dum >= big) {
                big = dum;
                imax = i;
            }
        }
        if (j != imax) {
            std::swap_ranges(a[imax], a[imax] + n, a[j]);
            sign = -sign;
            // Row j's scale moves with the row; the one for the chosen pivot is no longer needed
            // and is simply overwritten.
            vv[imax] = vv[j];
        }
        order[j] = imax;
        // A vanishing pivot is replaced by the tolerance so that the divisions go through.
        if (eig_is_zero(a[j][j])) a[j][j] = eigen_zero;
        if (j != n - 1)
            for (int i = j + 1; i < n; ++i) a[i][j] /= a[j][j];
    }
    if (parity) *parity = sign;
    ram_release_low(mark);
}

// Solves for one right-hand side using the factors and order from lu_decompose_real, leaving the
// solution in b. The swaps are undone as the forward pass goes along.
void lu_solve_real(int n, double** a, const int* order, double* b) {
    // ii marks the first nonzero element of b; the products before it are skipped. This pays off
    // for the unit columns used to build an inverse.
    int ii = -1;
    for (int i = 0; i < n; ++i) {
        int ip = order[i];
        double sum = b[ip];
        b[ip] = b[i];
        if (ii >= 0)
            for (int j = ii; j < i; ++j) sum -= a[i][j] * b[j];
        else if (sum != 0)
            ii = i;
        b[i] = sum;
    }
    for (int i = n - 1; i >= 0; --i) {
        double sum = b[i];
        for (int j = i + 1; j < n; ++j) sum -= a[i][j] * b[j];
        b[i] = sum / a[i][i];
    }
}

namespace {

inline void eig_cmul(double ar, double ai, double br, double bi, double& cr, double& ci) {
    double r = ar * br - ai * bi;
    ci = ar * bi + ai * br;
    cr = r;
}

}  // namespace

// The same method as lu_decompose_real for complex entries stored in pairs: column j has its real
// part at 2 * j and its imaginary part at 2 * j + 1, so each row holds 2 * n doubles.
void lu_decompose_complex(int n, double** a, int* order, double* parity) {
    char* mark = ram_low_mark();
    double* vv = ram_low_array<double>(static_cast<uint64_t>(n));
    double sign = 1;
    for (int i = 0; i < n; ++i) {
        double big = 0;
        for (int j = 0; j < n; ++j) big = std::max(big, eig_cabs(a[i][2 * j], a[i][2 * j + 1]));
        if (big < eigen_zero) eigen_fail();
        vv[i] = 1 / big;
    }
    // Crout's step: a[i][j] less the products of the factors found before it
    auto crout = [&](int i, int j, int upto) {
        double sr = a[i][2 * j], si = a[i][2 * j + 1];
        for (int k = 0; k < upto; ++k) {
            double pr, pi;
            eig_cmul(a[i][2 * k], a[i][2 * k + 1], a[k][2 * j], a[k][2 * j + 1], pr, pi);
            sr -= pr;
            si -= pi;
        }
        a[i][2 * j] = sr;
        a[i][2 * j + 1] = si;
    };
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) crout(i, j, i);
        double big = 0;
        int imax = j;
        for (int i = j; i < n; ++i) {
            crout(i, j, j);
            double dum = vv[i] * eig_cabs(a[i][2 * j], a[i][2 * j + 1]);
            if (dum >= big) {
                big = dum;
                imax = i;
            }
        }
        if (j != imax) {
            std::swap_ranges(a[imax], a[imax] + 2 * n, a[j]);
            sign = -sign;
            vv[imax] = vv[j];
        }
        order[j] = imax;
        // The pivot is replaced only when both parts vanish; a purely imaginary pivot is a valid
        // divisor.
        if (eig_is_zero(a[j][2 * j]) && eig_is_zero(a[j][2 * j + 1])) {
            a[j][2 * j] = eigen_zero;
            a[j][2 * j + 1] = 0;
        }
        // The pivot is copied once, and eig_cdiv takes its operands by value, so each quotient can
        // be written back over its own cell.
        double pr = a[j][2 * j], pi = a[j][2 * j + 1];
        for (int i = j + 1; i < n; ++i)
            eig_cdiv(a[i][2 * j], a[i][2 * j + 1], pr, pi, a[i][2 * j], a[i][2 * j + 1]);
    }
    if (parity) *parity = sign;
    ram_release_low(mark);
}

// Forward and back substitution as in lu_solve_real, with b holding n pairs of real and imaginary
// parts.
void lu_solve_complex(int n, double** a, const int* order, double* b) {
    int ii = -1;
    for (int i = 0; i < n; ++i) {
        int ip = order[i];
        double sr = b[2 * ip], si = b[2 * ip + 1];
        b[2 * ip] = b[2 * i];
        b[2 * ip + 1] = b[2 * i + 1];
        if (ii >= 0)
            for (int j = ii; j < i; ++j) {
                double pr, pi;
                eig_cmul(a[i][2 * j], a[i][2 * j + 1], b[2 * j], b[2 * j + 1], pr, pi);
                sr -= pr;
                si -= pi;
            }
        else if (sr != 0 || si != 0)
            ii = i;
        b[2 * i] = sr;
        b[2 * i + 1] = si;
    }
    for (int i = n - 1; i >= 0; --i) {
        double sr = b[2 * i], si = b[2 * i + 1];
        for (int j = i + 1; j < n; ++j) {
            double pr, pi;
            eig_cmul(a[i][2 * j], a[i][2 * j + 1], b[2 * j], b[2 * j + 1], pr, pi);
            sr -= pr;
            si -= pi;
        }
        eig_cdiv(sr, si, a[i][2 * i], a[i][2 * i + 1], b[2 * i], b[2 * i + 1]);
    }
}

// ---------------------------------------------------------------------------------------------
// The decomposition and its uses

int eigen_real_general(int n, double** A, double* wr, double* wi, double** U, double** Uinv,
                       double** Uc, double** Ucinv) {
    // Runs the stages in their fixed order, then inverts the matrix of vectors. Returns 0 when all
    // eigenvalues are real, with the vectors in U and Uinv, and 1 when some are complex, with them
    // in Uc and Ucinv; Uinv is then not filled. A is destroyed. Work space is released at the end,
    // so results must live in the caller's arrays.
    char* mark = ram_low_mark();
    double* scale = ram_low_array_zero<double>(static_cast<uint64_t>(n));
    int* inter = ram_low_array_zero<int>(static_cast<uint64_t>(n));
    int* order = ram_low_array_zero<int>(static_cast<uint64_t>(n));
    eigen_balance(n, A, scale);
    eigen_to_hessenberg(n, A, inter);
    eigen_accumulate_transforms(n, A, inter, U);
    if (eigen_hqr2(n, A, wr, wi, U)) eigen_fail();
    eigen_balance_back(n, scale, U);
    bool complex = false;
    for (int i = 0; i < n; ++i)
        if (!eig_is_zero(wi[i])) complex = true;
    if (!complex) {
        double** lu = ram_rows_of<double>(n, n);
        double* col = ram_low_array<double>(static_cast<uint64_t>(n));
        // The factorisation overwrites its input and U is itself a result, so a copy is factored.
        for (int i = 0; i < n; ++i) std::memcpy(lu[i], U[i], sizeof(double) * n);
        lu_decompose_real(n, lu, order, nullptr);
        for (int k = 0; k < n; ++k) {
            // Solving for column k of the identity gives column k of the inverse.
            for (int i = 0; i < n; ++i) col[i] = i == k;
            lu_solve_real(n, lu, order, col);
            for (int i = 0; i < n; ++i) Uinv[i][k] = col[i];
        }
        ram_release_low(mark);
        return 0;
    }
    for (int k = 0; k < n; ++k) {
        if (eig_is_zero(wi[k]))
            for (int i = 0; i < n; ++i) {
                Uc[i][2 * k] = U[i][k];
                Uc[i][2 * k + 1] = 0;
            }
        else if (wi[k] > 0 && k + 1 < n) {
            // For a pair, columns k and k + 1 of U hold the real and imaginary parts of one
            // vector. They are expanded into that vector and its conjugate, and the extra ++k
            // steps over the second member.
            for (int i = 0; i < n; ++i) {
                Uc[i][2 * k] = Uc[i][2 * k + 2] = U[i][k];
                Uc[i][2 * k + 1] = U[i][k + 1];
                Uc[i][2 * k + 3] = -U[i][k + 1];
            }
            ++k;
        }
    }
    double** lu = ram_rows_of<double>(n, 2 * n);
    double* col = ram_low_array<double>(2 * static_cast<uint64_t>(n));
    for (int i = 0; i < n; ++i) std::memcpy(lu[i], Uc[i], sizeof(double) * 2 * n);
    lu_decompose_complex(n, lu, order, nullptr);
    for (int k = 0; k < n; ++k) {
        // Column k of the identity in paired storage: a 1 at the real part 2 * k and 0 elsewhere.
        for (int i = 0; i < 2 * n; ++i) col[i] = i == 2 * k;
        lu_solve_complex(n, lu, order, col);
        for (int i = 0; i < n; ++i) {
            Ucinv[i][2 * k] = col[2 * i];
            Ucinv[i][2 * k + 1] = col[2 * i + 1];
        }
    }
    ram_release_low(mark);
    return 1;
}

namespace {

// Pointers into the low arena; they are valid until the caller releases the mark, which it has to
// take before calling eigen_work.
struct eigen_work_rec {
    double **a, **U, **Uinv, **Uc, **Ucinv;
    double *wr, *wi;
};

eigen_work_rec eigen_work(int n, double** src) {
    eigen_work_rec w;
    w.a = ram_rows_of<double>(n, n);
    // The decomposition destroys its input, so it is given a copy and the caller's matrix stays as
    // it was.
    for (int i = 0; i < n; ++i) std::memcpy(w.a[i], src[i], sizeof(double) * n);
    w.U = ram_rows_of<double>(n, n, true);
    w.Uinv = ram_rows_of<double>(n, n, true);
    w.Uc = ram_rows_of<double>(n, 2 * n, true);
    w.Ucinv = ram_rows_of<double>(n, 2 * n, true);
    w.wr = ram_low_array_zero<double>(static_cast<uint64_t>(n));
    w.wi = ram_low_array_zero<double>(static_cast<uint64_t>(n));
    return w;
}

}  // namespace

// Returns 1 on success and 0 for complex eigenvalues, the reverse of eigen_real_general; in the
// latter case c and evals are left untouched. The products U[i][k] * Uinv[k][j] are stored once,
// so that exp(tQ)[i][j] for any t is the sum over k of c times exp(t * evals[k]). With n = 4, the
// entry for i = 1, j = 2, k = 3 is at 27.
int rate_matrix_eigen_cijk(int n, double** Q, double* c, double* evals) {
    char* mark = ram_low_mark();
    eigen_work_rec w = eigen_work(n, Q);
    if (eigen_real_general(n, w.a, w.wr, w.wi, w.U, w.Uinv, w.Uc, w.Ucinv)) {
        ram_release_low(mark);
        return 0;
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) c[(i * n + j) * n + k] = w.U[i][k] * w.Uinv[k][j];
    for (int k = 0; k < n; ++k) evals[k] = w.wr[k];
    ram_release_low(mark);
    return 1;
}

// Computes R = exp(tA) as U diag(exp(t * lambda)) Uinv; t = 0 gives the identity up to rounding.
// last_correl_r tells the caller which path was taken, 1 for real eigenvalues and 0 for complex
// ones. A is copied first, so it is left unchanged unless R is the same matrix.
void matrix_exp_eigen(int n, double** A, double** R, double t) {
    char* mark = ram_low_mark();
    eigen_work_rec w = eigen_work(n, A);
    if (!eigen_real_general(n, w.a, w.wr, w.wi, w.U, w.Uinv, w.Uc, w.Ucinv)) {
        last_correl_r = 1.0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double sum = 0;
                for (int k = 0; k < n; ++k)
                    sum += w.U[i][k] * w.Uinv[k][j] * std::exp(t * w.wr[k]);
                R[i][j] = sum;
            }
    } else {
        // the real part of Uc diag(e^(t lambda)) Uc^-1, with the complex eigenvalues
        last_correl_r = 0.0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double sum = 0;
                for (int k = 0; k < n; ++k) {
                    double pr, pi, er, ei;
                    eig_cmul(w.Uc[i][2 * k], w.Uc[i][2 * k + 1], w.Ucinv[k][2 * j],
                             w.Ucinv[k][2 * j + 1], pr, pi);
                    // exp(t(a + bi)) has modulus exp(ta) and angle tb. Only the real part of each
                    // term is summed, since for a real matrix the imaginary parts of conjugate
                    // pairs cancel.
                    double m = std::exp(t * w.wr[k]);
                    er = m * std::cos(t * w.wi[k]);
                    ei = m * std::sin(t * w.wi[k]);
                    sum += pr * er - pi * ei;
                }
                R[i][j] = sum;
            }
    }
    ram_release_low(mark);
}

}  // namespace zem
