// The down-pass of one internal node on the packed blocks (one member per weighting scheme and
// one for fusing steps), the unpacked-block members used while fusing steps are prepared, the
// root's starting values for the final pass, and the fusing records. No allocation, no output.
#include "data/data.h"
#include "engine/complex_state.h"
#include "engine/evaluators.h"
#include "engine/nucleotide_search.h"
#include "engine/packed.h"
#include "engine/pass_words.h"
#include "engine/scoring.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace zem {

int32_t* fuse_steps = nullptr;
int32_t** fuse_indsteps = nullptr;
int32_t** nucfuse_indsteps = nullptr;
int32_t** contfuse_indsteps = nullptr;
double* contfuse_steps = nullptr;
int prepare_fusing = 0;

namespace {

constexpr int32_t IMPOSSIBLE = 32700;

using pass_words::empty_field_bits;
using pass_words::u64x2;
using pass_words::whole_fields;

inline uint64_t load64(const uint32_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline u64x2 load128(const uint32_t* p) {
    u64x2 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The Fitch step of one word: set [0] is the intersection where it is not empty and the union
// where it is (in 2-bit fields the union of two disjoint non-empty sets is the whole field);
// set [2] the union, whole where the children are disjoint. Returns the empty-field bits.
template <int Width, bool Union, class W>
inline W fitch_word(W a, W b, uint32_t* __restrict p0, uint32_t* __restrict p2, int w) {
    const W x = a & b, u = a | b;
    const W m = empty_field_bits<Width>(x);
    const W f = whole_fields<Width>(m);
    W s0, s2;
    if constexpr (Width == 2) {
        s0 = x | f;
        s2 = u;
    } else {
        s0 = x | (u & f);
        s2 = u | f;
    }
    std::memcpy(p0 + w, &s0, sizeof s0);
    if constexpr (Union) std::memcpy(p2 + w, &s2, sizeof s2);
    return m;
}

// Words lo to hi - 1 of one block, four at a time, then two, then the last one alone: fields
// never straddle a 32-bit word, so consecutive words of a block read as one wider word keep the
// layout. On(w, m) takes the empty-field bits of the word (uint32_t) or pair (uint64_t) that
// starts at word w.
template <int Width, bool Union, class On>
inline void node_block(const uint32_t* __restrict a, const uint32_t* __restrict b,
                       uint32_t* __restrict p0, uint32_t* __restrict p2, int lo, int hi, On&& on) {
    int w = lo;
    for (; w + 3 < hi; w += 4) {
        const u64x2 m = fitch_word<Width, Union>(load128(a + w), load128(b + w), p0, p2, w);
        on(w, static_cast<uint64_t>(m[0]));
        on(w + 2, static_cast<uint64_t>(m[1]));
    }
    for (; w + 1 < hi; w += 2)
        on(w, fitch_word<Width, Union>(load64(a + w), load64(b + w), p0, p2, w));
    if (w < hi) on(w, fitch_word<Width, Union>(a[w], b[w], p0, p2, w));
}

// All three packed blocks of node n. On(w, m, width, slot) gets the slot of the first field of
// word w as well.
template <bool Union, class On> inline void node_words(int n, On&& on) {
    const uint32_t* __restrict a = pem[lef[n]].set[0];
    const uint32_t* __restrict b = pem[rig[n]].set[0];
    uint32_t* __restrict p0 = pem[n].set[0];
    uint32_t* __restrict p2 = Union ? pem[n].set[2] : nullptr;
    const int s4 = 16 * nc2, s8 = s4 + 8 * (nc4 - nc2);
    node_block<2, Union>(a, b, p0, p2, 0, nc2, [&](int w, auto m) { on(w, m, 2, 16 * w); });
    node_block<4, Union>(a, b, p0, p2, nc2, nc4,
                         [&](int w, auto m) { on(w, m, 4, s4 + 8 * (w - nc2)); });
    node_block<8, Union>(a, b, p0, p2, nc4, nc8,
                         [&](int w, auto m) { on(w, m, 8, s8 + 4 * (w - nc4)); });
}

// Calls f(slot) for every empty field in m.
template <class W, class F> inline void each_empty(W m, int width, int slot0, F&& f) {
    while (m) {
        f(slot0 + std::countr_zero(m) / width);
        m &= m - 1;
    }
}

inline int32_t add_fuse(int n, int32_t steps) {
    if (prepare_fusing) fuse_steps[n] += steps;
    return steps;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Packed blocks

int32_t downpass_node(int n) {
    int32_t steps = 0;
    node_words<true>(n, [&](int, auto m, int, int) { steps += std::popcount(m); });
    return add_fuse(n, steps);
}

int32_t downpass_node_no_union(int n) {
    int32_t steps = 0;
    node_words<false>(n, [&](int, auto m, int, int) { steps += std::popcount(m); });
    return add_fuse(n, steps);
}

int32_t downpass_node_wts(int n) {
    const uint32_t* g = globwts;
    int32_t steps = 0;
    node_words<true>(n, [&](int w, auto m, int, int) {
        if constexpr (sizeof(decltype(m)) == 8) {
            steps += std::popcount(static_cast<uint32_t>(m)) * static_cast<int32_t>(g[w]) +
                     std::popcount(static_cast<uint32_t>(m >> 32)) * static_cast<int32_t>(g[w + 1]);
        } else {
            steps += std::popcount(m) * static_cast<int32_t>(g[w]);
        }
    });
    return add_fuse(n, steps);
}

int32_t downpass_node_indwts(int n) {
    const indcc_rec* rec = indcc;
    int32_t steps = 0;
    node_words<true>(n, [&](int, auto m, int width, int slot0) {
        each_empty(m, width, slot0, [&](int s) { steps += rec[s].weight; });
    });
    return add_fuse(n, steps);
}

int32_t downpass_node_iw(int n) {
    indcc_rec* rec = indcc;
    node_words<true>(n, [&](int, auto m, int width, int slot0) {
        each_empty(m, width, slot0, [&](int s) { ++rec[s].steps; });
    });
    return 0;
}

int32_t downpass_node_fuse(int n) {
    const int slots = 16 * nc2 + 8 * (nc4 - nc2) + 4 * (nc8 - nc4);
    int32_t* __restrict f = fuse_indsteps[n];
    const int32_t* __restrict fl = fuse_indsteps[lef[n]];
    const int32_t* __restrict fr = fuse_indsteps[rig[n]];
    for (int s = 0; s < slots; ++s) f[s] = fl[s] + fr[s];
    node_words<false>(n, [&](int, auto m, int width, int slot0) {
        each_empty(m, width, slot0, [&](int s) { ++f[s]; });
    });
    return 0;
}

// ---------------------------------------------------------------------------------------
// Unpacked blocks while fusing steps are prepared

namespace {

// Field i of a block of two 16-bit fields per word.
inline uint32_t field16(const uint32_t* row, int i) {
    return (row[i / 2] >> (16 * (i % 2))) & 0xffff;
}
inline void put_field16(uint32_t* row, int i, uint32_t v) {
    const int sh = 16 * (i % 2);
    row[i / 2] = (row[i / 2] & ~(0xffffu << sh)) | (v << sh);
}

// The set [0] field of Sankoff character k (16-bit block first, then 32-bit) and its slot.
inline int sankoff_slot(int k) {
    return k < ncsan16 ? belowsan + k : belowsan + ncsan16 + ncsan16 % 2 + (k - ncsan16);
}
inline uint32_t sankoff_set(int node, int k) { return sankoff_state_set(node, 0, k); }
inline void put_sankoff_set(int node, int k, uint32_t v) { put_sankoff_state_set(node, 0, k, v); }

// Cheapest cost of a point in state s above a child whose down-pass costs are d.
inline int32_t look_down(const int32_t* cost_row, const int32_t* d, int states) {
    int32_t best = IMPOSSIBLE;
    for (int t = 0; t < states; ++t) best = std::min(best, cost_row[t] + d[t]);
    return best;
}

// The Sankoff down-pass of character k at node n; returns its unweighted steps (mn).
int32_t sankoff_node(int n, int l, int r, int k) {
    uint32_t set;
    const int32_t mn = sankoff_join(n, k, wkcostmat[l].row[0][k], sankoff_set(l, k),
                                    wkcostmat[r].row[0][k], sankoff_set(r, k),
                                    wkcostmat[n].row[0][k], set);
    put_sankoff_set(n, k, set);
    return mn;
}
template <bool Implied> int32_t unpacked_node(int n) {
    const int l = lef[n], r = rig[n];
    int32_t steps = 0;
    int32_t* fi = Implied ? fuse_indsteps[n] : nullptr;
    const int32_t* fl = Implied ? fuse_indsteps[l] : nullptr;
    const int32_t* fr = Implied ? fuse_indsteps[r] : nullptr;

    // 16- and 32-bit fields: one step of the slot's weight where the children are disjoint.
    auto field_step = [&](int slot, uint32_t a, uint32_t b) -> uint32_t {
        const uint32_t x = a & b;
        const int32_t e = x ? 0 : 1;
        steps += e * indcc[slot].weight;
        if constexpr (Implied) {
            indcc[slot].steps += e;
            fi[slot] = fl[slot] + fr[slot] + e;
        }
        return x ? x : (a | b);
    };
    const int first16 = num_packed_chars;
    for (int i = 0; i < nc16; ++i)
        put_field16(
            spem16[n].set[0], i,
            field_step(first16 + i, field16(spem16[l].set[0], i), field16(spem16[r].set[0], i)));
    const int first32 = first16 + nc16 + nc16 % 2;
    for (int j = 0; j < nc32; ++j)
        xpem32[n].set[0][j] = field_step(first32 + j, xpem32[l].set[0][j], xpem32[r].set[0][j]);

    const int nsan = ncsan16 + ncsan32;
    if (nsan) {
        if (have_asymmetric && engine_in_search) lookdn_cost[n] = lookdn_cost[l] + lookdn_cost[r];
        for (int k = 0; k < nsan; ++k) {
            const int slot = sankoff_slot(k);
            const int32_t mn = sankoff_node(n, l, r, k);
            steps += indcc[slot].weight * mn;
            if constexpr (Implied) {
                indcc[slot].steps += mn;
                fi[slot] = fl[slot] + fr[slot] + mn;
            }
        }
    }

    if (inappnucs > 0) steps += nuc_lookdn_costs(n, engine_in_search);

    if (num_cont) {
        double length = 0;
        for (int j = 0; j < num_cont; ++j) {
            uint32_t gap;
            contmat[n].set[0][j] = continuous_join(contmat[l].set[0][j], contmat[r].set[0][j], gap);
            length += static_cast<double>(gap) * static_cast<uint32_t>(contcodes[j].weight);
            if constexpr (Implied) {
                contcodes[j].steps += static_cast<int32_t>(gap);
                contfuse_indsteps[n][j] =
                    contfuse_indsteps[l][j] + contfuse_indsteps[r][j] + static_cast<int32_t>(gap);
            }
        }
        contfuse_steps[n] = contfuse_steps[l] + contfuse_steps[r] + length / 1000;
        if constexpr (!Implied) continuous_length += length;
    }
    if constexpr (!Implied) fuse_steps[n] += steps;
    return steps;
}

}  // namespace

int32_t downpass_node_unpacked_fuse(int n) { return unpacked_node<true>(n); }
int32_t downpass_node_unpacked_fusetot(int n) { return unpacked_node<false>(n); }

// ---------------------------------------------------------------------------------------
// One Sankoff junction and the state sets of the Sankoff blocks

uint32_t sankoff_state_set(int node, int which, int k) {
    return k < ncsan16 ? field16(spemsan16[node].set[which], k)
                       : xpemsan32[node].set[which][k - ncsan16];
}

void put_sankoff_state_set(int node, int which, int k, uint32_t v) {
    if (k < ncsan16)
        put_field16(spemsan16[node].set[which], k, v);
    else
        xpemsan32[node].set[which][k - ncsan16] = v;
}

int32_t sankoff_join(int n, int k, const int32_t* dl, uint32_t sl, const int32_t* dr, uint32_t sr,
                     int32_t* dv, uint32_t& set_out) {
    const int slot = sankoff_slot(k);
    const indcc_rec& rec = indcc[slot];
    const int states = rec.states;
    const uint32_t x = sl & sr;
    int32_t mn = x ? 0 : IMPOSSIBLE;
    for (int s = states - 1; s >= 0; --s) {
        if (x >> s & 1) {
            dv[s] = 0;
            continue;
        }
        const int32_t* c = rec.costs + static_cast<std::ptrdiff_t>(s) * rec.cost_stride;
        dv[s] = look_down(c, dl, states) + look_down(c, dr, states);
        mn = std::min(mn, dv[s]);
    }
    uint32_t set = 0;
    for (int s = 0; s < states; ++s) {
        dv[s] -= mn;
        if (!dv[s]) set |= 1u << s;
    }
    // At the root an ancestral-state character may only take the outgroup's states.
    if (n == ntax && rec.ancestral) {
        const uint32_t og = sankoff_set(0, k);
        set &= og;
        if (set) {
            for (int s = 0; s < states; ++s)
                if (!(og >> s & 1)) dv[s] = IMPOSSIBLE;
        } else {
            int32_t m = IMPOSSIBLE;
            for (int s = 0; s < states; ++s) {
                if (og >> s & 1)
                    m = std::min(m, dv[s]);
                else
                    dv[s] = IMPOSSIBLE;
            }
            mn += m;
            // Lowered only where allowed: the others stay impossible.
            for (int s = 0; s < states; ++s) {
                if (!(og >> s & 1)) continue;
                dv[s] -= m;
                if (!dv[s]) set |= 1u << s;
            }
        }
    }
    set_out = set;
    return mn;
}

// ---------------------------------------------------------------------------------------
// The root's starting values for the final pass

void sankoff_root_setup() {
    const int root = ntax;
    const int nsan = ncsan16 + ncsan32;
    for (int k = 0; k < nsan; ++k)
        std::memcpy(wkcostmat[root].row[1][k], wkcostmat[root].row[0][k],
                    sizeof(int32_t) * indcc[sankoff_slot(k)].states);
    for (int j = 0; j < num_cont; ++j) contmat[root].set[1][j] = contmat[root].set[0][j];
    if (inappnucs > 0) nuc_root_final_setup();
}

}  // namespace zem
