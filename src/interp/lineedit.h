// The line editor and the command history.
#pragma once

namespace zem {

void history_save();

}  // namespace zem
