// Minimum and maximum steps of every character and the census of its states, recomputed
// lazily for the characters marked stale.
#pragma once
#include <cstdint>

namespace zem {

extern int use_exact_mincalc;     // non-additive minima by optimizing on the bush tree
extern int just_set_minmax;       // set while that optimization runs
extern int have_sankoff;          // some character is Sankoff
extern int actlandnc;             // an active landmark character exists
extern int sankoff_warned;        // the approximation warning was given
extern uint32_t* san_state_coex;  // per state, the states always found with it (Sankoff)
extern int32_t* dapost;           // nodz entries for the bush optimization
// Counts the recomputations that left some record holding values over all the taxa while
// some taxon is inactive (outside sectors): the scoring under implied weighting holds them
// over the active taxa and brings them back when this count moved (fullopt).
extern uint64_t minmax_all_taxa_count;

// Brings every stale character up to date; nothing while ccodetag is set.
void calc_minmax_steps();
// Recomputes character c alone, stale or not.
void calc_minmax_one(int c);
// The census of character c: states present, informative states, state count and span.
void minmax_steps_range(int c);
// Minimum and maximum steps of character c, of any type (the census must be up to date).
void minmax_steps_sankoff(int c);
// The user maximum state of a Sankoff character taken as its state count.
void apply_user_maxstate(int c);
// The minimum steps of a state-tree character: the branches of its state tree that separate
// the cells of two included taxa.
int cstree_min_steps(int c);

}  // namespace zem
