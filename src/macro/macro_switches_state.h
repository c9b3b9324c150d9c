// The macro language's switches and runner flags that the interpreter and other layers read
// and set. Declarations only; macro/ defines them.
#pragma once
#include <cstdint>

namespace zem {

extern unsigned char domacros;  // macros on
// Loop passes still allowed (-1: no limit); the fuzzing harness bounds the loops of its runs.
extern long macro_loop_budget;
extern unsigned char menuing;  // the menu mode; 2 after an interruption
extern int doing_user_progress;
extern int use_menuscopes;
extern int disallowing;  // goto is skipping text: no expansion
extern int addatvar;
extern int highest_varname;
extern int write_tables_to_arrays;  // the next table goes into the user array, unprinted

// Read and set by the nested instruction runners and "runc".
extern int num_defdvarnames;         // variable names declared so far
extern int ignore_dollars;           // "$" is an ordinary character (goto skipping text)
extern char** cursinsts;             // the stored body of each iterator level
extern int curse_recs_level;         // iterator bodies now running
extern int gkeep_reconstructing;     // the innermost iterator may go on
extern int now_doing_iternucrecs;    // complex reconstructions are being iterated
extern int allow_hold_for_forfiles;  // set by "forfiles" before each pass
extern int allow_hold_changes;

// The macro room's receivers of printed tables' values (while write_tables_to_arrays is set),
// filled in by it (macro/table_arrays.cpp) for the table printers.
struct macro_table_hooks_row {
    void (*copy_int_table_to_array)(int count, const int32_t* values);
    void (*copy_double_table_to_array)(int count, const double* values);
};
extern const macro_table_hooks_row macro_table_hooks;
}  // namespace zem
