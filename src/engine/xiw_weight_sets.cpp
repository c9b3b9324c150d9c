// The routines of the weighting sets' working copies that are not inline: resetting the stamps,
// the sets' fits afresh, and the end of the clip steps of extended implied weighting. No
// allocation, no output; called by the kernels and the move evaluators.
#include "engine/xiw_weight_sets.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "engine/weighting_state.h"

namespace zem {

uint32_t xdovodu_updated = 0;
double xdovodu_rfd_setdiff = 0;

double xiw_recompute_sets() {
    double lost = 0;
    for (int s = 0; s < xdovodu_numpacksets; ++s) {
        weight_set_rec& set = xdovodu_setlist[s];
        set.stamp = 0;
        set.work_h = set.h;
        const double fit = xiw_set_fit_at(set, set.h);
        lost += set.fit - fit;
        set.fit = set.work_fit = fit;
    }
    xdovodu_rfd_setdiff = lost;
    return lost;
}

void xiw_reset_set_stamps() {
    for (int s = 0; s < xdovodu_numpacksets; ++s) {
        weight_set_rec& set = xdovodu_setlist[s];
        set.stamp = 0;
        set.work_fit = set.fit;
        set.work_h = set.h;
    }
}

double xiw_sets_fit_sum() {
    double sum = 0;
    for (int s = 0; s < xdovodu_numpacksets; ++s) {
        weight_set_rec& set = xdovodu_setlist[s];
        set.fit = xiw_set_fit_at(set, set.h);
        sum += set.fit;
    }
    return sum;
}

void xiw_clip_steps_done(double lost) {
    if (!have_unpacked && xdovodu_numpacksets) lost += xiw_recompute_sets();
    xdovodu_updated = 0;
    eval_cost = lost;
}

}  // namespace zem
