// The complexes of linked characters as the engine's passes read them: the complex's record,
// the tables of complexes on a tree, the links flags the packing and scoring test, and the row
// through which the links room packs and scores complexes. Declarations only; links/ defines them.
#pragma once
#include <cstdint>

namespace zem {

// One complex of linked characters.
struct xnuc_rec {
    int32_t num_members;
    int32_t total_weight;
    int32_t num_states;
    int32_t num_words;
    int32_t max_discount;
    int32_t* member_list;
    int32_t** cost_rows;
    int32_t** member_states;
    int32_t min_steps;
    int32_t new_state_steps;
    double informative_ratio;
    double nuc_concavity;
    double nuc_concavity_ratio;
    double cur_length;
    double last_score;
    int32_t iw_set;
    int32_t primary_char;
    uint8_t root_flag;
    int32_t internal_steps;
    int32_t saved_internal_steps;
};

extern int32_t xlinks_allowed;  // 0: links off
extern int disable_existing_links;
extern int have_xlinks, have_logical_rules, have_some_inapplicables;
extern int have_ambaln, have_asym_nuclei;
extern int32_t* antiambaln;

extern int32_t inappnucs;  // number of complexes
extern int32_t* isinnuc;   // per character its complex, -1 none
extern xnuc_rec* xnuc;
// Complexes on a tree, per complex and node: the node's possible recoded states (bit sets of
// num_words words) and the cost of each recoded state there (0: compatible). Null until
// complexes are scored on trees.
extern uint32_t*** xmatrix;
extern int32_t*** xcost_matrix;

// Sum of the integer parts of the complexes' down-pass results on the current tree.
extern double score_in_all_nuclei;

// The links room's work on complexes as the engine calls it, filled in by links/complex_opt.cpp:
// packing the complexes (and rebuilding the links first, checking the terminals' rules before
// a search), the per-character passes of full optimization for a member of a complex (the first
// member met scores the whole complex), the clearing of the complexes' scores and of their
// members' cells at internal nodes, the weights of complexes under extended implied weighting,
// the optimization's test of a terminal against a recoded state, and the switch of the tables
// of complexes to a sector's. None is called per candidate move or per node.
struct complex_row {
    void (*pack_complexes)();
    void (*links_rebuild)();
    void (*check_rules_before_search)();
    double (*member_downpass)(const int32_t* tree, int c);
    void (*member_uppass)(const int32_t* tree, int c);
    void (*reset_nuc_scores)();
    void (*reset_all_nuc_values)(const int32_t* tree);
    void (*nuc_vodu_sets)();
    bool (*terminal_fits_nuc_state)(int k, int t, int s);
    void (*nuc_sector_copy_costs)();
};
extern const complex_row complex_calls;

}  // namespace zem
