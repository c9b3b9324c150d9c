// The line editor and the command history.
#pragma once

namespace zem {

void history_save();
// Consumes the "*" that follows "clbuffer" and empties the command history.
void history_clear();

}  // namespace zem
