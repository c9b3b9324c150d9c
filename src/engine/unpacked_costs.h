// The cost of joining two sides, one character at a time, over the blocks beside the packed
// words (16- and 32-bit fields, Sankoff characters, continuous intervals): field readers on
// full rows, slot numbers, the Sankoff join cost and the continuous gaps. Inline and stateless;
// included only by the evaluators and clip-step routines of engine/.
#pragma once
#include "engine/packed.h"
#include <algorithm>
#include <cstdint>

namespace zem::unpacked {

// Field i of the 16-bit block (two fields per word) and of the 32-bit block of a full row.
inline uint32_t field16(const uint32_t* row, int i) {
    return (row[nc8 + (i >> 1)] >> ((i & 1) << 4)) & 0xffffu;
}
inline uint32_t field32(const uint32_t* row, int i) { return row[type32shift + i]; }
inline int slot16(int i) { return num_packed_chars + i; }
inline int slot32(int i) { return num_packed_chars + ((nc16 + 1) & ~1) + i; }

// Sankoff character k (counted over both Sankoff blocks): its field and its slot, which skips
// the pad slot completing an odd 16-bit block.
inline uint32_t san_field(const uint32_t* row, int k) {
    if (k < ncsan16) return (row[san16shift + (k >> 1)] >> ((k & 1) << 4)) & 0xffffu;
    return row[san32shift + (k - ncsan16)];
}
inline int san_slot(int k) { return belowsan + k + ((ncsan16 & 1) && k >= ncsan16 ? 1 : 0); }

// The least cost of joining: over the other side's states s, ta[s] (the smaller of ta[s] and
// tb[s] when two branches are bounded at once) plus the cheapest change from s to a state t of
// the clipped side, cost(s, t) + u[t]. Unsigned sums; a state that cannot beat the best so far
// is skipped, which gives the same minimum.
inline uint32_t sankoff_join_cost(const indcc_rec& r, const int32_t* u, const int32_t* ta,
                                  const int32_t* tb) {
    const int n = r.states;
    uint32_t best = 0xffffffffu;
    for (int s = 0; s < n; ++s) {
        const uint32_t ts = std::min(static_cast<uint32_t>(ta[s]), static_cast<uint32_t>(tb[s]));
        if (ts >= best) continue;
        const int32_t* cs = r.costs + static_cast<int64_t>(s) * r.cost_stride;
        uint32_t m = 0xffffffffu;
        for (int t = 0; t < n; ++t)
            m = std::min(m, static_cast<uint32_t>(cs[t]) + static_cast<uint32_t>(u[t]));
        best = std::min(best, ts + m);
    }
    return best;
}

inline uint32_t lo16(uint32_t iv) { return iv & 0xffffu; }
inline uint32_t hi16(uint32_t iv) { return iv >> 16; }

// Thousandths between the clipped interval c and the other side's interval t (0 when they
// overlap).
inline uint32_t cont_gap(uint32_t c, uint32_t t) {
    uint32_t g = 0;
    if (lo16(c) > hi16(t)) g += lo16(c) - hi16(t);
    if (lo16(t) > hi16(c)) g += lo16(t) - hi16(c);
    return g;
}
// The same against two branches at once: nothing when c lies between or touches either.
inline uint32_t cont_gap2(uint32_t c, uint32_t a, uint32_t b) {
    const uint32_t top = std::max(hi16(a), hi16(b)), bottom = std::min(lo16(a), lo16(b));
    if (lo16(c) > top) return lo16(c) - top;
    if (hi16(c) < bottom) return bottom - hi16(c);
    return 0;
}

// The unit of a Sankoff slot's steps under implied weighting: its least cost (1 if unset).
inline double least_cost(const indcc_rec& r) { return r.set_code ? r.set_code : 1; }

// The implied cost of x steps of a character whose unit is d: (x/d) / (x/d + k), 0 for x <= 0.
inline double implied_of(double x, double d, double k) {
    if (x <= 0) return 0;
    const double h = x / d;
    return h / (h + k);
}

}  // namespace zem::unpacked
