// The Mk passes of complexes of linked characters: down and up vectors over the recoded states
// with the complex's own transition matrices, the root with the complex's priors, the value
// across one branch, and the pruning pass with one length on every branch. No output; the
// vectors of the terminals and the priors come from the links.
#include "data/data.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "likelihood/jc_lik.h"
#include "likelihood/mk_lik.h"
#include "likelihood/xlik.h"
#include "links/links.h"
#include <cmath>

namespace zem {

double*** xlik_dn = nullptr;
double*** xlik_up = nullptr;
double** xpriors = nullptr;
double **xprobl = nullptr, **xprobr = nullptr, **xprobn = nullptr;
double **xlik_sdn = nullptr, **xlik_sup = nullptr;
void (*xlik_prob_matrix_hook)(int k, double** out, double t) = nullptr;
const double* (*xlik_branch_exponentials_hook)(int k, const double* up, const double* dn, double* w,
                                               double& above) = nullptr;

namespace {

constexpr double xlik_zero_loglik = -1e21;
double* xlik_fa = nullptr;  // what each child brings across its branch
double* xlik_fb = nullptr;
// The branch being prepared (xlik_branch_prepare): per complex its exponentials' weights and
// eigenvalues (null where its matrices are formed at each length).
double** xlik_bw = nullptr;
const double** xlik_bev = nullptr;
double* xlik_babove = nullptr;

// out[s] = sum over j of P[s][j] v[j] (by rows), or of P[j][s] v[j] (by columns: v at the top of
// the branch, out at its lower end).
void xlik_apply(int r, double** P, const double* v, double* out, bool by_columns) {
    for (int s = 0; s < r; ++s) {
        double sum = 0;
        if (by_columns)
            for (int j = 0; j < r; ++j) sum += P[j][s] * v[j];
        else
            for (int j = 0; j < r; ++j) sum += P[s][j] * v[j];
        out[s] = sum;
    }
}

// out = (P1 a) x (P2 b) entry by entry, rescaled when small; returns the log factor taken out.
double xlik_combine(int r, double** P1, const double* a, bool a_by_columns, double** P2,
                    const double* b, double* out) {
    double* fa = xlik_fa;
    double* fb = xlik_fb;
    xlik_apply(r, P1, a, fa, a_by_columns);
    xlik_apply(r, P2, b, fb, false);
    double m = 0;
    for (int s = 0; s < r; ++s) {
        out[s] = fa[s] * fb[s];
        if (out[s] > m) m = out[s];
    }
    if (m > 0 && m < 1e-150) {
        for (int s = 0; s < r; ++s) out[s] /= m;
        return std::log(m);
    }
    return 0;
}

// A down vector of complex i from two children a and b with lengths ta and tb.
void xlik_down_step(int i, int a, int b, double ta, double tb, double* out, double& scale) {
    int r = xlik_states(i);
    if (r < 2) {
        out[0] = 1.0;
        scale = 0;
        return;
    }
    xlik_prob_matrix(i, xprobl, ta);
    xlik_prob_matrix(i, xprobr, tb);
    scale = xlik_combine(r, xprobl, xlik_dn[i][a], false, xprobr, xlik_dn[i][b], out) +
            xlik_sdn[i][a] + xlik_sdn[i][b];
}

// ln of the complex's likelihood from root vector v with log factor ls; false when it is 0.
bool xlik_root_log(int i, const double* v, double ls, double& out) {
    double L = 0;
    for (int s = 0; s < xlik_states(i); ++s) L += xpriors[i][s] * v[s];
    if (!(L > 0)) return false;
    out = std::log(L) + ls;
    return true;
}

void xlik_members_value(int i, double value) {
    const xnuc_rec& x = xnuc[i];
    for (int m = 0; m < x.num_members; ++m) char_neg_loglik[x.member_list[m]] = value;
}

}  // namespace

void xlik_prob_matrix(int k, double** out, double t) {
    if (xlik_prob_matrix_hook) xlik_prob_matrix_hook(k, out, t);
}

bool xlik_available() {
    return inappnucs > 0 && xnuc && xlik_prob_matrix_hook && xlik_dn && xlik_up && xpriors;
}

void xlik_require_tables() {
    if (inappnucs > 0 && !xlik_available())
        error_exit("Internal error: the complexes were not packed for likelihoods");
}

int xlik_states(int k) { return xnuc[k].num_states; }

double xlik_work_units() {
    if (!xlik_available()) return 0;
    double units = 0;
    for (int k = 0; k < inappnucs; ++k)
        units += static_cast<double>(xlik_states(k)) * xlik_states(k);
    return units;
}

int xlik_weight(int k) {
    const xnuc_rec& x = xnuc[k];
    return x.num_members > 0 ? static_cast<int>(charcodes[x.member_list[0]].weight) : 0;
}

void xlik_alloc_work() {
    if (inappnucs <= 0) return;
    int r = 1;
    for (int k = 0; k < inappnucs; ++k)
        if (xlik_states(k) > r) r = xlik_states(k);
    xprobl = ram_rows_of<double>(r, r, true);
    xprobr = ram_rows_of<double>(r, r, true);
    xprobn = ram_rows_of<double>(r, r, true);
    xlik_fa = ram_low_array_zero<double>(static_cast<uint64_t>(r));
    xlik_fb = ram_low_array_zero<double>(static_cast<uint64_t>(r));
    xlik_bw = ram_rows_of<double>(inappnucs, r, true);
    xlik_bev = ram_low_array_zero<const double*>(static_cast<uint64_t>(inappnucs));
    xlik_babove = ram_low_array_zero<double>(static_cast<uint64_t>(inappnucs));
    xlik_sdn = ram_rows_of<double>(inappnucs, nodz, true);
    xlik_sup = ram_rows_of<double>(inappnucs, nodz, true);
}

void xlik_down_pass_node(int x) {
    int a = lik_lef[x], b = lik_rig[x];
    for (int i = 0; i < inappnucs; ++i)
        xlik_down_step(i, a, b, blen[a], blen[b], xlik_dn[i][x], xlik_sdn[i][x]);
}

void xlik_up_pass_node(int x) {
    int a = lanx[x], s = lik_sis[x];
    for (int i = 0; i < inappnucs; ++i) {
        int r = xlik_states(i);
        double* out = xlik_up[i][x];
        if (r < 2) {
            out[0] = 1.0;
            xlik_sup[i][x] = 0;
            continue;
        }
        if (a == nt) {
            // the root sits in the middle of the joined branch (blen[s] holds the sum here)
            xlik_prob_matrix(i, xprobl, blen[s] / 2);
            double m = 0;
            for (int j = 0; j < r; ++j) {
                double sum = 0;
                for (int q = 0; q < r; ++q) sum += xprobl[j][q] * xlik_dn[i][s][q];
                out[j] = xpriors[i][j] * sum;
                if (out[j] > m) m = out[j];
            }
            double scale = xlik_sdn[i][s];
            if (m > 0 && m < 1e-150) {
                for (int j = 0; j < r; ++j) out[j] /= m;
                scale += std::log(m);
            }
            xlik_sup[i][x] = scale;
            continue;
        }
        xlik_prob_matrix(i, xprobr, lanx[a] == nt ? blen[a] / 2 : blen[a]);
        xlik_prob_matrix(i, xprobl, blen[s]);
        xlik_sup[i][x] = xlik_combine(r, xprobr, xlik_up[i][a], true, xprobl, xlik_dn[i][s], out) +
                         xlik_sup[i][a] + xlik_sdn[i][s];
    }
}

void xlik_root_vectors() {
    int l = lik_lef[nt], r = lik_rig[nt];
    for (int i = 0; i < inappnucs; ++i)
        xlik_down_step(i, l, r, blen[l], blen[r], xlik_up[i][nt], xlik_sup[i][nt]);
}

double xlik_root_total(bool from_root_vectors, bool write) {
    double total = 0;
    for (int i = 0; i < inappnucs; ++i) {
        const xnuc_rec& x = xnuc[i];
        if (xlik_states(i) < 2) {
            if (write) xlik_members_value(i, 0);
            continue;
        }
        const double* v = from_root_vectors ? xlik_up[i][nt] : xlik_dn[i][nt];
        double ls = from_root_vectors ? xlik_sup[i][nt] : xlik_sdn[i][nt];
        double lnL;
        if (!xlik_root_log(i, v, ls, lnL)) {
            if (write) xlik_members_value(i, 0);
            total += xlik_zero_loglik;
            continue;
        }
        total += xlik_weight(i) * (lnL - lik_constadd);
        if (write && x.num_members > 0) xlik_members_value(i, (lik_constadd - lnL) / x.num_members);
    }
    return total;
}

namespace {

// Complex i's share of the log-likelihood where its likelihood across the branch of x is L.
double xlik_branch_share(int i, int x, double L) {
    if (std::isnan(L)) error_exit("Sorry... likelihoods are not representable numbers...");
    if (!(L > 0)) return xlik_zero_loglik;
    double lnL = std::log(L) + xlik_sdn[i][x] + xlik_sup[i][x];
    return xlik_weight(i) * (lnL - lik_constadd);
}

// up' P(t) dn of complex i across the branch of x, with its matrix at t.
double xlik_branch_by_matrix(int i, int x, double t) {
    const int r = xlik_states(i);
    xlik_prob_matrix(i, xprobl, t);
    const double* dn = xlik_dn[i][x];
    const double* up = xlik_up[i][x];
    double L = 0;
    for (int s = 0; s < r; ++s) {
        double sum = 0;
        for (int j = 0; j < r; ++j) sum += xprobl[s][j] * dn[j];
        L += up[s] * sum;
    }
    return L;
}

}  // namespace

double xlik_branch_total(int x) {
    double total = 0;
    for (int i = 0; i < inappnucs; ++i)
        if (xlik_states(i) >= 2)
            total += xlik_branch_share(i, x, xlik_branch_by_matrix(i, x, blen[x]));
    return total;
}

void xlik_branch_prepare(int x) {
    for (int i = 0; i < inappnucs; ++i)
        xlik_bev[i] = xlik_states(i) >= 2 && xlik_branch_exponentials_hook
                          ? xlik_branch_exponentials_hook(i, xlik_up[i][x], xlik_dn[i][x],
                                                          xlik_bw[i], xlik_babove[i])
                          : nullptr;
}

double xlik_branch_at(int x, double t) {
    double total = 0;
    for (int i = 0; i < inappnucs; ++i) {
        const int r = xlik_states(i);
        if (r < 2) continue;
        double L = 0;
        const double* ev = xlik_bev[i];
        if (ev && t > xlik_babove[i]) {
            const double* w = xlik_bw[i];
            for (int m = 0; m < r; ++m) L += w[m] * std::exp(ev[m] * t);
        } else
            L = xlik_branch_by_matrix(i, x, t);
        total += xlik_branch_share(i, x, L);
    }
    return total;
}

// The pruning pass of complex i with length x on every branch (x / 2 on the two at the root);
// minus its log-likelihood, lik_constadd taken out, or 1e21 when the likelihood is 0.
double xlik_single_length_prune(int i, double x) {
    int r = xlik_states(i);
    if (r < 2) return 0;
    xlik_prob_matrix(i, xprobl, x);
    xlik_prob_matrix(i, xprobr, x / 2);
    for (int n = lik_npre - 1; n >= 0; --n) {
        int y = lik_pre[n];
        if (y < nt) continue;
        double** P = y == nt ? xprobr : xprobl;
        int a = lik_lef[y], b = lik_rig[y];
        xlik_sdn[i][y] = xlik_combine(r, P, xlik_dn[i][a], false, P, xlik_dn[i][b], xlik_dn[i][y]) +
                         xlik_sdn[i][a] + xlik_sdn[i][b];
    }
    double lnL;
    if (!xlik_root_log(i, xlik_dn[i][nt], xlik_sdn[i][nt], lnL)) return 1e21;
    return -(lnL - lik_constadd);
}

double xlik_single_length_total(double x) {
    double total = 0;
    for (int i = 0; i < inappnucs; ++i) {
        const xnuc_rec& nuc = xnuc[i];
        if (xlik_states(i) < 2) {
            xlik_members_value(i, 0);
            continue;
        }
        double v = xlik_single_length_prune(i, x);
        if (v >= 1e21) {
            xlik_members_value(i, 0);
            continue;
        }
        total -= xlik_weight(i) * v;
        if (nuc.num_members > 0) xlik_members_value(i, v / nuc.num_members);
    }
    return total;
}

}  // namespace zem
