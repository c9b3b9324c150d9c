// The best of the candidate moves a swapper saved for one clip under implied weighting: every
// candidate gets its exact fit, the cheapest is handed out and the others are dropped or lower
// the suboptimal limit. Reads the sets and counters the clip left; changes only the records
// and suboptimal_limit; no output.
#include "engine/evaluators.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/swappers.h"
#include "weights/weights.h"
#include <cmath>

namespace zem {

namespace {
constexpr double SAME_FIT = 1e-9;
}  // namespace

double best_destination_iw(saved_move_rec* end, saved_move_rec** best_record, int clipped,
                           int* best_destination, double best_so_far) {
    const bool keep_worse = suboptimal != 0;
    double best = keep_worse ? 1e10 : best_so_far;
    for (saved_move_rec* r = gooddest; r < end; ++r) {
        if (r->destination < 0) continue;  // dropped earlier
        r->score = xdovodu_stat ? dest_cost_xiw(clipped, r->destination)
                                : ins_fit_iw(clipped, r->destination);
        // Under extended implied weighting the exact fit adds the sets' fits after the
        // characters' own, in another order than the tree's score: a fit within rounding of the
        // score is the score, so that a move to a tree of the same fit never passes for a
        // better one (the swap would take such moves for ever).
        if (xdovodu_stat && std::fabs(r->score - best_so_far) <= SAME_FIT) r->score = best_so_far;
        if (keep_worse && r->score + suboptimal < suboptimal_limit)
            suboptimal_limit = r->score + suboptimal;
        // Ties keep the earlier candidate.
        if (r->score < best) {
            best = r->score;
            *best_record = r;
            *best_destination = r->destination;
        }
    }
    const double limit = keep_worse ? suboptimal_limit : best;
    for (saved_move_rec* r = gooddest; r < end; ++r)
        if (r->destination >= 0 && r->score > limit) r->destination = -1;
    return best;
}

}  // namespace zem
