// The candidates kept for a clip scored exactly on the moved tree: the errors of their
// estimates recorded, the best kept, the others dropped; and the split of an exact landmark
// change into increase and decrease. Prints only the search's progress row.
#include "data/data.h"
#include "engine/complex_state.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/swappers.h"
#include "weights/weights.h"
#include <algorithm>
#include <cmath>

namespace zem {

void lm_score_change_totals(saved_move_rec* rec) {
    double up, down;
    lm_change_totals(true, up, down);
    rec->land_up = up;
    rec->land_dn = down;
}

double lm_rescore_candidates(int32_t* tree, saved_move_rec* end, saved_move_rec** best_rec, int c,
                             int r, int* best_dest, int keep_suboptimal, double best) {
    ganc = tree;
    const double passed = best;
    const bool subopt = suboptimal != 0 && keep_suboptimal;
    if (subopt) best = 1e10;
    // Under implied weighting with asymmetric costs the scan's discrete part of a move, taken
    // from the counters as the clip left them, misses what rerooting the clipped subtree
    // changes: such a candidate gets the exact fit of its discrete characters, as the swap
    // without landmarks gives it, else a tree would be kept (or a move taken) on a score no
    // tree has. Otherwise the scan's part is exact.
    const bool exact_discrete = dovodu && (have_asymmetric || have_asym_nuclei);
    for (saved_move_rec* m = gooddest; m < end; ++m) {
        // Slot 0 of the support marks is the working tree's; candidate k takes slot k + 1.
        const int slot = static_cast<int>(m - gooddest) + 1;
        // The landmark estimate's error is judged against the scan's discrete part, of which
        // the estimate was made.
        const double scanned = m->score;
        if (exact_discrete)
            m->score =
                xdovodu_stat ? dest_cost_xiw(r, m->destination) : ins_fit_iw(r, m->destination);
        const double land = lm_search_score_subtree(r, m->destination, c, slot);
        const double exact = m->score + land;
        if (plandsch_errmarg < 1) lm_errmon_add_case(m->aux[0] - scanned, land);
        if (subopt) lm_score_change_totals(m);
        double lim;
        if (std::fabs(exact - best) < 1e-9) {
            m->score = best;
            lim = suboptimal + best;
        } else {
            m->score = exact;
            lim = suboptimal + exact;
            if (exact < best) {
                best = exact;
                *best_rec = m;
                *best_dest = m->destination;
            }
        }
        if (subopt && lim < suboptimal_limit) suboptimal_limit = lim;
    }
    const double limit = subopt ? suboptimal_limit : best;
    for (saved_move_rec* m = gooddest; m < end; ++m)
        if (m->score > limit) m->destination = -1;
    if (ntax > 20) search_report(std::min(best, passed), 0);
    ganc = nullptr;  // later rearranged-tree scores fall back to the working tree
    return best;
}

}  // namespace zem
