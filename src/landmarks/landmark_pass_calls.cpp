// The landmark room's entries the engine's passes call (engine/landmark_pass_state.h): scoring,
// preparing and marking landmark characters. Nothing but the row.
#include "engine/landmark_pass_state.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"

namespace zem {

const landmark_pass_row landmark_pass_calls = {
    lm_char_tree_score, lm_branch_has_change,    lm_prepare_data,
    lm_search_prepare,  lmthreads_start_search,  lm_search_tree_score,
    lm_sets_score,      lm_mark_supported_nodes, lm_partial_tree_positions,
};

}  // namespace zem
