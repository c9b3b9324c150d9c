// Commands of the macro language.
#pragma once

namespace zem {

void cmd_macro_separator();

}  // namespace zem
