// The single-rate nucleotide likelihood: four bases of equal frequency, the inner (leaves to
// root) and outer (root to leaves) conditional likelihoods, the passes that lengthen or shorten
// one branch at a time, and the exact sweeps that finish them. Vectors are rescaled per node,
// carrying log factors, so that large trees do not underflow. Buffers come from the low end of
// the arena.
#include "likelihood/jc_lik.h"
#include "likelihood/branch_opt.h"
#include "likelihood/length_search.h"
#include "likelihood/lik_kernels.h"
#include "data/data.h"
#include "engine/engine.h"
#include "engine/kernels.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "likelihood/likelihood.h"
#include "likelihood/mk_lik.h"
#include "trees/random_order.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace zem {

double* blen = nullptr;
double initial_error = 0;
uint8_t* lcharlist = nullptr;
int lnc = 0;

namespace {

const double pprob[4] = {0.25, 0.25, 0.25, 0.25};

// The characters whose bases agree in every terminal are one site pattern: the vectors hold one
// row per pattern (jc_npat of them), and every sum over the characters counts a pattern as many
// times as it occurs (jc_weight). Per node: jc_npat x 4 inner and outer values and jc_npat log
// factors of each.
int jc_npat;
double* jc_weight;
// The count of each pattern, kept while a stage of the search weighs the patterns otherwise
// (jc_weigh_patterns); weighed says the weights are not the counts.
double* jc_count_of;
bool jc_weighed = false;
int* jc_pat_char;  // the first character of each pattern
double **jc_dn, **jc_up, **jc_sdn, **jc_sup;
double* jc_storlen;
double *jc_coef_a, *jc_coef_b, *jc_coef_w;  // per pattern, the site likelihood of one branch
double* jc_site;                            // per pattern, the site likelihood through a branch
int* jc_brali;
double* jc_passes_peak;  // the search's store of the passes' peak
double* jc_other_peak;   // and of the parsimony lengths' peak
int* jc_stack;           // the finishing sweeps' nodes to visit and to close
int* jc_chars;           // the used characters in increasing order
int32_t *jc_anx, *jc_lef, *jc_rig, *jc_sis;
int* jc_pre;  // the present nodes, each after its ancestor
int jc_npre;
int jc_tbas;

inline uint32_t jc_cell(int node, int c) {
    if (celldim == 4) return matrix4[node][c];
    if (celldim == 2) return matrix[node][c];
    return matrix1[node][c];
}

// The bases a terminal's cell allows: a cell with no base bit says nothing about the base and
// counts as missing.
inline uint32_t jc_bases(int t, int c) {
    const uint32_t cell = jc_cell(t, c);
    return cell == MISSING || !(cell & 15) ? 15 : cell & 15;
}

// Groups the used characters (jc_chars, lnc of them) into site patterns by the bases of every
// terminal, in the order of their first characters.
void jc_find_patterns() {
    const int rows = lnc > 0 ? lnc : 1;
    jc_weight = ram_low_array<double>(static_cast<uint64_t>(rows));
    jc_pat_char = ram_low_array<int>(static_cast<uint64_t>(rows));
    jc_npat = 0;
    std::unordered_map<std::string, int> seen;
    std::string key(static_cast<size_t>(nt), '\0');
    for (int k = 0; k < lnc; ++k) {
        for (int t = 0; t < nt; ++t)
            key[static_cast<size_t>(t)] = static_cast<char>(jc_bases(t, jc_chars[k]));
        auto [at, added] = seen.try_emplace(key, jc_npat);
        if (added) {
            jc_pat_char[jc_npat] = jc_chars[k];
            jc_weight[jc_npat++] = 1;
        } else {
            jc_weight[at->second] += 1;
        }
    }
}

inline bool jc_present(int n) { return n == nt || jc_anx[n] >= nt; }

// The two numbers of a transition matrix of length t: diagonal and off-diagonal.
inline void jc_probs(double t, double& same, double& other) {
    double e = std::exp(-t);
    same = 0.25 + 0.75 * e;
    other = 0.25 - 0.25 * e;
}

// out[i] = sum over j of P[i][j] x v[j].
inline void jc_apply(double same, double other, const double* v, double* out) {
    double sum = other * (v[0] + v[1] + v[2] + v[3]);
    double d = same - other;
    for (int i = 0; i < 4; ++i) out[i] = sum + d * v[i];
}

// One pattern's row of jc_node_from: out = (Px vx) x (Py vy) elementwise, rescaled where its
// largest value is positive but below jc_scale_floor; returns the row's log factor.
inline double jc_row_from(const double* p, const double* q, double xo, double dx, double yo,
                          double dy, double* v) {
    // jc_apply on both sides and their product, a pair of values at a time
    const double cx = xo * (p[0] + p[1] + p[2] + p[3]);
    const double cy = yo * (q[0] + q[1] + q[2] + q[3]);
    const lik_pair v01 = (cx + dx * lik_pair_at(p)) * (cy + dy * lik_pair_at(q));
    const lik_pair v23 = (cx + dx * lik_pair_at(p + 2)) * (cy + dy * lik_pair_at(q + 2));
    std::memcpy(v, &v01, sizeof v01);
    std::memcpy(v + 2, &v23, sizeof v23);
    double m = 0;
    for (double value : {v01[0], v01[1], v23[0], v23[1]})
        if (value > m) m = value;
    if (m < jc_scale_floor && m > 0) {
        for (int i = 0; i < 4; ++i) v[i] /= m;
        return std::log(m);
    }
    return 0;
}

// The rows of jc_node_from (npat patterns) one at a time.
void jc_rows_plain(int npat, const double* vx, const double* vy, const double* sx, const double* sy,
                   double xo, double dx, double yo, double dy, double* out, double* os) {
    for (int k = 0; k < npat; ++k) {
        const double factor = jc_row_from(vx + 4 * k, vy + 4 * k, xo, dx, yo, dy, out + 4 * k);
        os[k] = sx[k] + sy[k] + factor;
    }
}


// Whether the loops over the patterns take their AVX2 forms (jc_lik.h).
inline bool jc_wide() {
#if defined(__x86_64__)
    return kernel_level >= KL_AVX2;
#else
    return false;
#endif
}

void jc_node_from(int n, int x, double tx, const double* const* xv, const double* const* xs, int y,
                  double ty, const double* const* yv, const double* const* ys, double* const* outv,
                  double* const* outs) {
    double xs_, xo, ys_, yo;
    jc_probs(tx, xs_, xo);
    jc_probs(ty, ys_, yo);
    const double dx = xs_ - xo, dy = ys_ - yo;
    jc_pattern_rows(jc_wide(), jc_npat, xv[x], yv[y], xs[x], ys[y], xo, dx, yo, dy, outv[n],
                    outs[n]);
}

// The inputs each node's inner vector was last formed from (its children's lengths and the
// versions of their vectors): where they are as they were, forming it again would give the same
// vector, and it is not formed. Forgotten whenever the tree or the terminals are set.
struct jc_inputs {
    double ta = -1, tb = -1;
    unsigned long va = 0, vb = 0, version = 0;
    bool known = false;
};
jc_inputs* jc_seen;
unsigned long jc_versions;

void jc_forget_inner() {
    for (int n = 0; n < nodz; ++n) jc_seen[n] = jc_inputs{};
}

// The inner vector of internal node n from its children's.
void jc_inner_node(int n) {
    const int l = jc_lef[n], r = jc_rig[n];
    jc_inputs& in = jc_seen[n];
    const unsigned long vl = jc_seen[l].version, vr = jc_seen[r].version;
    if (in.known && in.ta == blen[l] && in.tb == blen[r] && in.va == vl && in.vb == vr) return;
    jc_node_from(n, l, blen[l], jc_dn, jc_sdn, r, blen[r], jc_dn, jc_sdn, jc_dn, jc_sdn);
    in.ta = blen[l];
    in.tb = blen[r];
    in.va = vl;
    in.vb = vr;
    in.version = ++jc_versions;
    in.known = true;
}

void jc_inner_pass() {
    for (int i = jc_npre - 1; i >= 0; --i) {
        int n = jc_pre[i];
        if (n < nt) continue;
        jc_inner_node(n);
    }
}

double jc_vector_loglik(const double* v, const double* s) {
    log_product sum;
    double scales = 0;
    for (int k = 0; k < jc_npat; ++k) {
        const double* x = v + 4 * k;
        sum.add(pprob[0] * x[0] + pprob[1] * x[1] + pprob[2] * x[2] + pprob[3] * x[3],
                jc_weight[k]);
        scales += jc_weight[k] * s[k];
    }
    return -(sum.value() + scales);
}

void jc_outer_pass() {
    int l = jc_lef[nt], r = jc_rig[nt];
    std::memcpy(jc_up[l], jc_dn[r], sizeof(double) * 4 * jc_npat);
    std::memcpy(jc_sup[l], jc_sdn[r], sizeof(double) * jc_npat);
    std::memcpy(jc_up[r], jc_dn[l], sizeof(double) * 4 * jc_npat);
    std::memcpy(jc_sup[r], jc_sdn[l], sizeof(double) * jc_npat);
    double bl = blen[l], br = blen[r];
    blen[l] = blen[r] = bl + br;
    for (int i = 0; i < jc_npre; ++i) {
        int n = jc_pre[i];
        if (n == nt || jc_anx[n] == nt) continue;
        int s = jc_sis[n], a = jc_anx[n];
        jc_node_from(n, s, blen[s], jc_dn, jc_sdn, a, blen[a], jc_up, jc_sup, jc_up, jc_sup);
    }
    blen[l] = bl;
    blen[r] = br;
}

// The site likelihoods of jc_branch_loglik (the branch's transition probabilities same and other
// applied to the outer vectors out, their products with the inner ones in) into site.
void jc_sites_plain(int npat, const double* in, const double* out, double same, double other,
                    double* site) {
    for (int k = 0; k < npat; ++k) {
        double q[4];
        jc_apply(same, other, out + 4 * k, q);
        const double* x = in + 4 * k;
        site[k] = pprob[0] * x[0] * q[0] + pprob[1] * x[1] * q[1] + pprob[2] * x[2] * q[2] +
                  pprob[3] * x[3] * q[3];
    }
}


// Minus the log-likelihood through the branch below n, with the vectors as they stand.
double jc_branch_loglik(int n) {
    int a = jc_anx[n];
    if (a == nt) {
        int l = jc_lef[nt], r = jc_rig[nt];
        jc_node_from(nt, l, blen[l], jc_dn, jc_sdn, r, blen[r], jc_dn, jc_sdn, jc_up, jc_sup);
        return jc_vector_loglik(jc_up[nt], jc_sup[nt]);
    }
    double same, other;
    jc_probs(blen[n], same, other);
    const double* in = jc_dn[n];
    const double* out = jc_up[n];
    // the site likelihoods first, then the sums over them in order
    jc_pattern_sites(jc_wide(), jc_npat, in, out, same, other, jc_site);
    log_product sum;
    double scales = 0;
    for (int k = 0; k < jc_npat; ++k) {
        sum.add(jc_site[k], jc_weight[k]);
        scales += jc_weight[k] * (jc_sdn[n][k] + jc_sup[n][k]);
    }
    return -(sum.value() + scales);
}

// The finishing sweeps. Through one branch, each character's likelihood is A + B x with
// x = e^-t (A from the two ends' sums, B from their agreement), so the log-likelihood is concave
// in x and its best x on [e^-jc_longest, 1] is found exactly by bracketed Newton steps. A sweep
// visits the branches from the root down, each with fresh vectors on both ends (the outer vector
// of a node is formed just before its branch, the inner one again once its subtree is done), so
// every change is a true gain and no pass has to fall back. Sweeps repeat until one gains less
// than jc_sweep_gain. The stepped passes alone stop far short of the maximum where many branches
// are long or of length zero, as in saturated morphological data: a failed step ends a branch,
// lengths move by factors and never reach zero, and a pass moves every branch on stale vectors.
// The longest length is practically saturation (e^-40 of the signal left).
constexpr double jc_longest = 40.0;
constexpr int jc_most_sweeps = 1000;
// The search's hops (length_search.h): fewer than the Mk search needs, its peaks lying closer.
constexpr int jc_search_hops = 300;
constexpr double jc_sweep_gain = 1e-6;

int jc_count;
// The share of the way to its best length that a sweep moves each branch (below 1 only in the
// search's gentle sweeps).
double jc_damp = 1;

// Adds one pattern's A + B x, of weight w, to the coefficients (ca, cb, cw, count of them)
// unless it says nothing about x.
inline void jc_add_coef(double a, double b, double w, double* ca, double* cb, double* cw,
                        int& count) {
    double scale = std::fabs(a) > std::fabs(a + b) ? std::fabs(a) : std::fabs(a + b);
    if (!(scale > 0)) return;
    const lik_pair q = lik_pair{a, b} / scale;
    ca[count] = q[0];
    cw[count] = w;
    cb[count++] = q[1];
}

// The npat patterns of the branch joining the vectors dv (below) and uv (above), of weights
// weight, added to the coefficients; returns whether any of them says something about the
// branch.
bool jc_coefs_plain(int npat, const double* dv, const double* uv, const double* weight, double* ca,
                    double* cb, double* cw, int& count) {
    bool says = false;
    for (int k = 0; k < npat; ++k) {
        const double* d = dv + 4 * k;
        const double* u = uv + 4 * k;
        double mean = 0, fd = 0, fdu = 0;
        for (int i = 0; i < 4; ++i) mean += 0.25 * u[i];
        for (int i = 0; i < 4; ++i) {
            const double q = 0.25 * d[i];
            fd += q;
            fdu += q * u[i];
        }
        const double a = fd * mean;
        if (fdu - a != 0) says = true;
        jc_add_coef(a, fdu - a, weight[k], ca, cb, cw, count);
    }
    return says;
}


// The best length of the branch joining the vectors dv (below) and uv (above), from now.
// The branch keeps its length where no character says anything about it (the vector on one end
// is even, as beyond a saturated branch), as under the Mk model, whose sums these are.
double jc_best_length(const double* dv, const double* uv, double now) {
    bool says;
    jc_count = jc_pattern_coefs(jc_wide(), jc_npat, dv, uv, jc_weight, jc_coef_a, jc_coef_b,
                                jc_coef_w, &says);
    if (!says) return now;
    // where no two characters share a pattern every weight is 1, and none is needed
    const bool weights = jc_npat < lnc || jc_weighed;
    double x = best_linear_x(jc_coef_a, jc_coef_b, weights ? jc_coef_w : nullptr, jc_count,
                             std::exp(-jc_longest), now < jc_longest ? std::exp(-now) : 0);
    return x < 1 ? -std::log(x) : 0;
}

double jc_parent_length(int a) {
    if (jc_anx[a] != nt) return blen[a];
    return blen[jc_lef[nt]] + blen[jc_rig[nt]];
}

// The length of the root's one edge shared between its two branches as it was.
void jc_set_root_edge(double t) {
    int l = jc_lef[nt], r = jc_rig[nt];
    double was = blen[l] + blen[r];
    double share = was > 0 ? blen[l] / was : 0.5;
    blen[l] = t * share;
    blen[r] = t - blen[l];
}

// The three branches at node n set together (branch_opt.h): each character's likelihood as a
// function of the three lengths, from the node's outer vector and its children's inner ones.
node_terms jc_node;
void jc_node_move(int n) {
    static const double quarter[4] = {0.25, 0.25, 0.25, 0.25};
    const int a = jc_lef[n], b = jc_rig[n];
    for (int k = 0; k < jc_npat; ++k) {
        const double* vec[3] = {jc_up[n] + 4 * k, jc_dn[a] + 4 * k, jc_dn[b] + 4 * k};
        double out[8];
        node_row_coefs(4, quarter, quarter, vec, true, out);
        for (int s = 0; s < 8; ++s) jc_node.c[s][k] = out[s];
    }
    jc_node.n = jc_npat;
    double len[3] = {jc_parent_length(n), blen[a], blen[b]};
    const bool free[3] = {true, true, true};
    if (!best_node_lengths(jc_node, len, free, 0, jc_longest, 4.0 / 3.0)) return;
    if (jc_anx[n] == nt)
        jc_set_root_edge(len[0]);
    else
        blen[n] = len[0];
    blen[a] = len[1];
    blen[b] = len[2];
}

// One sweep over every branch; returns minus the log-likelihood after it. Needs the inner
// vectors current, and leaves them so. With joint, each internal node's three branches are set
// together instead of its own alone.
double jc_exact_sweep(bool joint) {
    int* stack = jc_stack;
    int top = 0;
    stack[top++] = -nt - 1;
    stack[top++] = jc_rig[nt];
    stack[top++] = jc_lef[nt];
    while (top) {
        int n = stack[--top];
        if (n < 0) {
            jc_inner_node(-n - 1);
            continue;
        }
        int a = jc_anx[n], s = jc_sis[n];
        if (a == nt) {
            // the two branches at the root are one edge
            std::memcpy(jc_up[n], jc_dn[s], sizeof(double) * 4 * jc_npat);
            std::memcpy(jc_sup[n], jc_sdn[s], sizeof(double) * jc_npat);
            if (joint && n >= nt)
                jc_node_move(n);
            else
                jc_set_root_edge(damped_length(
                    jc_parent_length(n), jc_best_length(jc_dn[n], jc_up[n], jc_parent_length(n)),
                    jc_damp, 4.0 / 3.0));
        } else {
            jc_node_from(n, s, blen[s], jc_dn, jc_sdn, a, jc_parent_length(a), jc_up, jc_sup, jc_up,
                         jc_sup);
            if (joint && n >= nt)
                jc_node_move(n);
            else
                blen[n] = damped_length(blen[n], jc_best_length(jc_dn[n], jc_up[n], blen[n]),
                                        jc_damp, 4.0 / 3.0);
        }
        if (n < nt) continue;
        stack[top++] = -n - 1;
        stack[top++] = jc_rig[n];
        stack[top++] = jc_lef[n];
    }
    return jc_vector_loglik(jc_dn[nt], jc_sdn[nt]);
}

// Sweeps from the lengths in blen until one gains less than jc_sweep_gain; returns minus the
// log-likelihood reached. Gives up early, returning where it stands, once the gains shrink so
// that even twice what they promise (a geometric tail) would not come below beat.
long jc_sweeps_done;
double* jc_scratch[4];
double jc_sweep_to_optimum(double beat) {
    struct {
        int nodes = jc_tbas;
        double* len = blen;
        double longest = jc_longest;
        double unit = 4.0 / 3.0;
        double *s0 = jc_scratch[0], *s1 = jc_scratch[1], *s2 = jc_scratch[2], *s3 = jc_scratch[3];
        double evaluate() {
            jc_inner_pass();
            return jc_vector_loglik(jc_dn[nt], jc_sdn[nt]);
        }
        double sweep_once() { return jc_exact_sweep(false); }
    } ops;
    double value = ops.evaluate();
    return sweep_until_still(ops, value, beat, jc_sweep_gain, jc_most_sweeps, &jc_sweeps_done);
}

// From the peak in blen, of that value: a sweep that sets the three branches at every node
// together, then sweeps to the peak it leads to, kept where it is better. Returns the value
// reached, its lengths in blen.
double* jc_before_joint;
double jc_joint_from(double value) {
    const size_t bytes = sizeof(double) * static_cast<size_t>(jc_tbas);
    std::memcpy(jc_before_joint, blen, bytes);
    jc_inner_pass();
    jc_exact_sweep(true);
    ++jc_sweeps_done;
    const double v = jc_sweep_to_optimum(HUGE_VAL);
    if (v < value - jc_sweep_gain) return v;
    std::memcpy(blen, jc_before_joint, bytes);
    return value;
}

// Every pattern's weight its count times factor[k] (factor null: the counts again, exactly), in
// the evaluation and in the sweeps' solvers alike.
void jc_weigh_patterns(const double* factor) {
    for (int k = 0; k < jc_npat; ++k) {
        jc_weight[k] = factor ? jc_count_of[k] * factor[k] : jc_count_of[k];
        jc_node.w[k] = jc_weight[k];
    }
    jc_weighed = factor != nullptr;
}

}  // namespace

void jc_alloc_buffers() {
    lnc = 0;
    jc_chars = ram_low_array<int>(static_cast<uint64_t>(nc) + 1);
    // Continuous values and landmark coordinates have no bases: such characters are left out,
    // and a likelihood with none left is refused rather than printed as 0.
    int left_out = 0;
    for (int c = 0; c < nc; ++c) {
        if (lcharlist && lcharlist[c] != SCOPE_LISTED) continue;
        if (charcodes[c].continuous || charcodes[c].type == 16)
            ++left_out;
        else
            jc_chars[lnc++] = c;
    }
    if (left_out && !lnc) error_exit("Likelihood can't be done on continuous/landmark chars.");
    if (left_out) warn_lik_not_discrete();
    jc_find_patterns();
    int w = jc_npat > 0 ? jc_npat : 1;
    jc_count_of = ram_low_array<double>(static_cast<uint64_t>(w));
    std::copy(jc_weight, jc_weight + jc_npat, jc_count_of);
    jc_weighed = false;
    jc_dn = ram_rows_of<double>(nodz, 4 * w);
    jc_up = ram_rows_of<double>(nodz, 4 * w);
    jc_sdn = ram_rows_of<double>(nodz, w, true);
    jc_sup = ram_rows_of<double>(nodz, w, true);
    blen = ram_low_array_zero<double>(static_cast<uint64_t>(nodz));
    jc_storlen = ram_low_array_zero<double>(static_cast<uint64_t>(nodz));
    jc_coef_a = ram_low_array<double>(static_cast<uint64_t>(w));
    jc_coef_b = ram_low_array<double>(static_cast<uint64_t>(w));
    jc_coef_w = ram_low_array<double>(static_cast<uint64_t>(w));
    jc_site = ram_low_array<double>(static_cast<uint64_t>(w));
    jc_brali = ram_low_array<int>(static_cast<uint64_t>(nodz));
    for (double*& scratch : jc_scratch)
        scratch = ram_low_array<double>(static_cast<uint64_t>(nodz));
    jc_before_joint = ram_low_array<double>(static_cast<uint64_t>(nodz));
    jc_passes_peak = ram_low_array<double>(static_cast<uint64_t>(nodz));
    jc_other_peak = ram_low_array<double>(static_cast<uint64_t>(nodz));
    for (double*& array : jc_node.c) array = ram_low_array<double>(static_cast<uint64_t>(w));
    for (double** array : {&jc_node.rate, &jc_node.w, &jc_node.a, &jc_node.b})
        *array = ram_low_array<double>(static_cast<uint64_t>(w));
    for (int k = 0; k < w; ++k) {
        jc_node.rate[k] = 1;
        jc_node.w[k] = k < jc_npat ? jc_weight[k] : 1;
    }
    jc_stack = ram_low_array<int>(2 * static_cast<uint64_t>(nodz) + 4);
    jc_anx = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    jc_lef = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    jc_rig = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    jc_sis = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    jc_pre = ram_low_array<int>(static_cast<uint64_t>(nodz));
    jc_seen = ram_low_array<jc_inputs>(static_cast<uint64_t>(nodz));
    jc_forget_inner();
}

void jc_init_terminals() {
    jc_forget_inner();
    for (int t = 0; t < nt; ++t)
        for (int k = 0; k < jc_npat; ++k) {
            const uint32_t cell = jc_bases(t, jc_pat_char[k]);
            double* v = jc_dn[t] + 4 * k;
            for (int i = 0; i < 4; ++i) v[i] = (cell >> i) & 1 ? 1.0 : 0.0;
            std::memcpy(jc_up[t] + 4 * k, v, sizeof(double) * 4);
        }
}

void jc_transition_probs(int node, double m[4][4]) {
    double same, other;
    jc_probs(blen[node], same, other);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = i == j ? same : other;
}

void jc_prepare_tree(const int32_t* anc, int tree_number) {
    // the stack is free until the branch order is drawn
    jc_tbas =
        lik_bind_tree(anc, tree_number, jc_anx, jc_lef, jc_rig, jc_sis, jc_pre, &jc_npre, jc_brali);
    jc_forget_inner();
}

double jc_in_out() {
    jc_inner_pass();
    jc_outer_pass();
    return jc_vector_loglik(jc_dn[nt], jc_sdn[nt]);
}

double jc_branch_value(int n) { return jc_branch_loglik(n); }

void jc_pattern_rows(bool wide, int npat, const double* vx, const double* vy, const double* sx,
                     const double* sy, double xo, double dx, double yo, double dy, double* out,
                     double* os) {
#if defined(__x86_64__)
    if (wide) return jc_rows_avx2(npat, vx, vy, sx, sy, xo, dx, yo, dy, out, os);
#endif
    (void)wide;
    jc_rows_plain(npat, vx, vy, sx, sy, xo, dx, yo, dy, out, os);
}

void jc_pattern_sites(bool wide, int npat, const double* in, const double* out, double same,
                      double other, double* site) {
#if defined(__x86_64__)
    if (wide) return jc_sites_avx2(npat, in, out, same, other, site);
#endif
    (void)wide;
    jc_sites_plain(npat, in, out, same, other, site);
}

int jc_pattern_coefs(bool wide, int npat, const double* dv, const double* uv, const double* weight,
                     double* a, double* b, double* w, bool* says) {
    int count = 0;
#if defined(__x86_64__)
    if (wide) {
        *says = jc_coefs_avx2(npat, dv, uv, weight, a, b, w, count);
        return count;
    }
#endif
    (void)wide;
    *says = jc_coefs_plain(npat, dv, uv, weight, a, b, w, count);
    return count;
}

double jc_tree_loglik(int32_t* anc, int tree_number) {
    jc_prepare_tree(anc, tree_number);
    random_order_masked(jc_tbas, jc_brali, -1, nullptr);
    optimize_tree(anc);
    for (int n = jc_tbas - 1; n >= 0; --n) {
        if (n == nt || !jc_present(n)) continue;
        int a = jc_anx[n];
        int d = 0;
        for (int k = 0; k < lnc; ++k)
            if (!(jc_cell(n, jc_chars[k]) & jc_cell(a, jc_chars[k]) & 15)) ++d;
        double f = std::rand() % 3 + 1;
        if (std::rand() % 2 == 0) f = 1 / f;
        blen[n] = d > 0 ? f * d / lnc : f / (3.0 * lnc);
    }
    double L = jc_in_out();
    double s0 = 2.0, predicted = L, predicted_gain = 0;
    char blanks[64];
    for (int p = 1; p <= outpasses; ++p) {
        s0 /= 1.2;
        if (report_status) {
            int b = p < 63 ? p : 63;
            std::memset(blanks, ' ', static_cast<size_t>(b));
            blanks[b] = 0;
            std::snprintf(aprinbuf, sizeof aprinbuf, "%sPass %i (%g) LN %f to", blanks, p, s0, L);
            print_strings(aprinbuf);
        }
        bool improved = false, fell_back = false;
        double best_gain = 0;
        int best_node = -1;
        int first_step = 0;
        if (p < 5) {
            first_step = inpasses < 5 ? 2 : inpasses - 5;
            if (first_step > 10) first_step = 10;
        }
        for (int idx = jc_tbas - 1; idx >= 0; --idx) {
            int n = jc_brali[idx];
            jc_storlen[n] = blen[n];
            if (n == nt || !jc_present(n)) continue;
            double Ln = jc_branch_loglik(n);
            double s = s0;
            bool moved = false;
            for (int k = first_step; k < inpasses; ++k) {
                if (s >= -delta && s <= delta) break;
                double old = blen[n];
                blen[n] = old * (1 + s);
                double Lt = jc_branch_loglik(n);
                if (Lt < Ln) {
                    Ln = Lt;
                    moved = improved = true;
                    if (L - Lt > best_gain) {
                        best_gain = L - Lt;
                        best_node = n;
                    }
                } else {
                    blen[n] = old;
                    if (Lt - L < delta) break;
                    s = -(s / 2);
                }
                if (p >= 11 && moved) jc_in_out();
            }
            if (p == 1) predicted_gain += L - Ln;
        }
        if (p == 1) predicted = L - predicted_gain;
        double now = L;
        if (improved) {
            now = jc_in_out();
            if (now > L) {
                for (int n = 0; n < jc_tbas; ++n)
                    if (n != best_node) blen[n] = jc_storlen[n];
                now = L - best_gain;
                fell_back = true;
            }
        }
        if (report_status) {
            std::snprintf(aprinbuf, sizeof aprinbuf, " %f ", now);
            print_strings(aprinbuf);
            if (p == 1) {
                std::snprintf(aprinbuf, sizeof aprinbuf, "(predicted: %f)", predicted);
                print_strings(aprinbuf);
            }
            print_strings("\n");
        }
        if (p >= 7 && !fell_back && (!improved || L - now < ldelta)) {
            if (report_status) {
                int b = p + 1 < 63 ? p + 1 : 63;
                std::memset(blanks, ' ', static_cast<size_t>(b));
                blanks[b] = 0;
                std::snprintf(aprinbuf, sizeof aprinbuf, "%sSTABILIZED - imprvd = %i , diff. %g!\n",
                              blanks, improved ? 1 : 0, L - now);
                print_strings(aprinbuf);
            }
            L = now;
            break;
        }
        L = now;
    }
    // The passes' lengths are finished by exact sweeps, and the search goes on from other
    // starts for a better peak (length_search.h).
    jc_sweeps_done = 0;
    double final_value = jc_sweep_to_optimum(HUGE_VAL);
    double from_passes = final_value;
    struct jc_ops {
        int nodes, root_right;
        double *len, *keep, *passes, *other;
        double longest = jc_longest;
        int hops = jc_search_hops;
        double sweep_work;
        int root = nt, root_left = jc_lef[nt];
        // lengths here are 4/3 of those of the Mk model of four states for the same change
        double unit = 4.0 / 3.0;
        double characters = lnc;
        int parent(int n) const { return jc_anx[n]; }
        int sister(int n) const { return jc_sis[n]; }
        bool varies(int n) const { return n != nt && n != root_right && jc_present(n); }
        bool is_root_edge(int n) const { return jc_anx[n] == nt && n != root_right; }
        bool is_tip(int n) const { return n < nt; }
        double sweep(double beat) const { return jc_sweep_to_optimum(beat); }
        // the value at len (counted as a sweep's work)
        double evaluate() const {
            ++jc_sweeps_done;
            jc_inner_pass();
            return jc_vector_loglik(jc_dn[nt], jc_sdn[nt]);
        }
        double polish(double v) const { return jc_joint_from(v); }
        void gentle(int sweeps, double damp) const {
            jc_damp = damp;
            jc_inner_pass();
            for (int i = 0; i < sweeps; ++i) jc_exact_sweep(false);
            jc_sweeps_done += sweeps;
            jc_damp = 1;
        }
        double work_done() const { return static_cast<double>(jc_sweeps_done) * sweep_work; }
        int patterns() const { return jc_npat; }
        void weigh_patterns(const double* factor) const { jc_weigh_patterns(factor); }
        // lengths from the parsimony changes across each branch, corrected for multiple changes
        void parsimony_start() const {
            for (int n = 0; n < nodes; ++n) {
                if (!varies(n)) continue;
                const int a = is_root_edge(n) ? root_right : jc_anx[n];
                int d = 0;
                for (int k = 0; k < lnc; ++k)
                    if (!(jc_cell(n, jc_chars[k]) & jc_cell(a, jc_chars[k]) & 15)) ++d;
                len[n] = parsimony_length(d, lnc, 4.0, 1.0);
            }
            if (varies(root_left)) len[root_right] = 0;
        }
    } ops{jc_tbas,    jc_rig[nt],     blen,
          jc_storlen, jc_passes_peak, jc_other_peak,
          jc_longest, jc_search_hops, static_cast<double>(lnc > 0 ? lnc : 1) * jc_tbas};
    int tried = 0;
    search_lengths(ops, final_value, &tried);
    jc_inner_pass();
    final_value = jc_vector_loglik(jc_dn[nt], jc_sdn[nt]);
    if (report_status) {
        std::snprintf(aprinbuf, sizeof aprinbuf,
                      "Branch by branch: LN %f from the passes' lengths, %f with the best of %i "
                      "other starts\n",
                      from_passes, final_value, tried);
        print_strings(aprinbuf);
    }
    // characters all missing leave nothing to predict: no error rather than 0 / 0, and 0 not -0
    if (final_value == 0) final_value = 0;
    initial_error = final_value != 0 ? (predicted - final_value) / final_value * 100 : 0;
    return final_value;
}

namespace {

// The optional list of characters into lcharlist (null for all).
void jc_read_char_list() {
    lcharlist = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nc) + 1);
    if (!parse_scope_list(lcharlist, 0, nc, "character", charnames)) lcharlist = nullptr;
}

}  // namespace

double lik_fn(int tree_number) {
    prepare_optimization();
    char* mark = ram_low_mark();
    lcharlist = nullptr;
    if (peek_nonblank() != ']') jc_read_char_list();
    if (read_nonblank() != ']') error_exit("need closing brackets!");
    jc_alloc_buffers();
    jc_init_terminals();
    double v = jc_tree_loglik(mem_tree[tree_number], tree_number);
    ram_release_low(mark);
    lcharlist = nullptr;
    blen = nullptr;
    return v;
}

void cmd_lik() {
    require_trees();
    prepare_optimization();
    uint8_t* trees = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(trees_in_mem) + 1);
    int any = parse_scope_list(trees, 0, trees_in_mem, "tree", nullptr);
    lcharlist = nullptr;
    if (peek_nonblank() == '/') {
        read_nonblank();
        jc_read_char_list();
    }
    jc_alloc_buffers();
    jc_init_terminals();
    seed_random();
    for (int t = 0; t < trees_in_mem; ++t) {
        if (any && trees[t] != SCOPE_LISTED) continue;
        double v = jc_tree_loglik(mem_tree[t], t);
        std::snprintf(aprinbuf, sizeof aprinbuf, "Ln lik (tree %i) = %f (initial error = %.2f", t,
                      v, initial_error);
        print_strings(aprinbuf, "%)\n");
    }
    lcharlist = nullptr;
}

}  // namespace zem
