// The frame every search command runs in: its preparation and the clean-up after every
// command.
#pragma once
#include <cstdint>

namespace zem {

extern int jaking;            // resampling replicates are running
extern int doing_a_search;
extern double suboptimal, relative_suboptimal;
extern int skip_the_storing;

int prepare_search_command(void (*handler)(), int next_char);
void end_search();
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
