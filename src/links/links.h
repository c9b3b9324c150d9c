// Character links: the tables of link definitions, the complexes formed from them, their
// recoded states and cost matrices, and the entries other subsystems call.
#pragma once
#include <cstdint>

namespace zem {

// ---------------------------------------------------------------------------------------------
// Link definitions (one table per character, the character being the owner or dependent)

// kind: 0 static rule, 1 dynamic "[ ]", 2 dynamic "[[ ]]", +4 when a term is a change, 8 serial.
constexpr uint32_t LINK_SERIAL = 8;

struct link_def_rec {
    uint32_t kind;
    uint32_t mode;             // homology bits of dynamic links; streak states of serial sets
    uint32_t start_exclusion;  // states a dependent cannot take on becoming applicable
    uint32_t from_set;
    uint32_t to_set;
    int32_t n_sup;
    int32_t* sup;
    int32_t penalty;   // also the threshold V of serial homologs
    uint32_t allowed;  // 0: the owner is inapplicable when the condition holds
    char* cond;
    uint8_t** sup_sets;  // celldim-byte state sets; empty means inapplicable
    uint8_t** sup_from_sets;
    uint32_t change_mask;
    int32_t n_sons;
    int32_t* sons;
    uint8_t** son_sets;
    char* son_cond;
    uint16_t check_memo;
};

struct link_entry_rec {
    int8_t count;
    uint8_t saved_count;
    link_def_rec* defs;
};

// User costs of combinations ("xlinks :"); state codes 127 any, 255 inapplicable.
constexpr uint8_t UCOST_ANY = 127;
constexpr uint8_t UCOST_INAPP = 255;
struct user_cost_entry {
    int32_t ch;
    uint8_t from;
    uint8_t to;
};
struct user_cost_rec {
    int32_t n_entries;
    int32_t cost;
    int8_t cost_kind;  // 0 absolute, 1 penalty, -1 reward
    uint8_t applies;
    user_cost_entry* entries;
};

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

// Codes of member states in a recoded state: a state, -1 inapplicable, a new state of an
// unobserved applicable with this bit.
constexpr int32_t NEW_STATE_BIT = 0x4000000;
// Largest cost, penalty or threshold accepted from the user: sums of them stay far from
// overflowing and from the impossible-cost sentinel.
constexpr int32_t MAX_LINK_COST = 1000000;

// Link state (defaults in the comments).
extern link_entry_rec* LinkList;
extern int32_t xlinks_allowed;  // 0: links off
extern int allow_ambaln;
extern int disable_existing_links;
extern int have_xlinks, have_logical_rules, have_serial_homologs, have_some_inapplicables;
extern int have_ambaln, have_some_ambaln, have_asym_nuclei;
extern int can_read_links_as_names;
extern int compact_recoding;            // 1
extern int penalty_handling;            // 1
extern int keep_uninfos_up;             // 0
extern int auto_correct_unobs_applics;  // 0
extern int ignore_invariant_chars;      // 0
extern int max_nucusercosts;            // 24
extern int dependence_model, allow_covariation;
extern int n_comp_defd;  // sets of ambiguous homology defined
extern int32_t iternucrecstag;
extern int32_t* antiambaln;

extern int32_t inappnucs;  // number of complexes
extern int32_t* isinnuc;   // per character its complex, -1 none
extern xnuc_rec* xnuc;
// Complexes on a tree, per complex and node: the node's possible recoded states (bit sets of
// num_words words) and the cost of each recoded state there (0: compatible); per character
// its place among its complex's members. Null until complexes are scored on trees.
extern uint32_t*** xmatrix;
extern int32_t*** xcost_matrix;
extern int32_t* ismembnum;
extern int32_t* membstates;
extern uint8_t* add_state_to_unobsapp;  // also char_dep_model
extern uint8_t*& char_dep_model;
extern user_cost_rec** nucusercosts;
extern int8_t* numuscosdefs;
extern uint16_t** unobsapps;
extern uint16_t* sumunobsapps;
extern uint32_t inapstate_is;

// Packing flags.
extern int pack_for_a_search, permanent_storage, must_chk_triang, skip_trian_check;
extern int skip_the_storing, handle_unobs_applics, record_possible_states;
extern int warn_some_vodu_error, warnd_hard_rules, warnd_funny_rates_case, warnd_trianineq;

// ---------------------------------------------------------------------------------------------
// Tables and state (links_state.cpp)
link_entry_rec* alloc_link_tables(int n);
int scan_link_types();
void links_rebuild();
void links_unlink(int list_follows);
void restore_link_codes();
void serial_link_fixup();
void warn_links_min_homoplasy();
// Makes c depend on sup alone: c is inapplicable when sup is in state 0 or inapplicable.
void reset_link_condition(int sup, int c);
// Ends the command when links are in force; what names the refused operation.
void links_option_guard(const char* what);
void check_link_name_chars(int check_states);
// The label "N" or "N (name)" of a character for messages, in cmdname.
const char* link_char_name(int c);
uint32_t link_set_get(const uint8_t* set);
void link_set_put(uint8_t* set, uint32_t bits);

// Reading definitions (link_parser.cpp)
extern int rdsinglevel;
void read_links();
int read_link_char();
uint32_t read_link_state_name(int c);
uint32_t read_link_states(int c);

// The commands (xlinks_cmd.cpp, link_costs_cmd.cpp, vlinks_cmd.cpp, links_listing.cpp)
void cmd_xlinks();
void cmd_vlinks();
void read_complex_user_costs();
void list_complex_user_costs();
void read_serial_homologs();
// Reads a value of a cost, penalty or threshold: refused above MAX_LINK_COST.
void check_link_cost(int value);
void print_link_char_label(int c);
void print_link_state_label(int c, int s, int wide);
void print_link_state_narrow(int c, int s);
// The symbol of state s of character c in its type's table (discrete, DNA or protein).
char link_state_symbol(int c, int s);
int nuc_num_states(int n);
void list_links_summary();
// "Summary:" and the characters of every complex, with each one's primary character or not.
void print_complex_summary(int with_top);

// Packing (pack_complexes.cpp, recode.cpp, combinations.cpp, complex_costs.cpp)
void pack_complexes();
// pack_complexes without its test of the optimization lock.
void pack_complexes_unlocked();
void pack_complexes_driver();
int taxon_fits_complex(int k, int t, int c);
int complex_compares_chars(int k);
// Checks the terminals and sets up the per-node tables before complexes are scored; the
// scoring of complexes fills it.
void check_before_optimization();
int evaluate_condition(const char*& pt);
void enumerate_complex_combinations();
void add_terminal_combinations();
void build_complex_costs(int k);
int complex_min_steps(int k, const int32_t* member_costs);
void compact_complex_links(int k);
void add_unobserved_applicable_states();

// The collapsing rules' question to the complexes of ambiguous homology (code 1, 2 or 3 as the
// modes of ambaln_branch_supported), and the clearing of the member cells at internal nodes.
int nuc_xmatrix_setup(int code, int node, int ancestor);
void reset_all_nuc_values(const int32_t* tree);

// Complexes that hold a set of ambiguous homology (one mark per complex, links_rebuild), and
// the preliminary sets (least down-pass cost) of their nodes on the tables of full
// optimization, kept by collapsing rule 1 before the final pass (nuc_kernels.cpp).
extern uint8_t* nucis_ambaln;
extern uint32_t*** tmpbuf_xmat;
void ambaln_keep_preliminary_sets();
// The collapsing rules' test of the branch from node to its ancestor on the sets of full
// optimization: mode 1 rule 1, 2 "amb", 3 rule 3; 1 when some such complex supports it.
int ambaln_branch_supported(int mode, int node, int anc);
// The least cost of the branch from node to its ancestor over those complexes' final sets.
int ambaln_branch_cost(int node, int anc);
// "charalnto": the character to which character c is aligned in recoded state s of its
// complex (the complexes prepared): c itself at the first level of a set, -1 outside sets or
// when not aligned in s; a state outside the complex stops with the error exit.
int ambaln_aligned_to(int c, int s);

}  // namespace zem
