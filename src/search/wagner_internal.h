// What the Wagner builders share among themselves: the bound after a best placement, the
// bounded cost of one branch, the growth of the random visiting order, and the builders with
// chosen addition sequences that the plain build hands over to.
#pragma once
#include <cstdint>

namespace zem {

namespace wagner_build {

constexpr double NO_COST = 2147483647.0;

// A later branch must be a whole step cheaper, except under implied weighting, where one within
// 0.01 of the best replaces it.
double bound_after(double best);
// The cost of joining t (prepared in clip_set_words) to the branch above node, within
// eval_bound; true when it finished within the bound.
bool branch_fits(int t, int node);
// Percentage of the work done when taxon i is added.
int work_done(int i);
// Every 25 taxa past the 150th, reports the build's progress; true when the user stopped it.
bool report_build_progress(int i);
// Adds one more entry to the random visiting order and reshuffles it.
void grow_visiting_order(int& count);
// The random first taxon of a build: taxon r's data take the first position (r returned; 0
// when the outgroup stays first).
int draw_first_taxon();
// Undoes it at the end of the build: labels, rooting and data back, the sets rebuilt (not after
// a stop).
void undo_first_taxon(int32_t* tree, int r, bool stopped);

}  // namespace wagner_build

// Reorders ladd so that it starts with taxon 0 and the three taxa chosen by trying triples on
// the three branches of a three-taxon tree (look-ahead selected_addseqs, criterion
// use_minimum_addseq). Builds three-taxon trees in the current tree.
void addseq_candidate_cost();
// Reorders ladd into a sequence chosen for informativeness (nothing below 6 taxa).
void select_addition_sequence();
// Empties every all-ones (missing) 2-, 4- and 8-bit field of the terminals' observed sets.
void clear_missing_in_terminals();
// The Wagner build with a selected addition sequence; the contract of wagner_tree.
void wagner_selected_seqs(int32_t* tree, uint32_t seed);

}  // namespace zem
