// What the Mk tests share: the buffers of the characters active now, the tree's value at
// lengths set by a rule, and the tree's value computed across the branch of node n from the
// stored vectors (from the root's recomputed vectors for a child of the root).
#pragma once
#include "data/data.h"
#include "interp/arena.h"
#include "likelihood/jc_lik.h"
#include "likelihood/likelihood.h"
#include "likelihood/mk_lik.h"
#include "trees/treebuf.h"
#include <vector>

namespace zem::test {

// The Mk buffers for the characters active now, with their own state spaces; returns the mark
// of the memory to release after use (ram_release_low).
inline char* mk_buffers_for_active() {
    prepare_lik_packing(1);
    char* mark = ram_low_mark();
    lik_size_char_values();
    lik_common_space(true);
    alloc_lik_buffers();
    prep_lik_characters();
    return mark;
}

// Minus the log-likelihood of tree 0 with node n's branch at base + step * (n % cycle); the
// lengths into *kept where given.
inline double mk_value_at_lengths(double base, double step, int cycle,
                                  std::vector<double>* kept = nullptr) {
    std::vector<double> lengths(static_cast<size_t>(nodz));
    for (int n = 0; n < nodz; ++n) lengths[static_cast<size_t>(n)] = base + step * (n % cycle);
    const double value = fixed_blen_loglik(mem_tree[0], 0, -1, lengths.data());
    if (kept) *kept = lengths;
    return value;
}

inline double mk_value_across(int n) {
    if (lanx[n] == nt) {
        mk_root_vectors();
        return -mk_rootbuf_loglik();
    }
    return mk_branch_loglik(n);
}

}  // namespace zem::test
