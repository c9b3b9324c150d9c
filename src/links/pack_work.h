// Working state of the packing of one complex, shared by the packer, the enumeration of
// legal combinations, the compaction of rules and the cost builder. Valid only while the
// complexes are packed; nothing here is read outside src/links.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zem {

extern std::vector<int32_t> thisnuclis;  // members of the complex in enumeration order
extern int inthisnuc, now_handling_nuc, curslev, validcombs;
extern int count_valid_combs_only, store_info_as_you_go, nuc_has_equal_chars;
extern int first_alloc_pass, num_penalized_cases;
// The bytes of a row of penalties_in_comb: a bit per penalized case.
inline int penalty_row_bytes() { return num_penalized_cases / 8 + 1; }
extern std::vector<int32_t> case_penalty;
extern uint8_t** penalties_in_comb;
extern std::vector<uint8_t> isagoodinapp, nuc_assigned;
// Leading members of the complex that belong to sets of ambiguous homology.
extern int ambaln_level_ends_at;
// The quick rule test and the memo of satisfied rules only save time; the tests turn them off
// to check that the combinations stay the same.
extern int use_rule_shortcuts;

// Member values during enumeration: 0 inapplicable, 1 << s a state, s * 4 + 3 a new state.
inline bool value_is_new(int32_t v) { return (v & 3) == 3; }
inline int value_state(int32_t v) {
    return value_is_new(v) ? v >> 2 : __builtin_ctz(static_cast<uint32_t>(v));
}
// A value in a state set of a definition; an empty set stands for "inapplicable".
inline bool value_in_set(int32_t v, uint32_t set) {
    if (!set) return v == 0;
    if (!v) return false;
    int s = value_state(v);
    return s < 32 && ((set >> s) & 1u);
}
// The value of a member code of a recoded state.
inline int32_t code_to_value(int32_t code) {
    if (code < 0) return 0;
    if (code & 0x4000000) return ((code & 0x3FFFFFF) << 2) | 3;
    return static_cast<int32_t>(1u << code);
}
// The value of character c as the rules see it during enumeration: a character of a later
// level of a set aligned with base character b takes b's value; one not aligned counts as
// inapplicable.
inline int32_t resolved_value(const int32_t* values, int c) {
    int32_t v = values[c];
    if (v <= -3) return values[-3 - v];
    return v < 0 ? 0 : v;
}
bool char_counts_in_rules(int c);  // active with nonzero weight
// The member's present states (those kept before uninformative states were set aside, when
// packing for a search).
uint32_t member_present_states(int c);
void add_birth_steps();

}  // namespace zem
