// Until the character settings, costs and names commands exist every character keeps the
// settings a matrix read gives it, which a reader restores by itself: nothing to write.
// These only keep the input contract (the option character is consumed).
#include "data/saved_settings.h"
#include "interp/input.h"

namespace zem {

void print_ccode() {}
void select_cost_writer(int opt, const int*) {
    if (opt == '*' || opt == '-') gtch();
}
void save_cnames(int) { gtch(); }

} // namespace zem
