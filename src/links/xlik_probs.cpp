// Transition probabilities and priors of complexes under likelihood: the tables of a likelihood
// packing, the state sets each member can reach alone, P(t) from buffered matrices (with
// interpolation), from the eigen decomposition of the rate matrix or by a Pade exponential,
// the priors with their fix, detailed balance, and the printed priors and probabilities.
#include "data/data.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "likelihood/likelihood.h"
#include "likelihood/numeric/eigen.h"
#include "likelihood/xlik.h"
#include "links/links.h"
#include "links/xlik_tables.h"
#include "macro/matrix_exp.h"
#include "macro/macro.h"
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zem {

// The tables below are indexed by complex and together form one packing. xlik_alloc_pointer_tables
// makes the outer arrays and xlik_alloc_complex_tables the tables of one complex. The state sets
// and Q must be in place before xlik_complete_packing, which derives the decompositions, buffers
// and priors from them. xlik_forget_tables drops the pointers.
xmember_rec*** xbastab = nullptr;
xuser_rec*** xusptab = nullptr;
double*** xlqmat = nullptr;
double*** xprob = nullptr;
double**** xprob_buffer = nullptr;
double** xl_evals = nullptr;
double** xl_cijk = nullptr;
// Null until xlik_complete_packing allocates it, so readers test the pointer before the entry. An
// entry of 1 means that xl_cijk and xl_evals hold a decomposition of that complex's Q; 0 sends the
// complex to the matrix exponential.
uint8_t* exp_with_eigens = nullptr;
// A nonzero entry forces the long-branch route to the priors. It has to be set before
// xlik_complete_packing, which resets it to 0 once the priors are computed.
uint8_t* xlispenal = nullptr;
// Indexed by character, one bit per state: the states a member may take when it turns from
// inapplicable to applicable.
uint32_t* startset = nullptr;

namespace {

// Scratch for the exponentials of eigenvalue times length, sized for the largest complex and
// shared between complexes, so two calls of prob_matrix_from_eigen must not overlap.
double* xl_EigValexp = nullptr;
double** xprob_long = nullptr;  // the long-branch matrix of the priors

uint32_t all_states(int c) {
    const uint32_t n = charcodes[c].num_states;
    // A shift by 32 is undefined for a 32-bit value, hence the separate case for a full word. With
    // 3 states the mask is 8 - 1 = 7.
    return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1;
}

// The buffered branch length m of B (lengths crowd near 0).
double buffer_x(int d, int B) {
    // The result is a fraction of the longest buffered length, with d = B - m, so d = B gives 0
    // and d = 0 gives 1. With B = 10, buffers 1, 5 and 9 fall at about 0.053, 0.333 and 0.818, so
    // the gaps widen with length.
    return 1.0 - (static_cast<double>(d) / (d + 10)) * (static_cast<double>(B + 10) / B);
}

void copy_table(int S, double** from, double** to) {
    // prob_matrix can be asked to write into xprob[k] itself. Returning here avoids a memcpy of a
    // row onto itself, which is undefined.
    if (from == to) return;
    for (int i = 0; i < S; ++i) std::memcpy(to[i], from[i], sizeof(double) * static_cast<size_t>(S));
}

// The result goes to xprob[k] whatever the caller's final destination is, so the matrix that stood
// there before is lost.
void direct_prob_matrix(int k, double t) {
    const int S = xnuc[k].num_states;
    if (exp_with_eigens && exp_with_eigens[k])
        prob_matrix_from_eigen(S, xl_cijk[k], xl_evals[k], xprob[k], t);
    else
        matrix_exponential(S, xlqmat[k], xprob[k], t);
}

// P(t) of complex k into out, interpolated between the buffers when t lies within them.
void prob_matrix(int k, double** out, double t) {
    const int S = xnuc[k].num_states;
    const int B = buffer_probmat;
    const double L = buffer_probmat_max;
    // Without buffers, or beyond the longest buffered length, P(t) is computed directly.
    // xlik_complete_packing depends on the test of B: it sets buffer_probmat to 0 while it fills
    // the buffers.
    if (!B || t > L || !xprob_buffer || !xprob_buffer[k]) {
        direct_prob_matrix(k, t);
        copy_table(S, xprob[k], out);
        return;
    }
    double*** buf = xprob_buffer[k];
    // The last buffer is P(L) itself, so lengths this close to L need no interpolation.
    if (t >= L - 1e-7) {
        copy_table(S, buf[B], out);
        return;
    }
    const double x = t / L;
    // This inverts buffer_x: d / (d + 10) = a gives d = 10a / (1 - a), and the cell starts at B -
    // d, truncated. With B = 10 and x = 0.5, a is 0.25, d is 3.33 and i is 6. Buffers 6 and 7 lie
    // at 0.429 and 0.538, which makes f 0.65.
    const double a = (1 - x) * B / (B + 10);
    int i = static_cast<int>(B - 10 * a / (1 - a));
    // Rounding at the two ends could push i out of range; the clamps keep both i and i + 1 within
    // 0..B.
    if (i < 0) i = 0;
    if (i > B - 1) i = B - 1;
    const int d = B - i;
    const double xi = buffer_x(d, B), xi1 = buffer_x(d - 1, B);
    const double f = (x - xi) / (xi1 - xi);
    // The finer scheme needs a third buffer at i - 1 or i + 2. In the first and last cells one of
    // these does not exist, so plain linear interpolation is used there too.
    if (!xprecision || i < 1 || i >= B - 1) {
        for (int r = 0; r < S; ++r)
            for (int c = 0; c < S; ++c) {
                double bi = buf[i][r][c], v = bi + (buf[i + 1][r][c] - bi) * f;
                // An exact zero is replaced by a tiny positive number, so interpolated cells are
                // not exactly zero.
                out[r][c] = v == 0 ? 1e-99 : v;
            }
        return;
    }
    // The third buffer is taken from the side nearer to x: the one after the cell when x is at
    // 0.45 of it or further, otherwise the one before it.
    const bool ahead = f >= 0.45;
    const int j = ahead ? i + 2 : i - 1;
    const double xj = buffer_x(B - j, B);
    for (int r = 0; r < S; ++r)
        for (int c = 0; c < S; ++c) {
            const double bi = buf[i][r][c], bi1 = buf[i + 1][r][c], bj = buf[j][r][c];
            // The line through the two buffers on that side is extended to x, which brings in the
            // curvature that the straight line across the cell misses.
            const double e = ahead ? bi1 - (bj - bi1) * (xi1 - x) / (xj - xi1)
                                   : bi + (bi - bj) * (x - xi) / (xi - xj);
            // The linear value weighs five times the extrapolated one: 0.25 and 0.28 give (1.25 +
            // 0.28) / 6 = 0.255. Extrapolation can fall below zero, so the floor on the next line
            // also catches negative values.
            const double v = (5 * (bi + (bi1 - bi) * f) + e) / 6;
            out[r][c] = v <= 0 ? 1e-99 : v;
        }
}

// Decides whether the priors can be a product over members. That product assumes that members can
// start in their full set of states and that no combination narrows the set; otherwise the priors
// have to be read from P(t) on a long branch.
bool uses_long_branch_priors(int k) {
    const xnuc_rec& x = xnuc[k];
    if (xlispenal[k]) return true;
    for (int m = 0; m < x.num_members; ++m) {
        const int c = x.member_list[m];
        if (startset[c] != charcodes[c].states_present) return true;
    }
    for (int s = 0; s < x.num_states; ++s)
        for (int m = 0; m < x.num_members; ++m) {
            const uint32_t set = xbastab[k][s][m].states;
            // An empty set belongs to an inapplicable member and says nothing about restrictions.
            // A set of 011 against a start set of 111 is enough to choose the long branch.
            if (set && set != startset[x.member_list[m]]) return true;
        }
    return false;
}

bool complex_is_directional(int k) {
    if (!dependence_model) return true;
    // The first member's model stands for the whole complex. With dependence_model 0 the complex
    // counts as directional without looking at the members.
    return (char_dep_model[xnuc[k].member_list[0]] & 2) != 0;
}

// Makes the priors of a complex sum to 1 in place. Sums within 1e-7 of 1 are left alone;
// directional complexes first try to put the whole correction on the restricted combinations, and
// what remains is divided by the total.
void fix_priors(int k) {
    const xnuc_rec& x = xnuc[k];
    double* p = xpriors[k];
    const int S = x.num_states;
    double sum = 0;
    for (int s = 0; s < S; ++s) sum += p[s];
    const double d = 1 - sum;
    if (d >= -1e-7 && d <= 1e-7) return;
    if (complex_is_directional(k)) {
        double in_a = 0, out_a = 0;
        std::vector<char> a(static_cast<size_t>(S), 0);
        for (int s = 0; s < S; ++s) {
            for (int m = 0; m < x.num_members; ++m)
                if (xbastab[k][s][m].flags & 1) a[static_cast<size_t>(s)] = 1;
            (a[static_cast<size_t>(s)] ? in_a : out_a) += p[s];
        }
        if (in_a > 0) {
            // The unrestricted combinations keep their priors and the others absorb the
            // difference. With 0.5 outside and 0.4 inside, the factor is (1 - 0.5) / 0.4 = 1.25
            // and the inside part becomes 0.5.
            const double factor = (1 - out_a) / in_a;
            double fixed = 0;
            for (int s = 0; s < S; ++s) {
                if (a[static_cast<size_t>(s)]) p[s] *= factor;
                fixed += p[s];
            }
            if (fixed >= 1 - 1e-7 && fixed <= 1 + 1e-7) {
                // Bit 2 of warnd_hard_rules records that the warning was given, so further
                // complexes are corrected without repeating it.
                if (!(warnd_hard_rules & 2)) {
                    warnd_hard_rules |= 2;
                    std::snprintf(aprinbuf, sizeof aprinbuf,
                                  "Prior probabilities for complex %i are difficult to "
                                  "calculate;\nthey did not sum up to 1, and were fixed (at step "
                                  "%i of routine),\nbut they can't be guaranteed to represent "
                                  "the rules exactly.\nSetting \"lset sprob ind;\" might avoid "
                                  "this problem.",
                                  k, 1);
                    warn_user(aprinbuf);
                }
                return;
            }
            // The priors have just been rescaled, so the division below must use their new total
            // and not the one taken at the start.
            sum = fixed;
        }
    }
    // With a total of zero there is nothing to scale, and the priors stay as they are.
    if (sum > 0)
        for (int s = 0; s < S; ++s) p[s] /= sum;
}

// The member's name or number, and a state of it, in a column of the given width.
void print_column_heads(const xnuc_rec& x, int cols, int wchar, int wstate, int lead) {
    for (int m = 0; m < x.num_members; ++m) {
        const int c = x.member_list[m];
        // The blanks span the row labels of the table below, so that the heads stand over their
        // numbers; lead is 0 when the table has no row labels.
        out_blanks(lead);
        for (int s = 0; s < cols; ++s) {
            print_strings(" ");
            print_char_column(c, wchar);
            print_strings(":");
            print_state_column(c, x.member_states[s][m], wstate);
        }
        print_newline();
    }
}

// " %.6f" right-aligned in a cell of width w.
void print_number_cell(double v, int w) {
    char number[48];
    std::snprintf(number, sizeof number, " %.6f", v);
    // The number is formatted first and padded second, so the width covers its leading blank too.
    // The padding does not cut, so a number wider than w shifts the rest of its line.
    std::snprintf(aprinbuf, sizeof aprinbuf, "%*s", w, number);
    print_strings(aprinbuf);
}

}  // namespace

void xlik_alloc_pointer_tables() {
    // At least one entry is requested, so the arrays have a valid size even when there are no
    // complexes.
    const uint64_t n = static_cast<uint64_t>(inappnucs > 0 ? inappnucs : 1);
    xbastab = ram_low_array_zero<xmember_rec**>(n);
    xusptab = ram_low_array_zero<xuser_rec**>(n);
    xlqmat = ram_low_array_zero<double**>(n);
    xprob = ram_low_array_zero<double**>(n);
    xprob_buffer = ram_low_array_zero<double***>(n);
    xl_evals = ram_low_array_zero<double*>(n);
    xl_cijk = ram_low_array_zero<double*>(n);
    exp_with_eigens = nullptr;
    xlik_dn = ram_low_array_zero<double**>(n);
    xlik_up = ram_low_array_zero<double**>(n);
    xpriors = ram_low_array_zero<double*>(n);
    xlispenal = ram_low_array_zero<uint8_t>(n);
    startset = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(nc) + 1);
    // Members start unrestricted; the loop below then removes states. Since the masks are copied
    // here, widen_state_space_for_likelihood has to run earlier, or the start sets would look
    // restricted.
    for (int c = 0; c < nc; ++c) startset[c] = charcodes[c].states_present;
    // the states a member cannot take on becoming applicable; rules that together exclude
    // every state would leave the member no way to arise
    for (int c = 0; c < nc; ++c) {
        if (isinnuc[c] < 0) continue;
        for (int d = 0; d < LinkList[c].count; ++d) {
            const link_def_rec& ld = LinkList[c].defs[d];
            if (ld.kind || !ld.start_exclusion) continue;
            // Exclusions add up over a member's definitions: with 111 present, excluding 001 and
            // 100 leaves 010. An empty result is reported as an error.
            startset[c] &= ~ld.start_exclusion;
            if (!startset[c])
                error_printf("The initial states given for character %i when it\nchanges from "
                             "inapplicable to applicable allow\nno possible states!\nPlease "
                             "revise your dependence definitions and try again...",
                             c);
        }
    }
    // The hooks stay null until xlik_complete_packing has filled the tables they read.
    xlik_prob_matrix_hook = nullptr;
    xlik_branch_exponentials_hook = nullptr;
}

// Needs the outer arrays of xlik_alloc_pointer_tables. It sets neutral values; the state sets and
// Q are filled by later calls.
void xlik_alloc_complex_tables(int k) {
    const xnuc_rec& x = xnuc[k];
    const int S = x.num_states > 0 ? x.num_states : 1, M = x.num_members;
    xpriors[k] = ram_low_array_zero<double>(static_cast<uint64_t>(S));
    // There is one row more than there are combinations, and the loop below initialises that extra
    // row as well.
    xbastab[k] = ram_rows_of<xmember_rec>(S + 1, M, true);
    for (int s = 0; s <= S; ++s)
        for (int m = 0; m < M; ++m) {
            // A word of ones means no restriction until init_member_state_sets narrows it, and
            // partner -1 means that the member has none, which is how classify tests it.
            xbastab[k][s][m].states = 0xFFFFFFFFu;
            xbastab[k][s][m].partner = -1;
        }
    xusptab[k] = ram_rows_of<xuser_rec>(S, S, true);
    for (int i = 0; i < S; ++i)
        for (int j = 0; j < S; ++j) xusptab[k][i][j].value = -1.0;
    xlqmat[k] = ram_rows_of<double>(S, S, true);
    xprob[k] = ram_rows_of<double>(S, S, true);
    xprob_buffer[k] = nullptr;
    if (buffer_probmat > 0) {
        // Buffers run from 0 to buffer_probmat inclusive, one for each end of the interpolation
        // cells.
        xprob_buffer[k] = ram_low_array<double**>(static_cast<uint64_t>(buffer_probmat) + 1);
        for (int b = 0; b <= buffer_probmat; ++b) xprob_buffer[k][b] = ram_rows_of<double>(S, S, true);
    }
    xlik_dn[k] = ram_rows_of<double>(nodz, S, true);
    xlik_up[k] = ram_rows_of<double>(nodz, S, true);
}

// For each combination c and member j, collects the states that j can show while the other members
// stay as they are. With two binary members and all of 00, 01, 10 and 11 allowed, the first member
// of 00 gets both states; without 10 it keeps just state 0.
void init_member_state_sets(int k) {
    const xnuc_rec& x = xnuc[k];
    const int S = x.num_states, M = x.num_members;
    int32_t** ms = x.member_states;
    for (int c = 0; c < S; ++c)
        for (int j = 0; j < M; ++j)
            xbastab[k][c][j].states = ms[c][j] < 0 ? 0u : 1u << ((ms[c][j] & 0x3FFFFFF) % 32);
    for (int j = 0; j < M; ++j)
        for (int c = 0; c < S; ++c) {
            uint32_t add = 0;
            for (int c2 = 0; c2 < S; ++c2) {
                if (ms[c2][j] == ms[c][j] || ms[c2][j] < 0) continue;
                bool alone = true;
                // Another member blocks the change when it has a state in both combinations and
                // the states differ. Being inapplicable in one of them does not count as a change.
                for (int o = 0; o < M && alone; ++o)
                    if (o != j && ms[c2][o] != ms[c][o] && ms[c2][o] >= 0 && ms[c][o] >= 0)
                        alone = false;
                if (alone) add |= 1u << ((ms[c2][j] & 0x3FFFFFF) % 32);
            }
            xbastab[k][c][j].states |= add;
        }
}

// c is a block of n * n * n coefficients in which cell (i, j) owns n consecutive values starting
// at (i * n + j) * n; with n = 4, cell (1, 2) starts at 24. The exponentials are computed once for
// the whole matrix, in scratch that must have been allocated by xlik_complete_packing.
void prob_matrix_from_eigen(int n, const double* c, const double* evals, double** out, double t) {
    double* e = xl_EigValexp;
    for (int m = 0; m < n; ++m) e[m] = std::exp(evals[m] * t);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double* cij = c + (static_cast<size_t>(i) * n + j) * n;
            double sum = 0;
            for (int m = 0; m < n; ++m) sum += cij[m] * e[m];
            // Rounding can leave a probability slightly below zero, so negative sums become 0.
            out[i][j] = sum < 0 ? 0 : sum;
        }
}

// up' P(t) dn = sum over s, j of up[s] dn[j] sum over m of c[s][j][m] e^(evals[m] t)
const double* xlik_branch_exponentials_of(int k, const double* up, const double* dn, double* w,
                                          double& above) {
    // A null result tells the caller that this complex has no decomposition; above and w are then
    // left untouched.
    if (!exp_with_eigens || !exp_with_eigens[k] || !xl_cijk[k]) return nullptr;
    // lengths within the buffers take their interpolated matrices
    above = buffer_probmat && xprob_buffer && xprob_buffer[k] ? buffer_probmat_max : -1;
    const int S = xnuc[k].num_states;
    // w must have room for one number per combination. Once it is filled, trying another length
    // takes one exponential per eigenvalue and no new matrix.
    for (int m = 0; m < S; ++m) w[m] = 0;
    for (int s = 0; s < S; ++s) {
        if (up[s] == 0) continue;
        for (int j = 0; j < S; ++j) {
            const double f = up[s] * dn[j];
            if (f == 0) continue;
            const double* c = xl_cijk[k] + (static_cast<size_t>(s) * S + j) * S;
            for (int m = 0; m < S; ++m) w[m] += f * c[m];
        }
    }
    return xl_evals[k];
}

// A null out selects xprob[k]. This is the function installed as the matrix hook.
void xlik_prob_matrix_of(int k, double** out, double t) { prob_matrix(k, out ? out : xprob[k], t); }

void xlik_fill_prob_matrix(int k, double t) { prob_matrix(k, xprob[k], t); }

// Fills xpriors[k] by one of two routes and then normalises. It needs the state sets and Q, and
// for the long branch also the decomposition or buffers, so it runs late in the packing.
void complex_prior_probs(int k) {
    const xnuc_rec& x = xnuc[k];
    const int S = x.num_states;
    double* p = xpriors[k];
    if (uses_long_branch_priors(k)) {
        if (exp_with_eigens && exp_with_eigens[k]) {
            xlik_prob_matrix_of(k, xprob_long, 100.0);
        } else {
            // The Pade route takes a much shorter branch, 6 against 100. If no warning was
            // recorded yet, warned_bad_pade is held at 2 during this call and returned to 0, so a
            // later call finds it unchanged.
            const bool hold = warned_bad_pade == 0;
            if (hold) warned_bad_pade = 2;
            xlik_prob_matrix_of(k, xprob_long, 6.0);
            if (hold) warned_bad_pade = 0;
        }
        // On a long branch the rows of P(t) approach the same equilibrium frequencies whatever the
        // starting combination, so row 0 is enough.
        for (int s = 0; s < S; ++s) p[s] = xprob_long[0][s];
    } else {
        for (int s = 0; s < S; ++s) {
            double v = 1;
            for (int m = 0; m < x.num_members; ++m) {
                const int c = x.member_list[m];
                const int32_t code = x.member_states[s][m];
                // an inapplicable member adds no factor: its states are its superordinates'
                if (!xbastab[k][s][m].states || code < 0) continue;
                // Members are independent here, so their priors multiply: two binary members with
                // equal frequencies give 0.5 * 0.5 = 0.25 per combination.
                v *= member_state_prior(c, charcodes[c].states_present, (code & 0x3FFFFFF) % 32);
            }
            p[s] = v;
        }
    }
    fix_priors(k);
}

// Tests detailed balance, p[i] P[i][j] = p[j] P[j][i], on whatever xprob[k] holds, so the caller
// must have filled that matrix and the priors. Priors of 0.25 and 0.75 with P of 0.3 and 0.1 give
// a ratio of 0.075 / 0.075 = 1.
int is_not_time_reversible(int k) {
    const int S = xnuc[k].num_states;
    const double* p = xpriors[k];
    double** P = xprob[k];
    for (int i = 0; i < S; ++i)
        for (int j = 0; j < S; ++j) {
            const double r = P[i][j] * p[i] / (P[j][i] * p[j]);
            // If both products are zero the ratio is not a number, both comparisons fail and the
            // pair counts as balanced.
            if (r > 1.0001 || r < 0.9999) return 1;
        }
    return 0;
}

void print_combination_priors(int k, double t, int wchar, int wstate) {
    const xnuc_rec& x = xnuc[k];
    const int S = x.num_states;
    // This overwrites xprob[k], also when t is 0 and just the priors are printed.
    xlik_fill_prob_matrix(k, t);
    if (write_tables_to_arrays) {
        if (t <= 0)
            copy_double_table_to_array(S, xpriors[k]);
        else
            for (int r = 0; r < S; ++r) copy_double_table_to_array(S, xprob[k][r]);
    }
    if (t == 0)
        std::snprintf(aprinbuf, sizeof aprinbuf, "\nComplex %i, Prior Probability of combinations:\n\n", k);
    else
        std::snprintf(aprinbuf, sizeof aprinbuf, "\nComplex %i, probs. for branch length %.6f:\n\n", k, t);
    print_strings(aprinbuf);
    // A cell holds a blank, the name, a colon and the state; a row label is the same without the
    // blank. With widths 8 and 4 they take 14 and 13 columns.
    const int w = wchar + wstate + 2;
    const int lead = t == 0 ? 0 : wchar + wstate + 1;
    print_column_heads(x, S, wchar, wstate, lead);
    for (int i = 0; i < lead + S * w; ++i) print_strings("-");
    print_newline();
    if (t == 0) {
        double sum = 0;
        for (int s = 0; s < S; ++s) {
            print_number_cell(xpriors[k][s], w);
            sum += xpriors[k][s];
        }
        std::snprintf(aprinbuf, sizeof aprinbuf, " = %.6f", sum);
        print_strings(aprinbuf);
        print_newline();
        return;
    }
    for (int r = 0; r < S; ++r)
        for (int m = 0; m < x.num_members; ++m) {
            const int c = x.member_list[m];
            print_char_column(c, wchar);
            print_strings(":");
            print_state_column(c, x.member_states[r][m], wstate);
            // A combination takes one line per member but has one row of numbers, which goes on
            // the middle line: the second of three.
            if (m == x.num_members / 2) {
                double sum = 0;
                for (int s = 0; s < S; ++s) {
                    print_number_cell(xprob[k][r][s], w);
                    sum += xprob[k][r][s];
                }
                std::snprintf(aprinbuf, sizeof aprinbuf, " = %.6f", sum);
                print_strings(aprinbuf);
            }
            print_newline();
        }
}

// Completes a packing whose Q matrices are built. The order matters: decompositions first, then
// the scratch they need, then the buffers computed from them, then the priors, which may use the
// buffers, and the hooks at the end.
void xlik_complete_packing() {
    const uint64_t n = static_cast<uint64_t>(inappnucs);
    exp_with_eigens = ram_low_array_zero<uint8_t>(n);
    int smax = 1, failed = 0, succeeded = 0;
    for (int k = 0; k < inappnucs; ++k)
        if (xnuc[k].num_states > smax) smax = xnuc[k].num_states;
    if (!always_use_Pade) {
        for (int k = 0; k < inappnucs; ++k) {
            const int S = xnuc[k].num_states;
            // The mark is taken before the two blocks, so a failed decomposition gives back just
            // its own memory while successful ones stay allocated.
            char* mark = ram_low_mark();
            double* c = ram_low_array<double>(static_cast<uint64_t>(S) * S * S);
            double* ev = ram_low_array<double>(static_cast<uint64_t>(S));
            if (rate_matrix_eigen_cijk(S, xlqmat[k], c, ev)) {
                exp_with_eigens[k] = 1;
                xl_cijk[k] = c;
                xl_evals[k] = ev;
                ++succeeded;
            } else {
                ram_release_low(mark);
                ++failed;
            }
        }
        if (failed) {
            std::snprintf(aprinbuf, sizeof aprinbuf,
                          "The eigenvectors/values for %i complexes are complex numbers\n"
                          "Calculation of transition probabilities must be done with\nPade's "
                          "Approximation, which can be VERY slow (and inaccurate\nfor very long "
                          "branches, above 1.0 - 2.0)",
                          failed);
            warn_user(aprinbuf);
        }
        if (succeeded) xl_EigValexp = ram_low_array<double>(static_cast<uint64_t>(smax));
    }
    xprobl = ram_rows_of<double>(smax, smax, true);
    xprobr = ram_rows_of<double>(smax, smax, true);
    // The long-branch matrix borrows xprobl, so its contents hold only while complex_prior_probs
    // is reading them.
    xprob_long = xprobl;
    const int B = buffer_probmat;
    if (B > 0) {
        // With a count of 0, prob_matrix computes directly. Otherwise it would interpolate between
        // the very buffers that are being filled here.
        buffer_probmat = 0;
        for (int k = 0; k < inappnucs; ++k) {
            const int S = xnuc[k].num_states;
            for (int m = 0; m <= B; ++m) {
                // Buffer m holds P at the length that prob_matrix expects for it: 0 for m = 0 and
                // buffer_probmat_max for m = B.
                xlik_fill_prob_matrix(k, buffer_probmat_max * buffer_x(B - m, B));
                copy_table(S, xprob[k], xprob_buffer[k][m]);
            }
        }
        buffer_probmat = B;
    }
    for (int k = 0; k < inappnucs; ++k) {
        complex_prior_probs(k);
        xlispenal[k] = 0;
    }
    xlik_prob_matrix_hook = xlik_prob_matrix_of;
    xlik_branch_exponentials_hook = xlik_branch_exponentials_of;
}

// A terminal gets the starting likelihood for the combinations that cost it nothing and 0 for the
// others, so an ambiguous terminal can have several nonzero entries. xcost_matrix must be filled
// first.
void xlik_fill_terminals() {
    if (!xlik_dn) return;
    // With more than 40 terminals the entries start at a larger constant. It is the same for the
    // allowed combinations, so their ratios do not change.
    const double one = nt > 40 ? 1.2214027581601699 : 1.0;
    for (int k = 0; k < inappnucs; ++k)
        for (int t = 0; t < nt; ++t)
            for (int s = 0; s < xnuc[k].num_states; ++s)
                xlik_dn[k][t][s] = xcost_matrix[k][t][s] == 0 ? one : 0.0;
}

// Only pointers are cleared; the blocks came from the low arena and are not released here. The
// hooks go as well, since they would read tables that are no longer reachable.
void xlik_forget_tables() {
    xbastab = nullptr;
    xusptab = nullptr;
    xlqmat = xprob = nullptr;
    xprob_buffer = nullptr;
    xl_evals = xl_cijk = nullptr;
    exp_with_eigens = xlispenal = nullptr;
    startset = nullptr;
    xlik_dn = xlik_up = nullptr;
    xpriors = nullptr;
    xlik_prob_matrix_hook = nullptr;
    xlik_branch_exponentials_hook = nullptr;
}

// Gives members of complexes their full range of states, observed or not: four states of which 0
// and 2 occur go from mask 0101 to 1111. It has to come before the tables are allocated, because
// they copy these masks.
void widen_state_space_for_likelihood() {
    gtotsmax = 0;
    for (int c = 0; c < nc; ++c) {
        char_code_rec& cc = charcodes[c];
        if (isinnuc[c] < 0) continue;
        // The number of states is raised first, since all_states below builds the mask from it.
        if (user_maxstate && cc.cont_max > cc.num_states) {
            cc.num_states = static_cast<uint32_t>(cc.cont_max);
            cc.stale = 1;
        }
        cc.states_present = all_states(c);
    }
    // The maximum covers the active characters, in a complex or not, so it needs a loop of its
    // own.
    for (int c = 0; c < nc; ++c)
        if (charcodes[c].active && charcodes[c].num_states > gtotsmax) gtotsmax = charcodes[c].num_states;
    // The frequencies are computed last, once the masks and state counts are final.
    if (use_empifreq) compute_empirical_freqs();
}

}  // namespace zem
