// Help text of "xlinks", the manual of linked characters (character complexes).
#include "help/help.h"

namespace zem {

// clang-format off
const help_entry_rec help_store_xlinks[] = {
    {"xlinks", R"(
=N     enable links before reading data (N superordinates per character)
L < K  define dependences of characters L on characters K
:      define user costs of combinations of states
*      define serial homologs
]      disable links ("[" enables them again))", help_full},
    {nullptr, nullptr, help_full},
};
// clang-format on

}  // namespace zem
