// Preparing starting trees: rerooting on the outgroup and resolving polytomies at random.
// Works on trees of nt terminals in full numbering; no command input.
#pragma once
#include <cstdint>

namespace zem {

// Resolves every node of more than two children into a random binary one (the generator
// seeded with seed), new nodes numbered from the tree's node count, and reroots on the
// outgroup when reroot is set (or when the resolution moved the outgroup off the root). With
// quiet 0 the warnings are given. Returns 1 when the tree was changed. A dichotomized tree is
// left in that numbering: callers that store it renumber it canonically.
int reroot_dichotomize_trees(int32_t* tree, unsigned seed, int reroot, int quiet);
// A new node (numbered tree[nt], which grows by one) put where b hangs, holding a and b.
void join_under_new_node(int a, int b, int32_t* tree);

}  // namespace zem
