// A state word printed bit by bit, for debugging the engine's state sets; output through the
// output path only.
#include "display/state_bits.h"
#include "interp/output.h"

namespace zem {

void print_state_bits(const char* title, uint32_t word, int group, const char* sep) {
    print_strings(title, "  ");
    for (int b = 31; b >= 0; --b) {
        print_strings((word >> b) & 1u ? "1" : "0");
        if (group > 0 && b % group == 0) print_strings(sep);
    }
    print_newline();
}

}  // namespace zem
