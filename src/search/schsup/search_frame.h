// The frame every search command runs in: its preparation and the clean-up after every
// command.
#pragma once
#include <cstdint>

namespace zem {

extern int jaking;  // resampling replicates are running
extern int doing_a_search;
extern double suboptimal, relative_suboptimal;
extern int skip_the_storing;

int prepare_search_command(void (*handler)(), int next_char);
// After every command and every error: when a search packed the data, puts back what it
// changed (taxon numbering of the stored trees, ntax, maxtrees, the packed state).
void end_search();
// The state every search starts from: rearrangement counters zeroed (outside a sector
// recursion), no table header printed yet, the drivers' flags cleared, real_maxtrees and the
// collapse rule of the search taken from the settings in force.
void reset_search_state();
// For commands that optimize trees without searching: counters and collapse rule as a search
// sets them, the data and trees packed, then the trees renumbered back (the data stay packed).
void init_search_state();

// State of the running search.
extern int no_reports_yet;        // the progress table has not printed its header yet
extern double overall_bestscore;  // best score of the search; -1.0 none yet
extern int xmulting;              // the handler is the combined driver
extern int autoxmulting, perturbating, emulating_tradrat;
extern int sub_replication;  // sub-replication of the combined driver; -1 none
extern double last_record;   // progress_clock() of the last row forced by time
extern double startscore;    // best score of the stored trees after check_trees
// The capacity of the tree buffer when the search started (searches may lower maxtrees).
extern int real_maxtrees;
// Set when implicit enumeration leaves its own packing behind; end_search releases it.
extern int out_of_new_ienumcom;

// The working form of a tree of ntax terminals in packed numbering: lef, rig, sis (the two
// children of a node are each other's sis) and nodfork (children per node); absent taxa are
// left out. The tree must be binary.
void anc_to_lrs(const int32_t* tree);
// The internal nodes of that form in level order from the root (first child before second)
// into list, and tnodsize of each from its children (terminals already hold 1); returns the
// number listed.
int make_nodlist(int32_t* list);
void restore_sample_weights();

extern int allow_all_commands;  // replicate texts may run any command
// Ends the command when resampling runs and not every command is allowed then.
void check_not_resampling();
// The trees found so far by resampling, for automatic saving.
extern int autosave_num_jak_trees;
extern int32_t** autosave_jak_trees;

// Sets the search defaults that depend on the number of taxa (a new data set was read).
void set_search_defaults_for_ntax();
}  // namespace zem
