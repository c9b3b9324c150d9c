// Consensus settings the interpreter starts.
#pragma once

namespace zem {

extern int collapse_consensuses;

}  // namespace zem
