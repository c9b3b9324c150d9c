// The tree-score names' test of whether the search's packed matrix scores a stored tree as it
// stands, and the homoplasy of a landmark character, which the C-script "homo" shares
// (named/scores.cpp).
#pragma once
#include <cstdint>

namespace zem {

// True while the packing of a search is in place and the tree is a complete binary tree on
// exactly the packed taxa, rooted on taxon 0: "length" and "fit" then take one packed down-pass.
bool packed_tree_score_applies(const int32_t* tree);

// The homoplasy of landmark character c on the tree last optimized with landmark weights and
// factors left out: its length above the sum of its points' minima, never below 0 (a user
// minimum may lie above what a tree reaches).
double landmark_homoplasy(int c);

// The homoplasy of a tree with complexes, whose steps are not shared out to the characters:
// `length` (the tree's weighted length, landmark characters unweighted, as left in the
// records) less the least weighted length of the active characters. With sets of ambiguous
// homology the members of complexes have no minima of their own: each complex adds its own.
double homoplasy_with_complexes(double length);

// Steps above the minimum of character c as its record now holds them, unweighted (a landmark
// character's as landmark_homoplasy gives it).
double char_homoplasy(int c);

// The same, with the minimum taken over the taxa `tree` holds: a tree lacking taxa is not
// set against the minima of taxa it does not have.
double char_homoplasy_on(const int32_t* tree, int c);

// The homoplasy of `tree`, last optimized to `length` (landmark characters unweighted): the
// active characters' steps above their minima over the taxa the tree holds, unweighted, or
// with complexes as homoplasy_with_complexes gives it.
double tree_homoplasy(const int32_t* tree, double length);

// The score of character c alone on `tree` (whose node list is built), under the weighting
// in force, by the full-optimization down-pass; a complex of linked characters is counted
// afresh for each call.
double char_downpass_alone(int32_t* tree, int c);

// Landmark point scores free of weights and factors while it lives (when `on`); cleared after.
struct unweighted_landmark_scores {
    explicit unweighted_landmark_scores(bool on);
    ~unweighted_landmark_scores();
};

}  // namespace zem
