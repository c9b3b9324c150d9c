// No links exist yet.
#include "links/links.h"

namespace zem {

int32_t iternucrecstag = 0;
void restore_link_codes() {}

}  // namespace zem
