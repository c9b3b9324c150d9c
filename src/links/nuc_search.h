// Complexes of linked characters in tree searches, the links room's part: the sectors' rows and
// steps (nuc_sectors.cpp) and the complexes' share of relative fit differences (nuc_onclip.cpp).
// The per-node tables, kernels and move evaluators the engine runs: engine/nucleotide_search.h.
#pragma once
#include <cstdint>
#include "engine/nucleotide_search.h"

namespace zem {

// Sector switch: the sector terminals take the preliminary rows of their whole-tree nodes
// and the working tables become the sector's.
void nuc_sector_copy_costs();
// Sector set-up: the whole tree's preliminary rows computed again, then the rows of the rest
// of the tree re-rooted down the path from the sector's top node (path[0]) to the root
// (path[count-1]) put in the top node's preliminary rows, the sector's outer terminal.
void nuc_sector_outside_rows(const int32_t* path, int count);

// Per complex its running cost on the whole tree, rounded, kept as a sector is set up (by
// nuc_sector_outside_rows, whose whole down-pass gives it, or from the lengths as they stand;
// the table, nucstore_steps_for_sectsch, is taken with the search tables).
void nuc_store_sector_steps();
// Under implied weighting a sector tree's complexes count their steps outside the sector as
// internal steps: held at 0 while the sector tree is scored, then set to the kept whole-tree
// length less the sector tree's, and put back when the sector is re-inserted (so that a
// complex of a weighting set gives the set its whole-tree homoplasy too).
void nuc_sector_hold_steps();
void nuc_sector_outside_steps();
void nuc_sector_restore_steps();

// The weighting the differences are measured in (given by the caller: the weighting flag is
// cleared while saved moves are re-applied).
constexpr int NUC_RFD_LINEAR = 0, NUC_RFD_IMPLIED = 1, NUC_RFD_EXTENDED = 2;
// The complexes' differences of the clip of node clip from the branch of node; returns their
// sum and adds the directional complexes' part to asym_total. Under extended implied
// weighting the members of weighting sets are left to their sets.
double fill_onclip_diff_nuc(int clip, int node, int scheme, double& asym_total);
// A re-rooted clip next to its own root takes the first rooting's differences back; another
// rooting's directional complexes start the sums from their lengths before the clip against
// the pieces as now rooted.
void nuc_rfd_true_diffs(int scheme);
void nuc_rfd_asymmetric_start(int scheme, double& contra, double& favour);
// The complexes' part of the move of the clip onto the branch of dest; under extended implied
// weighting the members of weighting sets note their homoplasy after the move
// (nucxdovodu_nufit) and touch their sets in the move's generation gen.
void nuc_rfd_move(int clip, int dest, int scheme, uint32_t gen, double& fav, double& con);

}  // namespace zem
