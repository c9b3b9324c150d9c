// The run flags every layer reads: whether a search or resampling is running, the suboptimal
// range in force, the sector recursion depth; and the search room's entries the lower rooms
// call through. Declarations only; the owners define them.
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

// Depth of the sectorial search recursion (0 outside one), and whether the user's own
// instructions run for the sectors.
extern int ss_recurse_level;
extern int use_user_ss_insts;

// What the lower rooms need of the search room, filled in by it (search/schsup/search_frame.cpp)
// so that the command loop, the error path and the readers do not reach into search/.
struct search_hooks_row {
    // Before every command handler, and after every command and every error.
    void (*prepare_search_command)(void (*handler)(), int next_char);
    void (*end_search)();
    // The error path: the resampling weights and trees put back, every sector level left
    // (outer_level_trees: the outermost level's buffer, its nt and number of trees).
    void (*restore_sample_weights)();
    int (*leave_sector_recursion)();
    int32_t** (*outer_level_trees)(int* nt_out, int* count_out);
    // Counters and collapse rule as a search sets them, for commands that only optimize.
    void (*init_search_state)();
    // The search defaults that depend on the number of taxa (a new data set was read).
    void (*set_search_defaults_for_ntax)();
};
extern const search_hooks_row search_hooks;

// In a slave ends the command: "<command> - action not valid within slave tasks".
void reject_in_slave();
// The parallel room's entries the lower rooms call, filled in by it (parallel/parallel_state.cpp):
// ending every job and leaving parallel mode (nothing outside it) before a new data set.
struct parallel_hooks_row {
    int (*close_parallel_mode)();
};
extern const parallel_hooks_row parallel_hooks;

// The taxonomy room's entry the data readers call, filled in by it (taxonomy/taxonomy_state.cpp):
// the taxonomy taken from the taxon names of a new data set.
struct taxonomy_hooks_row {
    void (*taxonomy_from_names)(int rebuild);
};
extern const taxonomy_hooks_row taxonomy_hooks;

// The data room's entries the interpreter calls, filled in by it (data/data_state.cpp): every
// character active again after a computation hid all but one, and the node labels forgotten
// when their rows go with the arena.
struct data_hooks_row {
    void (*restore_characters)();
    void (*forget_data_labels)();
};
extern const data_hooks_row data_hooks;

// The help room's entry the command loop calls, filled in by it (help/help_texts.cpp): the
// title and text of the command named by current_command ("?" after a command word).
struct help_hooks_row {
    void (*print_command_help)();
};
extern const help_hooks_row help_hooks;
}  // namespace zem
