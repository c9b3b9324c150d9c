// The kernels of the wide levels, written once over a level type L that gives the word group
// (L::words 32-bit words as 64-bit lanes of a vector L::V) and its loads, stores and counts:
// the down-pass and final pass of a node, the bounded insertion evaluators of every weighting
// scheme and the implied weighting's clip-step counters. Included only by the level files, after
// their target pragma and with L a file-local type, so that every instantiation stays inside its
// file.
#pragma once
#include "data/data.h"
#include "engine/eval_counter.h"
#include "engine/fit_table_state.h"
#include "engine/kernels.h"
#include "engine/node_cluster_state.h"
#include "engine/packed.h"
#include "engine/scoring.h"
#include "engine/xiw_weight_sets.h"
#include "trees/treebuf.h"
#include <type_traits>
#include <cstdint>

namespace zem::kernels {

// A byte repeated over every 64-bit lane.
consteval uint64_t rep64(unsigned byte) { return ~uint64_t(0) / 0xff * byte; }

// One bit per empty field of K bits (bit 2i, 4i + 3 or 8i + 7), as the portable passes mark
// them: fields never straddle a 32-bit word, so no carry crosses a field.
template <int K, class V> inline V empty_bits(V x) {
    if constexpr (K == 2)
        return ~(x | (x >> 1)) & rep64(0x55);
    else if constexpr (K == 4)
        return ~(((x & rep64(0x77)) + rep64(0x77)) | x) & rep64(0x88);
    else
        return ~(((x & rep64(0x7f)) + rep64(0x7f)) | x) & rep64(0x80);
}
// The same through the level's own not-or-and (one instruction where the level has it).
template <int K, class L> inline typename L::V empty_bits_of(typename L::V x) {
    if constexpr (K == 2)
        return L::nor_and(x, x >> 1, rep64(0x55) + typename L::V{});
    else if constexpr (K == 4)
        return L::nor_and((x & rep64(0x77)) + rep64(0x77), x, rep64(0x88) + typename L::V{});
    else
        return L::nor_and((x & rep64(0x7f)) + rep64(0x7f), x, rep64(0x80) + typename L::V{});
}
// Field bits spread over their whole fields.
template <int K, class V> inline V whole(V m) {
    if constexpr (K == 2)
        return m | (m << 1);
    else
        return m | (m - (m >> (K - 1)));
}
template <int K, class V> inline V nonempty_bits(V x) {
    constexpr uint64_t flags = K == 2 ? rep64(0x55) : K == 4 ? rep64(0x88) : rep64(0x80);
    return empty_bits<K>(x) ^ flags;
}
template <int K, class V> inline V nonempty_fields(V x) { return whole<K>(nonempty_bits<K>(x)); }

// n words (1 to L::words) from p; the words past n read as all ones, which never make an empty
// field, so a partial group counts only its own words.
template <class L> inline typename L::V load_n(const uint32_t* p, int n) {
    return n == L::words ? L::load(p) : L::load_tail(p, n);
}
template <class L> inline void store_n(uint32_t* p, int n, typename L::V v) {
    if (n == L::words)
        L::store(p, v);
    else
        L::store_tail(p, n, v);
}

// Calls f(w, n) for the groups of words lo to hi - 1 (n words each, the last one partial);
// stops when f returns false and returns false then.
template <class L, class F>
__attribute__((always_inline)) inline bool each_group(int lo, int hi, F&& f) {
    int w = lo;
    for (; w + L::words <= hi; w += L::words)
        if (!f(w, L::words)) return false;
    return w >= hi || f(w, hi - w);
}

// Calls on(slot) for the empty fields of m (a group of K-bit fields whose first field is slot
// slot0) in slot order; stops when on returns false and returns false then.
template <class L, int K, class On>
__attribute__((always_inline)) inline bool each_empty_slot(typename L::V m, int slot0, On&& on) {
    if (!L::nonzero(m)) return true;
    for (int j = 0; j < L::words / 2; ++j)
        for (uint64_t x = m[j]; x; x &= x - 1)
            if (!on(slot0 + j * (64 / K) + __builtin_ctzll(x) / K)) return false;
    return true;
}

// The same through a list of the group's empty fields where the level makes one at once
// (L::slots_of): one loop over the fields found instead of one per lane, whose lengths no
// branch predictor guesses. The evaluators' walks gain by it; the down-pass's counter steps,
// which write where they read, do not.
template <class L, int K, class On>
__attribute__((always_inline)) inline bool each_listed_slot(typename L::V m, int slot0, On&& on) {
    if constexpr (requires { L::template slots_of<K>(m, slot0, nullptr); }) {
        if (!L::nonzero(m)) return true;
        int32_t slots[L::words * 32 / K + 16];
        const int n = L::template slots_of<K>(m, slot0, slots);
        for (int i = 0; i < n; ++i)
            if (!on(slots[i])) return false;
        return true;
    } else {
        return each_empty_slot<L, K>(m, slot0, on);
    }
}

// ---- Down-pass of one node ---------------------------------------------------------------

// Set [0] is the intersection where it is not empty and the union where it is (the whole field
// in 2-bit fields); set [2] (with Union) the union, whole where the children are disjoint.
// On(k, w, c, m, slot0) takes the empty-field bits m of the c words from w, whose first field
// is slot slot0, with k the field width as an integral constant. With Whole every block spans
// whole groups, so no group is partial and none is tested for it.
template <class L, bool Union, bool Whole = false, class On>
__attribute__((always_inline)) inline void
row_groups(const uint32_t* __restrict a, const uint32_t* __restrict b, uint32_t* __restrict p0,
           uint32_t* __restrict p2, On&& on) {
    using V = typename L::V;
    auto group = [&]<int K>(int w, int c, int slot0) __attribute__((always_inline)) {
        V va = load_n<L>(a + w, c), vb = load_n<L>(b + w, c);
        // Each row read once: the compiler would read it again for each operation.
        asm("" : "+v"(va), "+v"(vb));
        const V x = va & vb, u = va | vb;
        const V m = empty_bits_of<K, L>(x), f = whole<K>(m);
        if constexpr (K == 2) {
            store_n<L>(p0 + w, c, x | f);
            if constexpr (Union) store_n<L>(p2 + w, c, u);
        } else {
            store_n<L>(p0 + w, c, x | (u & f));
            if constexpr (Union) store_n<L>(p2 + w, c, u | f);
        }
        on(std::integral_constant<int, K>{}, w, c, m, slot0);
    };
    auto block = [&]<int K>(int lo, int hi, int first) __attribute__((always_inline)) {
        if constexpr (Whole) {
            for (int w = lo; w < hi; w += L::words)
                group.template operator()<K>(w, L::words, first + (w - lo) * (32 / K));
        } else {
            each_group<L>(lo, hi, [&](int w, int c) {
                group.template operator()<K>(w, c, first + (w - lo) * (32 / K));
                return true;
            });
        }
    };
    block.template operator()<2>(0, nc2, 0);
    block.template operator()<4>(nc2, nc4, 16 * nc2);
    block.template operator()<8>(nc4, nc8, 16 * nc2 + 8 * (nc4 - nc2));
}
template <class L, bool Union, class On> inline void node_groups(int n, On&& on) {
    row_groups<L, Union>(pem[lef[n]].set[0], pem[rig[n]].set[0], pem[n].set[0], pem[n].set[2], on);
}

inline int32_t add_fuse_steps(int n, int32_t steps) {
    if (prepare_fusing) fuse_steps[n] += steps;
    return steps;
}

// Returns the node's steps: empty fields, or their weights in globwts with Weighted.
template <class L, bool Weighted> int32_t downpass(int n) {
    typename L::V acc = {};
    const uint32_t* g = globwts;
    node_groups<L, true>(n, [&](auto, int w, int c, typename L::V m, int) {
        if constexpr (Weighted)
            acc += L::weighted_counts(m, load_n<L>(g + w, c));
        else
            acc += L::lane_counts(m);
    });
    return add_fuse_steps(n, static_cast<int32_t>(L::sum(acc)));
}

// The equal-weights down-pass of the nodes list[n - 1] down to list[0], their steps summed
// once at the end; without unions the union rows are left as they were. The children's rows
// and the union row of the node four places on (its preliminary row without unions, so that
// its stores do not wait on the row) are fetched ahead: a node's children lie anywhere in the
// rows, and nothing else tells the processor where; the rows' addresses, looked up for that,
// wait in a ring for the node, and the records that hold them are fetched four places earlier
// still, so that the look-up does not wait on them. When every block spans whole groups (the
// packer pads them to the widest level's groups) no group is tested for a partial one. The
// subtree sizes, when asked for, are taken on the way: their loads wait in the shadow of the
// rows'.
template <class L> int64_t downpass_nodes(const int32_t* list, int n, bool sizes, bool unions) {
    if (prepare_fusing) {
        int64_t steps = 0;
        for (int i = n - 1; i >= 0; --i) {
            steps += downpass<L, false>(list[i]);
            if (sizes) take_node_size(list[i]);
        }
        return steps;
    }
    struct rows {
        const uint32_t *a, *b;
        uint32_t *p0, *p2;
    };
    constexpr int ahead = 4, ring = 8;
    auto rows_of = [](int v) __attribute__((always_inline)) {
        return rows{pem[lef[v]].set[0], pem[rig[v]].set[0], pem[v].set[0], pem[v].set[2]};
    };
    const int row_bytes = nc8 * static_cast<int>(sizeof(uint32_t));
    rows next[ring];
    for (int i = n - 1; i >= 0 && i >= n - ahead; --i) next[i % ring] = rows_of(list[i]);
    typename L::V acc = {};
    auto pass = [&]<bool Whole, bool Sizes, bool Union>() __attribute__((always_inline)) {
        for (int i = n - 1; i >= 0; --i) {
            if (i >= 2 * ahead) {
                const int v = list[i - 2 * ahead];
                __builtin_prefetch(&pem[lef[v]]);
                __builtin_prefetch(&pem[rig[v]]);
                __builtin_prefetch(&pem[v]);
            }
            if (i >= ahead) {
                const rows r = rows_of(list[i - ahead]);
                next[(i - ahead) % ring] = r;
                const char* a = reinterpret_cast<const char*>(r.a);
                const char* b = reinterpret_cast<const char*>(r.b);
                const char* c = reinterpret_cast<const char*>(Union ? r.p2 : r.p0);
                for (int at = 0; at < row_bytes; at += 64) {
                    __builtin_prefetch(a + at);
                    __builtin_prefetch(b + at);
                    __builtin_prefetch(c + at, 1);
                }
            }
            const rows& r = next[i % ring];
            row_groups<L, Union, Whole>(
                r.a, r.b, r.p0, r.p2,
                [&](auto, int, int, typename L::V m, int) { acc += L::lane_counts(m); });
            if constexpr (Sizes) take_node_size(list[i]);
        }
    };
    const bool whole =
        nc2 % L::words == 0 && (nc4 - nc2) % L::words == 0 && (nc8 - nc4) % L::words == 0;
    auto with_union = [&]<bool Whole, bool Sizes>() __attribute__((always_inline)) {
        if (unions)
            pass.template operator()<Whole, Sizes, true>();
        else
            pass.template operator()<Whole, Sizes, false>();
    };
    if (whole && sizes)
        with_union.template operator()<true, true>();
    else if (whole)
        with_union.template operator()<true, false>();
    else if (sizes)
        with_union.template operator()<false, true>();
    else
        with_union.template operator()<false, false>();
    return L::sum(acc);
}

// Individual weights: the weights of the empty fields' characters.
template <class L> int32_t downpass_indwts(int n) {
    const indcc_rec* rec = indcc;
    int32_t steps = 0;
    node_groups<L, true>(n, [&](auto k, int, int, typename L::V m, int slot0) {
        each_empty_slot<L, decltype(k)::value>(m, slot0, [&](int s) {
            steps += rec[s].weight;
            return true;
        });
    });
    return add_fuse_steps(n, steps);
}

// Implied weights: a step more on the counter of each empty field's character.
template <class L> int32_t downpass_iw(int n) {
    indcc_rec* rec = indcc;
    node_groups<L, true>(n, [&](auto k, int, int, typename L::V m, int slot0) {
        each_empty_slot<L, decltype(k)::value>(m, slot0, [&](int s) {
            ++rec[s].steps;
            return true;
        });
    });
    return 0;
}

// Fusing steps under implied weights: set [0] only; the node's counters are its children's
// plus one for each empty field.
template <class L> int32_t downpass_fuse(int n) {
    const int slots = 16 * nc2 + 8 * (nc4 - nc2) + 4 * (nc8 - nc4);
    int32_t* __restrict f = fuse_indsteps[n];
    const int32_t* __restrict fl = fuse_indsteps[lef[n]];
    const int32_t* __restrict fr = fuse_indsteps[rig[n]];
    for (int s = 0; s < slots; ++s) f[s] = fl[s] + fr[s];
    node_groups<L, false>(n, [&](auto k, int, int, typename L::V m, int slot0) {
        each_empty_slot<L, decltype(k)::value>(m, slot0, [&](int s) {
            ++f[s];
            return true;
        });
    });
    return 0;
}

// ---- Bounded insertion evaluators ----------------------------------------------------------

// The counter is tested after every four groups, then after every pair and at the end of every
// block: a stop comes at the same word as the portable form's or some words later, and a
// completed count is exact. Most tests of a search close (pass the bound), mostly within the
// first groups; but where one passes it varies from test to test, and a branch the processor
// guesses wrong costs more than the groups it spares, so the groups are read four at a time
// (side by side) and tested once.
template <class L, bool Weighted, class Get> inline void whole_words(Get get) {
    using V = typename L::V;
    eval_done = 0;
    int64_t counter = eval_counter::start();
    const uint32_t* g = globwts;
    auto block = [&]<int K>(int lo, int hi) {
        auto at = [&](int w) __attribute__((always_inline)) {
            return empty_bits_of<K, L>(get(w, L::words));
        };
        auto weighted = [&](int w) __attribute__((always_inline)) {
            return L::weighted_counts(at(w), L::load(g + w));
        };
        constexpr int n = L::words;
        int w = lo;
        for (; w + 4 * n <= hi; w += 4 * n) {
            if constexpr (Weighted)
                counter += L::sum(weighted(w) + weighted(w + n) + weighted(w + 2 * n) +
                                  weighted(w + 3 * n));
            else
                counter += L::count4(at(w), at(w + n), at(w + 2 * n), at(w + 3 * n));
            if (counter > eval_counter::LIMIT) return false;
        }
        for (; w + 2 * n <= hi; w += 2 * n) {
            if constexpr (Weighted)
                counter += L::sum(weighted(w) + weighted(w + n));
            else
                counter += L::count2(at(w), at(w + n));
            if (counter > eval_counter::LIMIT) return false;
        }
        return each_group<L>(w, hi, [&](int v, int c) {
            const V m = empty_bits_of<K, L>(get(v, c));
            if constexpr (Weighted)
                counter += L::sum(L::weighted_counts(m, load_n<L>(g + v, c)));
            else
                counter += L::count(m);
            return counter <= eval_counter::LIMIT;
        });
    };
    if (!block.template operator()<2>(0, nc2)) return;
    if (!block.template operator()<4>(nc2, nc4)) return;
    if (!block.template operator()<8>(nc4, nc8)) return;
    eval_counter::complete(counter);
}

// The words whose empty fields cost a step: (end1 OR end2) AND clip, and the prepared form's
// clip_set_words AND branch_set_words.
template <class L>
inline auto three_words(const uint32_t* clip, const uint32_t* end1, const uint32_t* end2) {
    return [=](int w, int c) __attribute__((always_inline)) {
        return (load_n<L>(end1 + w, c) | load_n<L>(end2 + w, c)) & load_n<L>(clip + w, c);
    };
}
template <class L> inline auto prepared_words() {
    const uint32_t* c = clip_set_words;
    const uint32_t* b = branch_set_words;
    return [=](int w, int n) __attribute__((always_inline)) {
        return load_n<L>(c + w, n) & load_n<L>(b + w, n);
    };
}

template <class L, bool Weighted>
void ins_cost_three(const uint32_t* clip, const uint32_t* end1, const uint32_t* end2) {
    whole_words<L, Weighted>(three_words<L>(clip, end1, end2));
}
template <class L, bool Weighted> void ins_cost_prepared() {
    whole_words<L, Weighted>(prepared_words<L>());
}

// Field by field, in slot order: On(slot) takes one empty field and returns false to stop, so a
// stop comes at the same field as the portable form's.
// Inlined whole, so that the walks' running totals stay in registers.
template <class L, class Get, class On>
__attribute__((always_inline)) inline bool each_empty_field(Get get, On&& on) {
    auto block = [&]<int K>(int lo, int hi, int first) __attribute__((always_inline)) {
        return each_group<L>(lo, hi, [&](int w, int c) {
            return each_listed_slot<L, K>(empty_bits<K>(get(w, c)), first + (w - lo) * (32 / K),
                                          on);
        });
    };
    return block.template operator()<2>(0, nc2, 0) &&
           block.template operator()<4>(nc2, nc4, 16 * nc2) &&
           block.template operator()<8>(nc4, nc8, 16 * nc2 + 8 * (nc4 - nc2));
}

// Individual weights: the weights of the counted characters, stopped above the bound.
template <class L, class Get> inline void indwts(Get get) {
    eval_done = 0;
    const int64_t t = eval_counter::bound_trunc();
    int64_t count = 0;
    const indcc_rec* rec = indcc;
    if (!each_empty_field<L>(get, [&](int s) {
            count += rec[s].weight;
            return count <= t;
        }))
        return;
    eval_cost = static_cast<double>(count);
    eval_done = 1;
}

// Implied weights: each counted character's fit rises by the difference at its counter; the
// sum takes the fields in the portable form's order, so it is the same to the last bit.
// gain(slot) is the fit one more step of the slot adds; Strict: a total equal to the bound is
// over it.
template <class L, bool Strict, class Get, class Gain> inline void fit_walk(Get get, Gain gain) {
    eval_done = 0;
    const double bound = eval_bound;
    double sum = 0;
    if (!each_empty_field<L>(get, [&](int s) {
            sum += gain(s);
            return Strict ? sum < bound : sum <= bound;
        }))
        return;
    eval_cost = sum;
    eval_done = 1;
}
template <class L, bool Fixed, class Get> inline void implied(Get get) {
    const double* diff = fitdiff_table;
    const indcc_rec* rec = indcc;
    fit_walk<L, Fixed>(get, [=](int s) { return rec[s].weight * diff[rec[s].steps]; });
}

template <class L>
void ins_cost_indwts3(const uint32_t* clip, const uint32_t* end1, const uint32_t* end2) {
    indwts<L>(three_words<L>(clip, end1, end2));
}
template <class L> void ins_cost_indwts_prepared() { indwts<L>(prepared_words<L>()); }
template <class L>
void ins_cost_iw3(const uint32_t* clip, const uint32_t* end1, const uint32_t* end2) {
    implied<L, false>(three_words<L>(clip, end1, end2));
}
template <class L> void ins_cost_iw_prepared() { implied<L, true>(prepared_words<L>()); }

// Extended implied weighting: the fields' fit as the portable walk adds it, in slot order.
template <class L, class Get> inline void xiw_insert(Get get) {
    const xiw_insert_gain gain;
    fit_walk<L, false>(get, gain);
}
template <class L>
void ins_cost_xiw3(const uint32_t* clip, const uint32_t* end1, const uint32_t* end2) {
    xiw_insert<L>(three_words<L>(clip, end1, end2));
}
template <class L> void ins_cost_xiw_prepared() { xiw_insert<L>(prepared_words<L>()); }

// ---- The clip under implied weighting ----------------------------------------------------

// The fields where clip_set_words AND branch_set_words is empty lose a step; eval_cost takes
// the fit saved, summed in slot order.
template <class L> void clip_steps_iw() {
    const double* diff = fitdiff_table;
    indcc_rec* rec = indcc;
    double sum = 0;
    each_empty_field<L>(prepared_words<L>(), [&](int s) {
        indcc_rec& r = rec[s];
        --r.steps;
        sum += r.weight * diff[r.steps];
        return true;
    });
    eval_cost = sum;
}
template <class L> void clip_steps_xiw() {
    indcc_rec* rec = indcc;
    double lost = 0;
    each_empty_field<L>(prepared_words<L>(), [&](int s) {
        indcc_rec& r = rec[s];
        --r.steps;
        lost += xiw_lose_step(r);
        return true;
    });
    xiw_clip_steps_done(lost);
}

// ---- Final pass of one node --------------------------------------------------------------

// Where the ancestor's final states all lie in the preliminary set the node takes them, else
// its preliminary set plus the ancestor's states found in a child; a terminal's branch set is
// the ancestor's final set, with its own where they differ. During a search the branch sets
// widen the node cluster's union (and narrow its intersection), working and saved copies.
template <class L> void finalpass(int v) {
    using V = typename L::V;
    const node_sets_rec& node = pem[v];
    const uint32_t* __restrict a = pem[engine_tree[v]].set[1];
    const bool internal = v >= ntax;
    node_cluster_rec* clu = engine_in_search ? &clusmat[isinclu[v]] : nullptr;
    const bool inter = clu && ands_in_use;
    auto block = [&]<int K>(int lo, int hi) {
        each_group<L>(lo, hi, [&](int w, int c) {
            const V p = load_n<L>(node.set[0] + w, c), af = load_n<L>(a + w, c);
            const V m = nonempty_fields<K>(af & ~p);
            V br;
            if (internal) {
                const V f = af ^ (m & ((p | (load_n<L>(node.set[2] + w, c) & af)) ^ af));
                store_n<L>(node.set[1] + w, c, f);
                br = f | af;
            } else {
                br = af | (p & m);
            }
            store_n<L>(node.set[3] + w, c, br);
            if (clu) {
                const V u = load_n<L>(clu->uni + w, c) | br;
                store_n<L>(clu->uni + w, c, u);
                store_n<L>(clu->uni_saved + w, c, u);
                if (inter) {
                    const V i = load_n<L>(clu->inter + w, c) & br;
                    store_n<L>(clu->inter + w, c, i);
                    store_n<L>(clu->inter_saved + w, c, i);
                }
            }
            return true;
        });
    };
    block.template operator()<2>(0, nc2);
    block.template operator()<4>(nc2, nc4);
    block.template operator()<8>(nc4, nc8);
}

}  // namespace zem::kernels
