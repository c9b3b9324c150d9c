// A state word printed bit by bit, for debugging the engine's state sets (the engine itself
// prints nothing).
#pragma once
#include <cstdint>

namespace zem {

// The title, two blanks, bits 31 to 0 with the separator after every `group` bits, and a line
// end.
void print_state_bits(const char* title, uint32_t word, int group, const char* sep);

}  // namespace zem
