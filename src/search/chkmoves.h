// The command "chkmoves": how many equally good TBR moves each clade of a stored tree has, their
// greatest distance and the rerooting depth, listed, drawn or put into a taxon group.
#pragma once
#include <cstdint>

namespace zem {

// chkmoves [ "[" | "&" | "*" ]... [trees] [/N | \N] [=array] [>group | <group] ;
void cmd_chkmoves();
// The rest of the command after its leading options: show (labels on the drawing instead of
// the table) and the sort key (0 number of moves, 1 distance, 2 rerooting depth).
void check_taxon_moves(int show, int key);
// Fills the floater records (flolis, five ints per packed node) of stored tree slot by swapping
// it with the floater marking on; the data packed for it (init_search_state) and marks nodz
// ints of scratch. The tree is swapped in place.
void mark_floaters_of_tree(int slot, int32_t* marks);

}  // namespace zem
