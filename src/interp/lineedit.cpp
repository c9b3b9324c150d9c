// The command history kept by the line editor.
#include "interp/lineedit.h"

namespace zem {

void history_save() {}

}  // namespace zem
