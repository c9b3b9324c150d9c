// What the rest of the program reads and calls of the macro language: its switches, the
// expander's read pointer, the variable scope of input levels and the loop state.
#pragma once
#include <cstdint>

namespace zem {

extern unsigned char domacros;   // macros on
extern unsigned char menuing;    // the menu mode; 2 after an interruption
extern int doing_user_progress;
extern int use_menuscopes;
extern int disallowing;          // goto is skipping text: no expansion
extern int addatvar;
extern int highest_varname;
extern int write_tables_to_arrays;  // the next table goes into the user array, unprinted

void set_macro_float_digits(int n);
void enable_macros_quietly();
char* get_macro_read_pointer();
void set_macro_read_pointer(char* p);
int get_loop_level();
char* get_macro_heap_top();
int get_highest_variable();
void set_highest_variable(int n);
void set_file_loop_base(int loop_level, int shift);
void dename_file_variables(char* heap_mark);
void report_loop_error_line(int nested);
void abort_macro_loops();
void reset_reconstruction_level(int level);
// Stores a table's values into the user array chosen by "maketable".
void copy_int_table_to_array(int count, const int32_t* values);
void copy_double_table_to_array(int count, const double* values);

// Read and set by the nested instruction runners and "runc".
extern int num_defdvarnames;        // variable names declared so far
extern int ignore_dollars;          // "$" is an ordinary character (goto skipping text)
extern char** cursinsts;            // the stored body of each iterator level
extern int curse_recs_level;        // iterator bodies now running
extern int gkeep_reconstructing;    // the innermost iterator may go on
extern int now_doing_iternucrecs;   // complex reconstructions are being iterated
extern int allow_hold_for_forfiles; // set by "forfiles" before each pass
extern int allow_hold_changes;
int get_macroswaploop();
int get_endswap_flag();
void cmd_endswap();
void travtree_skip_descendants();
void forget_variable_names_from(int count);

}  // namespace zem
