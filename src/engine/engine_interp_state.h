// The engine's switches and records that the interpreter and the tree commands read and set:
// the packing and search switches, the packed numbering of terminals, the collapse rule in
// force and the taxa it leaves out. Declarations only; engine/ defines them.
#pragma once
#include <cstdint>

namespace zem {

extern int use_alt_bit_searches;
extern int autocollapse_searches;
extern int skip_trian_check;
extern int pack_for_xlik;
extern int skip_pack_one;
extern int is_packed_for_xlik;  // the optimization lock also holds likelihood data

// During a search: the packed numbering of terminals mapped back to the data set's (the
// taxa counts ntax and realntax are in data/data.h).
extern int* backfrompack;

// A collapse rule: for the tree (an ancestor vector), sets marks[n] to 1 for every supported
// internal node and to 0 for every other (the root always 1); excluded holds one byte per
// taxon (above 0: excluded) or is null. Rule 4 writes no marks: it collapses the tree and
// appends its collapsed resolutions to the tree buffer. The rule in force: mark_supported.
using collapse_rule_fn = void (*)(int32_t* tree, int32_t* marks, const uint8_t* excluded);
extern collapse_rule_fn mark_supported;
// One byte per packed taxon: the taxa that collapsing by swapping treats as excluded
// (engine/collapse.h).
extern uint8_t* swapcollapse_exlist;

}  // namespace zem
