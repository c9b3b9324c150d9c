// The frame every search command runs in: its preparation and the clean-up after every
// command.
#pragma once
#include <cstdint>
#include <initializer_list>
#include "engine/frame_tree_form.h"
#include "interp/run_state.h"

namespace zem {

// Runs before every command handler (the command loop passes next_char 0 and the frame peeks
// the character after the command word itself; stored command strings, sectors, slaves and
// other nested callers pass ';'). Does nothing without data, for exit/quit/zzz, xread and
// tread, for the settings-only form (the command word followed by ':'), for "tfuse/" and for
// commands that are no searches. For the search commands "bbreak", "tfuse", "mult",
// "ratchet", "rebuild", "ienum", "qnelsen", "drift", "sectsch", "pfijo", "xmult" and
// "resample": resets the search state (counters, table header, collapse rule, real_maxtrees),
// remembers ranseed, prepares and packs the stored trees and the data (not for "resample"),
// trims a fractional suboptimal where it cannot apply, and then either re-scores, collapses
// and filters the stored trees with check_trees ("bbreak", "mult", "ratchet", "rebuild",
// "drift", "ienum", "qnelsen", "xmult" with trees in memory: overall_bestscore is their best
// score) or keeps the buffer as it is with empty check buckets and overall_bestscore -1.0
// ("tfuse", "sectsch", "pfijo", "resample", and any search of an empty buffer). Leaves
// doing_a_search 1. Errors end the command; end_search then puts everything back.
// Handlers are recognised through their rows in the command table.
void prepare_search_command(void (*handler)(), int next_char);
// After every command and every error: when a search packed the data, puts back what it
// changed (taxon numbering of the stored trees, ntax, the packed state, and maxtrees from
// real_maxtrees, which is then set to 0 so that a later command cannot undo a capacity
// changed in between); the seed a search command started with is put back whatever happened
// to the search.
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

void restore_sample_weights();
// Leaves ranseed as it is at the next end_search: the error path of resampling puts back
// the seed of the run, which a search inside a replicate must not overwrite with its own.
void forget_search_seed();
// The seed the search command in force started with, and whether it is still to be put back
// (a sector recursion keeps the outer command's pair while inner commands run).
extern int saved_ranseed;
extern int ranseed_held;

// Entries hinod-1 down to 0 of a stored tree into anx without collapse marks; returns anx.
int32_t* schgettree(const int32_t* tree);
// Copies the hinod entries of a packed tree.
void copy_tree_vector(const int32_t* src, int32_t* dst);


// Int settings a run changes for its own time (fusing and hybridization show the size of their
// set as trees_in_mem), given back at the end of the scope or, when an error ends the run,
// first thing in the error recovery: before end_search unpacks the stored trees, and before
// the recovery hook that was in force when the scope began (runs may nest).
class run_values_scope {
public:
    run_values_scope(std::initializer_list<int*> values);
    ~run_values_scope();
    // The error recovery gave the values back already.
    bool recovered() const { return recovered_; }
    run_values_scope(const run_values_scope&) = delete;
    run_values_scope& operator=(const run_values_scope&) = delete;

private:
    static constexpr int max_values = 6;
    int* where_[max_values];
    int kept_[max_values];
    int count_ = 0;
    void (*outer_hook_)();
    run_values_scope* outer_run_;
    int unwinding_;
    bool recovered_ = false;
    void give_back();
    static void recover();
    static run_values_scope* innermost;
};

// nt and nodz as a tree of the packed taxa has them (ntax terminals) for the scope's
// duration, put back also when an error ends it (before end_search renumbers the stored
// trees back to all the taxa).
class packed_counts_scope {
public:
    packed_counts_scope();

private:
    run_values_scope counts_;
};

// The terminal counts of the groups of the tree constraint (constsz).
void tree_constraint_sizes();
// The strict consensus of two trees imposed as the tree constraint of a search phase (ratchet,
// drift, xmult). alloc_consensus_constraint saves the user's constraint switches and takes the
// arrays (low end of the arena; nothing while the combined driver runs automatically);
// impose_consensus_constraint makes the consensus of the two packed trees the hard constraint;
// restore_tree_constraints puts the user's constraint back (nothing before an allocation);
// release_consensus_constraint does so and forgets the arrays.
void alloc_consensus_constraint();
void impose_consensus_constraint(const int32_t* tree_a, const int32_t* tree_b);
// After alloc_consensus_constraint: any tree of the packed taxa (an ancestor vector whose root
// entry holds its node count, kept alive by the caller) as the hard constraint instead.
void impose_tree_constraint(int32_t* tree);
// The strict consensus of two packed trees without group tables: each node of the first
// stands when the second has a node of the same terminals; canonically numbered into out.
void consensus_of_two_lowmem(const int32_t* const* pair, int32_t* out);
void restore_tree_constraints();
void release_consensus_constraint();
// True while consensus-constraint arrays are taken (between an allocation and the release).
bool consensus_constraint_ready();

// "Note: some trees of different length may become identical if collapsed." when searches
// do not collapse by themselves under a rule of code 3 or more with suboptimal above 0.
void note_collapse_identical();
// "Constraints enforced during search." when constraints are in use.
void note_constraints_enforced();


// Sets the search defaults that depend on the number of taxa (a new data set was read).
void set_search_defaults_for_ntax();
}  // namespace zem
