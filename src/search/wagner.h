// Wagner trees by stepwise addition: the builder, its three-taxon start and the exchange of the
// first taxon, and the settings the rest of the program sets ("rseed", "mult").
#pragma once
#include <cstdint>
#include "search/wagner_seed_state.h"

namespace zem {

// How the addition sequence is chosen (set by "mult" and the combined driver): informative and
// selected sequences give their look-ahead (0: off), use_minimum_addseq the criterion of
// selected sequences (0 largest best/worst difference, 1 closest first, 2 furthest first).
extern int informative_addseqs;
extern int selected_addseqs;
extern int use_minimum_addseq;
// Wagner trees of this many taxa or more are built with node clusters (0: never).
extern int cluster_wagner;
// The plain build of this many taxa or more (0: never) divides the growing tree into node
// clusters once it holds wagner_ranked_division taxa and costs the clusters before their
// members, cheapest first; every taxon still goes to the branch the plain scan chooses. The
// clustered build ranks its clusters so too, unless wagner_ranked_taxa is 0.
extern int wagner_ranked_taxa;
extern int wagner_ranked_division;
// The score of the last Wagner tree as its build summed it (the three-taxon tree's score plus
// the cost of every addition); 1e10 when the build was stopped before the end.
extern double wagner_score;

// Set by a caller that can do without the tree it asks for (a start inside a sector): a build
// whose last taxon no branch can take within the group constraints is finished all the same
// and wagner_dead_end set, instead of stopping with the error. Every build clears
// wagner_dead_end first.
extern int wagner_dead_end_allowed;
extern int wagner_dead_end;
// Builds a Wagner tree of all ntax taxa (packed numbering) into tree, which becomes the
// engine's current tree, with the addition sequence drawn from seed (0: from the clock; -1: the
// generator goes on without reseeding). On return lef/rig/sis and the state sets of every node
// describe the tree, terminal 0 is the root's first child and ladd holds the sequence used.
// Stops early, with a partial tree, when userstop is set at a progress point.
void wagner_tree(int32_t* tree, uint32_t seed);
// The three-taxon tree of a (first child of the root), b and c in the current tree, its state
// sets optimized; returns its score.
double wagner_start3(int a, int b, int c);
// Exchanges the observed data of terminals 0 and r in every block and their landmark points;
// applied twice it restores them.
void swap_first_terminal_data(int r);
// Exchanges the labels 0 and r in the current tree and re-roots it so that terminal 0 is the
// root's first child again; the unrooted shape does not change. State sets are not touched.
void reroot_at_terminal(int r);

}  // namespace zem
