// "apo": the characters that change on each branch of stored trees (synapomorphies and
// autapomorphies), per tree or common to all chosen trees on their strict consensus, and the
// one rule that says whether a character changes on a branch.
#pragma once
#include <cstdint>

namespace zem {

// apo [-|!K|[|]|>[(W)]] [trees] [/ nodes] ;
void cmd_apo();

// Whether character c changes on the branch from node p down to node n, by the final sets in
// the matrix rows (a terminal's row holds its data): landmark points that move, continuous
// intervals that do not overlap, discrete sets that share no state (with the rules of
// complexes and sets of ambiguous homology). With replace_missing, a missing terminal cell of
// a character of a set of ambiguous homology is first replaced by the states its homology
// allows.
bool synapo_state_changes(int c, int n, int p, bool replace_missing);
// Landmark character c: 1 when some point of its configuration moves from p to n.
bool synapo_landmark_moves(int c, int n, int p);
bool synapo_is_landmark(int c);
// Character c belongs to a set of ambiguous homology (and its second field, when asked).
bool synapo_in_ambaln_set(int c);
int synapo_ambaln_second(int c);

// The final sets of every active character on one tree by full optimization, the gathering of
// weighting-set statistics off for the call.
void synapo_optimize(int32_t* tree);

// The label array of a drawing: installed from the arena (after the first, empty, label) and
// given back, label by label, down to that empty label. Failing allocations end the command
// with "Not enough RAM".
struct synapo_labels {
    char* empty = nullptr;
    char* mark = nullptr;
    void install();
    void release();
    void set(int node, const char* text);
};

// The common-synapomorphy reports on the strict consensus of the chosen trees: the drawing of
// kind 1 ("["), 2 ("]") or 3 (">"), and the list ("[" with "-"). Each reads the rest of the
// command.
void common_synapomorphy_drawing(int kind);
void common_synapomorphy_list();

}  // namespace zem
