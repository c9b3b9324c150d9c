// The final pass of one node (packed words and the unpacked blocks) with its node-cluster
// update, the down-pass of one node on the unpacked blocks, and the re-run of the down-pass
// along a path after a move. No output and no allocation: these run for every scored node.
#include "data/costs.h"
#include "data/data.h"
#include "engine/complex_state.h"
#include "engine/evaluators.h"
#include "engine/node_cluster_state.h"
#include "engine/nucleotide_search.h"
#include "engine/packed.h"
#include "engine/pass_words.h"
#include "engine/scoring.h"
#include "engine/weighting_state.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <bit>
#include <cstring>

namespace zem {

// The positive-constraint matrix of a search and its per-field step counters, set up with the
// search's constraints (constraints_packed.cpp) and read while use_matconstraints is set.
node_sets_rec* cpempos = nullptr;
int32_t* cpossteps = nullptr;

namespace {

constexpr int32_t impossible = 32700;  // the cost of a state no reconstruction may take

// ---- Packed words ---------------------------------------------------------------------------
using pass_words::nonempty_fields;

template <class W> inline W load(const uint32_t* row, int w) {
    W v;
    std::memcpy(&v, row + w, sizeof v);
    return v;
}
template <class W> inline void store(uint32_t* row, int w, W v) {
    std::memcpy(row + w, &v, sizeof v);
}

// One word (or a pair of words) of the Fitch final pass. An internal node keeps the
// ancestor's final states in every field where they all lie in its preliminary set, and
// takes its preliminary set plus the ancestor's states found in either child elsewhere; a
// terminal's branch set is the ancestor's final set, united with its own where they differ.
template <int Width, bool Internal, class W>
inline void final_word(const node_sets_rec& node, const uint32_t* anc_final, int w) {
    const W p = load<W>(node.set[0], w), a = load<W>(anc_final, w);
    const W m = nonempty_fields<Width>(static_cast<W>(~p & a));
    if constexpr (Internal) {
        const W u = load<W>(node.set[2], w);
        const W f = a ^ (m & (((u & a) | p) ^ a));
        store<W>(node.set[1], w, f);
        store<W>(node.set[3], w, f | a);
    } else {
        store<W>(node.set[3], w, a | (p & m));
    }
}

// Words from to to-1 of one block: 64-bit pairs on even word numbers, single words at the
// ends (rows start on 64-bit boundaries, blocks need not).
template <int Width, bool Internal>
inline void final_block(const node_sets_rec& node, const uint32_t* anc_final, int from, int to) {
    int w = from;
    if ((w & 1) && w < to) final_word<Width, Internal, uint32_t>(node, anc_final, w++);
    for (; w + 1 < to; w += 2) final_word<Width, Internal, uint64_t>(node, anc_final, w);
    if (w < to) final_word<Width, Internal, uint32_t>(node, anc_final, w);
}

template <bool Internal> inline void final_packed(const node_sets_rec& node, const uint32_t* a) {
    final_block<2, Internal>(node, a, 0, nc2);
    final_block<4, Internal>(node, a, nc2, nc4);
    final_block<8, Internal>(node, a, nc4, nc8);
}

// The branch sets of v widen its cluster's union (and narrow its intersection) over the
// words from to to-1, in the working and the saved copies alike.
inline void cluster_words(int v, int from, int to) {
    node_cluster_rec& r = clusmat[isinclu[v]];
    const uint32_t* bs = pem[v].set[3];
    for (int w = from; w < to; ++w) r.uni_saved[w] = r.uni[w] |= bs[w];
    if (ands_in_use)
        for (int w = from; w < to; ++w) r.inter_saved[w] = r.inter[w] &= bs[w];
}

// ---- Unpacked fields -----------------------------------------------------------------------
// The final-pass rule on one whole field: p, a, u the node's preliminary field, the
// ancestor's final field and the node's union field.
struct field_result {
    uint32_t final_set, branch;
};
inline field_result final_field(uint32_t p, uint32_t a, uint32_t u) {
    const uint32_t f = (a & ~p) ? ((a & u) | p) : a;
    return {f, f | a};
}
inline uint32_t terminal_branch_field(uint32_t p, uint32_t a) { return (a & ~p) ? (p | a) : a; }

// The slot of the i-th Sankoff character (after the pad slot of an odd Sankoff 16-bit block).
inline int sankoff_slot(int i) { return belowsan + i + ((ncsan16 & 1) && i >= ncsan16 ? 1 : 0); }
// The slot of the k-th Sankoff 32-bit character.
inline int san32_slot(int k) { return belowsan + ncsan16 + (ncsan16 & 1) + k; }

inline uint32_t lo_of(uint32_t iv) { return iv & 0xffffu; }
inline uint32_t hi_of(uint32_t iv) { return iv >> 16; }
inline uint32_t interval(uint32_t lo, uint32_t hi) { return lo | (hi << 16); }

// Scratch of the Sankoff final pass: the look-down row of the branch above the node and the
// two cost columns of one ancestor state (a Sankoff character has at most 32 states).
int32_t san_look[32], san_c1[32], san_c2[32];

// The final pass of the k-th Sankoff 32-bit character at v. X (row [1]) is the extra cost of
// each state at the node in the best reconstruction of the whole tree, Y (row [2]) that of a
// point on the branch above it; the final and branch sets hold the states of extra cost 0.
void sankoff_final(int v, int anc, int k) {
    const int slot = san32_slot(k), idx = ncsan16 + k;
    const indcc_rec& rec = indcc[slot];
    const int n = rec.states;
    const int32_t* af = wkcostmat[anc].row[1][idx];
    int32_t* y = wkcostmat[v].row[2][idx];
    const bool internal = v >= ntax;
    const int word = san32shift + k;
    std::memcpy(san_look, y, sizeof(int32_t) * static_cast<size_t>(n));
    uint32_t final_set = 0, branch = 0;
    for (int s = 0; s < n; ++s) y[s] = impossible;
    const int32_t* d = internal ? wkcostmat[v].row[0][idx] : nullptr;
    int32_t* x = internal ? wkcostmat[v].row[1][idx] : nullptr;
    if (internal)
        for (int s = 0; s < n; ++s) x[s] = impossible;
    for (int a = n - 1; a >= 0; --a) {
        const int32_t* cost = rec.costs + static_cast<size_t>(a) * rec.cost_stride;
        const int32_t fa = af[a];
        int32_t m1 = impossible, m2 = impossible;
        for (int s = 0; s < n; ++s) {
            san_c2[s] = cost[s] + san_look[s];
            m2 = std::min(m2, san_c2[s]);
            if (internal) {
                san_c1[s] = cost[s] + d[s];
                m1 = std::min(m1, san_c1[s]);
            }
        }
        // A state whose two values already lie below this ancestor state's own extra cost
        // cannot be lowered through it.
        for (int s = 0; s < n; ++s) {
            if (internal) {
                if (fa > x[s] && fa > y[s]) continue;
                const int32_t w1 = fa - m1 + san_c1[s];
                if (w1 < x[s]) {
                    x[s] = w1;
                    if (w1 == 0) final_set |= 1u << s;
                }
            } else if (fa > y[s]) {
                continue;
            }
            const int32_t w2 = fa - m2 + san_c2[s];
            if (w2 < y[s]) {
                y[s] = w2;
                if (w2 == 0) branch |= 1u << s;
            }
        }
    }
    if (internal) pem[v].set[1][word] = final_set;
    pem[v].set[3][word] = branch;
}

// The final interval of a continuous character at an internal node: p its down-pass interval,
// a the ancestor's final interval, l and r the children's down-pass intervals.
uint32_t cont_final_internal(uint32_t p, uint32_t a, uint32_t l, uint32_t r) {
    const uint32_t plo = lo_of(p), phi = hi_of(p), alo = lo_of(a), ahi = hi_of(a);
    if (plo <= alo && ahi <= phi) return a;
    const uint32_t clo = std::min(lo_of(l), lo_of(r)), chi = std::max(hi_of(l), hi_of(r));
    if (alo > chi) return interval(phi, chi);
    if (ahi < clo) return interval(clo, plo);
    return interval(std::min(phi, std::max(alo, clo)), std::max(plo, std::min(ahi, chi)));
}

// At a terminal: the part of its interval nearest to the ancestor's.
uint32_t cont_final_terminal(uint32_t p, uint32_t a) {
    const uint32_t plo = lo_of(p), phi = hi_of(p), alo = lo_of(a), ahi = hi_of(a);
    if (alo > phi) return interval(phi, phi);
    if (ahi < plo) return interval(plo, plo);
    return interval(std::max(plo, alo), std::min(phi, ahi));
}

inline uint32_t hull(uint32_t x, uint32_t y) {
    return interval(std::min(lo_of(x), lo_of(y)), std::max(hi_of(x), hi_of(y)));
}

}  // namespace

// ---- Final pass ------------------------------------------------------------------------------

void finalpass_node(int v) {
    const node_sets_rec& node = pem[v];
    const uint32_t* a = pem[engine_tree[v]].set[1];
    if (v >= ntax)
        final_packed<true>(node, a);
    else
        final_packed<false>(node, a);
    if (engine_in_search) cluster_words(v, 0, nc8);
}

void finalpass_node_wide(int v) {
    const int anc = engine_tree[v];
    const bool internal = v >= ntax;
    const uint32_t* p = pem[v].set[0];
    const uint32_t* a = pem[anc].set[1];
    uint32_t* b = pem[v].set[3];
    // 16-bit fields, two to a word, low field first.
    for (int w = nc8; w < type32shift; ++w) {
        uint32_t fw = 0, bw = 0;
        for (int sh = 0; sh < 32; sh += 16) {
            const uint32_t pf = (p[w] >> sh) & 0xffffu, af = (a[w] >> sh) & 0xffffu;
            if (internal) {
                const field_result r = final_field(pf, af, (pem[v].set[2][w] >> sh) & 0xffffu);
                fw |= r.final_set << sh;
                bw |= r.branch << sh;
            } else {
                bw |= terminal_branch_field(pf, af) << sh;
            }
        }
        if (internal) pem[v].set[1][w] = fw;
        b[w] = bw;
    }
    // 32-bit fields, one to a word.
    for (int w = type32shift; w < san16shift; ++w) {
        if (internal) {
            const field_result r = final_field(p[w], a[w], pem[v].set[2][w]);
            pem[v].set[1][w] = r.final_set;
            b[w] = r.branch;
        } else {
            b[w] = terminal_branch_field(p[w], a[w]);
        }
    }
    for (int k = 0; k < ncsan32; ++k) sankoff_final(v, anc, k);
    for (int j = 0; j < num_cont; ++j) {
        const uint32_t pc = contmat[v].set[0][j], ac = contmat[anc].set[1][j];
        uint32_t f;
        if (internal) {
            f = cont_final_internal(pc, ac, contmat[lef[v]].set[0][j], contmat[rig[v]].set[0][j]);
            contmat[v].set[1][j] = f;
        } else {
            f = cont_final_terminal(pc, ac);
        }
        contmat[v].set[2][j] = hull(f, ac);
    }
    if (engine_in_search) {
        cluster_words(v, nc8, char_cells);
        node_cluster_rec& r = clusmat[isinclu[v]];
        for (int i = 0; i < num_sankoff_chars; ++i) {
            const int32_t* y = wkcostmat[v].row[2][i];
            int32_t* low = r.san_low[i];
            int32_t* low_saved = r.san_low_saved[i];
            const int n = indcc[sankoff_slot(i)].states;
            for (int s = 0; s < n; ++s)
                if (y[s] < low[s]) low[s] = low_saved[s] = y[s];
        }
        for (int j = 0; j < num_cont; ++j)
            r.cont_hull[j] = r.cont_hull_saved[j] = hull(r.cont_hull[j], contmat[v].set[2][j]);
    }
    if (inappnucs > 0) nuc_finalpass_costs(v, engine_in_search, engine_tree);
}

// ---- Down-pass on the unpacked blocks ---------------------------------------------------------

int32_t downpass_node_unpacked(int v) {
    const int l = lef[v], r = rig[v];
    const uint32_t* pl = pem[l].set[0];
    const uint32_t* pr = pem[r].set[0];
    uint32_t* p0 = pem[v].set[0];
    uint32_t* p2 = pem[v].set[2];
    int32_t steps = 0;
    // 16-bit fields (slots after the packed blocks), then 32-bit fields (after the 16-bit
    // block's slots, rounded up to even).
    int slot = num_packed_chars;
    for (int w = nc8; w < type32shift; ++w) {
        uint32_t w0 = 0, w2 = 0;
        for (int sh = 0; sh < 32; sh += 16, ++slot) {
            const uint32_t a = (pl[w] >> sh) & 0xffffu, b = (pr[w] >> sh) & 0xffffu;
            const uint32_t x = a & b;
            if (x) {
                w0 |= x << sh;
                w2 |= (a | b) << sh;
            } else {
                w0 |= (a | b) << sh;
                w2 |= 0xffffu << sh;
                indcc[slot].steps += 1;
                steps += indcc[slot].weight;
            }
        }
        p0[w] = w0;
        p2[w] = w2;
    }
    slot = num_packed_chars + ((nc16 + 1) & ~1);
    for (int w = type32shift; w < san16shift; ++w, ++slot) {
        const uint32_t x = pl[w] & pr[w];
        if (x) {
            p0[w] = x;
            p2[w] = pl[w] | pr[w];
        } else {
            p0[w] = pl[w] | pr[w];
            p2[w] = 0xffffffffu;
            indcc[slot].steps += 1;
            steps += indcc[slot].weight;
        }
    }
    if (num_sankoff_chars > 0) {
        if (have_asymmetric && engine_in_search) lookdn_cost[v] = lookdn_cost[l] + lookdn_cost[r];
        for (int k = 0; k < ncsan32; ++k) {
            const int sl = san32_slot(k), idx = ncsan16 + k, word = san32shift + k;
            indcc_rec& rec = indcc[sl];
            const int n = rec.states;
            const int32_t* dl = wkcostmat[l].row[0][idx];
            const int32_t* dr = wkcostmat[r].row[0][idx];
            int32_t* look_l = wkcostmat[l].row[2][idx];
            int32_t* look_r = wkcostmat[r].row[2][idx];
            int32_t* dv = wkcostmat[v].row[0][idx];
            uint32_t x = pl[word] & pr[word];
            int32_t mn = x ? 0 : impossible;
            for (int s = n - 1; s >= 0; --s) {
                if ((x >> s) & 1u) {
                    look_l[s] = look_r[s] = dv[s] = 0;
                    continue;
                }
                const int32_t* cost = rec.costs + static_cast<size_t>(s) * rec.cost_stride;
                int32_t ml = impossible, mr = impossible;
                for (int t = 0; t < n; ++t) {
                    ml = std::min(ml, cost[t] + dl[t]);
                    mr = std::min(mr, cost[t] + dr[t]);
                }
                look_l[s] = ml;
                look_r[s] = mr;
                dv[s] = ml + mr;
                mn = std::min(mn, dv[s]);
            }
            for (int s = 0; s < n; ++s) {
                dv[s] -= mn;
                if (dv[s] == 0) x |= 1u << s;
            }
            if (v == ntax && rec.ancestral) {
                // The root may only take the outgroup's states.
                const uint32_t out = pem[0].set[0][word];
                x &= out;
                for (int s = 0; s < n; ++s)
                    if (!((out >> s) & 1u)) dv[s] = impossible;
                if (!x) {
                    int32_t m = impossible;
                    for (int s = 0; s < n; ++s)
                        if ((out >> s) & 1u) m = std::min(m, dv[s]);
                    mn += m;
                    // Lowered only where allowed: the others stay impossible.
                    for (int s = 0; s < n; ++s)
                        if ((out >> s) & 1u) {
                            dv[s] -= m;
                            if (dv[s] == 0) x |= 1u << s;
                        }
                }
            }
            p0[word] = x;
            steps += rec.weight * mn;
            if (rec.asymmetric && engine_in_search) {
                lookdn_cost[v] += rec.weight * mn;
                // The rows exist only when the packing was made for them: char_steps_all
                // raises dovodu for a while on data packed without implied weights.
                if ((dovodu || track_asym_indcosts) && lookdn_indcost)
                    lookdn_indcost[v][idx] = lookdn_indcost[l][idx] + lookdn_indcost[r][idx] + mn;
            }
            rec.steps += mn;
        }
    }
    for (int j = 0; j < num_cont; ++j) {
        const uint32_t a = contmat[l].set[0][j], b = contmat[r].set[0][j];
        uint32_t g = 0;
        if (hi_of(b) < lo_of(a)) {
            contmat[v].set[0][j] = interval(hi_of(b), lo_of(a));
            g = lo_of(a) - hi_of(b);
        } else if (hi_of(a) < lo_of(b)) {
            contmat[v].set[0][j] = interval(hi_of(a), lo_of(b));
            g = lo_of(b) - hi_of(a);
        } else {
            contmat[v].set[0][j] =
                interval(std::max(lo_of(a), lo_of(b)), std::min(hi_of(a), hi_of(b)));
        }
        contcodes[j].steps = static_cast<int32_t>(contcodes[j].steps + g);
        continuous_length += static_cast<double>(g) *
                             static_cast<double>(static_cast<uint32_t>(contcodes[j].weight));
    }
    if (inappnucs > 0) steps += nuc_lookdn_costs(v, engine_in_search);
    return steps;
}

// ---- Down-pass along a path ---------------------------------------------------------------------

void downpass_single(int v, int stop) {
    int u = v > ntax ? lef[v] : v;
    while (u != stop) {
        u = engine_tree[u];
        // Cleared final values mark the node as changed for the following top-down pass.
        std::memset(pem[u].set[1], 0, sizeof(uint32_t) * static_cast<size_t>(char_cells));
        if (inappnucs > 0) nuc_clear_final_sets(u);
        for (int j = 0; j < num_cont; ++j) contmat[u].set[1][j] = 1;
        if (nc8 != 0) downpass_node(u);
        if (have_unpacked) downpass_node_unpacked(u);
        if (use_matconstraints && cncpos > 0) {
            const uint32_t* a = cpempos[lef[u]].set[0];
            const uint32_t* b = cpempos[rig[u]].set[0];
            uint32_t* c0 = cpempos[u].set[0];
            uint32_t* c2 = cpempos[u].set[2];
            for (int i = 0; i < cncpos; ++i) {
                const uint32_t x = a[i] & b[i];
                uint32_t empty = ~(x | (x >> 1)) & 0x55555555u;
                const uint32_t whole = empty | (empty << 1);
                for (uint32_t e = empty; e; e &= e - 1)
                    ++cpossteps[16 * i + std::countr_zero(e) / 2];
                c0[i] = x | whole;
                c2[i] = a[i] | b[i];
            }
        }
    }
}

// ---- Bit texts ----------------------------------------------------------------------------------

namespace {
const char* bits_text(char* buf, uint32_t word) {
    for (int b = 0; b < 32; ++b) buf[b] = ((word >> b) & 1u) ? '1' : '0';
    buf[32] = '\0';
    return buf;
}
char bits_buf_a[33], bits_buf_b[33];
}  // namespace

const char* bits_text_a(uint32_t word) { return bits_text(bits_buf_a, word); }
const char* bits_text_b(uint32_t word) { return bits_text(bits_buf_b, word); }

}  // namespace zem
