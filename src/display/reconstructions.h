// "recons": every most parsimonious reconstruction of chosen characters on chosen trees, each
// drawn as a tree of its own.
#pragma once
#include <cstdint>

namespace zem {

// Settings read by the reconstruction of complexes of linked characters: the three switches
// come back to their defaults at every "recons", the two name widths last for the run.
extern int32_t all_nuc_together, choose_a_random_rec, skip_inapplicables;
extern int32_t lab_nam_wid, lab_stat_wid;

// recons [|*[(C:S)] [trees] [/ characters] ;
void cmd_recons();

// The enumeration of one character on one tree (tree number t, character c), on the working
// arrays cmd_recons sets up: the states of a node optimal given its ancestor's assigned state,
// the drawing of a complete reconstruction, and the walk that gives each node its states.
uint32_t recons_allowed_states(int t, int node, int c);
// The states a node's set of character c stands for: the sets of a two-state additive character
// hold only its two states present, though every state between them is as good; those are
// widened to the whole span, other sets are returned as they are.
uint32_t recons_widened_set(int c, uint32_t set);
int recons_show(int t, int c);
int recons_enumerate(int t, int c);

}  // namespace zem
