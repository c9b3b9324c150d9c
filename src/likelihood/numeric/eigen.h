// Eigenvalues and eigenvectors of a real general square matrix (balancing, reduction to
// Hessenberg form, shifted QR, back-transformation), the inverse of the eigenvector matrix by
// LU decomposition, and the two uses built on them: the coefficients of transition
// probabilities of a rate matrix, and the matrix exponential. Matrices are row-pointer tables;
// complex ones hold (real, imaginary) pairs. Scratch comes from the low end of the arena.
#pragma once

namespace zem {

// Values within this of zero count as zero.
constexpr double eigen_zero = 1e-20;

// The balancing range of the decomposition in progress.
extern int eigen_low, eigen_high;

// A is overwritten. All eigenvalues real: U, Uinv filled, returns 0; else Uc, Ucinv (n rows of
// 2n doubles) filled, returns 1. A complex pair takes two positions, positive imaginary first.
int eigen_real_general(int n, double** A, double* wr, double* wi, double** U, double** Uinv,
                       double** Uc, double** Ucinv);
// c[((i n) + j) n + k] = U[i][k] Uinv[k][j], evals = the eigenvalues; 0 (c not filled) when
// some eigenvalue is complex. Q is left unchanged.
int rate_matrix_eigen_cijk(int n, double** Q, double* c, double* evals);
// R = exp(tA); A is left unchanged. last_correl_r: 1 all eigenvalues real, 0 otherwise.
void matrix_exp_eigen(int n, double** A, double** R, double t);

void eigen_balance(int n, double** a, double* scale);
void eigen_to_hessenberg(int n, double** a, int* interchanges);
void eigen_accumulate_transforms(int n, double** a, const int* interchanges, double** z);
int eigen_hqr2(int n, double** h, double* wr, double* wi, double** z);
void eigen_balance_back(int n, const double* scale, double** z);

// Crout LU in place with scaled partial pivoting; the row interchanges into order and the
// parity (+1 or -1) into *parity when it is not null.
void lu_decompose_real(int n, double** a, int* order, double* parity);
void lu_solve_real(int n, double** a, const int* order, double* b);
void lu_decompose_complex(int n, double** a, int* order, double* parity);
void lu_solve_complex(int n, double** a, const int* order, double* b);

}  // namespace zem
