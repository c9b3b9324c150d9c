// What the Mk tests share: the tree's value computed across the branch of node n from the
// stored vectors (from the root's recomputed vectors for a child of the root).
#pragma once
#include "data/data.h"
#include "likelihood/jc_lik.h"
#include "likelihood/mk_lik.h"

namespace zem::test {

inline double mk_value_across(int n) {
    if (lanx[n] == nt) {
        mk_root_vectors();
        return -mk_rootbuf_loglik();
    }
    return mk_branch_loglik(n);
}

}  // namespace zem::test
