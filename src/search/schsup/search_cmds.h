// Small settings commands of the searches: "subopt" (how much worse kept trees may be),
// "qcollapse" (quick collapsing of saved moves) and the seed increment of "rseed:". They only
// change settings and print them; no search runs here.
#pragma once
#include <cstdint>

namespace zem {

// When nonzero, the seed of each replication of a multiple-replication search is the previous
// one plus this value (32-bit wrap); 0 draws distinct seeds. Set by "rseed:".
extern uint32_t seed_increment;

// subopt [ : tree [/P] | N [x R] | x R ] ;
void cmd_subopt();
// ":" T [/P]: suboptimal from the collapsing costs of tree T's groups ("subopt", "bsupport").
void suboptimal_from_tree_groups();
// qcollapse [ = | - | / ] ;
void cmd_qcollapse();
// The part of "rseed" after ':' (consumed by the caller): an optional number into
// seed_increment, then the setting printed.
void read_seed_increment();

}  // namespace zem
