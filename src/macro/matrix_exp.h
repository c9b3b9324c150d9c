// The exponential e^(tQ) of a square matrix of doubles (scaling and squaring with a diagonal
// Padé approximant), the small matrix routines it needs, and the workers of "matexp" and
// "mateexp". Matrices are row-pointer tables taken from the low end of the arena.
#pragma once

namespace zem {

// Set once the long-branch warning has been shown; never reset.
extern int warned_bad_pade;

double factorial(int n);
void set_identity_matrix(int n, double** m);
// r = a·b; r may be a or b.
void matrix_multiply(int n, double** a, double** b, double** r);
void matrix_scale(int n, double** a, double** r, double s);
void matrix_add(int n, double** a, double** b, double** r);
// Doolittle factors of a, without pivoting: a is overwritten with them, l gets the unit lower
// triangle, u the upper triangle and the diagonal.
void lu_decompose(int n, double** a, double** l, double** u);
void forward_substitute(int n, double** l, double* b);
void back_substitute(int n, double** u, double* y);
// x = a⁻¹·b; a is destroyed.
void matrix_solve(int n, double** a, double** b, double** x);
// The smallest order q ≥ 1 whose Padé error bound for ‖A‖₁ ≤ 1/2 is within tol; 0 when
// tol ≥ 8.
int pade_order_for_tolerance(double tol);
// Halvings needed to bring the norm s down to 1/2 or below.
int scaling_halvings(double s);
void divide_matrix_pow2(int n, double** m, int j);

// x = e^(tQ); q is left unchanged, x is the caller's.
void matrix_exponential(int n, double** q, double** x, double t);
// x = e^a by a (q, q) Padé approximant; a is scaled in place.
void pade_exponential(int n, double** a, int q, double** x);

// The worker of "matexp" and "mateexp": variable m (already shifted by the private offset)
// exponentiated with the multiplier t into the target array of the running assignment, by
// exponential(n, q, x, t) (matrix_exponential when null).
using matrix_exp_fn = void (*)(int n, double** q, double** x, double t);
void expr_matexp(int m, double t, matrix_exp_fn exponential = nullptr);

}  // namespace zem
