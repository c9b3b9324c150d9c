// The working tree of the swappers and tree builders: the three move primitives (clip, reroot of
// a clipped subtree, paste) and the helpers that keep depths and terminal counts. The tree is
// engine_tree with its lef/rig/sis form; nothing here touches state sets, allocates or prints.
#pragma once
#include <cstdint>
#include "engine/constraint_frame_state.h"

namespace zem {

// Terminals below each node that are not floating taxa: float_nodsize, declared with the
// constraints the engine reads (engine/constraint_frame_state.h).

// Detaches x (neither terminal 0 nor the root) with its parent, the carried node, which keeps
// its number in engine_tree[x]. x's former sister takes the carried node's place; the children
// of the grandparent become that sister (first) and the grandparent's other child (second).
// Returns that other child. When x was the root's child other than terminal 0 nothing is
// carried: the root is left with terminal 0 in both slots, engine_tree[x] = x, and the result
// is the root.
int clip_node(int x);
// Attaches the clipped x on the branch above t, its carried node becoming the parent of t
// (first) and x (second); returns the carried node's new parent. After a clip at the root only
// t = 0 is possible: the root gets the children 0 and x and the result is the root.
int paste_node(int x, int t);
// Re-roots the subtree clipped at q on the branch above p, a node inside it; q is re-used as
// the new top and keeps its carried node. Does nothing when p is a child of q or q a terminal.
void reroot_clipped(int p, int q);
// Depth of every node of the attached tree (the root 0). Overwrites nodlist with all non-root
// nodes in breadth-first order.
void compute_distoroot();
// The deepest common ancestor of a and b, by the depths of compute_distoroot.
int common_ancestor_by_depth(int a, int b);
// Repairs tnodsize (and float_nodsize) after a completed move of x from the place where from
// took over the carried node to the branch above to.
void update_nodesize_move(int x, int from, int to);

}  // namespace zem
