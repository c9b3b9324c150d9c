// The run flags every layer reads: whether a search or resampling is running, the suboptimal
// range in force, the sector recursion depth. Declarations only; the owners define them.
#pragma once
#include <cstdint>

namespace zem {

extern int jaking;  // resampling replicates are running
extern int doing_a_search;
extern double suboptimal, relative_suboptimal;
extern int skip_the_storing;

extern int allow_all_commands;  // replicate texts may run any command
// Ends the command when resampling runs and not every command is allowed then.
void check_not_resampling();
// The trees found so far by resampling, for automatic saving.
extern int autosave_num_jak_trees;
extern int32_t** autosave_jak_trees;

// Depth of the sectorial search recursion (0 outside one).
extern int ss_recurse_level;
}  // namespace zem
