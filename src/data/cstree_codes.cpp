// The binary codes of character-state trees (see cstree_codes.h). Reads the cost rows only;
// writes nothing but con_cha.
#include "data/cstree_codes.h"
#include "data/data_state.h"
#include <algorithm>
#include <bit>

namespace zem {

uint32_t con_cha[32];

uint32_t* cstree_binary_codes(const char_code_rec* cc, int* fields) {
    for (uint32_t& code : con_cha) code = 0;
    if (fields) *fields = 0;
    // The tree is over the character's states (those the state-tree test looked at), and
    // at least up to the highest present one.
    const int last = cc->states_present ? 31 - std::countl_zero(cc->states_present) : -1;
    const int n = std::min(std::max(static_cast<int>(cc->state_span), last + 1), std::min(maxstate, 32));
    const uint32_t present = n > 0 ? cc->states_present & (n >= 32 ? ~0u : (1u << n) - 1) : 0;
    if (!present || !cc->costs) return con_cha;
    // The whole tree, breadth first from the lowest present state: states outside the present
    // ones can be inner states of the tree (the path between two present states may pass
    // through a state no terminal holds).
    int order[32], parent[32];
    int count = 0;
    const int root = std::countr_zero(present);
    uint32_t reached = 1u << root;
    order[count++] = root;
    parent[root] = -1;
    for (int head = 0; head < count; ++head) {
        const int s = order[head];
        const int32_t* row = cc->costs + s * maxstate;
        for (int t = 0; t < n; ++t) {
            if ((reached >> t) & 1u || row[t] != 1) continue;
            reached |= 1u << t;
            parent[t] = s;
            order[count++] = t;
        }
    }
    // A branch parts present states when the side away from the root holds one (the root's
    // side always does): only such branches take a bit.
    uint32_t holds[32] = {};
    for (int i = count - 1; i > 0; --i) {
        const int t = order[i];
        if ((present >> t) & 1u) holds[t] = 1;
        if (holds[t]) holds[parent[t]] = 1;
    }
    uint32_t next_bit = 1;
    int bits = 0;
    for (int i = 1; i < count; ++i) {
        const int t = order[i];
        con_cha[t] = con_cha[parent[t]];
        if (holds[t]) {
            con_cha[t] |= next_bit;
            next_bit <<= 1;
            ++bits;
        }
    }
    if (fields) *fields = bits;
    return con_cha;
}

int cstree_field_count(const char_code_rec* cc) {
    int fields = 0;
    cstree_binary_codes(cc, &fields);
    return fields;
}

}  // namespace zem
