// Name matching. Typo-tolerant matching accepts only complete similarity until the
// similarity measure and the "Did you mean" dialogue exist; never in background mode.
#include "interp/names.h"
#include "interp/bits.h"
#include "interp/startup.h"

namespace zem {

int admit_typos = 0;
double name_match_limit = 0.75;
unsigned char usetaxnames = 0;

int typo_match(const char* typed, const char* known, const char* /*context*/) {
    if (inbground) return 0;
    return compare_nocase(typed, known) == 0;
}

void restore_name_arrays() {}

}  // namespace zem
