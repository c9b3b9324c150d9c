// The combinable component consensus (groups of any listed tree that no listed tree
// contradicts) with its command "comcomp", and "tzert", which inserts the groups of one stored
// tree onto another.
#pragma once
#include <cstdint>

namespace zem {

// The combinable component consensus of the trees whose selection byte is above 0 (all when
// sel is null) into out; taxa flagged above 0 in excl (may be null) are left out; counts (one
// per node, may be null) receives the number of used trees holding each group.
void combinable_consensus_core(int32_t** trees, int32_t* out, int n, const int8_t* sel,
                               int8_t* excl, int32_t* counts);

// comcomp [*|&] [trees] [/ taxa] ;
void cmd_comcomp();
// tzert X Y ;
void cmd_tzert();

}  // namespace zem
