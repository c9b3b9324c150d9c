// The binary-coded matrix of full optimization as the engine's field passes read it: two-state,
// additive and state-tree characters as 2-bit fields, non-additive characters of three or four
// states as 4-bit fields. Declarations only; weights/binary_matrix.cpp builds and defines them.
#pragma once
#include <cstdint>

namespace zem {

// The two flags of a character record's fit_flags that prepare_binary_matrix writes.
constexpr int fit_flag_coded = 0;          // scored through the binary fields
constexpr int fit_flag_uninformative = 1;  // a discrete character with under two states present

extern int bin_words2;  // words of 2-bit fields (W2)
extern int bin_words4;  // words of 4-bit fields (W4)
// 2 nt rows of W2 + W4 words: the taxa, then the internal nodes (nt is the root). A 2-bit
// field p of a word holds bits 2p..2p+1 (1 the first state or column value 0, 2 the other);
// a 4-bit field p bits 4p..4p+3 (the character's present states in increasing order).
extern uint32_t** bin_rows;
// A second row for each internal node nt..2 nt - 1, indexed by node number (the union rows of
// the final pass); entries below nt are null.
extern uint32_t** bin_node_rows;
extern int bin_nfields;           // 16 W2 + 8 W4: the 2-bit fields first, then the 4-bit ones
extern int32_t* bin_field_char;   // per field: its character (padding: 0)
extern int32_t* bin_field_steps;  // per field: steps on the last tree
extern int bin_fields2_used;      // 2-bit fields in use, padding excluded
extern int bin_fields_used;       // fields in use up to the last 4-bit field (2-bit padding in)

}  // namespace zem
