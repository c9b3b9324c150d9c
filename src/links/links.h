// Character links: the tables of link definitions, the complexes formed from them, their
// recoded states and cost matrices, and the entries other subsystems call.
#pragma once
#include <cstdint>
#include "engine/nucleotide_search.h"
#include "links/links_state.h"

namespace zem {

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

// The clearing of the complexes' member cells at internal nodes. The collapsing rules' questions
// to the complexes of ambiguous homology are the engine's (engine/nucleotide_search.h).
void reset_all_nuc_values(const int32_t* tree);
// "charalnto": the character to which character c is aligned in recoded state s of its
// complex (the complexes prepared): c itself at the first level of a set, -1 outside sets or
// when not aligned in s; a state outside the complex stops with the error exit.
int ambaln_aligned_to(int c, int s);

}  // namespace zem
