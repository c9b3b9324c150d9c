// Auto-weighted optimization: every kind of state transformation of a character is weighted by
// its own number of occurrences on the tree. Settings and "slfwt" (autowt_settings.cpp), set-up
// (autowt_setup.cpp), the optimization of one character (autowt_optimize.cpp), the entry points
// for scores, mappings, counts and supported nodes (autowt_scores.cpp).
#pragma once
#include <cstdint>

namespace zem {

// ---- Settings ("slfwt") -----------------------------------------------------------------
extern int slfwt_exops, slfwt_setlim, slfwt_maxdist_above, slfwt_maxdist_below, slfwt_maxrepeat;
extern double slfwt_tolerance;
extern int slfwt_timeout, slfwt_verbose, slfwt_nopolymorphisms, slfwt_useminset, slfwt_maxtbr;
extern int numbackbuf;
extern double SLERRMARGIN;
extern int slfwt_autotune, slquickrat;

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
// mode 1 search, 0 report.
double autowt_tree_score(const int32_t* tree, int mode);
double autowt_char_score(const int32_t* tree, int character);
// The swapper's score of a candidate tree (search mode): a record whose clip-root set is 65535
// keeps its saved score (weight times its score on the tree being swapped), the others are
// optimized on the candidate.
double autowt_candidate_score(const int32_t* tree);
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
// Sets the clip-root set of every record for the clade of node x of tree.
void autowt_set_clip_root_sets(const int32_t* tree, int x);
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

}  // namespace zem
