// Sector recursion: sectors analysed by the user's own commands one level deeper, on the
// sector's reduced data made a data set of its own.
#pragma once
#include <cstdint>

namespace zem {

// One instruction slot per level: the text between the brackets, ";", the end mark, a zero.
extern char** user_ss_insts;
// Terminals of the sector the level just left was made from (its tree is back in sectree).
extern int recursion_sector_ntax;
// What the level just left gained: the given sector tree's score minus the best inner tree's,
// both on the level's data (0 when no tree came back).
extern double recursion_inner_gain;
// Whether that gain is in the enclosing search's units: false when the level's commands scored
// the sector tree otherwise than the level found it (known only with the sector checks on).
extern bool recursion_gain_comparable;
// Set when leaving a level laid the enclosing search's memory out anew: the mark the
// enclosing sector routine gives its scratch back to (null: its own mark holds).
extern char* recursion_scratch_base;

// Reads "[ ... ]" of "sectsch" into the slot of the current level (the "[" next in input).
void read_sector_instructions();
// The sector set up as reduced data, analysed by the instructions of the current level; 1
// when the sector tree was replaced.
int analyse_sector_by_user_commands();
// Makes the sector's reduced data the data set in force, one level deeper (0.0: no weighting
// sets are carried).
double enter_sector_recursion();
// Builds that data set from the reduced data in force.
void recursion_dataset();
// -1.0 outside any recursion, else the best score of the outermost search.
double recursion_best_score();
// The number of taxa of the user's data minus one inside a recursion, else nt.
int effective_ntax();
// Inside a recursion: the tracking chart of the outermost whole tree (per node, in its
// canonical numbering, the node of the first level's sector tree; -1 none) and that sector
// tree as it was cut (in the first level's numbering, its node count in its root's entry).
// Null outside a recursion.
const int32_t* outer_tracking_chart();
const int32_t* outer_sector_tree();

// What grafts a tree of level L + 1 back into the whole tree of level L (0 <= L < the levels
// entered): the whole tree the level's sector was cut from and the sector's map into it (both
// in the level's packed numbering, `whole_nodes` entries), the node the sector's root hangs
// from, the packed count of taxa (the whole tree's root) and the back-mapping to the level's
// own data numbering (`data_taxa` taxa). False when level L is not entered.
struct recursion_level_maps {
    const int32_t* wholetree;
    const int32_t* sectonod;
    const int32_t* backfrompack;
    int whole_nodes;
    int back_entries;
    int zert_to;
    int packed_taxa;
    int data_taxa;
};
bool recursion_maps_of_level(int level, recursion_level_maps* out);
// The number of levels entered (0 outside a recursion) and, inside one, the tree given to the
// innermost level (in its own numbering).
int recursion_levels();
const int32_t* recursion_given_tree();

}  // namespace zem
