// The binary codes of character-state trees (see cstree_codes.h). Reads the cost rows only;
// writes nothing but con_cha.
#include "data/cstree_codes.h"
#include <bit>

namespace zem {

uint32_t con_cha[32];

uint32_t* cstree_binary_codes(const char_code_rec* cc) {
    for (uint32_t& code : con_cha) code = 0;
    uint32_t present = cc->states_present;
    if (!present || !cc->costs) return con_cha;
    int lo = std::countr_zero(present);
    int hi = 31 - std::countl_zero(present);
    if (hi >= maxstate) hi = maxstate - 1;
    int queue[32];
    int head = 0, tail = 0;
    uint32_t reached = 1u << lo;
    uint32_t next_bit = 1;
    queue[tail++] = lo;
    while (head < tail) {
        int s = queue[head++];
        const int32_t* row = cc->costs + s * maxstate;
        for (int t = lo + 1; t <= hi; ++t) {
            if ((reached >> t) & 1u || row[t] != 1) continue;
            reached |= 1u << t;
            con_cha[t] = con_cha[s] | next_bit;
            next_bit <<= 1;
            queue[tail++] = t;
        }
    }
    return con_cha;
}

}  // namespace zem
