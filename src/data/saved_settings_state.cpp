// Until the names command exists every character keeps the names a matrix read gives it,
// which a reader restores by itself: nothing to write.
// These only keep the input contract (the option character is consumed).
#include "data/saved_settings.h"
#include "interp/input.h"

namespace zem {

void save_cnames(int) { gtch(); }

} // namespace zem
