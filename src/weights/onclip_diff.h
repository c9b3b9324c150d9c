// What a clipped subtree costs, character by character, at the branch it was clipped from, and
// the relative fit difference of a move judged against those costs. Only the state kept between
// the calls of one clip lives here; the routines themselves are members of the evaluator set
// (engine/evaluators.h). No output; called only by the swappers and their move hooks.
#pragma once
#include <cstdint>

namespace zem {

// The summed weighted cost (fit increase under implied weights) of rejoining the clip at its
// former place, and the part of it owed to characters with asymmetric costs.
extern double onclip_total;
extern double onclip_asym_total;
// The root of the clipped subtree before any rerooting (set by the swappers after
// fill_onclip_diff when costs are asymmetric).
extern int32_t clip_root_node;
// The rooting of the clip for which the entries of the asymmetric characters were last set up
// (-1 after every fill_onclip_diff), and the starting sums worked out for it.
extern int32_t asym_diff_node;
extern double asym_start_contra, asym_start_favour;

// Landmark scores of the move being judged: the score decrement of the clip, and for a
// candidate move the increase (less the error margin) and the decrease. Set by the landmark
// optimizer; read only while landmark characters are active.
extern double twodimdec, curlandup, curlanddn;

// Whether relative_fit_difference can never exceed the relative suboptimal value: under equal
// or linear weights with only packed, 16- and 32-bit fields the difference is at most 1 (a
// move favours the current tree by at most all it costs), so a limit of 1 or more never binds.
bool relative_limit_never_binds();

}  // namespace zem
