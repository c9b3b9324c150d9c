// Consensus settings; the group table comes later.
#include "consensus/consensus.h"

namespace zem {

// Gives the consensus switches and constraint tables their start values, and lets one routine put
// the constraint data back to none.
int collapse_consensuses = 1;
unsigned char ignore_unshared_taxa = 1;
int gs_alltaxa = 0;
int excluding_taxa = 0;

int32_t* constree = nullptr;
int do_constraints = 0;
int constnum = 0, anticonstnum = 0, poscells = 0, anticells = 0;
uint32_t **constmat = nullptr, **anticonstmat = nullptr;
int32_t *consteps = nullptr, *anticonsteps = nullptr;
int constreenum = 0, float_constree = 0;
uint32_t mask_for_last = 0;
uint32_t** upconstmat = nullptr;

// The pointers are only nulled, nothing is freed here: the rows are kept under consttag, which
// stays the caller's to handle.
void forget_constraints() {
    constnum = anticonstnum = poscells = anticells = 0;
    constmat = anticonstmat = upconstmat = nullptr;
    consteps = anticonsteps = nullptr;
    constree = nullptr;
    constreenum = float_constree = 0;
    mask_for_last = 0;
}
}  // namespace zem
