// The field masks of packed words (fields of 2, 4 or 8 bits) shared by every routine that reads
// them, and Fitch's rules on one word and on one unpacked 16- or 32-bit field: the down-pass of
// a node from its two children and the final pass from its ancestor's final set. Pure
// functions on values; no tables, no state.
#pragma once
#include <bit>
#include <cstdint>
#include <type_traits>

namespace zem::pass_words {

// Two 64-bit lanes (four words of a row) handled as one value; the compiler maps the operations
// onto vector registers where it has them.
using u64x2 = uint64_t __attribute__((vector_size(16)));

// A byte repeated over a word of type W (32 or 64 bits, or two 64-bit lanes). Fields never
// straddle a 32-bit word, so consecutive words of a block read as one wider word keep the
// layout and the same arithmetic serves every width: no carry or borrow crosses a field.
template <class W> constexpr W rep(unsigned byte) {
    constexpr uint64_t ones = ~uint64_t(0) / 0xff;
    if constexpr (std::is_same_v<W, u64x2>)
        return u64x2{ones * byte, ones * byte};
    else
        return static_cast<W>(ones * byte);
}

// One bit per field of K bits of x that holds a state: bit 2i (2-bit), 4i+3 (4-bit), 8i+7
// (8-bit).
template <int K, class W> inline W nonempty_field_bits(W x) {
    static_assert(K == 2 || K == 4 || K == 8, "packed fields are 2, 4 or 8 bits wide");
    if constexpr (K == 2)
        return (x | (x >> 1)) & rep<W>(0x55);
    else if constexpr (K == 4)
        return (((x & rep<W>(0x77)) + rep<W>(0x77)) | x) & rep<W>(0x88);
    else
        return (((x & rep<W>(0x7f)) + rep<W>(0x7f)) | x) & rep<W>(0x80);
}
// The same bit for every empty field.
template <int K, class W> inline W empty_field_bits(W x) {
    return nonempty_field_bits<K>(x) ^ rep<W>(K == 2 ? 0x55 : K == 4 ? 0x88 : 0x80);
}
// Field bits spread over their whole fields.
template <int K, class W> inline W whole_fields(W m) {
    if constexpr (K == 2)
        return m | (m << 1);
    else
        return m | (m - (m >> (K - 1)));
}
// The whole-field masks of the fields of x that hold a state, and of the empty ones.
template <int K, class W = uint32_t> inline W nonempty_fields(W x) {
    return whole_fields<K>(nonempty_field_bits<K>(x));
}
template <int K, class W = uint32_t> inline W empty_fields(W x) { return ~nonempty_fields<K>(x); }

// Calls f(slot) for every field of the packed blocks (words 0 to nc8 - 1, block ends nc2, nc4
// and nc8) where a AND b is empty, in slot order.
template <class F>
inline void each_empty_packed_field(const uint32_t* a, const uint32_t* b, int nc2, int nc4, int nc8,
                                    F&& f) {
    auto block = [&]<int K>(int lo, int hi, int first) {
        for (int w = lo; w < hi; ++w, first += 32 / K)
            for (uint32_t m = empty_field_bits<K>(a[w] & b[w]); m; m &= m - 1)
                f(first + std::countr_zero(m) / K);
    };
    block.template operator()<2>(0, nc2, 0);
    block.template operator()<4>(nc2, nc4, 16 * nc2);
    block.template operator()<8>(nc4, nc8, 16 * nc2 + 8 * (nc4 - nc2));
}

// Calls f(slot, e) for every field of the packed blocks, in slot order, e = 1 where a AND b is
// empty and 0 elsewhere.
template <class F>
inline void each_packed_field(const uint32_t* a, const uint32_t* b, int nc2, int nc4, int nc8,
                              F&& f) {
    auto block = [&]<int K>(int lo, int hi, int first) {
        constexpr int flag = K == 2 ? 0 : K - 1;  // bit 2i, 4i + 3 or 8i + 7
        for (int w = lo; w < hi; ++w, first += 32 / K) {
            const uint32_t m = empty_field_bits<K>(a[w] & b[w]);
            for (int i = 0; i < 32 / K; ++i) f(first + i, (m >> (i * K + flag)) & 1u);
        }
    };
    block.template operator()<2>(0, nc2, 0);
    block.template operator()<4>(nc2, nc4, 16 * nc2);
    block.template operator()<8>(nc4, nc8, 16 * nc2 + 8 * (nc4 - nc2));
}

// The same walk with the word of each position given by get(w) (a AND b, or a three-row
// combination) and an early stop: on(slot) returns false to end it, and the walk then returns
// false. A word without an empty field costs one test.
template <class Get, class On>
inline bool each_empty_packed_field_while(int nc2, int nc4, int nc8, Get get, On on) {
    // Two words at a time (fields never straddle a 32-bit word, so the pair keeps the slot
    // order), then the odd word of the block.
    auto block = [&]<int K>(int lo, int hi, int first) {
        int w = lo;
        for (; w + 1 < hi; w += 2, first += 64 / K) {
            const uint64_t x = get(w) | static_cast<uint64_t>(get(w + 1)) << 32;
            for (uint64_t m = empty_field_bits<K>(x); m; m &= m - 1)
                if (!on(first + std::countr_zero(m) / K)) return false;
        }
        if (w < hi)
            for (uint32_t m = empty_field_bits<K>(get(w)); m; m &= m - 1)
                if (!on(first + std::countr_zero(m) / K)) return false;
        return true;
    };
    return block.template operator()<2>(0, nc2, 0) &&
           block.template operator()<4>(nc2, nc4, 16 * nc2) &&
           block.template operator()<8>(nc4, nc8, 16 * nc2 + 8 * (nc4 - nc2));
}

// Down-pass of one word: the preliminary set (the children's intersection, their union where
// it is empty) and the union set (the whole field where the children are disjoint).
template <int K> inline void down_word(uint32_t l, uint32_t r, uint32_t& prelim, uint32_t& uni) {
    const uint32_t i = l & r, n = l | r, d = empty_fields<K>(i);
    prelim = i | (n & d);
    uni = n | d;
}

// Final pass of one word of an internal node with preliminary set p, union set u and the
// ancestor's final set af: where af fits inside p the node takes af, elsewhere p plus the part
// of af found in a child (all of it where the children were disjoint). The branch set is the
// final set united with af.
template <int K>
inline void final_word(uint32_t p, uint32_t u, uint32_t af, uint32_t& fin, uint32_t& branch) {
    const uint32_t m = nonempty_fields<K>(af & ~p);
    fin = af ^ (m & ((p | (u & af)) ^ af));
    branch = af | (m & p);
}

// The branch set of a terminal with observed set p under the ancestor's final set af.
template <int K> inline uint32_t terminal_branch_word(uint32_t p, uint32_t af) {
    return af | (nonempty_fields<K>(af & ~p) & p);
}

// One unpacked field (16 or 32 bits; full is the field's all-states value).
template <class V> inline void down_field(V l, V r, V full, V& prelim, V& uni) {
    const V i = static_cast<V>(l & r);
    if (i) {
        prelim = i;
        uni = static_cast<V>(l | r);
    } else {
        prelim = static_cast<V>(l | r);
        uni = full;
    }
}

template <class V> inline void final_field(V p, V u, V af, V& fin, V& branch) {
    if (!(af & ~p))
        fin = af;
    else
        fin = static_cast<V>(p | (af & u));
    branch = static_cast<V>(af | fin);
}

template <class V> inline V terminal_branch_field(V p, V af) {
    return (af & ~p) ? static_cast<V>(af | p) : af;
}

}  // namespace zem::pass_words
