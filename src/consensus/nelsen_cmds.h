// The commands "nelsen", "tequal" and "unshared", and the display of where pruned taxa attach
// in each tree relative to the strict consensus of the others.
#pragma once
#include <cstdint>

namespace zem {

// nelsen [ < | > ] ;   nelsen [*|&] [trees] [/ taxa [/ taxa or nodes to locate]] ;
void cmd_nelsen();
// tequal ;
void cmd_tequal();
// unshared [=|-|/] ;
void cmd_unshared();
// The location display, entered at the second "/" of "nelsen": out is scratch for the
// consensus (nodz ints), tree_flags the listed trees, pruned the taxa left out.
void locate_pruned_taxa(int32_t* out, int8_t* tree_flags, int8_t* pruned);

}  // namespace zem
