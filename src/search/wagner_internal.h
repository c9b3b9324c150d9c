// What the Wagner builders share among themselves: the bound after a best placement, the
// bounded cost of one branch, the growth of the random visiting order, and the builders with
// chosen addition sequences that the plain build hands over to.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

namespace zem {

namespace wagner_build {

constexpr double NO_COST = 2147483647.0;

// A later branch must be a whole step cheaper, except under implied weighting, where one within
// 0.01 of the best replaces it, and with landmark characters, where it must be cheaper at all.
double bound_after(double best);
// The cost of joining t (prepared in clip_set_words) to the branch above node, within
// eval_bound; true when it finished within the bound.
bool branch_fits(int t, int node);
struct best_place {
    double cost;
    int node;
};
// Taxon t (prepared in clip_set_words) on the branch above node: taken as the best when it
// fits within eval_bound, which then falls to the bound after it.
void try_branch(int t, int node, best_place& best);
// What the best branch of a backward scan must cost more than for the first candidate, set
// aside, to take the taxon after all: its cost as a whole number of steps (costs that differ
// by less than a step are equal), or under implied weighting and with landmark characters its
// cost itself, since there every cost below a step would otherwise lose to it.
double first_candidate_bar(double cost);
// One bounded count for the branches above c1 and c2 at once (the characters whose states in t
// share nothing with the union of their branch sets); false when neither can fit.
bool both_children_fit(int t, int c1, int c2);
// The first branch tried for taxon t: the one above s0, or under a tree constraint where t's
// group lies (hardfixpoint is reset first).
int first_branch_of(int t);
// Lists in waglist, breadth first from s0, the nodes whose children are t's other candidate
// branches (under a tree constraint without entering fixed groups, unless whole); returns their
// count.
int list_candidate_nodes(int t, int s0, bool whole = false);
// After a scan under a tree constraint with floating taxa found no branch for the taxon: the
// scan is made again over every branch of the tree.
bool whole_tree_fallback(const best_place& best);
// After the scans found no branch that keeps the negative groups, under floating taxa: the scan
// is made again without their test, so that the taxon goes where the tree can be completed.
bool negative_test_fallback(const best_place& best);
// The first candidate of an addition: t on the branch above s0, costed with the bound in force
// (and the constraint-matrix test); its cost becomes the bound unless it failed that test.
best_place first_candidate(int t, int s0);
// The cost of t on the branch above node without bound where continuous characters make the
// bounded cost inexact (outside implied weighting); the scanned cost otherwise.
double exact_cost(int t, int node, double scanned);
// Pastes t onto the branch above node (the tree entry of t already holds the next free node)
// and re-optimizes its path, with the engine's in-search flag set to in_search for the while
// (the node clusters' unions then widen too); then the constraint bookkeeping. Returns the
// exact cost of the addition.
double place_taxon(int32_t* tree, int t, int node, double scanned, bool in_search);
// How add_taxon scans: a Wagner build ends the scan at a branch of cost 0 (ADD_STOP_AT_ZERO);
// the completion of a partial tree (ADD_COMPLETING) refines the landmark positions before every
// insertion, the first too, and appends the new index to the random visiting order before
// shuffling it.
enum add_taxon_flags { ADD_STOP_AT_ZERO = 1, ADD_COMPLETING = 2 };
// Adds taxon ladd[i] by the scan of the up/down (or the random) order; returns its cost.
double add_taxon(int32_t* tree, int i, bool random_insertion, int& visit_count, int how);
// The start of a build: tree becomes the current tree, the addition sequence is drawn from
// seed (informative or ordered for the constraints as set), the first taxon drawn (returned
// in first_taxon), the three-taxon tree built and the evaluators of implied weighting
// installed. Returns the three-taxon tree's score.
double begin_build(int32_t* tree, uint32_t seed, int& first_taxon);
// Percentage of the work done when taxon i is added.
int work_done(int i);
// Every 25 taxa past the 150th, reports the build's progress; true when the user stopped it.
bool report_build_progress(int i);
// Adds one more entry to the random visiting order (at a random place, or at its end when
// appending) and reshuffles it.
void grow_visiting_order(int& count, bool append = false);
// The random first taxon of a build: taxon r's data take the first position (r returned; 0
// when the outgroup stays first).
int draw_first_taxon();
// Undoes it at the end of the build: labels, rooting and data back, the sets rebuilt (not after
// a stop).
void undo_first_taxon(int32_t* tree, int r, bool stopped);

// The node clusters of a growing tree: the counts since the last division (clusters grown past
// clustersize + 6 nodes, and taxa added), and the work rows of the ranked scan.
struct cluster_build_state {
    bool placements_free = false;  // the division decides no placement (the plain build's)
    int oversize = 0;
    int additions = 0;
    std::vector<std::pair<double, int>> union_costs;  // (cost, index in the list) per cluster
    std::vector<int32_t> anchor;             // per cluster, a node of it in the tree (-1: none)
    std::vector<int32_t> anchored_clusters;  // the clusters with one
};
// The ranked scan of the clusters serves the data (no implied weighting, continuous or
// unpacked characters, constraints or landmarks): whole-step costs that one packed count
// gives.
bool ranked_scan_applies();
// The first division of the tree built so far.
void divide_wagner_tree(const int32_t* tree, cluster_build_state& state);
// Adds taxon ladd[i] to the branch the plain scan (add_taxon, forward or backward as the draw
// says) would choose, by the ranked scan of the clusters; returns its cost.
double add_taxon_ranked(int32_t* tree, int i, cluster_build_state& state);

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
// The Wagner build that tests node clusters of the growing tree before their members once the
// tree holds cluster_wagner taxa; the contract of wagner_tree.
void wagner_clusters(int32_t* tree, uint32_t seed);

}  // namespace zem
