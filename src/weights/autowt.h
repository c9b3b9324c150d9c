// Auto-weighted optimization: every kind of state transformation of a character is weighted by
// its own number of occurrences on the tree. Settings and "slfwt" (autowt_settings.cpp), set-up
// (autowt_setup.cpp), the optimization of one character (autowt_optimize.cpp), the entry points
// for scores, mappings, counts and supported nodes (autowt_scores.cpp).
#pragma once
#include <cstdint>

namespace zem {

struct saved_move_rec;

// ---- Settings ("slfwt") -----------------------------------------------------------------
extern int slfwt_exops, slfwt_setlim, slfwt_maxdist_above, slfwt_maxdist_below, slfwt_maxrepeat;
extern double slfwt_tolerance;
extern int slfwt_timeout, slfwt_verbose, slfwt_nopolymorphisms, slfwt_useminset, slfwt_maxtbr;
extern int numbackbuf;
extern double SLERRMARGIN;
extern int slfwt_autotune, slquickrat;
// Reconstructions closer than this in cost are ties: a tolerance above 0 and not above it keeps
// the node sets to the states of the best reconstructions (the default 1e-10 does).
constexpr double autowt_tie_margin = 1e-9;
// The node sets hold the states of the best reconstructions only: a larger tolerance adds those
// of worse ones, and a tolerance of 0 leaves every state at the nodes when the first
// reconstruction tried is already the best (none is recorded).
inline bool autowt_sets_of_best() {
    return slfwt_tolerance > 0 && slfwt_tolerance <= autowt_tie_margin;
}

constexpr int SLFWT_SETTINGS = 13;
// slfwt [exops N] [setlim N] [verbose|noverbose] [quickrat|noquickrat] [maxdist A [B]]
//       [maxrepeat N] [maxtbr N] [backbuf N] [timeout T] [errmargin X] [tolerance X]
//       [useminset|nouseminset] [polymorphisms|nopolymorphisms] [autotune [N]|noautotune] ;
void cmd_slfwt();
void slfwt_settings_to_array(double* array);
// Returns 1 when the array was taken; 0 (settings unchanged) when an entry is not a finite
// value in the range "slfwt" accepts.
int slfwt_settings_from_array(const double* array);
// The note of the "bbreak" settings report on clipped clades under TBR.
void note_clipped_not_rerooted();

// ---- Per-character records and set-up ----------------------------------------------------
struct autowt_char_rec {
    int32_t weight;
    uint32_t changed;
    int32_t states;
    int32_t character;
    double current_score;
    double saved_score;
    double candidate_score;
    uint8_t additive, sankoff, asymmetric, ancestral;
    const int32_t* cost_rows;
};

extern int autowt_ntax, autowt_nodes, autowt_nchars;
extern int autowt_search_mode;  // the set-up in force was made for a search
extern autowt_char_rec* mycharcodes;
extern autowt_char_rec* csetts;
extern double *autowt_weight_table, *autowt_marginal;
extern uint32_t** autowt_sets;
extern uint32_t **autowt_sets_work, **autowt_sets_saved, **autowt_sets_scratch;
extern uint32_t** autowt_known;
extern uint8_t** autowt_polymorph;
extern int32_t autowt_unit_costs[256], autowt_add_costs[256], autowt_counts[256];
extern uint8_t* autowt_lowbit;
extern int32_t **autowt_min_counts, **autowt_max_counts;
extern int autowt_clip_node, autowt_clip_parent;
// Search mode: per record, the set at the root of the clipped clade; AUTOWT_ALL (65535) when
// the clade is missing for the character, which then keeps its score wherever the clade goes.
extern uint32_t* autowt_clip_root_sets;
// Statistics of the last optimizations: reconstructions completed and branches pruned.
extern int64_t autowt_reconstructions_done, autowt_branches_pruned;
// Characters whose enumeration reached the time limit since this counter was cleared.
extern int autowt_timeouts;

// mode 1 search (packed numbering, active taxa and informative characters), 0 report.
void autowt_setup(int mode);
void autowt_set_root_node(int n);

// ---- One character ------------------------------------------------------------------------
// The unweighted score of record c on the tree whose form autowt_tree_form left; nint internal
// nodes listed in nodlist.
double autowt_optimize_char(const int32_t* tree, int c, int nint);

// ---- Entry points ---------------------------------------------------------------------------
void autowt_check_dichotomous(const int32_t* tree);
int autowt_tree_form(int32_t* list, const int32_t* tree);
// The two-child form (lef, rig, sis) and node list of a tree whose clade was clipped with its
// parent carried: the internal nodes breadth-first from the root and from the clade root, then
// the carried parent (its two children both the clade root). Returns the entries listed.
int autowt_clip_form(int32_t* list, const int32_t* tree, int clade, int carried);
// mode 1 search, 0 report.
double autowt_tree_score(const int32_t* tree, int mode);
double autowt_char_score(const int32_t* tree, int character);
// Scores the tree being swapped (search mode): every record's weighted score becomes its saved
// and current score, and its branch sets and insertion costs are built and saved with its least
// and greatest counts. Returns the weighted score.
double autowt_swap_setup_score(const int32_t* tree);
// Builds the branch sets and insertion costs of record c from the node sets and counts that
// its optimization on the tree of autowt_swap_setup_score left.
void autowt_insert_tables(int c);
// Gives every record re-optimized for a clip (changed flag set) its saved results back.
void autowt_restore_chars();
// Search mode: branch sets (a row of autowt_nchars per node) and insertion costs (per record,
// 16 doubles per node, rows by node number), with the copies saved for the tree being swapped.
extern uint32_t **autowt_branch_sets, **autowt_branch_sets_saved;
extern double **autowt_insert_cost, **autowt_insert_cost_saved;
extern int32_t **autowt_min_counts_saved, **autowt_max_counts_saved;
// autowt_insert_tables for a tree form of nint listed nodes (the clipped tree's).
void autowt_tables_for(int c, int nint);

// ---- Move evaluation (search mode) -----------------------------------------------------------
// The swap state: the tree being swapped (an ancestor vector changed in place), its score, the
// error margin and the bound (current + margin), the largest error of an estimate seen, and the
// modes: perturbation (accept within a margin), drifting, collapse marking, reroot limit.
extern int32_t* autowt_swap_vector;
extern double autowt_current, autowt_margin, autowt_swap_bound, autowt_max_error;
extern int autowt_perturbing, autowt_drifting, autowt_marking, autowt_reroot_limit;
// Per node, bit k set when the node is supported in the tree of candidate k of the clip.
extern uint32_t** autowt_supported_bits;
extern int autowt_bits_words;
// The clip order, the tree before an accepted move, and the cycle buffer: numbackbuf recent
// trees (collapsed form) with their scores, and the tree under test.
extern int32_t *autowt_clip_order, *autowt_kept_tree, *backvert;
extern int32_t** backbuf;
extern double* backbuf_scores;
// Drifting: the worse trees already accepted in this phase (the test's factor is drift's own).
extern double autowt_drift_worse;
int autowt_other_child(const int32_t* t, int a, int x);
// Removes the clade of r with its parent p (p's entry then points to itself; the clade's former
// sister takes p's place) and makes r and p the clip nodes. Returns the former sister.
int autowt_clip(int32_t* t, int r);
// Puts the clipped clade's parent on the branch above d, and takes it off again.
void autowt_paste(int32_t* t, int r, int d);
void autowt_unpaste(int32_t* t, int r, int d);
// Reroots the clade of r so that its root lies on the branch above y.
void autowt_reroot_clip(int32_t* t, int y, int r);
// The reroot points of the clade of r (the clipped form in lef/rig), and the destinations in the
// remaining tree (o the former sister; 0: the clade was all but terminal 0, the single
// destination is 0). Return the entries of autowt_reroot_list / autowt_dest_list.
int autowt_list_reroots(int r, int tbr);
int autowt_list_destinations(int r, int o, int tbr);
// A tree constraint is in force (its fixed nodes in nodeisfix, for the tree being swapped); a
// clade that cannot move under it: its parent and sister fixed, and it a terminal or both its
// children fixed.
bool autowt_tree_constraint();
bool autowt_pinned_clip(const int32_t* t, int x);
// The score of the clipped tree with the clade rerooted at reroot entry `entry`: characters
// whose clade root can change are re-optimized (clip copy of the rows, tables rebuilt); sets
// every clip-root set.
double autowt_clip_base_score(int o, int r, int entry);
// The estimate of putting the clade of r above d, from the base score; 0 when it exceeds the
// bound (the move is rejected), else 1.
int autowt_insert_bound(int r, int d, double base, double* estimate);
// The exact score of the clade above d (candidate k of the clip); a score above
// autowt_accept_limit stands only for "above the limit".
extern double autowt_accept_limit;
double autowt_full_move_score(int d, int k);
// Scores exactly the candidates gooddest .. end whose estimate lies within the margin; the best
// and its destination out (dest comes in as the former sister: 0 takes the first estimate).
double autowt_exact_candidates(double current, saved_move_rec* end, saved_move_rec** best,
                               int reroot, int* dest);
// The drift's random acceptance of a candidate worse than the current score.
bool autowt_drift_accepts(double score, double current);
// Bit k of the support rows from the clip copy of the whole tree (a clade beside terminal 0).
void autowt_whole_tree_bits(int k);
// The default store hook of auto-weighted swapping: stores the trees of the candidates; 1 when
// the best candidate's tree was stored already and suboptimal is 0.
int autowt_store_moves(saved_move_rec* end, saved_move_rec* best, int r, int y, int o);
// One flag per node of the tree of candidate k (1 supported).
void autowt_mark_supported_for_move(const int32_t* tree, int32_t* flags, int k);
int autowt_map_char(int tree_number, int character);
int autowt_count_changes(int direction, int character, uint32_t from, uint32_t to,
                         const int32_t* tree);
// One flag per node: 1 supported, 0 to be collapsed; the tree scored in search mode just before.
void autowt_mark_supported_nodes(const int32_t* tree, int32_t* flags);
// Swapping of a packed tree in place: tbr 1 TBR, 0 SPR; mode 0 stores no other trees, a
// positive mode stores those within the suboptimal allowance. Returns the final score.
double autowt_swap(int32_t* tree, int first_tree, int mode, int tbr);
// The perturbation phase of the ratchet and drift: accepts moves within the tolerance (or,
// drifting, within suboptimal); at most max_moves accepted moves (0 no limit); percent of the
// nodes clipped (0: until a whole round of clips finds nothing).
void autowt_perturb_swap(int32_t* tree, int drift, int max_moves, int percent);
// Terminals below every node of the two-child form (lef, rig) from the root.
void autowt_subtree_sizes(int32_t* sizes);
// Parallel TBR under auto-weighted optimization. autowt_ptbr_score scores the tree being
// swapped and sets up its tables for the clips (first: installs it as autowt_swap does, mode
// 0), again after every move made; autowt_ptbr_clip finds the best move of the clade of x as
// autowt_swap's clip does, without making it: the clade goes back, and with a move that lowers
// the score (1) its reroot point, destination (0: the clade beside terminal 0) and score.
double autowt_ptbr_score(int32_t* tree, int first);
int autowt_ptbr_clip(int32_t* tree, int x, int* reroot, int* dest, double* score);

}  // namespace zem
