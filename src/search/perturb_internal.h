// The landmark form of the perturbation swapper (perturb_landmarks.cpp) as swap_perturb and
// its candidate test (perturb.cpp) reach it. Internal to those two files.
#pragma once
#include "search/tbr_internal.h"
#include <cstdint>

namespace zem {

// swap_perturb with landmark characters active: the same arguments and result.
double swap_perturb_landmarks(int32_t* tree, int flag, int max_moves, int giveup);

namespace tbr {
// The pieces both forms of the clip loop share. perturb_setup makes tree the working tree
// (st.perturb 1, or 2 with the flag), has `score` score it and draws the clipping order;
// perturb_clip clips x (not the root, nor a clip a tree constraint fixes: false) with s its old
// sister and a0 the attach node of its own rooting; perturb_scan scans the clip's candidates
// within eval_bound; perturb_moved brings the per-tree state up to date after a move.
void perturb_setup(int32_t* tree, int flag, void (*score)(int32_t*));
bool perturb_clip(int32_t* tree, int x, reopt_fn reopt, int& s, int& a0);
void perturb_scan(int x, int s, int a0);
void perturb_moved(int32_t* tree, int flag);
// The flagged acceptance's own-place total of the clip (fill_onclip_diff, also where a relative
// limit of 1 or more makes it skip its work: that limit cannot lower the bound anyway).
void onclip_total_for(int x, int s);
// While swap_perturb_landmarks runs, every candidate of the scans within the bound is judged
// by lm_perturb_accepts (its discrete cost, the destination t, the attach node q), which also
// leaves in accept_tolerance what the bound of the rest of the clip needs above that cost.
bool lm_perturb_active();
bool lm_perturb_accepts(double cost, int t, int q);
}  // namespace tbr

}  // namespace zem
