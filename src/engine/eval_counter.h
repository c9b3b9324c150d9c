// The counter of the whole-word insertion evaluators, shared by every kernel level: it starts
// at LIMIT minus the bound truncated toward zero and fails once it passes LIMIT (64 bits, so
// that no bound can overflow it). Inline only; no state of its own.
#pragma once
#include "engine/evaluators.h"
#include <cstdint>

namespace zem::eval_counter {

constexpr int64_t LIMIT = 100000000;

// eval_bound truncated toward zero to a 32-bit integer.
inline int32_t bound_trunc() {
    double b = eval_bound;
    if (b >= 2147483647.0) return INT32_MAX;
    if (!(b > -2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(b);
}

inline int64_t start() { return LIMIT - bound_trunc(); }

inline void complete(int64_t counter) {
    eval_cost = eval_bound - static_cast<double>(LIMIT - counter);
    eval_done = 1;
}

}  // namespace zem::eval_counter
