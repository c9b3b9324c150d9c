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
    mk_passes_begin();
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
constexpr int mk_most_sweeps = 1000;
// The Mk search hops far more than that of "lik": its peaks are more and farther apart where
// characters have few states. With complexes, whose every length tried costs their states
// squared where a character costs one, it hops as "lik" does.
constexpr int mk_search_hops = 300;
constexpr int mk_search_hops_complexes = 100;

// The share of the way to its best length that a sweep moves each branch (below 1 only in the
// search's gentle sweeps).
double mk_damp = 1;

// The terms of the branch being set, in arrays of the sweeps' work area.
mk_branch_terms mk_terms;

// Complexes' part of the log-likelihood with branch n at length t, from their vectors as they
// stand. Their up vectors take the root in the middle of its edge, so the root edge is scored
// that way: both halves at t / 2 and the root's vectors formed from them. Any other branch reads
// what xlik_branch_prepare took from its vectors.
double mk_complexes_at(int n, double t) {
    if (lanx[n] == nt) {
        const int l = lik_lef[nt], r = lik_rig[nt];
        const double bl = blen[l], br = blen[r];
        blen[l] = blen[r] = t / 2;
        xlik_root_vectors();
        const double v = xlik_root_total(true, false);
        blen[l] = bl;
        blen[r] = br;
        return v;
    }
    return xlik_branch_at(n, t);
}

// Leaves blen[n] at the best length for branch n given the vectors on its two ends, never worse
// than its present one. Each character's likelihood across the branch is a + b e^(-rate t):
// with one rate for all, no Mkv correction and no complexes the log-likelihood is concave in
// x = e^(-rate t) and its maximum is found exactly; under the correction, with one rate, the
// climb of best_corrected_x finds the peak uphill; otherwise the length is scanned and
// refined (best_length_scan), on the terms and the complexes' matrices.
void mk_best_length(int n) {
    const double now = blen[n];
    const bool complexes = xlik_available();
    mk_branch_coefs(n, mk_terms);
    const mk_branch_terms& t = mk_terms;
    // the one rate of the terms that change with the length (-1 where they have several)
    double rate = 0;
    bool says = false;
    auto take = [&rate](double r) {
        if (rate == 0)
            rate = r;
        else if (r != rate)
            rate = -1;
    };
    for (int i = 0; i < t.n; ++i) {
        if (t.b[i] != 0) {
            says = true;
            take(t.rate[i]);
        } else if (t.mkv == 2 && t.vb[i] != 0 && t.rate[i] > 0) {
            take(t.rate[i]);
        }
    }
    if (t.mkv == 1 && t.inv_b != 0 && t.inv_rate > 0) take(t.inv_rate);
    // no character says anything about this branch (under the Mkv correction the chance of an
    // invariant pattern may still depend on it)
    if (!says && !complexes && t.mkv == 0) return;
    if (rate > 0 && !complexes) {
        // the terms of characters that say nothing (b = 0) are constants, harmless here
        const double lo = std::exp(-rate * mk_longest), from = std::exp(-rate * now);
        double x = t.mkv == 0 ? best_linear_x(t.a, t.b, t.w, t.n, lo, from, t.same)
                              : best_corrected_x(t.a, t.b, t.w, t.n, t.mkv, t.va, t.vb, t.inv_a,
                                                 t.inv_b, lo, from);
        double len = x < 1 ? -std::log(x) / rate : mk_shortest;
        len = len > mk_longest ? mk_longest : (len < mk_shortest ? mk_shortest : len);
        // (a length found again as it was needs no comparing)
        if (len != now && mk_terms_not_worse(t, len, now)) blen[n] = len;
        return;
    }
    if (complexes && lanx[n] != nt) xlik_branch_prepare(n);
    blen[n] = best_length_scan(
        [n, complexes](double len) {
            return -(mk_terms_loglik(mk_terms, len) + (complexes ? mk_complexes_at(n, len) : 0));
        },
        now, mk_shortest, mk_longest);
}

bool mk_sweep_branch(int n) {
    if (optimize_but_only_some == 1 && !a_branch_to_do[n]) return false;
    return !(botnod == n || (botnod >= 0 && lanx[botnod] == n));
}

// The three branches at node n set together (branch_opt.h), where each of them alone is at
// its best and a better place needs two or three of them moved at once: a zero length here and
// a long one there traded. Needs the node's up vector and its children's down vectors current.
node_terms mk_node;
void mk_node_move(int n, bool root_edge) {
    const int a = lik_lef[n], b = lik_rig[n];
    const bool at_root = lanx[n] == nt;
    const bool free[3] = {at_root ? root_edge : mk_sweep_branch(n), mk_sweep_branch(a),
                          mk_sweep_branch(b)};
    if (!free[0] && !free[1] && !free[2]) return;
    mk_node_coefs(n, mk_node);
    double len[3] = {blen[n], blen[a], blen[b]};
    if (!best_node_lengths(mk_node, len, free, mk_shortest, mk_longest)) return;
    blen[n] = len[0];
    blen[a] = len[1];
    blen[b] = len[2];
    if (at_root) blen[lik_sis[n]] = len[0];
}

// One sweep; needs the down vectors current and returns minus the log-likelihood after it, the
// down vectors current again (the up vectors are formed as it goes). The two branches at the
// root are one edge: while the sweep runs both hold the whole edge, which the children's outer
// vectors take, and the edge is shared between them as before at the end, or in the middle
// where complexes take part (their up vectors put the root there). With joint, each internal
// node's three branches are set together instead of its own alone.
double mk_exact_sweep(int* stack, bool joint) {
    const int l = lik_lef[nt], r = lik_rig[nt];
    const bool complexes = xlik_available();
    const double edge = blen[l] + blen[r];
    const double share = edge > 0 && !complexes ? blen[l] / edge : 0.5;
    const bool root_edge = mk_sweep_branch(l) && mk_sweep_branch(r);
    joint = joint && !complexes;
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
        if (complexes) xlik_up_pass_node(n);
        if (lanx[n] == nt) {
            // across the root edge: the outer vector is the other child's inner one
            const int other = n == l ? r : l;
            mk_root_up_init(n, other);
            if (joint && n >= nt)
                mk_node_move(n, root_edge);
            else if (root_edge) {
                const double before = blen[n];
                mk_best_length(n);
                blen[n] = damped_length(before, blen[n], mk_damp, 1.0);
                blen[other] = blen[n];
            }
        } else {
            mk_up_pass_node(n);
            if (joint && n >= nt)
                mk_node_move(n, root_edge);
            else if (mk_sweep_branch(n)) {
                const double before = blen[n];
                mk_best_length(n);
                blen[n] = damped_length(before, blen[n], mk_damp, 1.0);
            }
        }
        if (n < nt) continue;
        stack[top++] = -n - 1;
        stack[top++] = lik_rig[n];
        stack[top++] = lik_lef[n];
    }
    const double whole = blen[l];
    blen[l] = whole * share;
    blen[r] = whole - blen[l];
    mk_down_pass_node(nt);
    const double L = mk_root_loglik();
    return L <= -1e21 ? 1e11 : -L;
}

int* mk_stack;
long mk_sweeps_done;

double* mk_scratch[4];
double* mk_before_joint;

// Sweeps from the lengths in blen, whose value and down vectors are current, to a peak
// (sweep_until_still in length_search.h).
double mk_sweeps_from(double value, double beat) {
    struct {
        int nodes = tbas;
        double* len = blen;
        double longest = mk_longest;
        double unit = 1.0;
        double *s0 = mk_scratch[0], *s1 = mk_scratch[1], *s2 = mk_scratch[2], *s3 = mk_scratch[3];
        double evaluate() { return mk_tree_loglik(); }
        double sweep_once() { return mk_exact_sweep(mk_stack, false); }
    } ops;
    return sweep_until_still(ops, value, beat, mk_sweep_gain, mk_most_sweeps, &mk_sweeps_done);
}

// From the peak in blen, of that value: a sweep that sets the three branches at every node
// together, then sweeps to the peak it leads to, kept where it is better. Returns the value
// reached, its lengths in blen.
double mk_joint_from(double value) {
    if (xlik_available() || value >= 1e11) return value;
    const size_t bytes = sizeof(double) * static_cast<size_t>(tbas);
    std::memcpy(mk_before_joint, blen, bytes);
    mk_tree_loglik();
    double v = mk_exact_sweep(mk_stack, true);
    ++mk_sweeps_done;
    v = mk_sweeps_from(v, HUGE_VAL);
    if (v < value - mk_sweep_gain) return v;
    std::memcpy(blen, mk_before_joint, bytes);
    return value;
}

// The sweeps from the passes' lengths, then the search for a better peak (length_search.h);
// every vector and character value is left as the final lengths give them.
double mk_sweep_to_optimum(double value) {
    if (value >= 1e11) return value;
    char* mark = ram_low_mark();
    mk_stack = ram_low_array<int>(static_cast<uint64_t>(2 * nodz + 4));
    for (double*& scratch : mk_scratch)
        scratch = ram_low_array<double>(static_cast<uint64_t>(tbas));
    mk_before_joint = ram_low_array<double>(static_cast<uint64_t>(tbas));
    double* keep = ram_low_array<double>(static_cast<uint64_t>(tbas));
    double* passes_peak = ram_low_array<double>(static_cast<uint64_t>(tbas));
    double* other_peak = ram_low_array<double>(static_cast<uint64_t>(tbas));
    const uint64_t terms = static_cast<uint64_t>(nc) + 1;
    for (double** array : {&mk_terms.a, &mk_terms.b, &mk_terms.rate, &mk_terms.w, &mk_terms.va,
                           &mk_terms.vb, &mk_node.rate, &mk_node.w, &mk_node.a, &mk_node.b,
                           &mk_node.va, &mk_node.vb})
        *array = ram_low_array<double>(terms);
    for (int s = 0; s < 8; ++s) {
        mk_node.c[s] = ram_low_array<double>(terms);
        mk_node.v[s] = ram_low_array<double>(terms);
    }
    const double passes = value;
    mk_sweeps_done = 0;
    value = mk_sweeps_from(value, HUGE_VAL);
    const double swept = value;
    const int l = lik_lef[nt], r = lik_rig[nt];
    const bool root_edge = mk_sweep_branch(l) && mk_sweep_branch(r);
    struct mk_ops {
        int nodes, root_right, root_left;
        double *len, *keep, *passes, *other;
        double longest = mk_longest;
        int hops = mk_search_hops;
        double sweep_work;
        bool root_edge;
        int root = nt;
        double unit = 1.0;
        double characters = lnc;
        int parent(int n) const { return lanx[n]; }
        int sister(int n) const { return lik_sis[n]; }
        bool varies(int n) const {
            if (!mk_in_tree(n) || n == root_right) return false;
            return n == root_left ? root_edge : mk_sweep_branch(n);
        }
        bool is_root_edge(int n) const { return n == root_left; }
        bool is_tip(int n) const { return n < nt; }
        double sweep(double beat) const { return mk_sweeps_from(mk_tree_loglik(), beat); }
        // the value at len (counted as a sweep's work)
        double evaluate() const {
            ++mk_sweeps_done;
            return mk_tree_loglik();
        }
        double polish(double v) const { return mk_joint_from(v); }
        void gentle(int sweeps, double damp) const {
            mk_damp = damp;
            mk_tree_loglik();
            for (int i = 0; i < sweeps; ++i) mk_exact_sweep(mk_stack, false);
            mk_sweeps_done += sweeps;
            mk_damp = 1;
        }
        double work_done() const { return static_cast<double>(mk_sweeps_done) * sweep_work; }
        // lengths from the parsimony changes across each branch, corrected for multiple changes
        void parsimony_start() const {
            int used = 0;
            for (int c = 0; c < nc; ++c) {
                const char_code_rec& cc = charcodes[c];
                if (cc.active && !cc.continuous && cc.type != 16) ++used;
            }
            const double k = gtotsmax > 1 ? gtotsmax : 2;
            for (int n = 0; n < nodes; ++n) {
                if (!varies(n)) continue;
                const int a = is_root_edge(n) ? root_right : lanx[n];
                int d = 0;
                for (int c = 0; c < nc; ++c) {
                    const char_code_rec& cc = charcodes[c];
                    if (!cc.active || cc.continuous || cc.type == 16) continue;
                    if (!(lik_char_cell(n, c) & lik_char_cell(a, c))) ++d;
                }
                len[n] = parsimony_length(d, used, k, (k - 1) / k);
            }
            if (varies(root_left)) len[root_right] = 0;
        }
    } ops{tbas, r, l, blen, keep, passes_peak, other_peak, mk_longest, mk_search_hops, 0, root_edge};
    if (xlik_available()) ops.hops = mk_search_hops_complexes;
    // characters times nodes, as in "lik": the budget is one of sweeps. A complex of r states
    // costs about r^2 characters, its matrices formed at each length tried.
    const double units = (lnc > 0 ? lnc : 1) + xlik_work_units();
    ops.sweep_work = units * tbas;
    int tried = 0;
    search_lengths(ops, value, &tried);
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
