// Consensus settings; the group table comes later.
#include "consensus/consensus.h"
#include "interp/errors.h"

namespace zem {

int collapse_consensuses = 1;
unsigned char ignore_unshared_taxa = 1;
int gs_alltaxa = 0;
int excluding_taxa = 0;

int32_t* constree = nullptr;
int do_constraints = 0;
int constnum = 0, anticonstnum = 0, poscells = 0, anticells = 0;
uint32_t **constmat = nullptr, **anticonstmat = nullptr;
int32_t *consteps = nullptr, *anticonsteps = nullptr;
// Constraints come with their commands; until then none can be defined.
int tree_meets_constraints(const int32_t*) {
    error_exit("Sorry, constraints are not available in this version");
}
}  // namespace zem
