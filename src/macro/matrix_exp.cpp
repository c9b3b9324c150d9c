// The matrix exponential by scaling and squaring with a diagonal Padé approximant: the matrix
// is halved until its 1-norm is at most 1/2 (the bound the orders are chosen for), the
// approximant D⁻¹N is solved by LU, and the result squared back. Also the worker of "matexp".
#include "macro/matrix_exp.h"
#include "macro/expr_args.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "macro/macro_store.h"
#include <cmath>

namespace zem {

int warned_bad_pade = 0;

static double** matexp_rows(int n) {
    return reinterpret_cast<double**>(ram_alloc_rows(n, n, static_cast<int32_t>(sizeof(double))));
}

double factorial(int n) {
    double f = 1.0;
    for (int i = 2; i <= n; ++i) f *= static_cast<double>(i);
    return f;
}

void set_identity_matrix(int n, double** m) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) m[i][j] = i == j ? 1.0 : 0.0;
}

void matrix_multiply(int n, double** a, double** b, double** r) {
    if (n < 1) return;
    char* mark = ram_low_mark();
    double** p = matexp_rows(n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0.0;
            for (int k = 0; k < n; ++k) s += a[i][k] * b[k][j];
            p[i][j] = s;
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) r[i][j] = p[i][j];
    ram_release_low(mark);
}

void matrix_scale(int n, double** a, double** r, double s) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) r[i][j] = a[i][j] * s;
}

void matrix_add(int n, double** a, double** b, double** r) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) r[i][j] = a[i][j] + b[i][j];
}

void lu_decompose(int n, double** a, double** l, double** u) {
    for (int k = 0; k < n; ++k)
        for (int i = k + 1; i < n; ++i) {
            a[i][k] /= a[k][k];
            for (int j = k + 1; j < n; ++j) a[i][j] -= a[i][k] * a[k][j];
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            l[i][j] = j < i ? a[i][j] : (i == j ? 1.0 : 0.0);
            u[i][j] = j >= i ? a[i][j] : 0.0;
        }
}

void forward_substitute(int n, double** l, double* b) {
    for (int i = 0; i < n; ++i) {
        double s = b[i];
        for (int k = 0; k < i; ++k) s -= l[i][k] * b[k];
        b[i] = s / l[i][i];
    }
}

void back_substitute(int n, double** u, double* y) {
    for (int i = n - 1; i >= 0; --i) {
        double s = y[i];
        for (int k = i + 1; k < n; ++k) s -= u[i][k] * y[k];
        y[i] = s / u[i][i];
    }
}

void matrix_solve(int n, double** a, double** b, double** x) {
    if (n < 1) return;
    char* mark = ram_low_mark();
    double** l = matexp_rows(n);
    double** u = matexp_rows(n);
    double* col = static_cast<double*>(ram_alloc_low(sizeof(double) * static_cast<uint64_t>(n)));
    lu_decompose(n, a, l, u);
    for (int c = 0; c < n; ++c) {
        for (int i = 0; i < n; ++i) col[i] = b[i][c];
        forward_substitute(n, l, col);
        back_substitute(n, u, col);
        for (int i = 0; i < n; ++i) x[i][c] = col[i];
    }
    ram_release_low(mark);
}

int pade_order_for_tolerance(double tol) {
    if (tol >= 8.0) return 0;
    for (int q = 1;; ++q) {
        double f = factorial(q);
        double bound = std::pow(2.0, 3 - 2 * q) * f * f / (factorial(2 * q) * factorial(2 * q + 1));
        if (bound <= tol || q >= 20) return q;
    }
}

int scaling_halvings(double s) {
    int j = 0;
    // A norm that is no finite number cannot be brought down; its result is not a number anyway.
    if (!std::isfinite(s)) return 0;
    while (s > 0.5) {
        s /= 2.0;
        ++j;
    }
    return j;
}

void divide_matrix_pow2(int n, double** m, int j) {
    double d = std::ldexp(1.0, j);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k) m[i][k] /= d;
}

// The largest sum of absolute values down a column.
static double matexp_one_norm(int n, double** a) {
    double best = 0.0;
    for (int j = 0; j < n; ++j) {
        double s = 0.0;
        for (int i = 0; i < n; ++i) s += std::fabs(a[i][j]);
        if (!(s <= best)) best = s;
    }
    return best;
}

void pade_exponential(int n, double** a, int q, double** x) {
    if (n < 1) return;
    char* mark = ram_low_mark();
    double** d = matexp_rows(n);
    double** num = matexp_rows(n);
    double** p = matexp_rows(n);
    double** w = matexp_rows(n);
    set_identity_matrix(n, d);
    set_identity_matrix(n, num);
    set_identity_matrix(n, p);
    int j = scaling_halvings(matexp_one_norm(n, a));
    divide_matrix_pow2(n, a, j);
    double c = 1.0;
    for (int k = 1; k <= q; ++k) {
        c = c * (q - k + 1) / ((2.0 * q - k + 1) * k);
        matrix_multiply(n, a, p, p);
        matrix_scale(n, p, w, c);
        matrix_add(n, num, w, num);
        if (k & 1) matrix_scale(n, w, w, -1.0);
        matrix_add(n, d, w, d);
    }
    matrix_solve(n, d, num, x);
    for (int s = 0; s < j; ++s) matrix_multiply(n, x, x, x);
    // Rounding leaves tiny negative residues where a transition probability is 0: they are
    // cleared; a negative entry beyond rounding is the exponential's own value and stays.
    double most = 0.0;
    for (int r = 0; r < n; ++r)
        for (int k = 0; k < n; ++k)
            if (std::fabs(x[r][k]) > most) most = std::fabs(x[r][k]);
    double residue = 1e-12 * (most > 1.0 ? most : 1.0);
    for (int r = 0; r < n; ++r)
        for (int k = 0; k < n; ++k)
            if (x[r][k] < 0 && x[r][k] > -residue) x[r][k] = 0.0;
    ram_release_low(mark);
}

void matrix_exponential(int n, double** q, double** x, double t) {
    if (n < 1) return;
    double tol = 1e-7;
    if (t >= 5.0) {
        if (!warned_bad_pade)
            warn_user("Please beware... transition probabilities of very long\nbranches calculated "
                      "under Pade's approximmation are\nvery inaccurate. If possible, use Eigen "
                      "vectors and values,\nand/or shorter branches.");
        warned_bad_pade = 1;
        if (t <= 10.0) tol = 1e-9;
    }
    char* mark = ram_low_mark();
    double** b = matexp_rows(n);
    matrix_scale(n, q, b, t);
    pade_exponential(n, b, pade_order_for_tolerance(tol), x);
    ram_release_low(mark);
}

// The first cell of row i of the two-dimensional array at cell v, checked to hold n cells.
static int matexp_row_cell(int v, int i, int n) {
    long long first = cell_as_number(v + i);
    if (first < 0 || first + n > Maxvars) error_exit("Variable does not exist");
    return static_cast<int>(first);
}

void expr_matexp(int m, double t, matrix_exp_fn exponential) {
    take_subarray_target();
    dims_already_checked = 1;
    if (!macprotmod) error_exit("Matrix exponential available only with protection mode 1 or 2");
    int d = var_dims(m);
    if (d < 2 || (macprotmod == 2 && d > 2))
        error_exit("Matrix exponential requires 2-dimensional arrays");
    int target = shifted_liststart;
    if (var_dims(target) < 2 || var_dim_size(target, 0) != var_dim_size(m, 0) ||
        var_dim_size(target, 1) != var_dim_size(m, 1))
        error_exit("Both arrays must have same dimensions");
    int n = static_cast<int>(var_dim_size(m, 0));
    if (var_dim_size(m, 1) != static_cast<uint32_t>(n))
        error_exit("Matrix exponential requires square arrays");
    if (n < 1) return;
    char* mark = ram_low_mark();
    double** a = matexp_rows(n);
    double** x = matexp_rows(n);
    for (int i = 0; i < n; ++i) {
        int row = matexp_row_cell(m, i, n);
        for (int k = 0; k < n; ++k) a[i][k] = cell_value(row + k);
    }
    // Every row of the target is checked before the first is written.
    int* target_rows = ram_low_array<int>(static_cast<uint64_t>(n));
    for (int i = 0; i < n; ++i) target_rows[i] = matexp_row_cell(target, i, n);
    (exponential ? exponential : matrix_exponential)(n, a, x, t);
    // Integer cells refuse a value that is no finite number: that refusal comes before any
    // cell is written.
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k) check_storable_value(x[i][k]);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k) store_cell_value(target_rows[i] + k, x[i][k]);
    ram_release_low(mark);
}

}  // namespace zem
