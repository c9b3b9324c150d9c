// The "xvodu" command: extended implied weighting switched on and off, constant-weight
// characters, weighting sets, concavities of characters, the missing-entry model, and the
// reports on the sets. The set routines themselves are in weights/weight_sets.h.
#pragma once
#include <cstdint>

namespace zem {

// xvodu ; | - | = | * | & [words] [trees] | ) | ( ... | ! chars | / N [x F] chars |
//       [ chars (; | = N | / scheme) | ] (; | = N | / scheme)
void cmd_xvodu();
// The status line and the unit cost of constant-weight characters; with_membership adds the
// set of every character.
void xvodu_report(int with_membership);
// One group of a subset scheme ("12:3"): bit p - 1 for codon position p. After the first
// group, 0 when no ":" follows (no more groups).
uint32_t read_subset_group(int after_first);
[[noreturn]] void subset_scheme_error();

}  // namespace zem
