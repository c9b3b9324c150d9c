// The link tables, complexes and packing flags other layers read and set: the records and
// their state only. Declarations only; links/ defines them.
#pragma once
#include <cstdint>
#include "engine/complex_state.h"
#include "interp/run_state.h"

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

// Codes of member states in a recoded state: a state, -1 inapplicable, a new state of an
// unobserved applicable with this bit.
constexpr int32_t NEW_STATE_BIT = 0x4000000;
// Largest cost, penalty or threshold accepted from the user: sums of them stay far from
// overflowing and from the impossible-cost sentinel.
constexpr int32_t MAX_LINK_COST = 1000000;

// Link state (defaults in the comments; the flags the engine reads: engine/complex_state.h).
extern link_entry_rec* LinkList;
extern int allow_ambaln;
extern int have_serial_homologs, have_some_ambaln;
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

// The complexes (their records, the tables of them on a tree and the flags the engine reads:
// engine/complex_state.h); per character its place among its complex's members.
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
extern int handle_unobs_applics, record_possible_states;  // skip_the_storing: run_state.h
extern int warn_some_vodu_error, warnd_hard_rules, warnd_funny_rates_case, warnd_trianineq;

// The links room's entries the lower rooms call, filled in by it (links/links_state.cpp): the
// link tables of a new data set, the scans and rebuilds after the links or the characters
// change, the codes put back after an error, and the guard of options links exclude.
struct links_hooks_row {
    link_entry_rec* (*alloc_link_tables)(int n);
    int (*scan_link_types)();
    void (*links_rebuild)();
    void (*links_unlink)(int list_follows);
    void (*restore_link_codes)();
    void (*reset_link_condition)(int sup, int c);
    void (*links_option_guard)(const char* what);
    void (*pack_complexes)();
};
extern const links_hooks_row links_hooks;
}  // namespace zem
