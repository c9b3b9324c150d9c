// The perturbation swapper of the ratchet and of tree drifting: TBR that applies one acceptable
// move per clip at once, equal moves only or, flagged, worse ones at random within the
// fit-difference limits. No output but progress rows.
#pragma once
#include <cstdint>

namespace zem {

// The factor of the acceptance probability of worse moves ("drift=xfactor").
extern double dftxfactor;
// Set when an unflagged call made a whole pass of clips without a move.
extern int single_tree_island;
// Perturbs tree in place: flag 0 takes only moves not worse than the clip's own place, nonzero
// also worse ones at random; ends after max_moves moves, or when the clips examined pass
// giveup per cent of the nodes (0: when a whole pass makes no move). Returns 0; the caller
// re-scores the tree.
double swap_perturb(int32_t* tree, int flag, int max_moves, int giveup);

}  // namespace zem
