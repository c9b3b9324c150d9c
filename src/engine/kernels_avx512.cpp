// The AVX-512 kernel set (F, BW, VL and VPOPCNTDQ): sixteen 32-bit words (eight 64-bit lanes)
// at a time. Built for those instructions only here; the code runs only when the processor has
// them (engine/kernels.cpp). Every header the kernels use is read before the target pragma, so
// that no inline routine shared with other files takes the wider form.
#include "data/data.h"
#include "engine/eval_counter.h"
#include "engine/kernels.h"
#include "engine/packed.h"
#include "engine/reopt_walk.h"
#include "engine/scoring.h"
#include "engine/node_cluster_state.h"
#include "trees/treebuf.h"
#include "engine/fit_table_state.h"
#include "engine/xiw_weight_sets.h"
#include <immintrin.h>
#include <cstdint>
#include <type_traits>
#include <vector>

// GCC 12 takes the undefined start value of some AVX-512 intrinsics for an uninitialized one.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512vpopcntdq,avx2,bmi,bmi2,popcnt")

#include "engine/kernels_reopt.h"

namespace zem {

namespace {

struct avx512_level {
    using V = uint64_t __attribute__((vector_size(64)));
    static constexpr int words = 16;

    static V load(const uint32_t* p) { return reinterpret_cast<V>(_mm512_loadu_si512(p)); }
    static V load_tail(const uint32_t* p, int n) {
        return reinterpret_cast<V>(_mm512_mask_loadu_epi32(
            _mm512_set1_epi32(-1), static_cast<__mmask16>((1u << n) - 1), p));
    }
    static void store(uint32_t* p, V v) { _mm512_storeu_si512(p, reinterpret_cast<__m512i>(v)); }
    static void store_tail(uint32_t* p, int n, V v) {
        _mm512_mask_storeu_epi32(p, static_cast<__mmask16>((1u << n) - 1),
                                 reinterpret_cast<__m512i>(v));
    }
    static V lane_counts(V v) {
        return reinterpret_cast<V>(_mm512_popcnt_epi64(reinterpret_cast<__m512i>(v)));
    }
    // Per 64-bit lane: the bits set in each of its two words times that word's weight.
    static V weighted_counts(V m, V weights) {
        const __m512i c = _mm512_popcnt_epi32(reinterpret_cast<__m512i>(m));
        const __m512i w = reinterpret_cast<__m512i>(weights);
        return reinterpret_cast<V>(
            _mm512_add_epi64(_mm512_mul_epi32(c, w),
                             _mm512_mul_epi32(_mm512_srli_epi64(c, 32), _mm512_srli_epi64(w, 32))));
    }
    static int64_t sum(V v) { return _mm512_reduce_add_epi64(reinterpret_cast<__m512i>(v)); }
    static int64_t count(V v) { return sum(lane_counts(v)); }
    // ~(a | b) & c in one instruction.
    static V nor_and(V a, V b, V c) {
        return reinterpret_cast<V>(_mm512_ternarylogic_epi64(reinterpret_cast<__m512i>(a),
                                                             reinterpret_cast<__m512i>(b),
                                                             reinterpret_cast<__m512i>(c), 0x02));
    }
    // Two (four) groups' bits under one reduction.
    static int64_t count2(V a, V b) { return sum(lane_counts(a) + lane_counts(b)); }
    static int64_t count4(V a, V b, V c, V d) {
        return sum(lane_counts(a) + lane_counts(b) + lane_counts(c) + lane_counts(d));
    }
    // Lanes (32-bit words) as the bits of a mask.
    static uint32_t first_lanes(int n) { return (1u << n) - 1; }
    static uint32_t differ(V a, V b) {
        return _mm512_cmpneq_epi32_mask(reinterpret_cast<__m512i>(a), reinterpret_cast<__m512i>(b));
    }
    static uint32_t nonzero(V v) {
        return _mm512_test_epi32_mask(reinterpret_cast<__m512i>(v), reinterpret_cast<__m512i>(v));
    }
    // The slots of the fields of K bits whose flag bit m holds (a group whose first field is
    // slot slot0), in slot order, written to out (room for every field of the group and 16
    // more); returns how many. Sixteen fields at a time: their flag bits gathered into a mask,
    // the slots compressed into one register and stored whole.
    template <int K> static int slots_of(V m, int slot0, int32_t* out) {
        constexpr uint64_t flags = K == 2   ? 0x5555555555555555ull
                                   : K == 4 ? 0x8888888888888888ull
                                            : 0x8080808080808080ull;
        __m512i slots = _mm512_add_epi32(
            _mm512_set1_epi32(slot0),
            _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
        const __m512i sixteen = _mm512_set1_epi32(16);
        int n = 0;
        auto put = [&](uint32_t bits) __attribute__((always_inline)) {
            const __mmask16 k = static_cast<__mmask16>(bits);
            _mm512_storeu_si512(out + n, _mm512_maskz_compress_epi32(k, slots));
            n += __builtin_popcount(bits & 0xffffu);
            slots = _mm512_add_epi32(slots, sixteen);
        };
        for (int j = 0; j < words / 2; ++j) {
            const uint64_t f = _pext_u64(m[j], flags);
            if constexpr (K == 2) {
                put(static_cast<uint32_t>(f));
                put(static_cast<uint32_t>(f >> 16));
            } else if constexpr (K == 4) {
                put(static_cast<uint32_t>(f));
            } else {
                put(static_cast<uint32_t>(f | _pext_u64(m[j + 1], flags) << 8));
                ++j;
            }
        }
        return n;
    }
    static void store_masked(uint32_t* p, uint32_t m, V v) {
        _mm512_mask_storeu_epi32(p, static_cast<__mmask16>(m), reinterpret_cast<__m512i>(v));
    }
};

}  // namespace

extern const kernel_set avx512_kernels = kernels::level_set<avx512_level>();

}  // namespace zem

#pragma GCC pop_options
