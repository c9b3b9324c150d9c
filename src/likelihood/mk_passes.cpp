// The Mk passes: transition probabilities of one branch, the down and up conditional
// likelihoods of every node, the log-likelihood of the tree at the root or across one branch
// (with the Mkv correction), and the recoding of states into vector positions. Every row of a
// node is rescaled when it gets small, its log factor kept beside it.
#include "data/data.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "likelihood/branch_opt.h"
#include "likelihood/jc_lik.h"
#include "likelihood/likelihood.h"
#include "likelihood/mk_lik.h"
#include "likelihood/xlik.h"
#include "links/links.h"
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zem {

double **dnp = nullptr, **upp = nullptr, **sdnp = nullptr, **supp = nullptr;
double **dnis = nullptr, **upis = nullptr, **sdnis = nullptr, **supis = nullptr;
int* localsmax = nullptr;
double smax = 0;
int without_invariants = 1;
double lik_constadd = 0;
int becstats[64], statbecs[64];
double* mk_lptrx = nullptr;
double* mk_rptrx = nullptr;
double* char_neg_loglik = nullptr;
int* char_lik_steps = nullptr;
double* char_single_length = nullptr;
int32_t *lanx = nullptr, *lik_lef = nullptr, *lik_rig = nullptr, *lik_sis = nullptr,
        *lik_pre = nullptr;
int lik_npre = 0;
int tbas = 0;

namespace {

constexpr double mk_scale_floor = 1e-150;
constexpr double mk_zero_loglik = -1e21;

// Complexes take part once the links have set up their likelihood tables.
inline bool mk_with_complexes() { return xlik_available(); }

inline int mk_width() { return gtotsmax < 1 ? 1 : static_cast<int>(gtotsmax); }

// The state count of row c's character in the passes.
inline int mk_states(int c) {
    if (global_morphospace || c >= nc) return mk_width();
    return localsmax[c];
}

// The first row of character c's block of invariant patterns.
inline int mk_block_start(int c) {
    int r = nc;
    for (int i = 0; i < c; ++i)
        if (lik_char_discrete_for_layout(i)) r += localsmax[i];
    return r;
}

// Transition probabilities of one length for one character: a pair under equal frequencies,
// else a k x k matrix in m.
struct mk_probs {
    int k = 1;
    double same = 1, other = 0;
    double** m = nullptr;
};

// The last two pairs of each state count: a node's step takes the same two lengths, one after
// the other, for every character, so one exponential per length serves all characters of a
// state count.
struct mk_pair_cache {
    double t = -1, same = 1, other = 0;
};
mk_pair_cache mk_pairs[65][2];
unsigned char mk_pair_next[65];

void mk_pair_probs(double t, int k, double& same, double& other) {
    if (t <= 0) t = 1e-9;
    if (k <= 1) {
        same = 1.0;
        other = 0.0;
        return;
    }
    if (k <= 64)
        for (const mk_pair_cache& cached : mk_pairs[k])
            if (cached.t == t) {
                same = cached.same;
                other = cached.other;
                return;
            }
    double x = t / ((k - 1.0) / k);
    double e = std::exp(-x);
    same = 1.0 / k + ((k - 1.0) / k) * e;
    other = 1.0 / k - (1.0 / k) * e;
    if (k <= 64) {
        mk_pairs[k][mk_pair_next[k]] = {t, same, other};
        mk_pair_next[k] ^= 1;
    }
}

// The state frequencies of character c in the passes (1/k each into uniform under equal
// frequencies) and the rate that makes a length t the exponent of its transitions, e^(-rate t).
const double* mk_freqs_and_rate(int c, int k, double* uniform, double& rate) {
    if (use_empifreq) {
        double g = gtotsmax;
        rate = g > 1 ? g / (g - 1) : 1.0;
        return lik_char_freqs(c, k);
    }
    rate = k > 1 ? k / (k - 1.0) : 0;
    for (int i = 0; i < k; ++i) uniform[i] = 1.0 / k;
    return uniform;
}

// The frequencies and rate of each character in turn, taken again only where they can change:
// under equal frequencies they depend on the state count alone.
struct mk_char_freqs {
    double uniform[64], rate = 0;
    const double* f = nullptr;
    int k = -1;
    const double* of(int c, int count) {
        if (use_empifreq || count != k) {
            f = mk_freqs_and_rate(c, count, uniform, rate);
            k = use_empifreq ? -1 : count;
        }
        return f;
    }
};

}  // namespace

const double* lik_char_freqs(int c, int k) {
    const bool own = use_empifreq != 1 && c < nc && ind_empifreq;
    const double* f = own ? ind_empifreq[c] : empifreq;
    if (k < 1 || k > 64) return f;
    double sum = 0;
    for (int i = 0; i < k; ++i) sum += f[i];
    if (!(sum > 0) || std::fabs(sum - 1) < 1e-12) return f;
    // one row per character (and one for the common priors): two may be in use at once
    static std::vector<double> scaled;
    const size_t row = static_cast<size_t>(own ? c : nc) * 64;
    if (scaled.size() < row + 64) scaled.resize(row + 64);
    for (int i = 0; i < k; ++i) scaled[row + static_cast<size_t>(i)] = f[i] / sum;
    return scaled.data() + row;
}

namespace {

void mk_freq_matrix(double t, int c, int k, double** out) {
    if (t <= 0) t = 1e-9;
    if (k <= 1) {
        out[0][0] = 1.0;
        return;
    }
    double g = gtotsmax;
    double x = g > 1 ? t / ((g - 1) / g) : t;
    double e = std::exp(-x);
    const double* f = lik_char_freqs(c, k);
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) out[i][j] = i == j ? f[i] + (1 - f[i]) * e : f[j] - f[j] * e;
}

void mk_probs_for(double t, int c, double** mat, mk_probs& p) {
    p.k = mk_states(c);
    if (use_empifreq && c < nc) {
        p.m = mat;
        mk_freq_matrix(t, c, p.k, mat);
    } else {
        p.m = nullptr;
        mk_pair_probs(t, p.k, p.same, p.other);
    }
}

// out[i] = sum over j of P(i, j) v[j], for i below k.
inline void mk_apply(const mk_probs& p, const double* v, double* out) {
    int k = p.k;
    if (!p.m) {
        double sum = 0;
        for (int j = 0; j < k; ++j) sum += v[j];
        double d = p.same - p.other;
        for (int i = 0; i < k; ++i) out[i] = p.other * sum + d * v[i];
        return;
    }
    for (int i = 0; i < k; ++i) {
        double s = 0;
        const double* row = p.m[i];
        for (int j = 0; j < k; ++j) s += row[j] * v[j];
        out[i] = s;
    }
}

// The product of what two rows of count states bring across branches of equal-rate pairs,
// each other * sum + (same - other) * v, into out; returns its largest entry. K is the count
// where it is known when compiled (0: count).
template <int K> struct mk_pair_row {
    static double run(int count, const mk_probs& pa, const mk_probs& pb, const double* x,
                      const double* y, double* out) {
        const int k = K ? K : count;
        double sx = 0, sy = 0, m = 0;
        for (int j = 0; j < k; ++j) sx += x[j];
        for (int j = 0; j < k; ++j) sy += y[j];
        const double cx = pa.other * sx, dx = pa.same - pa.other;
        const double cy = pb.other * sy, dy = pb.same - pb.other;
        int i = 0;
        for (; i + 1 < k; i += 2) {
            const lik_pair v = (cx + dx * lik_pair_at(x + i)) * (cy + dy * lik_pair_at(y + i));
            std::memcpy(out + i, &v, sizeof v);
            m = v[0] > m ? v[0] : m;
            m = v[1] > m ? v[1] : m;
        }
        for (; i < k; ++i) {
            out[i] = (cx + dx * x[i]) * (cy + dy * y[i]);
            m = out[i] > m ? out[i] : m;
        }
        return m;
    }
};

// One row's value across a branch of an equal-rate pair: the sum over the states of f (null:
// 1 each) times the down value times the up value brought across, other * sum + (same -
// other) * u.
template <int K> struct mk_pair_dot {
    static double run(int count, const mk_probs& p, const double* u, const double* d,
                      const double* f) {
        const int k = K ? K : count;
        double sum = 0;
        for (int j = 0; j < k; ++j) sum += u[j];
        const double c = p.other * sum, step = p.same - p.other;
        double s = 0;
        if (f)
            for (int i = 0; i < k; ++i) s += f[i] * d[i] * (c + step * u[i]);
        else
            for (int i = 0; i < k; ++i) s += 1.0 * d[i] * (c + step * u[i]);
        return s;
    }
};

// The values across a branch (mk_pair_dot) of a run of rows of count states, with their log
// factors (down + up), into v and ls by row.
template <int K> struct mk_pair_dots {
    static void run(int count, const mk_probs& p, const int* rows, int n, size_t w,
                    const double* up, const double* dn, const double* sup, const double* sdn,
                    const double* f, double* v, double* ls) {
        for (int i = 0; i < n; ++i) {
            const size_t r = static_cast<size_t>(rows[i]);
            v[r] = mk_pair_dot<K>::run(count, p, up + r * w, dn + r * w, f);
            ls[r] = sdn[r] + sup[r];
        }
    }
};

// A row's value across a branch as A + B e^(-rate t), from its down values d and up values u:
// the mean of u (under f where with_freqs is set, else 1 / k each) times the sum of f d (f
// null: 1 each), and the sum of f d u less that.
template <int K> struct mk_coef_row {
    static void run(int count, const double* d, const double* u, const double* f, bool with_freqs,
                    double& A, double& B) {
        const int k = K ? K : count;
        double mean = 0, fd = 0, fdu = 0;
        for (int i = 0; i < k; ++i) mean += (with_freqs ? f[i] : 1.0 / k) * u[i];
        for (int i = 0; i < k; ++i) {
            double q = (f ? f[i] : 1.0) * d[i];
            fd += q;
            fdu += q * u[i];
        }
        A = fd * mean;
        B = k > 1 ? fdu - A : 0;
    }
};

// The terms (mk_coef_row, equal frequencies f) of a run of rows of count states: row rows[i]
// into place places[i] of a and b.
template <int K> struct mk_coef_rows {
    static void run(int count, const int* rows, const int* places, int n, size_t w,
                    const double* dn, const double* up, const double* f, double* a, double* b) {
        for (int i = 0; i < n; ++i) {
            const size_t r = static_cast<size_t>(rows[i]), at = static_cast<size_t>(places[i]);
            mk_coef_row<K>::run(count, dn + r * w, up + r * w, f, false, a[at], b[at]);
        }
    }
};

// F<K>::run(k, args...) with K the state count where it is two to six, else 0 (any count).
template <template <int> class F, class... A> inline auto mk_by_count(int k, A&&... args) {
    switch (k) {
    case 2:
        return F<2>::run(k, std::forward<A>(args)...);
    case 3:
        return F<3>::run(k, std::forward<A>(args)...);
    case 4:
        return F<4>::run(k, std::forward<A>(args)...);
    case 5:
        return F<5>::run(k, std::forward<A>(args)...);
    case 6:
        return F<6>::run(k, std::forward<A>(args)...);
    default:
        return F<0>::run(k, std::forward<A>(args)...);
    }
}

// One row of a node from the rows of its two neighbours: the product of what each brings
// across its branch, rescaled when small.
inline void mk_row_step(int r, const mk_probs& pa, const mk_probs& pb, const double* av,
                        const double* as, const double* bv, const double* bs, double* ov,
                        double* os) {
    const size_t w = static_cast<size_t>(mk_width());
    const double* x = av + static_cast<size_t>(r) * w;
    const double* y = bv + static_cast<size_t>(r) * w;
    double* out = ov + static_cast<size_t>(r) * w;
    const int k = pa.k;
    double m = 0;
    if (!pa.m && !pb.m) {
        m = mk_by_count<mk_pair_row>(k, pa, pb, x, y, out);
    } else {
        double a[64], b[64];
        mk_apply(pa, x, a);
        mk_apply(pb, y, b);
        for (int i = 0; i < k; ++i) {
            out[i] = a[i] * b[i];
            if (out[i] > m) m = out[i];
        }
    }
    double scale = as[r] + bs[r];
    if (m > 0 && m < mk_scale_floor) {
        for (int i = 0; i < k; ++i) out[i] /= m;
        scale += std::log(m);
    }
    os[r] = scale;
}

// The rows of a run of characters of count states (K as in mk_by_count), each as mk_row_step
// forms it from equal-rate pairs, one after another without a call or a choice per row.
template <int K> struct mk_pair_rows {
    static void run(int count, const mk_probs& pa, const mk_probs& pb, const int* rows, int n,
                    size_t w, const double* av, const double* as, const double* bv,
                    const double* bs, double* ov, double* os) {
        const int k = K ? K : count;
        for (int i = 0; i < n; ++i) {
            const size_t r = static_cast<size_t>(rows[i]);
            double* out = ov + r * w;
            const double m = mk_pair_row<K>::run(k, pa, pb, av + r * w, bv + r * w, out);
            double scale = as[r] + bs[r];
            if (m > 0 && m < mk_scale_floor) {
                for (int j = 0; j < k; ++j) out[j] /= m;
                scale += std::log(m);
            }
            os[r] = scale;
        }
    }
};

// The characters the passes compute, in order, each with the row of its first block of
// invariant patterns (which it has when layout is set). A character whose terminal rows, state
// count and frequencies are those of an earlier one (a site pattern met again) has the same rows
// at every node: same is the place in the list of the first of its pattern (-1 for that first
// one), whose rows stand for the character's at the inner nodes (a node step copies them only
// where it forms blocks of invariant patterns or rows under unequal frequencies; mk_pattern_char
// names them), and whose values the sums over the characters take again, each character still
// summed in its place. The list is made
// again by every whole pass (mk_tree_loglik), which every calculation begins with; the patterns
// once per calculation (mk_passes_begin), the terminal rows being set by then.
struct mk_computed_char {
    int c, first, same;
    bool layout;
    uint32_t weight;
};
std::vector<mk_computed_char> mk_computed;
std::vector<int> mk_same;   // the same of each entry, for the terms of a branch
std::vector<int> mk_place;  // scratch: each character's place in the list
// The rows a node step forms where it has no blocks of invariant patterns: the characters
// computed for themselves (not met before), in runs of one state count.
struct mk_row_run {
    int k, begin, end;
};
std::vector<int> mk_own_rows;
std::vector<mk_row_run> mk_runs;
std::vector<int> mk_firsts;  // the places in the list of characters not met before
bool mk_repeats = false;     // some pattern is met more than once
bool mk_patterns_wanted = false;
// scratch of mk_find_patterns: the parts of one character's rows compared
std::vector<std::pair<const void*, size_t>> mk_pattern_parts;
// per character the first character of its pattern (-1: none before it), as last found
std::vector<int> mk_pattern_same;

// Finds the site patterns among the computed characters (mk_pattern_same). Two characters are
// of one pattern where their state counts, frequencies (empirical priors), blocks of invariant
// patterns and the bytes of every terminal's rows and log factors agree; a hash of those bytes
// finds the candidates, which are then compared byte by byte (no copy of the rows is kept).
void mk_find_patterns() {
    mk_pattern_same.assign(static_cast<size_t>(nc), -1);
    if (mk_with_complexes() || !dnis) return;
    const size_t w = static_cast<size_t>(mk_width());
    auto blocks_of = [](const mk_computed_char& e) {
        return without_invariants == 2 && e.layout ? localsmax[e.c] : 0;
    };
    // each row of the terminals that enters the comparison, in order: f(bytes, count)
    auto each_part = [&](const mk_computed_char& e, auto f) {
        const int c = e.c, k = mk_states(c);
        if (use_empifreq) f(lik_char_freqs(c, k), sizeof(double) * static_cast<size_t>(k));
        const int blocks = blocks_of(e);
        for (int t = 0; t < nt; ++t)
            for (int r = -1; r < blocks; ++r) {
                const size_t row = static_cast<size_t>(r < 0 ? c : e.first + r);
                f(dnis[t] + row * w, sizeof(double) * static_cast<size_t>(k));
                f(sdnis[t] + row, sizeof(double));
            }
    };
    auto same_bytes = [&](const mk_computed_char& x, const mk_computed_char& y) {
        if (mk_states(x.c) != mk_states(y.c) || blocks_of(x) != blocks_of(y)) return false;
        std::vector<std::pair<const void*, size_t>>& parts = mk_pattern_parts;
        parts.clear();
        each_part(x, [&](const void* p, size_t n) { parts.emplace_back(p, n); });
        size_t i = 0;
        bool same = true;
        each_part(y, [&](const void* p, size_t n) {
            same = same && std::memcmp(parts[i].first, p, n) == 0;
            ++i;
        });
        return same;
    };
    std::unordered_multimap<uint64_t, size_t> seen;
    for (size_t i = 0; i < mk_computed.size(); ++i) {
        const mk_computed_char& e = mk_computed[i];
        const int k = mk_states(e.c), blocks = blocks_of(e);
        // FNV-1a, by words of eight bytes where the part has them
        uint64_t h = 1469598103934665603ull;
        auto mix = [&h](const void* p, size_t n) {
            const unsigned char* b = static_cast<const unsigned char*>(p);
            size_t j = 0;
            for (; j + 8 <= n; j += 8) {
                uint64_t word;
                std::memcpy(&word, b + j, sizeof word);
                h = (h ^ word) * 1099511628211ull;
                h ^= h >> 29;
            }
            for (; j < n; ++j) h = (h ^ b[j]) * 1099511628211ull;
        };
        mix(&k, sizeof k);
        mix(&blocks, sizeof blocks);
        each_part(e, mix);
        int first = -1;
        auto [from, to] = seen.equal_range(h);
        for (auto at = from; at != to && first < 0; ++at)
            if (same_bytes(mk_computed[at->second], e)) first = mk_computed[at->second].c;
        if (first >= 0)
            mk_pattern_same[static_cast<size_t>(e.c)] = first;
        else
            seen.emplace(h, i);
    }
}

void mk_list_computed() {
    mk_computed.clear();
    int block = nc;
    for (int c = 0; c < nc; ++c) {
        const bool layout = lik_char_discrete_for_layout(c);
        const int first = block;
        if (layout) block += localsmax[c];
        if (lik_char_computed(c))
            mk_computed.push_back({c, first, -1, layout, charcodes[c].weight});
    }
    if (mk_patterns_wanted) {
        mk_find_patterns();
        mk_patterns_wanted = false;
    }
    const bool known = mk_pattern_same.size() == static_cast<size_t>(nc);
    mk_same.clear();
    mk_repeats = false;
    std::vector<int>& place = mk_place;
    place.assign(static_cast<size_t>(nc), -1);
    for (mk_computed_char& e : mk_computed) {
        if (known) {
            // the first character of the pattern, where it is still computed
            const int from = mk_pattern_same[static_cast<size_t>(e.c)];
            if (from >= 0) e.same = place[static_cast<size_t>(from)];
        }
        place[static_cast<size_t>(e.c)] = static_cast<int>(mk_same.size());
        mk_same.push_back(e.same);
        if (e.same >= 0) mk_repeats = true;
    }
    mk_own_rows.clear();
    mk_runs.clear();
    mk_firsts.clear();
    for (size_t i = 0; i < mk_computed.size(); ++i)
        if (mk_computed[i].same < 0) mk_firsts.push_back(static_cast<int>(i));
    for (const mk_computed_char& e : mk_computed) {
        if (e.same >= 0) continue;
        const int k = mk_states(e.c), at = static_cast<int>(mk_own_rows.size());
        if (mk_runs.empty() || mk_runs.back().k != k) mk_runs.push_back({k, at, at});
        mk_own_rows.push_back(e.c);
        mk_runs.back().end = at + 1;
    }
}

// Calls each(c, first, layout) for every character the passes compute, in order.
template <class F> void mk_each_computed(F each) {
    if (mk_computed.empty()) mk_list_computed();
    for (const mk_computed_char& e : mk_computed) each(e.c, e.first, e.layout);
}

// A node's rows (characters, the invariant row or blocks) from two neighbours with lengths.
void mk_node_step(double* ov, double* os, const double* av, const double* as, double ta,
                  const double* bv, const double* bs, double tb) {
    mk_probs pa, pb;
    // Under equal frequencies the pair of a length depends on the state count alone: the pairs
    // are taken again only where the count changes.
    const bool pairs = !use_empifreq;
    int pairs_for = -1;
    const size_t w = static_cast<size_t>(mk_width());
    if (mk_computed.empty()) mk_list_computed();
    if (pairs && without_invariants != 2) {
        // No blocks: the characters' own rows, run by run. A character of a pattern met before
        // has no rows of its own at an inner node: its pattern's first character's serve
        // (mk_pattern_char).
        for (const mk_row_run& run : mk_runs) {
            mk_probs_for(ta, mk_own_rows[static_cast<size_t>(run.begin)], mkef_lptrx, pa);
            mk_probs_for(tb, mk_own_rows[static_cast<size_t>(run.begin)], mkef_rptrx, pb);
            mk_by_count<mk_pair_rows>(run.k, pa, pb, mk_own_rows.data() + run.begin,
                                      run.end - run.begin, w, av, as, bv, bs, ov, os);
        }
    } else {
        for (const mk_computed_char& e : mk_computed) {
            const int c = e.c, first = e.first;
            const bool layout = e.layout;
            const int blocks = without_invariants == 2 && layout ? localsmax[c] : 0;
            if (e.same >= 0) {
                // a pattern met before: its first character's rows
                const mk_computed_char& from = mk_computed[static_cast<size_t>(e.same)];
                for (int r = -1; r < blocks; ++r) {
                    const size_t to = static_cast<size_t>(r < 0 ? c : first + r);
                    const size_t at = static_cast<size_t>(r < 0 ? from.c : from.first + r);
                    std::memcpy(ov + to * w, ov + at * w, sizeof(double) * w);
                    os[to] = os[at];
                }
                continue;
            }
            const int k = mk_states(c);
            if (!pairs || k != pairs_for) {
                mk_probs_for(ta, c, mkef_lptrx, pa);
                mk_probs_for(tb, c, mkef_rptrx, pb);
                pairs_for = pairs ? k : -1;
            }
            mk_row_step(c, pa, pb, av, as, bv, bs, ov, os);
            for (int s = 0; s < blocks; ++s) mk_row_step(first + s, pa, pb, av, as, bv, bs, ov, os);
        }
    }
    if (without_invariants == 1) {
        mk_probs_for(ta, nc, nullptr, pa);
        mk_probs_for(tb, nc, nullptr, pb);
        mk_row_step(nc, pa, pb, av, as, bv, bs, ov, os);
    }
}

// The log of a scaled value; false when the value is 0.
inline bool mk_log_of(double v, double scale, double& out) {
    if (!(v > 0)) return false;
    out = std::log(v) + scale;
    return true;
}

// The log-likelihood of the tree from per-row values: value(r, c, f) gives row r's scaled
// likelihood and its log factor for character c's probabilities, weighting the states by f
// (null: 1 each). write stores the characters' values; warn reports a negative P(variable).
template <class F> double mk_total_loglik(F value, bool write, bool warn) {
    double total = 0;
    double V = 1;
    if (without_invariants == 1) {
        double s, ls;
        value(nc, nc, nullptr, s, ls);
        double lp;
        double pinv = mk_log_of(s, ls, lp) ? std::exp(lp) : 0;
        V = 1 - pinv;
        if (V < 0) V = 0;
    }
    mk_char_freqs freqs;
    if (mk_computed.empty()) mk_list_computed();
    // The characters not met before are valued first; then every character, in its place,
    // takes its pattern's value and chance of being variable.
    static std::vector<double> memo_lnL, memo_V;
    static std::vector<char> memo_some;
    const size_t count = mk_computed.size();
    if (memo_lnL.size() < count) {
        memo_lnL.resize(count);
        memo_V.resize(count);
        memo_some.resize(count);
    }
    for (const int first : mk_firsts) {
        const size_t i = static_cast<size_t>(first);
        const mk_computed_char& e = mk_computed[i];
        const int c = e.c;
        int k = mk_states(c);
        const double* f = freqs.of(c, k);
        if (without_invariants == 2) {
            double pinv = 0;
            for (int s = 0; s < localsmax[c]; ++s) {
                double v, ls, lp;
                value(e.first + s, c, f, v, ls);
                if (mk_log_of(v, ls, lp)) pinv += std::exp(lp);
            }
            V = 1 - pinv;
        }
        double v, ls, lnL = 0;
        value(c, c, f, v, ls);
        bool some = mk_log_of(v, ls, lnL);
        if (some && without_invariants) {
            if (V > 0)
                lnL -= std::log(V);
            else
                some = false;
        }
        memo_some[i] = some;
        memo_lnL[i] = lnL;
        memo_V[i] = V;
    }
    const bool over_40 = nt > 40;
    for (size_t i = 0; i < count; ++i) {
        const mk_computed_char& e = mk_computed[i];
        const int c = e.c;
        const size_t j = e.same >= 0 ? static_cast<size_t>(e.same) : i;
        const bool some = memo_some[j];
        const double lnL = memo_lnL[j];
        if (without_invariants == 2) {
            V = memo_V[j];
            if (V < 0) {
                if (warn) {
                    std::snprintf(aprinbuf, sizeof aprinbuf,
                                  "P(invariant)for ch. %i is %g --changed to ZERO \n", c, V);
                    warn_user(aprinbuf);
                }
                V = 0;
            }
        }
        int w = static_cast<int>(e.weight);
        if (!some) {
            total += mk_zero_loglik;
            if (write) char_neg_loglik[c] = 0;
        } else {
            total += w * lnL;
            if (write) char_neg_loglik[c] = 0.0 - lnL;
        }
        if (over_40) {
            if (write) {
                char_neg_loglik[c] += lik_constadd;
                if (char_neg_loglik[c] < 0) char_neg_loglik[c] = 0;
            }
            total -= w * lik_constadd;
        }
    }
    return total;
}

// Root values: the sum over states of f times the vector.
struct mk_root_values {
    const double* R;
    const double* S;
    void operator()(int r, int c, const double* f, double& v, double& ls) const {
        (void)c;
        int w = mk_width();
        const double* x = R + static_cast<size_t>(r) * w;
        int k = r == nc && without_invariants == 1 ? w : mk_states(c);
        double s = 0;
        for (int i = 0; i < k; ++i) s += (f ? f[i] : 1.0) * x[i];
        v = s;
        ls = S[r];
    }
};

// The inputs each node's down rows were last formed from (its children's lengths and the
// versions of their rows): where they are as they were, the step would give the same rows
// again. Forgotten when a calculation begins (mk_passes_begin).
struct mk_down_inputs {
    double ta = -1, tb = -1;
    unsigned long va = 0, vb = 0, version = 0;
    bool known = false;
};
std::vector<mk_down_inputs> mk_down_seen;
unsigned long mk_down_versions = 0;

bool mk_down_unchanged(int x, int a, int b) {
    if (mk_down_seen.size() < static_cast<size_t>(nodz)) return false;
    const mk_down_inputs& in = mk_down_seen[static_cast<size_t>(x)];
    const mk_down_inputs& da = mk_down_seen[static_cast<size_t>(a)];
    const mk_down_inputs& db = mk_down_seen[static_cast<size_t>(b)];
    return in.known && in.ta == blen[a] && in.tb == blen[b] && in.va == da.version &&
           in.vb == db.version;
}

void mk_down_formed(int x, int a, int b) {
    if (mk_down_seen.size() < static_cast<size_t>(nodz))
        mk_down_seen.assign(static_cast<size_t>(nodz), mk_down_inputs{});
    mk_down_inputs& in = mk_down_seen[static_cast<size_t>(x)];
    in.ta = blen[a];
    in.tb = blen[b];
    in.va = mk_down_seen[static_cast<size_t>(a)].version;
    in.vb = mk_down_seen[static_cast<size_t>(b)].version;
    in.version = ++mk_down_versions;
    in.known = true;
}

}  // namespace

void mk_apply_probs(int c, double t, const double* v, double* out, double** mat) {
    mk_probs p;
    mk_probs_for(t, c, mat, p);
    mk_apply(p, v, out);
}

int mk_char_states(int c) { return mk_states(c); }

int mk_pattern_char(int c) {
    if (c < 0 || static_cast<size_t>(c) >= mk_place.size()) return c;
    const int at = mk_place[static_cast<size_t>(c)];
    if (at < 0 || static_cast<size_t>(at) >= mk_computed.size()) return c;
    const int same = mk_computed[static_cast<size_t>(at)].same;
    return same >= 0 ? mk_computed[static_cast<size_t>(same)].c : c;
}

void mk_transition_probs(int node, int c, double* out) {
    int k = global_morphospace ? mk_width() : localsmax[c];
    mk_pair_probs(blen[node], k, out[0], out[1]);
}

void mk_transition_probs_freqs(int node, int c, double** out) {
    mk_freq_matrix(blen[node], c, global_morphospace ? mk_width() : localsmax[c], out);
}

void mk_down_pass_node(int x) {
    int a = lik_lef[x], b = lik_rig[x];
    const bool complexes = mk_with_complexes();
    // rows formed from the same lengths and rows as they hold are not formed again
    if (!complexes && mk_down_unchanged(x, a, b)) return;
    mk_node_step(dnis[x], sdnis[x], dnis[a], sdnis[a], blen[a], dnis[b], sdnis[b], blen[b]);
    if (complexes)
        xlik_down_pass_node(x);
    else
        mk_down_formed(x, a, b);
}

void mk_root_up_init(int a, int b) {
    size_t rows = static_cast<size_t>(nc) + (without_invariants ? 1 : 0);
    if (without_invariants == 2) rows = static_cast<size_t>(mk_block_start(nc));
    size_t w = static_cast<size_t>(mk_width());
    std::memcpy(upis[a], dnis[b], sizeof(double) * rows * w);
    std::memcpy(upis[b], dnis[a], sizeof(double) * rows * w);
    std::memcpy(supis[a], sdnis[b], sizeof(double) * rows);
    std::memcpy(supis[b], sdnis[a], sizeof(double) * rows);
}

void mk_up_pass_node(int x) {
    int a = lanx[x], s = lik_sis[x];
    mk_node_step(upis[x], supis[x], upis[a], supis[a], blen[a], dnis[s], sdnis[s], blen[s]);
}

double mk_root_loglik() {
    double total = mk_total_loglik(mk_root_values{dnis[nt], sdnis[nt]}, true, true);
    if (mk_with_complexes()) total += xlik_root_total(false, true);
    return total;
}

void mk_root_vectors() {
    int l = lik_lef[nt], r = lik_rig[nt];
    mk_node_step(upis[nt], supis[nt], dnis[l], sdnis[l], blen[l], dnis[r], sdnis[r], blen[r]);
    if (mk_with_complexes()) xlik_root_vectors();
}

double mk_rootbuf_loglik() {
    double total = mk_total_loglik(mk_root_values{upis[nt], supis[nt]}, false, true);
    if (mk_with_complexes()) total += xlik_root_total(true, false);
    return total;
}

double mk_branch_loglik(int x) {
    int w = mk_width();
    const double* dn = dnis[x];
    const double* up = upis[x];
    double t = blen[x];
    // under equal frequencies the pair of the length depends on the state count alone, and is
    // taken again only where the count changes
    mk_probs p;
    int pairs_for = -1;
    // Under equal frequencies, without blocks of invariant patterns, the rows of the
    // characters not met before are valued run by run first, and read in their turn.
    static std::vector<double> row_v, row_ls;
    const bool runs = !use_empifreq && without_invariants != 2;
    if (runs) {
        if (mk_computed.empty()) mk_list_computed();
        if (row_v.size() < static_cast<size_t>(nc)) {
            row_v.resize(static_cast<size_t>(nc));
            row_ls.resize(static_cast<size_t>(nc));
        }
        mk_char_freqs freqs;
        for (const mk_row_run& run : mk_runs) {
            const int first = mk_own_rows[static_cast<size_t>(run.begin)];
            const double* f = freqs.of(first, run.k);
            mk_probs q;
            mk_probs_for(t, first, mkef_lptrx, q);
            mk_by_count<mk_pair_dots>(run.k, q, mk_own_rows.data() + run.begin, run.end - run.begin,
                                      static_cast<size_t>(w), up, dn, supis[x], sdnis[x], f,
                                      row_v.data(), row_ls.data());
        }
    }
    auto value = [&](int r, int c, const double* f, double& v, double& ls)
        __attribute__((always_inline)) {
        if (runs && r != nc) {
            v = row_v[static_cast<size_t>(r)];
            ls = row_ls[static_cast<size_t>(r)];
            return;
        }
        const int k = mk_states(c);
        if (use_empifreq || k != pairs_for) {
            mk_probs_for(t, c, r == nc && without_invariants == 1 ? nullptr : mkef_lptrx, p);
            pairs_for = use_empifreq ? -1 : k;
        }
        if (r == nc && without_invariants == 1) p.k = w;
        const double* u = up + static_cast<size_t>(r) * w;
        const double* d = dn + static_cast<size_t>(r) * w;
        if (!p.m) {
            v = mk_by_count<mk_pair_dot>(p.k, p, u, d, f);
        } else {
            double q[64];
            mk_apply(p, u, q);
            double s = 0;
            for (int i = 0; i < p.k; ++i) s += (f ? f[i] : 1.0) * d[i] * q[i];
            v = s;
        }
        ls = sdnis[x][r] + supis[x][r];
    };
    double total = mk_total_loglik(value, false, false);
    if (mk_with_complexes()) total += xlik_branch_total(x);
    return -total;
}

void mk_branch_coefs(int x, mk_branch_terms& t) {
    const int w = mk_width();
    const double* dn = dnis[x];
    const double* up = upis[x];
    // a row's value across the branch: A + B e^(-rate t)
    auto row = [&](int r, int k, const double* f, bool with_freqs, double& A, double& B)
        __attribute__((always_inline)) {
        const double* d = dn + static_cast<size_t>(r) * w;
        const double* u = up + static_cast<size_t>(r) * w;
        mk_by_count<mk_coef_row>(k, d, u, f, with_freqs, A, B);
    };
    t.n = 0;
    t.mkv = without_invariants;
    if (mk_computed.empty()) mk_list_computed();
    t.same = mk_repeats ? mk_same.data() : nullptr;
    mk_char_freqs freqs;
    // a pattern met before: its first character's terms, the character's own weight
    auto repeat = [&t](int i, int same) {
        t.a[i] = t.a[same];
        t.b[i] = t.b[same];
        t.rate[i] = t.rate[same];
        t.va[i] = t.va[same];
        t.vb[i] = t.vb[same];
        t.w[i] = mk_computed[static_cast<size_t>(i)].weight;
    };
    if (!use_empifreq && without_invariants != 2) {
        // under equal frequencies, without blocks: the characters not met before run by run
        for (const mk_row_run& run : mk_runs) {
            const int first = mk_own_rows[static_cast<size_t>(run.begin)];
            const double* f = freqs.of(first, run.k);
            const double rate = freqs.rate;
            mk_by_count<mk_coef_rows>(run.k, mk_own_rows.data() + run.begin,
                                      mk_firsts.data() + run.begin, run.end - run.begin,
                                      static_cast<size_t>(w), dn, up, f, t.a, t.b);
            for (int j = run.begin; j < run.end; ++j) {
                const int i = mk_firsts[static_cast<size_t>(j)];
                t.rate[i] = rate;
                t.w[i] = mk_computed[static_cast<size_t>(i)].weight;
                t.va[i] = t.vb[i] = 0;
            }
        }
        t.n = static_cast<int>(mk_computed.size());
        for (int i = 0; i < t.n; ++i)
            if (mk_same[static_cast<size_t>(i)] >= 0) repeat(i, mk_same[static_cast<size_t>(i)]);
    } else
        mk_each_computed([&](int c, int first, bool layout) {
            int i = t.n++;
            const int same = mk_same[static_cast<size_t>(i)];
            if (same >= 0) {
                repeat(i, same);
                return;
            }
            int k = mk_states(c);
            const double* f = freqs.of(c, k);
            const double rate = freqs.rate;
            row(c, k, f, use_empifreq != 0, t.a[i], t.b[i]);
            t.rate[i] = rate;
            t.w[i] = mk_computed[static_cast<size_t>(i)].weight;
            t.va[i] = t.vb[i] = 0;
            if (without_invariants == 2 && layout)
                for (int st = 0; st < localsmax[c]; ++st) {
                    double A, B;
                    row(first + st, k, f, use_empifreq != 0, A, B);
                    double scale = std::exp(sdnis[x][first + st] + supis[x][first + st]);
                    t.va[i] += scale * A;
                    t.vb[i] += scale * B;
                }
        });
    if (without_invariants == 1) {
        double A, B;
        row(nc, w, nullptr, false, A, B);
        double scale = std::exp(sdnis[x][nc] + supis[x][nc]);
        t.inv_a = scale * A;
        t.inv_b = scale * B;
        t.inv_rate = w > 1 ? w / (w - 1.0) : 0;
    }
}

void mk_node_coefs(int x, node_terms& t) {
    const int w = mk_width();
    const int a = lik_lef[x], b = lik_rig[x];
    // row r of the three far ends: the node's up vector and its children's down vectors
    auto row = [&](int r, int k, const double* g, const double* f, bool absolute, double out[8]) {
        const size_t at = static_cast<size_t>(r) * w;
        const double* vec[3] = {upis[x] + at, dnis[a] + at, dnis[b] + at};
        node_row_coefs(k, g, f, vec, !absolute, out);
        if (!absolute) return;
        double scale = std::exp(supis[x][r] + sdnis[a][r] + sdnis[b][r]);
        for (int s = 0; s < 8; ++s) out[s] *= scale;
    };
    t.n = 0;
    t.mkv = without_invariants;
    if (mk_computed.empty()) mk_list_computed();
    t.same = mk_repeats ? mk_same.data() : nullptr;
    mk_char_freqs freqs;
    mk_each_computed([&](int c, int first, bool layout) {
        int i = t.n++;
        const int same = mk_same[static_cast<size_t>(i)];
        if (same >= 0) {
            // a pattern met before: its first character's terms, the character's own weight
            for (int s = 0; s < 8; ++s) {
                t.c[s][i] = t.c[s][same];
                t.v[s][i] = t.v[s][same];
            }
            t.rate[i] = t.rate[same];
            t.w[i] = mk_computed[static_cast<size_t>(i)].weight;
            return;
        }
        int k = mk_states(c);
        double out[8];
        const double* f = freqs.of(c, k);
        const double rate = freqs.rate;
        row(c, k, f, f, false, out);
        for (int s = 0; s < 8; ++s) {
            t.c[s][i] = out[s];
            t.v[s][i] = 0;
        }
        t.rate[i] = rate;
        t.w[i] = mk_computed[static_cast<size_t>(i)].weight;
        if (without_invariants == 2 && layout)
            for (int st = 0; st < localsmax[c]; ++st) {
                row(first + st, k, f, f, true, out);
                for (int s = 0; s < 8; ++s) t.v[s][i] += out[s];
            }
    });
    if (without_invariants == 1) {
        double uniform[64], ones[64];
        for (int i = 0; i < w; ++i) {
            uniform[i] = 1.0 / w;
            ones[i] = 1;
        }
        row(nc, w, uniform, ones, true, t.inv);
        t.inv_rate = w > 1 ? w / (w - 1.0) : 0;
    }
}

double mk_terms_loglik(const mk_branch_terms& t, double len) {
    if (len <= 0) len = 1e-9;
    double total = 0, weights = 0;
    // one exponential for each run of characters of one rate; a pattern met before takes its
    // first character's logarithm
    double rate = -1, e = 1;
    static std::vector<double> memo;
    if (t.same && memo.size() < static_cast<size_t>(t.n)) memo.resize(static_cast<size_t>(t.n));
    for (int i = 0; i < t.n; ++i) {
        if (t.rate[i] != rate) {
            rate = t.rate[i];
            e = rate > 0 ? std::exp(-rate * len) : 1.0;
        }
        double lnL;
        if (t.same && t.same[i] >= 0) {
            lnL = memo[static_cast<size_t>(t.same[i])];
        } else {
            double v = t.a[i] + t.b[i] * e;
            if (!(v > 0)) return -HUGE_VAL;
            lnL = std::log(v);
            if (t.mkv == 2) {
                double V = 1 - (t.va[i] + t.vb[i] * e);
                if (!(V > 0)) return -HUGE_VAL;
                lnL -= std::log(V);
            }
            if (t.same) memo[static_cast<size_t>(i)] = lnL;
        }
        total += t.w[i] * lnL;
        weights += t.w[i];
    }
    if (t.mkv == 1) {
        double e = t.inv_rate > 0 ? std::exp(-t.inv_rate * len) : 1.0;
        double V = 1 - (t.inv_a + t.inv_b * e);
        if (!(V > 0)) return -HUGE_VAL;
        total -= weights * std::log(V);
    }
    return total;
}

void mk_passes_begin() {
    mk_patterns_wanted = true;
    mk_down_seen.assign(static_cast<size_t>(nodz), mk_down_inputs{});
}

bool mk_terms_not_worse(const mk_branch_terms& t, double len, double now) {
    auto exact = [&] { return mk_terms_loglik(t, len) >= mk_terms_loglik(t, now); };
    if (t.mkv != 0) return exact();
    if (len <= 0) len = 1e-9;
    if (now <= 0) now = 1e-9;
    // The difference of the two sums as one product of the characters' ratios, and the sum of
    // the magnitudes of the logarithms in both, which bounds what rounding can do to each sum
    // of mk_terms_loglik: its n logarithms (within an ulp each) times the weights and n
    // additions. Where the difference exceeds twice that bound and its own error, the two sums
    // compare as the exact values do; otherwise they are computed, from the values at both
    // lengths kept here (those mk_terms_loglik would form), side by side.
    log_product ratio;
    // |log v| <= (|binary exponent| + 1) ln 2, the exponent read from the bits of v
    auto octaves = [](double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        const int e = static_cast<int>((bits >> 52) & 0x7FF);
        return e == 0 ? 1076.0 : std::abs(e - 1023) + 1.0;
    };
    double size = 0;
    double rate = -1, e_len = 1, e_now = 1;
    // per term its value at len and at now (a term met before: its first's)
    static std::vector<double> at_len, at_now;
    if (at_len.size() < static_cast<size_t>(t.n)) {
        at_len.resize(static_cast<size_t>(t.n));
        at_now.resize(static_cast<size_t>(t.n));
    }
    if (t.same) {
        // the ratios and magnitudes of the characters not met before first, then every
        // character's in its place
        static std::vector<double> ratios, sizes;
        if (ratios.size() < static_cast<size_t>(t.n)) {
            ratios.resize(static_cast<size_t>(t.n));
            sizes.resize(static_cast<size_t>(t.n));
        }
        for (int i = 0; i < t.n; ++i) {
            if (t.same[i] >= 0) continue;
            if (t.rate[i] != rate) {
                rate = t.rate[i];
                e_len = rate > 0 ? std::exp(-rate * len) : 1.0;
                e_now = rate > 0 ? std::exp(-rate * now) : 1.0;
            }
            const double v1 = t.a[i] + t.b[i] * e_len, v0 = t.a[i] + t.b[i] * e_now;
            if (!(v1 > 0) || !(v0 > 0)) return exact();
            at_len[static_cast<size_t>(i)] = v1;
            at_now[static_cast<size_t>(i)] = v0;
            ratios[static_cast<size_t>(i)] = v1 / v0;
            sizes[static_cast<size_t>(i)] = octaves(v1) + octaves(v0);
        }
        for (int i = 0; i < t.n; ++i) {
            const size_t j = static_cast<size_t>(t.same[i] >= 0 ? t.same[i] : i);
            const double w = t.w[i];
            if (!(w >= 0)) return exact();
            ratio.add(ratios[j], w);
            size += w * sizes[j];
        }
    } else {
        for (int i = 0; i < t.n; ++i) {
            if (t.rate[i] != rate) {
                rate = t.rate[i];
                e_len = rate > 0 ? std::exp(-rate * len) : 1.0;
                e_now = rate > 0 ? std::exp(-rate * now) : 1.0;
            }
            const double v1 = t.a[i] + t.b[i] * e_len, v0 = t.a[i] + t.b[i] * e_now;
            const double w = t.w[i];
            if (!(v1 > 0) || !(v0 > 0) || !(w >= 0)) return exact();
            at_len[static_cast<size_t>(i)] = v1;
            at_now[static_cast<size_t>(i)] = v0;
            ratio.add(v1 / v0, w);
            size += w * (octaves(v1) + octaves(v0));
        }
    }
    const double u = std::ldexp(1.0, -53), n = t.n;
    const double gain = ratio.value(), magnitude = 0.6932 * size;
    const double bound = 2 * (n + 4) * u * magnitude + 4 * (n + 300) * u + 12 * u * magnitude;
    if (gain > bound) return true;
    if (gain < -bound) return false;
    // the two sums of mk_terms_loglik, each in the characters' order: the logarithm of a term
    // met before is its first's
    double total_len = 0, total_now = 0;
    for (int i = 0; i < t.n; ++i) {
        const size_t j = static_cast<size_t>(t.same && t.same[i] >= 0 ? t.same[i] : i);
        if (j == static_cast<size_t>(i)) {
            at_len[j] = std::log(at_len[j]);
            at_now[j] = std::log(at_now[j]);
        }
        total_len += t.w[i] * at_len[j];
        total_now += t.w[i] * at_now[j];
    }
    return total_len >= total_now;
}

double mk_tree_loglik() {
    mk_list_computed();
    for (int i = lik_npre - 1; i >= 0; --i) {
        int n = lik_pre[i];
        if (n >= nt) mk_down_pass_node(n);
    }
    int l = lik_lef[nt], r = lik_rig[nt];
    mk_root_up_init(l, r);
    double bl = blen[l], br = blen[r];
    blen[l] = blen[r] = bl + br;
    for (int i = 1; i < lik_npre; ++i) {
        int n = lik_pre[i];
        if (mk_with_complexes()) xlik_up_pass_node(n);
        if (lanx[n] != nt) mk_up_pass_node(n);
    }
    blen[l] = bl;
    blen[r] = br;
    double L = mk_root_loglik();
    if (L <= mk_zero_loglik) return 1e11;
    return -L;
}

void init_identity_state_maps() {
    for (int s = 0; s < 64; ++s) becstats[s] = statbecs[s] = s;
}

void lik_state_recoding(int c) {
    int g = mk_width();
    if (g > 64) g = 64;
    if (inappnucs > 0 && isinnuc && isinnuc[c] >= 0) {
        // a member of a complex: its states as they are
        int m = lik_char_states(c);
        if (static_cast<int>(charcodes[c].num_states) > m) m = charcodes[c].num_states;
        for (int s = 0; s < m && s < 64; ++s) becstats[s] = statbecs[s] = s;
        return;
    }
    if (user_maxstate && charcodes[c].sankoff) {
        int m = lik_char_states(c);
        if (m < g) m = g;
        for (int s = 0; s < m && s < 64; ++s) becstats[s] = statbecs[s] = s;
        return;
    }
    if (use_empifreq) {
        for (int s = 0; s < g; ++s) becstats[s] = statbecs[s] = s;
        smax = g;
        return;
    }
    uint32_t u = 0;
    for (int t = 0; t < nt; ++t) {
        uint32_t cell = lik_char_cell(t, c);
        if (cell != MISSING) u |= cell;
    }
    int low = 0, high = g - 1, seen = 0;
    for (int s = 0; s < g; ++s) {
        int pos = s < 32 && (u >> s) & 1 ? low++ : high--;
        if (s < 32 && (u >> s) & 1) ++seen;
        statbecs[s] = pos;
        becstats[pos] = s;
    }
    smax = seen;
}

int lik_bind_tree(const int32_t* anc, int tree_number, int32_t* anx, int32_t* lef, int32_t* rig,
                  int32_t* sis, int32_t* pre, int* npre, int* stack) {
    int n_used = anc[nt] & 0x7FFFFFFF;
    for (int n = 0; n < nodz; ++n) lef[n] = rig[n] = sis[n] = anx[n] = -1;
    for (int n = 0; n < n_used; ++n) {
        anx[n] = n == nt ? -1 : anc[n] & 0x7FFFFFFF;
        if (n < nt && anx[n] < nt) anx[n] = -1;  // absent taxon
    }
    auto polytomy = [&](int a) {
        error_exit("Can't evaluate polytomous trees (node", int_to_str(a), "of tree",
                   int_to_str(tree_number), "is a polytomy)");
    };
    // a third child marks its ancestor in sis (set properly below); the highest node that is
    // not binary is the one named
    for (int n = 0; n < n_used; ++n) {
        if (n == nt || anx[n] < 0) continue;
        int a = anx[n];
        if (lef[a] < 0)
            lef[a] = n;
        else if (rig[a] < 0)
            rig[a] = n;
        else
            sis[a] = -2;
    }
    for (int n = n_used - 1; n >= nt; --n)
        if (rig[n] < 0 || sis[n] == -2) polytomy(n);
    for (int n = nt; n < n_used; ++n) {
        sis[lef[n]] = rig[n];
        sis[rig[n]] = lef[n];
    }
    *npre = 0;
    int top = 0;
    stack[top++] = nt;
    while (top) {
        int n = stack[--top];
        pre[(*npre)++] = n;
        if (n >= nt) {
            stack[top++] = rig[n];
            stack[top++] = lef[n];
        }
    }
    return n_used;
}

}  // namespace zem
