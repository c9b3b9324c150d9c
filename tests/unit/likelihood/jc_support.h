// What the nucleotide-likelihood tests share: the buffers and the working form of stored tree
// 0 with every character, ready for lengths to be written into blen.
#pragma once
#include "engine/engine.h"
#include "interp/arena.h"
#include "likelihood/jc_lik.h"
#include "trees/treebuf.h"

namespace zem::test {

// Returns the low mark to give the buffers back to (after the packing, which stays).
inline char* jc_buffers_for_tree_0() {
    prepare_optimization();
    char* mark = ram_low_mark();
    lcharlist = nullptr;
    jc_alloc_buffers();
    jc_init_terminals();
    jc_prepare_tree(mem_tree[0], 0);
    return mark;
}

}  // namespace zem::test
