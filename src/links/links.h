// Character links as the interpreter sees them.
#pragma once
#include <cstdint>

namespace zem {

extern int32_t iternucrecstag;
void restore_link_codes();

}  // namespace zem
