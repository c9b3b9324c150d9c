// The macro reader as the data room's NEXUS reader calls it: the row of
// data/data_upcalls_state.h. Only forwards.
#include "data/data_upcalls_state.h"
#include "macro/macro.h"

namespace zem {

namespace {

void read_unexpanded(void (*body)()) {
    macro_reading_suspended plain;
    body();
}

}  // namespace

extern const data_macro_row data_macro_calls = {set_macro_read_pointer, skip_macro_chars,
                                                read_unexpanded};

}  // namespace zem
