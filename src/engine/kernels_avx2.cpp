// The AVX2 kernel set: eight 32-bit words (four 64-bit lanes) at a time. Only this file,
// kernels_avx512.cpp and the likelihood's loops (likelihood/lik_kernels_avx2.cpp) are built for
// more than x86-64-v2, and their code runs only when the processor has the level
// (engine/kernels.cpp); every header the kernels use is read before the target pragma, so that
// no inline routine shared with other files takes the wider form.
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

#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,popcnt")

#include "engine/kernels_reopt.h"

namespace zem {

namespace {

struct avx2_level {
    using V = uint64_t __attribute__((vector_size(32)));
    static constexpr int words = 8;

    static V load(const uint32_t* p) {
        return reinterpret_cast<V>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    }
    static __m256i tail_mask(int n) {
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }
    static V load_tail(const uint32_t* p, int n) {
        const __m256i m = tail_mask(n);
        const __m256i v = _mm256_maskload_epi32(reinterpret_cast<const int*>(p), m);
        return reinterpret_cast<V>(_mm256_or_si256(v, _mm256_xor_si256(m, _mm256_set1_epi32(-1))));
    }
    static void store(uint32_t* p, V v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), reinterpret_cast<__m256i>(v));
    }
    static void store_tail(uint32_t* p, int n, V v) {
        _mm256_maskstore_epi32(reinterpret_cast<int*>(p), tail_mask(n),
                               reinterpret_cast<__m256i>(v));
    }
    // Bits set in each byte, by a table of the 16 nibbles.
    static __m256i byte_counts(V v) {
        const __m256i x = reinterpret_cast<__m256i>(v);
        const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1,
                                               1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
        const __m256i low = _mm256_set1_epi8(0x0f);
        return _mm256_add_epi8(_mm256_shuffle_epi8(table, _mm256_and_si256(x, low)),
                               _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi16(x, 4), low)));
    }
    // Bits set in each 64-bit lane.
    static V lane_counts(V v) {
        return reinterpret_cast<V>(_mm256_sad_epu8(byte_counts(v), _mm256_setzero_si256()));
    }
    // Per 64-bit lane: the bits set in each of its two words times that word's weight.
    static V weighted_counts(V m, V weights) {
        const __m256i c = _mm256_madd_epi16(_mm256_maddubs_epi16(byte_counts(m), _mm256_set1_epi8(1)),
                                            _mm256_set1_epi16(1));
        const __m256i w = reinterpret_cast<__m256i>(weights);
        return reinterpret_cast<V>(
            _mm256_add_epi64(_mm256_mul_epi32(c, w),
                             _mm256_mul_epi32(_mm256_srli_epi64(c, 32), _mm256_srli_epi64(w, 32))));
    }
    static int64_t sum(V v) { return static_cast<int64_t>(v[0] + v[1] + v[2] + v[3]); }
    static int64_t count(V v) {
        return __builtin_popcountll(v[0]) + __builtin_popcountll(v[1]) +
               __builtin_popcountll(v[2]) + __builtin_popcountll(v[3]);
    }
    static int64_t count2(V a, V b) { return count(a) + count(b); }
    static int64_t count4(V a, V b, V c, V d) { return count2(a, b) + count2(c, d); }
    static V nor_and(V a, V b, V c) { return c & ~(a | b); }
    // Lanes (32-bit words) as the bits of a mask, and back.
    static uint32_t first_lanes(int n) { return (1u << n) - 1; }
    static __m256i lane_vector(uint32_t m) {
        const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
        return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(m)), bit), bit);
    }
    static uint32_t differ(V a, V b) {
        const __m256i eq = _mm256_cmpeq_epi32(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b));
        return ~static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(eq))) & 0xffu;
    }
    static uint32_t nonzero(V v) { return differ(v, V{}); }
    static void store_masked(uint32_t* p, uint32_t m, V v) {
        _mm256_maskstore_epi32(reinterpret_cast<int*>(p), lane_vector(m), reinterpret_cast<__m256i>(v));
    }
};

}  // namespace

extern const kernel_set avx2_kernels = kernels::level_set<avx2_level>();

}  // namespace zem

#pragma GCC pop_options
