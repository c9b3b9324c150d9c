// The command history kept by the line editor.
#include "interp/lineedit.h"
#include "interp/input.h"

namespace zem {

void history_save() {}

void history_clear() { gtch(); }

}  // namespace zem
