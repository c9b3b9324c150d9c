// Likelihoods with one length on every branch: the single-path step count, the likelihood of one
// character summed over its reconstructions with the length searched on the stasis probability,
// its likelihood along the most parsimonious path, and the work area of the Mk calculators.
#include "consensus/group_compat.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "likelihood/jc_lik.h"
#include "likelihood/likelihood.h"
#include "likelihood/mk_lik.h"
#include "likelihood/xlik.h"
#include "links/links.h"
#include <cmath>
#include <cstring>
#include <vector>

namespace zem {

// The functions here pass their state through these globals: single_length_start and stasis_search
// set stasprob and chprob, single_length_half derives the half pair from them, and the pruning
// pass reads all four. A negative chprob is a flag, not a probability: -1 when the character is
// all missing or smax is below 2, -2 when it needs no steps.
double stasprob = 0, chprob = 0, halfstas = 0, halfchg = 0;
int truesteps = 0, cnum = 0, innods = 0;
uint64_t* sbuf = nullptr;
double** probuf = nullptr;
double* probuf_scale = nullptr;

namespace {

std::vector<double> lik_char_values;
std::vector<int> lik_char_steps;
std::vector<double> lik_char_lengths;

}  // namespace

// The three matrices differ in cell width, chosen by celldim. The result is widened to 32 bits,
// with bit j set when state j is possible, so callers need not know the width.
uint32_t lik_char_cell(int t, int c) {
    if (celldim == 4) return matrix4[t][c];
    if (celldim == 2) return matrix[t][c];
    return matrix1[t][c];
}

// With user_maxstate on, a Sankoff character without a state tree takes cont_max when that exceeds
// num_states, so states not counted in num_states still get room.
int lik_char_states(int c) {
    const char_code_rec& cc = charcodes[c];
    int k = static_cast<int>(cc.num_states);
    if (user_maxstate && cc.sankoff && !cc.state_tree) {
        int m = static_cast<int>(cc.cont_max);
        if (m > k) k = m;
    }
    return k;
}

// Inactive characters pass this test too, so they keep their row in the vectors; lik_char_computed
// is the stricter test for what enters a total.
bool lik_char_discrete_for_layout(int c) {
    const char_code_rec& cc = charcodes[c];
    return !cc.continuous && cc.type != 16;
}

bool lik_char_computed(int c) {
    const char_code_rec& cc = charcodes[c];
    if (!cc.active || cc.continuous || cc.type == 16) return false;
    return !(inappnucs > 0 && isinnuc && isinnuc[c] >= 0);
}

// Per-character values kept between calculations (sized to the data set).
void lik_size_char_values() {
    // Assigning only on a change of nc keeps the values from earlier calculations. The raw
    // pointers are taken afterwards because assign may move the storage.
    if (lik_char_values.size() != static_cast<size_t>(nc) + 1) {
        lik_char_values.assign(static_cast<size_t>(nc) + 1, 0.0);
        lik_char_steps.assign(static_cast<size_t>(nc) + 1, 0);
        lik_char_lengths.assign(static_cast<size_t>(nc) + 1, 0.0);
    }
    char_neg_loglik = lik_char_values.data();
    char_lik_steps = lik_char_steps.data();
    char_single_length = lik_char_lengths.data();
}

void lik_alloc_tree_arrays() {
    brali = ram_low_array<int>(static_cast<uint64_t>(nodz));
    blen = ram_low_array_zero<double>(static_cast<uint64_t>(nodz));
    lanx = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    lik_lef = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    lik_rig = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    lik_sis = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    lik_pre = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    storlen = ram_low_array_zero<double>(static_cast<uint64_t>(nodz));
    lik_size_char_values();
}

void alloc_lik_buffers() {
    lik_alloc_tree_arrays();
    int g = gtotsmax < 1 ? 1 : static_cast<int>(gtotsmax);
    localsmax = ram_low_array_zero<int>(static_cast<uint64_t>(nc) + 1);
    int extra = 0;
    // The condition groups as (not global, or empirical frequencies) ? nc * g + 1 : 1. With nc =
    // 10 and g = 4 that gives 41 extra rows, enough for the one row per character and state that
    // prep_lik_characters writes from row nc on.
    if (use_mkv) extra = !global_morphospace || use_empifreq ? nc * g + 1 : 1;
    int rows = nc + extra;
    if (use_mkv) localsmax[nc] = g;
    dnp = ram_rows_of<double>(nodz, rows * g, true);
    upp = ram_rows_of<double>(nodz, rows * g, true);
    sdnp = ram_rows_of<double>(nodz, rows, true);
    supp = ram_rows_of<double>(nodz, rows, true);
    mk_lptrx = ram_low_array_zero<double>(2);
    mk_rptrx = ram_low_array_zero<double>(2);
    if (!mkef_lptrx || !use_empifreq) {
        mkef_lptrx = ram_rows_of<double>(g, g, true);
        mkef_rptrx = ram_rows_of<double>(g, g, true);
        mkef_mptrx = ram_rows_of<double>(g, g, true);
    }
    if (xlik_available()) xlik_alloc_work();
}

void prep_lik_characters() {
    int g = gtotsmax < 1 ? 1 : static_cast<int>(gtotsmax);
    lnc = 0;
    without_invariants = 1;
    double one = nt > 40 ? 1.2214027581601699 : 1.0;
    if (global_morphospace) init_identity_state_maps();
    // Shifting a 32-bit value by 32 is undefined, hence the separate case. With g = 4 the mask is
    // 15.
    uint32_t below_g = g >= 32 ? 0xFFFFFFFFu : (1u << g) - 1;
    for (int c = 0; c < nc; ++c) {
        if (!lik_char_discrete_for_layout(c)) continue;
        int k = global_morphospace ? g : lik_char_states(c);
        // Clamped to 1..g because each character owns exactly g cells in a row of dnp.
        localsmax[c] = k < 1 ? 1 : (k > g ? g : k);
        char_code_rec& cc = charcodes[c];
        if (!cc.active) continue;
        lnc += static_cast<int>(cc.weight);
        if (!global_morphospace) lik_state_recoding(c);
        uint32_t u = 0;
        for (int t = 0; t < nt; ++t) {
            uint32_t cell = lik_char_cell(t, c);
            // A cell with no bit below g says nothing about the states in use, so it counts as
            // missing and gets the same value in all g cells. With g = 4, a cell of 5 marks states
            // 0 and 2.
            bool missing = cell == MISSING || !(cell & below_g);
            if (!missing) u |= cell & below_g;
            double* v = dnp[t] + static_cast<size_t>(c) * g;
            for (int j = 0; j < g; ++j)
                v[statbecs[j]] = missing || (j < 32 && (cell >> j) & 1) ? one : 0.0;
        }
        // A character with no observed state is switched off and its weight taken back out of lnc.
        // One showing a single state is constant, and its presence rules out conditioning on
        // variable characters, so without_invariants drops to 0.
        if (!u) {
            cc.active = 0;
            lnc -= static_cast<int>(cc.weight);
        } else if (bit_count(u) == 1)
            without_invariants = 0;
    }
    // The loop recoded states character by character; the identity maps are put back so later
    // users of the maps do not inherit the last character's recoding.
    if (!global_morphospace) init_identity_state_maps();
    if (!use_mkv) without_invariants = 0;
    if (!without_invariants) return;
    if (!global_morphospace || use_empifreq) {
        without_invariants = 2;
        int row = nc;
        for (int c = 0; c < nc; ++c) {
            if (!lik_char_discrete_for_layout(c)) continue;
            // One dummy row for each state of each discrete character, with all tips in that
            // state; together they give the probability of a constant pattern. The rows are packed
            // by localsmax, so their number stays within nc * g.
            for (int j = 0; j < localsmax[c]; ++j, ++row)
                for (int t = 0; t < nt; ++t) {
                    double* v = dnp[t] + static_cast<size_t>(row) * g;
                    for (int i = 0; i < g; ++i) v[i] = i == j ? 1.0 : 0.0;
                }
        }
    }
    // When all states are equivalent one dummy row is enough: all tips in state 0 stands for any
    // constant pattern. In mode 2 this row already holds the same values.
    for (int t = 0; t < nt; ++t) {
        double* v = dnp[t] + static_cast<size_t>(nc) * g;
        for (int i = 0; i < g; ++i) v[i] = i == 0 ? 1.0 : 0.0;
    }
}

void refresh_empirical_freqs() {
    if (use_empifreq) compute_empirical_freqs();
}

// --- One length on every branch --------------------------------------------------------------

int single_length_start(int set_vectors) {
    // Loads character cnum into sbuf, counts its steps with a Fitch pass and turns them into a
    // starting stasis probability. It returns the steps, or 0 with a negative chprob that callers
    // must test before using the probabilities. set_vectors also fills the tip vectors that the
    // pruning pass needs.
    int g = gtotsmax < 1 ? 1 : static_cast<int>(gtotsmax);
    bool all_missing = true;
    for (int t = 0; t < nt; ++t) {
        uint32_t cell = lik_char_cell(t, cnum);
        if (cell == MISSING) {
            // All bits set, so that an intersection with any nonempty set returns that set and a
            // missing tip costs no step.
            sbuf[t] = ~0ull;
            continue;
        }
        all_missing = false;
        sbuf[t] = cell;
    }
    if (all_missing || smax < 2) {
        truesteps = 0;
        chprob = -1.0;
        return 0;
    }
    if (set_vectors)
        for (int t = 0; t < nt; ++t) {
            for (int s = 0; s < g; ++s)
                probuf[t][statbecs[s]] = s < 64 && (sbuf[t] >> s) & 1 ? 1.0 : 0.0;
            probuf_scale[t] = 0;
        }
    int steps = 0;
    // Walking the preorder list backwards reaches both descendants before their ancestor.
    for (int i = lik_npre - 1; i >= 0; --i) {
        int y = lik_pre[i];
        if (y < nt) continue;
        uint64_t a = sbuf[lik_lef[y]], b = sbuf[lik_rig[y]];
        // Fitch's rule: keep the shared states, or join the sets and count a step. Sets 1 and 2
        // share nothing, giving 3 and one step; 3 against 2 then gives 2 at no cost.
        if (a & b)
            sbuf[y] = a & b;
        else {
            sbuf[y] = a | b;
            ++steps;
        }
    }
    if (!steps) {
        truesteps = 0;
        chprob = -2.0;
        return 0;
    }
    truesteps = steps;
    char_lik_steps[cnum] = steps;
    // 2 * nt - 3 is the number of branches of an unrooted binary tree with nt tips. With nt = 10,
    // 3 steps and smax = 4, stasprob is 14/17 = 0.824 and chprob 0.176 / 3 = 0.059.
    double B = 2.0 * nt - 3;
    stasprob = (B - steps) / B;
    chprob = (1 - stasprob) / (smax - 1);
    return steps;
}

void single_path_steps() { single_length_start(0); }

// Inverts p = 1/k + ((k - 1)/k) * exp(-x), so p must be above 1/k for the logarithm to exist. With
// k = 4 and p = 0.85 the length is ln(0.75 / 0.6) = 0.223.
double single_length_of(double p, double k) {
    if (k < 2) return 0;
    return std::log((k - 1) / k) - std::log(p - 1 / k);
}

namespace {

// The two branches at the root are halves of one unrooted branch. The probability is turned into a
// length, halved and turned back: k = 4 and stasprob = 0.85 give halfstas = 0.921 and halfchg =
// 0.026.
void single_length_half() {
    double k = smax;
    if (k < 2) {
        halfstas = 1;
        halfchg = 0;
        return;
    }
    double x = single_length_of(stasprob, k);
    halfstas = ((k - 1) / k) * std::exp(-x / 2) + 1 / k;
    halfchg = (1 - halfstas) / (k - 1);
}

// Only widens the range; the starting bounds have to be set before a series of characters is run.
void single_length_range(double p) {
    double x = single_length_of(p, smax);
    if (x < last_correl_a) last_correl_a = x;
    if (x > last_correl_b) last_correl_b = x;
}

// The frequencies of character c for the single-length passes (null: equal).
const double* single_length_freqs(int c) {
    if (!use_empifreq) return nullptr;
    return lik_char_freqs(c, static_cast<int>(smax));
}

// Both frequency matrices for length x (full in mkef_lptrx, half in mkef_rptrx).
void single_length_matrices(double x, int k, const double* f) {
    double g = gtotsmax;
    for (int pass = 0; pass < 2; ++pass) {
        double t = pass ? x / 2 : x;
        if (t <= 0) t = 1e-9;
        double y = g > 1 ? t / ((g - 1) / g) : t;
        double e = std::exp(-y);
        double** m = pass ? mkef_rptrx : mkef_lptrx;
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j) m[i][j] = i == j ? f[i] + (1 - f[i]) * e : f[j] - f[j] * e;
    }
}

// The pruning pass over the tree with one (p, q) pair, or the two matrices; returns minus the
// log-likelihood with root priors f (null: 1/k).
double single_length_prune(int k, const double* f, bool matrices) {
    for (int i = lik_npre - 1; i >= 0; --i) {
        int y = lik_pre[i];
        if (y < nt) continue;
        bool at_root = y == nt;
        double p = at_root ? halfstas : stasprob;
        double q = at_root ? halfchg : chprob;
        double** m = at_root ? mkef_rptrx : mkef_lptrx;
        double* out = probuf[y];
        const double* a = probuf[lik_lef[y]];
        const double* b = probuf[lik_rig[y]];
        double sa = 0, sb = 0;
        // With equal rates the product of matrix and vector reduces to q * sum + (p - q) * a[i],
        // which saves the inner loop over states. For p = 0.85, q = 0.05 and a tip fixed in state
        // 0, the results are 0.85 and 0.05 for each other state.
        if (!matrices)
            for (int j = 0; j < k; ++j) {
                sa += a[j];
                sb += b[j];
            }
        double mx = 0;
        for (int i2 = 0; i2 < k; ++i2) {
            double va, vb;
            if (!matrices) {
                va = q * sa + (p - q) * a[i2];
                vb = q * sb + (p - q) * b[i2];
            } else {
                va = vb = 0;
                for (int j = 0; j < k; ++j) {
                    va += m[i2][j] * a[j];
                    vb += m[i2][j] * b[j];
                }
            }
            out[i2] = va * vb;
            if (out[i2] > mx) mx = out[i2];
        }
        double scale = probuf_scale[lik_lef[y]] + probuf_scale[lik_rig[y]];
        // Rescaling before the products underflow; the logarithm taken out travels up in
        // probuf_scale and is added back at the root. A maximum of 0 is left alone, since it has
        // no logarithm.
        if (mx > 0 && mx < 1e-150) {
            for (int i2 = 0; i2 < k; ++i2) out[i2] /= mx;
            scale += std::log(mx);
        }
        probuf_scale[y] = scale;
    }
    double L = 0;
    for (int i = 0; i < k; ++i) L += (f ? f[i] : 1.0 / k) * probuf[nt][i];
    // Written as a negated test so that NaN is caught along with 0. The huge value makes the trial
    // lose against any ordinary one in stasis_search.
    if (!(L > 0)) return 1e21;
    return -(std::log(L) + probuf_scale[nt]);
}

}  // namespace

// Needs stasprob and chprob set and the tip vectors filled. The half pair is refreshed on each
// call because the search moves stasprob between calls.
double single_length_char_loglik(int c) {
    int k = static_cast<int>(smax);
    single_length_half();
    const double* f = single_length_freqs(c);
    if (f) single_length_matrices(single_length_of(stasprob, smax), k, f);
    return single_length_prune(k, f, f != nullptr);
}

// Hill climb on the stasis probability, minimising what evaluate returns. Each of 15 rounds steps
// up while that helps, then down, and the relative step halves from 0.175 between rounds. p enters
// as the start, with best as its value, and leaves as the optimum.
double stasis_search(double k, double& p, double best, double (*evaluate)(int), int c) {
    double factor = 0.175;
    for (int round = 0; round < 15; ++round, factor *= 0.5) {
        double d = factor * p;
        int direction = 1;
        for (;;) {
            double t = p + direction * d;
            // The clamps keep t between 1/k and 1, where single_length_of is finite. From p = 0.8
            // the first trial is 0.94; if it wins, the next would be 1.10 and becomes 0.9999.
            if (t >= 1) t = 0.9999;
            if (k * t <= 1) t = 1 / k + 0.0001;
            stasprob = t;
            chprob = k > 1 ? (1 - t) / (k - 1) : 0;
            double v = evaluate(c);
            // The strict comparison ends the climb at a clamp, where the same t comes up again and
            // cannot improve on itself.
            if (v < best) {
                best = v;
                p = t;
                d = factor * p;
                continue;
            }
            if (direction < 0) break;
            direction = -1;
        }
    }
    // The globals still hold the last trial, usually a rejected one, so they are set back to the
    // optimum.
    stasprob = p;
    chprob = k > 1 ? (1 - p) / (k - 1) : 0;
    return best;
}

double optimize_char_single_length(int c) {
    if (!lik_char_discrete_for_layout(c)) return 0;
    cnum = c;
    single_length_start(1);
    // A character without steps has no length to search. Under global_morphospace a constant one
    // (-2) still costs ln(gtotsmax), the price of its state at the root, 1.386 for 4 states; an
    // all-missing one costs nothing.
    if (chprob < 0) return global_morphospace && chprob < -1 ? std::log(gtotsmax) : 0;
    double p = stasprob;
    double best =
        stasis_search(smax, p, single_length_char_loglik(c), single_length_char_loglik, c);
    single_length_range(p);
    return best;
}

double single_length_complex_loglik(int i) {
    return xlik_single_length_prune(i, single_length_of(stasprob, 2));
}

// A complex has no column of its own: its start is the sum of its members' Fitch steps on the
// tree, and a complex none of whose members changes is left out (0), as a character is.
double optimize_complex_single_length(int i, double* length) {
    if (length) *length = 0;
    const xnuc_rec& x = xnuc[i];
    // The step count and the length conversion read the global smax, so it is set to 2 for the
    // complex and put back on every return.
    double saved_smax = smax;
    smax = 2;
    int steps = 0;
    for (int m = 0; m < x.num_members; ++m) {
        cnum = x.member_list[m];
        single_path_steps();
        if (chprob >= 0) steps += truesteps;
    }
    if (!steps || xlik_states(i) < 2) {
        smax = saved_smax;
        return 0;
    }
    // Steps are summed over members and can exceed the number of branches: with nt = 10, 20 steps
    // give p = -3/17, which is raised to 0.5001, just above the limit of 1/2 for two states.
    double B = 2.0 * nt - 3;
    double p = (B - steps) / B;
    if (p >= 1) p = 0.9999;
    if (2 * p <= 1) p = 0.5001;
    stasprob = p;
    chprob = 1 - p;
    cnum = i;
    double best =
        stasis_search(2, p, single_length_complex_loglik(i), single_length_complex_loglik, i);
    single_length_range(p);
    if (length) *length = single_length_of(p, 2);
    smax = saved_smax;
    return best;
}

// Scores one reconstruction instead of summing over all: s branches change and B - s stay. With nt
// = 10, smax = 4 and 3 steps this is 3 * 2.833 + 14 * 0.194 = 11.2. No search is needed, as
// stasprob comes straight from the step count.
double single_path_char_loglik(int c) {
    cnum = c;
    single_path_steps();
    if (chprob < 0) return global_morphospace && chprob < -1 ? std::log(gtotsmax) : 0;
    double s = truesteps, B = 2.0 * nt - 3;
    double result = -(s * std::log(chprob) + (B - s) * std::log(stasprob));
    single_length_range(stasprob);
    return result;
}

// --- One length for all characters ("mplik") -------------------------------------------------

double mplik_evaluate(int) {
    // The unnamed argument is there to fit the callback type of stasis_search. All computed
    // characters share the current stasprob, so one search settles one length for the whole data
    // set.
    int k = static_cast<int>(smax);
    single_length_half();
    if (use_empifreq) {
        // The matrices come from one common set of frequencies and are built once, before the
        // loop; the root priors are still fetched per character.
        const double* common = lik_char_freqs(use_empifreq == 1 ? nc : 0, k);
        single_length_matrices(single_length_of(stasprob, smax), k, common);
    }
    double total = 0;
    for (int c = 0; c < nc; ++c) {
        if (!lik_char_computed(c)) continue;
        // The tip vectors are shared work space, so they are refilled for each character at each
        // trial.
        for (int t = 0; t < nt; ++t) {
            uint32_t cell = lik_char_cell(t, c);
            for (int s = 0; s < k; ++s)
                probuf[t][s] = cell == MISSING || (s < 32 && (cell >> s) & 1) ? 1.0 : 0.0;
            probuf_scale[t] = 0;
        }
        const double* f = use_empifreq ? single_length_freqs(c) : nullptr;
        double v = single_length_prune(k, f, use_empifreq != 0);
        char_neg_loglik[c] = v;
        // The stored value is per character and unweighted; the weight enters only the total,
        // which is kept as a log-likelihood and negated on return.
        total -= charcodes[c].weight * v;
    }
    if (xlik_available()) total += xlik_single_length_total(single_length_of(stasprob, smax));
    return -total;
}

}  // namespace zem
