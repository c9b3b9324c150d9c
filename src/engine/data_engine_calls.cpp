// The engine's routines as the data room's readers and writers call them: the row of
// data/data_upcalls_state.h. Only forwards; no pass of its own.
#include "data/data_upcalls_state.h"
#include "engine/engine.h"

namespace zem {

namespace {

// The flag is put back once the score returns; an error inside the scoring leaves it set, as
// the group statements always left it.
double full_tree_score_sharing_links(int32_t* tree) {
    int was = must_allocate_linksteps;
    must_allocate_linksteps = 1;
    double score = full_tree_score(tree);
    must_allocate_linksteps = was;
    return score;
}

}  // namespace

extern const data_engine_row data_engine_calls = {
    set_char_passes, set_clustersize_for_nt, prepare_optimization,
    optimize_tree,   downpass_all_chars,     full_tree_score_sharing_links,
};

}  // namespace zem
