// The taxonomy's state; the taxonomy itself comes later, so names give no categories yet.
#include "taxonomy/taxonomy.h"

namespace zem {

int allow_taxonomy = 0;

void taxonomy_from_names(int) {}

}  // namespace zem
