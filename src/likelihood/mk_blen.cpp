// Branch lengths under the Mk model: the working tree bound once, starting lengths from the
// most parsimonious reconstruction, passes that move one branch at a time on the scale of
// 0.5 + 0.5 e^-t, and the likelihood with lengths given by the caller.
#include "consensus/group_compat.h"
#include "data/data.h"
#include "display/display.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "likelihood/branch_opt.h"
#include "likelihood/jc_lik.h"
#include "likelihood/length_search.h"
#include "likelihood/likelihood.h"
#include "likelihood/mk_lik.h"
#include "likelihood/xlik.h"
#include "macro/macro_store.h"
#include "trees/random_order.h"
#include "trees/tree_tags.h"
#include "weights/weights.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zem {

double* storlen = nullptr;
int* brali = nullptr;
int optimize_but_only_some = 0;
uint8_t* a_branch_to_do = nullptr;
int botnod = -1;

double act_exp(double t) { return 0.5 + 0.5 * std::exp(-t); }
double act_log(double p) { return -std::log(2.0) - std::log(p - 0.5); }

namespace {

// The set-up that both entry points share: branch order, the binary working tree, the
// parsimony states of the internal nodes and lik_constadd.
void mk_setup_tree(int32_t* anc, int tree) {
    tbas = anc[nt] & 0x7FFFFFFF;
    random_order_masked(tbas, brali, -1, nullptr);
    dnis = dnp;
    upis = upp;
    sdnis = sdnp;
    supis = supp;
    unsigned char saved = dovodu;
    dovodu = 0;
    struct restore_dovodu {
        unsigned char v;
        ~restore_dovodu() { dovodu = v; }
    } guard{saved};
    optimize_tree(anc);
    int* stack = static_cast<int*>(static_cast<void*>(storlen));  // free until the passes
    lik_bind_tree(anc, tree, lanx, lik_lef, lik_rig, lik_sis, lik_pre, &lik_npre, stack);
    lik_constadd = 0;
    if (nt > 40)
        for (int t = 0; t < nt; ++t)
            if (lanx[t] >= 0) lik_constadd += 0.2;
}

inline bool mk_in_tree(int n) { return n != nt && n < tbas && lanx[n] >= 0; }

// The score of the tree with the present length of v, from the stored vectors.
double mk_score_branch(int v) {
    if (lanx[v] == nt) {
        mk_root_vectors();
        return -mk_rootbuf_loglik();
    }
    return mk_branch_loglik(v);
}

// Shortest and longest branch of the result, the two branches at the root counted as one.
void mk_length_range() {
    int l = lik_lef[nt], r = lik_rig[nt];
    for (int n = 0; n < tbas; ++n) {
        if (!mk_in_tree(n)) continue;
        double t = blen[n];
        if (n == l || n == r) t = blen[l] + blen[r];
        if (t < last_correl_a) last_correl_a = t;
        if (t > last_correl_b) last_correl_b = t;
    }
}

void mk_blanks(int n, char* out) {
    if (n > 63) n = 63;
    std::memset(out, ' ', static_cast<size_t>(n));
    out[n] = 0;
}

double mk_optimize_set_up() {
    // starting lengths from the parsimony reconstruction
    for (int j = tbas - 1; j >= 0; --j) {
        if (!mk_in_tree(j)) continue;
        int a = lanx[j];
        int d = 0;
        for (int c = 0; c < nc; ++c) {
            const char_code_rec& cc = charcodes[c];
            if (!cc.active || cc.continuous || cc.type == 16) continue;
            if (!(lik_char_cell(j, c) & lik_char_cell(a, c))) ++d;
        }
        double r = std::rand() % 3 + 1;
        double f = std::rand() % 2 ? r : 1 / r;
        if (keep_MP_lens) f = (std::rand() % 20 + 90) / 100.0;
        double divisor = lnc;
        if (d == 0) {
            d = 1;
            divisor = 3.0 * lnc;
        }
        bool keep = optimize_but_only_some == 1 && !a_branch_to_do[j];
        if (!keep) {
            blen[j] = d * f / divisor;
            if (!(blen[j] > 0)) blen[j] = 1e-11;
        }
        if (likperturb) {
            double q = (std::rand() % likperturb + 1) / 100.0;
            bool up = std::rand() % 2;
            if (keep) continue;
            if (up)
                blen[j] += q * blen[j];
            else {
                blen[j] -= q * blen[j];
                if (!(blen[j] > 0)) blen[j] = 1e-11;
            }
        }
    }
    return mk_tree_loglik();
}

// The finishing sweeps. The passes move a branch by steps on the scale of 0.5 + 0.5 e^-t and
// keep one branch's change per pass; on saturated data they stop short of the maximum (lengths
// that should be long or zero are reached by steps that no longer gain). A sweep visits the
// branches from the root down with the vectors on both ends of each branch current (the outer
// vector of a node is formed just before its branch is taken, its inner vector again once its
// subtree is done), and sets each branch to the best length the likelihood across it has, found
// on the scale of e^-t. Every change is a true gain. Sweeps repeat until one gains less than
// mk_sweep_gain.
constexpr double mk_longest = 30.0;
constexpr double mk_shortest = 1e-11;
constexpr double mk_sweep_gain = 1e-6;
constexpr int mk_most_sweeps = 200;
constexpr int mk_scan_points = 16;

// Brent's minimisation of f over [lo, hi] from the point x inside (golden-section steps, and
// parabolas through the three best points where they fall well inside): the best point and its
// value in x and fx.
template <class F> void mk_brent(F f, double lo, double hi, double& x, double& fx) {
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

// The terms of the branch being set, in arrays of the sweeps' work area.
mk_branch_terms mk_terms;

// Leaves blen[n] at the best length for branch n given the vectors on its two ends, never worse
// than its present one. Each character's likelihood across the branch is a + b e^(-rate t):
// with one rate for all and no Mkv correction the log-likelihood is concave in x = e^(-rate t)
// and its maximum is found exactly; otherwise (state spaces of several sizes, the correction)
// e^-t over [e^-30, 1] is scanned and refined by Brent's steps around the best point, all on
// the terms, which cost one pass over the characters per length tried.
void mk_best_length(int n) {
    const double now = blen[n];
    mk_branch_coefs(n, mk_terms);
    double rate = 0;
    bool one_rate = mk_terms.mkv == 0;
    for (int i = 0; i < mk_terms.n && one_rate; ++i) {
        if (mk_terms.b[i] == 0) continue;
        if (rate == 0)
            rate = mk_terms.rate[i];
        else if (mk_terms.rate[i] != rate)
            one_rate = false;
    }
    if (rate == 0) return;  // no character says anything about this branch
    auto clamp = [](double t) {
        return t > mk_longest ? mk_longest : (t < mk_shortest ? mk_shortest : t);
    };
    if (one_rate) {
        // the terms of characters that say nothing (b = 0) are constants, harmless here
        double x = best_linear_x(mk_terms.a, mk_terms.b, mk_terms.w, mk_terms.n,
                                 std::exp(-rate * mk_longest), std::exp(-rate * now));
        double t = clamp(x < 1 ? -std::log(x) / rate : mk_shortest);
        if (mk_terms_loglik(mk_terms, t) >= mk_terms_loglik(mk_terms, now)) blen[n] = t;
        return;
    }
    auto f = [&clamp](double y) {
        return -mk_terms_loglik(mk_terms, y >= 1 ? mk_shortest : clamp(-std::log(y)));
    };
    const double y_min = std::exp(-mk_longest);
        double ys[mk_scan_points + 1], fs[mk_scan_points + 1];
        int at = 0;
        for (int i = 0; i <= mk_scan_points; ++i) {
            ys[i] = i ? static_cast<double>(i) / mk_scan_points : y_min;
            fs[i] = f(ys[i]);
            if (fs[i] < fs[at]) at = i;
        }
    double x = ys[at], fx = fs[at];
    mk_brent(f, ys[at > 0 ? at - 1 : 0], ys[at < mk_scan_points ? at + 1 : mk_scan_points], x, fx);
    double y_now = std::exp(-now), f_now = f(y_now);
    // the present length refined too, in case its peak lies between the points scanned
    double z = y_now, fz = f_now;
    mk_brent(f, std::max(y_min, y_now - 0.02), std::min(1.0, y_now + 0.02), z, fz);
    if (fz < fx) {
        x = z;
        fx = fz;
        }
    if (fx < f_now) blen[n] = x >= 1 ? mk_shortest : clamp(-std::log(x));
}

bool mk_sweep_branch(int n) {
    if (optimize_but_only_some == 1 && !a_branch_to_do[n]) return false;
    return !(botnod == n || (botnod >= 0 && lanx[botnod] == n));
}

// One sweep; needs every vector current and returns minus the log-likelihood after it (every
// vector current again). The two branches at the root are one edge: while the sweep runs both
// hold the whole edge, which the children's outer vectors take, and the edge is shared between
// them as before at the end.
double mk_exact_sweep(int* stack) {
    const int l = lik_lef[nt], r = lik_rig[nt];
    const double edge = blen[l] + blen[r];
    const double share = edge > 0 ? blen[l] / edge : 0.5;
    const bool root_edge = mk_sweep_branch(l) && mk_sweep_branch(r);
    blen[l] = blen[r] = edge;
    int top = 0;
    stack[top++] = r;
    stack[top++] = l;
    while (top) {
        int n = stack[--top];
        if (n < 0) {
            mk_down_pass_node(-n - 1);
            continue;
        }
        if (lanx[n] == nt) {
            // across the root edge: the outer vector is the other child's inner one
            const int other = n == l ? r : l;
            mk_root_up_init(n, other);
            if (root_edge) {
                mk_best_length(n);
                blen[other] = blen[n];
            }
        } else {
            mk_up_pass_node(n);
            if (mk_sweep_branch(n)) mk_best_length(n);
        }
        if (n < nt) continue;
        stack[top++] = -n - 1;
        stack[top++] = lik_rig[n];
        stack[top++] = lik_lef[n];
    }
    const double whole = blen[l];
    blen[l] = whole * share;
    blen[r] = whole - blen[l];
    return mk_tree_loglik();
}

int* mk_stack;
double* mk_before;
long mk_sweeps_done;

// Sweeps from the lengths in blen, whose value and vectors are current, until one gains less
// than mk_sweep_gain; gives up early, returning where it stands, once the gains shrink so that
// even twice what they promise (a geometric tail) would not come below beat.
double mk_sweeps_from(double value, double beat) {
    double last = 0;
    for (int sweeps = 0; sweeps < mk_most_sweeps; ++sweeps) {
        std::memcpy(mk_before, blen, sizeof(double) * static_cast<size_t>(tbas));
        const double next = mk_exact_sweep(mk_stack);
        ++mk_sweeps_done;
        const double gain = value - next;
        if (!(gain >= 0)) {
            // rounding (or a likelihood the vectors cannot hold): the lengths before it stand
            std::memcpy(blen, mk_before, sizeof(double) * static_cast<size_t>(tbas));
            value = mk_tree_loglik();
            break;
        }
        value = next;
        if (!(gain >= mk_sweep_gain)) break;
        if (sweeps >= 2) {
            double ratio = gain / last;
            double tail = ratio < 0.95 ? 2 * gain * ratio / (1 - ratio) : 20 * gain;
            if (value - tail > beat) break;
        }
        last = gain;
    }
    return value;
}

// The sweeps from the passes' lengths, then the search for a better peak (length_search.h);
// every vector and character value is left as the final lengths give them.
double mk_sweep_to_optimum(double value) {
    // Complexes keep vectors of their own, which the sweep does not form: their lengths stay
    // those of the passes.
    if (xlik_available() || value >= 1e11) return value;
    char* mark = ram_low_mark();
    mk_stack = ram_low_array<int>(static_cast<uint64_t>(2 * nodz + 4));
    mk_before = ram_low_array<double>(static_cast<uint64_t>(tbas));
    double* keep = ram_low_array<double>(static_cast<uint64_t>(tbas));
    int* order = ram_low_array<int>(static_cast<uint64_t>(tbas));
    const uint64_t terms = static_cast<uint64_t>(nc) + 1;
    mk_terms.a = ram_low_array<double>(terms);
    mk_terms.b = ram_low_array<double>(terms);
    mk_terms.rate = ram_low_array<double>(terms);
    mk_terms.w = ram_low_array<double>(terms);
    mk_terms.va = ram_low_array<double>(terms);
    mk_terms.vb = ram_low_array<double>(terms);
    const double passes = value;
    mk_sweeps_done = 0;
    value = mk_sweeps_from(value, HUGE_VAL);
    const double swept = value;
    const int l = lik_lef[nt], r = lik_rig[nt];
    const bool root_edge = mk_sweep_branch(l) && mk_sweep_branch(r);
    struct mk_ops {
        int nodes, root_right, root_left;
        double *len, *keep;
        double longest = mk_longest;
        double sweep_work;
        bool root_edge;
        bool varies(int n) const {
            if (!mk_in_tree(n) || n == root_right) return false;
            return n == root_left ? root_edge : mk_sweep_branch(n);
        }
        bool is_root_edge(int n) const { return n == root_left; }
        double sweep(double beat) const { return mk_sweeps_from(mk_tree_loglik(), beat); }
        double work_done() const { return static_cast<double>(mk_sweeps_done) * sweep_work; }
    } ops{tbas, r, l, blen, keep, mk_longest, 0, root_edge};
    // a node's step costs about the states squared per character
    ops.sweep_work = static_cast<double>(lnc > 0 ? lnc : 1) * tbas * (gtotsmax > 2 ? gtotsmax : 2);
    int tried = 0;
    search_lengths(ops, value, order, &tried);
    value = mk_tree_loglik();
    ram_release_low(mark);
    if (report_status) {
        std::snprintf(aprinbuf, sizeof aprinbuf,
                      "Branch by branch: LN %f from the passes' lengths, %f after the sweeps, "
                      "%f with the best of %i other starts\n",
                      passes, swept, value, tried);
        print_strings(aprinbuf);
    }
    return value;
}

}  // namespace

double optimize_branch_lengths(int32_t* anc, int tree) {
    mk_setup_tree(anc, tree);
    if (lnc <= 0) error_exit("No active discrete characters");
    double L = mk_optimize_set_up();
    double s = lik_chg_stren > 0 ? lik_chg_stren : 0.0666;
    char blanks[64];
    for (int i = 1; i <= outpasses && s >= 1e-6; ++i) {
        if (report_status) {
            mk_blanks(i, blanks);
            std::snprintf(aprinbuf, sizeof aprinbuf, "%sPass %i (%.4f) LN %f to", blanks, i, s, L);
            print_strings(aprinbuf);
        }
        bool improved = false;
        int best_branch = -1;
        double best_gain = 0;
        for (int k = tbas - 1; k >= 0; --k) {
            int v = brali[k];
            if (!mk_in_tree(v)) continue;
            storlen[v] = blen[v];
            if (optimize_but_only_some == 1 && !a_branch_to_do[v]) continue;
            if (botnod == v || (botnod >= 0 && lanx[botnod] == v)) continue;
            double cur = mk_score_branch(v);
            int direction = 1;
            double step = s;
            for (int trial = 1;; ++trial) {
                double x = act_exp(blen[v]) + direction * step;
                double y = x - 0.5;
                if (x >= 1)
                    y = 0.49999999999989997;
                else if (x <= 0.5)
                    y = 1.000310945187266e-13;
                double old = blen[v];
                blen[v] = -std::log(2.0) - std::log(y);
                if (blen[v] > 29) blen[v] = 30;
                double now = mk_score_branch(v);
                bool done = false;
                if (now < cur) {
                    if (L - now > best_gain) {
                        best_gain = L - now;
                        best_branch = v;
                    }
                    improved = true;
                    cur = now;
                } else {
                    step *= 0.9;
                    blen[v] = old;
                    if (step < 1e-6 || direction < 0)
                        done = true;
                    else
                        direction = -1;
                }
                if (done || (i <= 4 && trial >= 2)) break;
            }
        }
        s = s > 0.005 ? s / 3 : s / 1.5;
        double newL = L;
        if (improved) {
            newL = mk_tree_loglik();
            if (newL > L) {
                for (int n = 0; n < tbas; ++n)
                    if (mk_in_tree(n) && n != best_branch) blen[n] = storlen[n];
                newL = mk_tree_loglik();
            }
        }
        if (report_status) {
            std::snprintf(aprinbuf, sizeof aprinbuf, " %f ", newL);
            print_strings(aprinbuf);
            print_newline();
        }
        if (i >= 6 && (!improved || L - newL < ldelta)) {
            if (report_status) {
                mk_blanks(i + 1, blanks);
                std::snprintf(aprinbuf, sizeof aprinbuf, "%sSTABILIZED - imprvd = %i , diff. %g!\n",
                              blanks, improved ? 1 : 0, L - newL);
                print_strings(aprinbuf);
            }
            L = newL;
            break;
        }
        L = newL;
    }
    double result = mk_sweep_to_optimum(mk_tree_loglik());
    blen[nt] = 0;
    mk_length_range();
    return result;
}

double fixed_blen_loglik(int32_t* anc, int tree, int first_cell, const double* lengths) {
    mk_setup_tree(anc, tree);
    if (!lengths && first_cell < 0 && !txtdatin)
        error_exit("For fixed branch-length likelihood calculations,\nmust give branch lengths "
                   "as tags");
    optimize_but_only_some = 0;
    for (int j = tbas - 1; j >= 0; --j) {
        if (j == nt) continue;
        double t;
        if (lengths)
            t = lengths[j];
        else if (first_cell >= 0)
            t = cell_value(first_cell + j);
        else {
            const char* text = txtrmsg ? txtrmsg[j] : nullptr;
            // A tag read as "support:length" (a tree from another program) carries its
            // length after its last ":".
            if (const char* colon = text ? std::strrchr(text, ':') : nullptr) text = colon + 1;
            if (!text || !(*text == '.' || (*text >= '0' && *text <= '9'))) {
                blen[j] = 0;
                continue;
            }
            t = std::strtod(text, nullptr);
        }
        blen[j] = t;
        if (t < 0) optimize_but_only_some = 1;
    }
    double result;
    if (optimize_but_only_some == 1) {
        char* mark = ram_low_mark();
        a_branch_to_do = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nodz));
        for (int j = 0; j < tbas; ++j)
            if (j != nt && blen[j] < 0) a_branch_to_do[j] = 1;
        result = optimize_branch_lengths(anc, tree);
        ram_release_low(mark);
        a_branch_to_do = nullptr;
        optimize_but_only_some = 0;
        return result;
    }
    result = mk_tree_loglik();
    mk_length_range();
    return result;
}

}  // namespace zem
