// The whole-tree landmark score handed to the thread pool. Until the pool is built no worker
// ever starts: threads_are_up stays 0 and the job is scored serially.
#include "landmarks/search/lmsearch.h"

namespace zem {

int threads_are_up = 0;

double lm_pool_score_tree(const int32_t* list, const int32_t* tree, int store, int whole) {
    const int up = threads_are_up;
    threads_are_up = 0;
    double s = lm_search_tree_score(list, tree, store, whole);
    threads_are_up = up;
    return s;
}

}  // namespace zem
