// The character step of the macro reader: gtch while macros are on.
#pragma once

namespace zem {

int macro_get_char();
// macro_get_char with quote references left as they stand (console text).
int macro_get_char_no_quotes();

}  // namespace zem
