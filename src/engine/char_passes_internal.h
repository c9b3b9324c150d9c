// What the per-character pass files share among themselves: the continuous passes (4-byte
// cells only) and the small helpers of state sets. Not for use outside src/engine.
#pragma once
#include <cstdint>

namespace zem {

struct char_code_rec;

// Continuous down-pass over the internal nodes of the working form: writes the intervals,
// returns the length in thousandths.
int64_t continuous_downpass(int c, int nodes);
// Continuous up-pass (final intervals, and the branch ranges while calcmaxincrdecr is set).
void continuous_uppass(const int32_t* tree, int c, int nodes);
// A character without homoplasy on any tree (uninformative, or of equal minimum and maximum):
// under extended implied weighting, outside sectors, a member of a weighting set hands its
// base steps times its weight to the set's homoplasy.
void constant_char_base_to_set(char_code_rec* rec);

// The states in use by a character: bits 0 to num_states - 1.
inline uint32_t states_mask(int ns) {
    return ns >= 32 ? 0xFFFFFFFFu : ns <= 0 ? 0u : (1u << ns) - 1;
}

}  // namespace zem
