// What the engine's passes read and call of the landmark room: whether some active character is
// a landmark character, the landmark scores a tree score leaves, the support slot to fill, and
// the row through which the passes score, prepare and mark landmark characters. Declarations
// only; landmarks/ defines them (the row in landmarks/landmark_pass_calls.cpp).
#pragma once
#include <cstdint>

namespace zem {

extern int actlandnc;  // (data/minmax.cpp) an active character is a landmark character
// The landmark score of the divided tree of the current clip (whole tree less the clip), and
// of the whole tree as last scored by tree_score.
extern double twodimdiv, twodimwhole;
// The rest of the whole tree's score, as last scored by tree_score (search/tbr_landmarks.cpp).
extern double onedimwhole;
// The slot of the support reservoir the next marks go to (tree_score's: 0).
extern int landtree_to_set;
// Set while a tree with absent taxa is scored: its lengths are no evidence for the points'
// minima under implied weighting (landmarks/search/prepare.cpp).
extern bool lm_scoring_partial;

struct landmark_pass_row {
    // The landmark score of character c on the tree (full optimization's pass of a landmark
    // character), and whether a point moves along the branch from ancestor to node.
    void (*char_tree_score)(const int32_t* tree, int c);
    int (*branch_has_change)(int node, int ancestor);
    // The landmark tables of full optimization, of a search, and the search's worker threads.
    void (*prepare_data)();
    void (*search_prepare)();
    void (*start_search_threads)();
    // The landmark score of a search's tree (list: its internal nodes), the landmark weighting
    // sets' score, and the support marks of the tree in slot `slot`.
    double (*search_tree_score)(const int32_t* list, const int32_t* tree, int store, int whole);
    double (*sets_score)();
    void (*mark_supported_nodes)(int slot, const int32_t* anc);
};
extern const landmark_pass_row landmark_pass_calls;

}  // namespace zem
