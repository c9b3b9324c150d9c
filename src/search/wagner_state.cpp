// The Wagner-tree settings; the tree builder that reads them comes with the searches.
#include "search/wagner.h"

namespace zem {

int xrandom_addseq = 0;
int randomize_outgroup = 0;

}  // namespace zem
