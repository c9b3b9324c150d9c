// Temporary collapsing for consensus: the checks and the note printed before a computation
// collapses trees by the rule in force, and the switch-off for those that cannot.
#pragma once

namespace zem {

// Before a computation that collapses trees temporarily (a rule other than none in force):
// refuses rule 4, and collapsing by swapping unless allow_swap (what names the computation in
// that refusal); prints the note unless a resampling runs; prepares the optimization.
void prepare_temp_collapse(int allow_swap, const char* what);
// The same when temporary collapsing is on and a rule other than none is in force.
void note_temp_collapse();
// For computations on uncollapsed trees: warns (lead-in text first) and turns temporary
// collapsing off for good.
void cancel_temp_collapse(const char* leadin);
// Whether some active character is a Sankoff character with asymmetric costs: read from the
// characters themselves, since the packing that flags them may not have run yet (or ran
// before a character was made inactive).
bool active_asymmetric_sankoff();

}  // namespace zem
