// What the rest of the program reads and calls of the macro language: its switches, the
// expander's read pointer, the variable scope of input levels and the loop state.
#pragma once

namespace zem {

extern unsigned char domacros;   // macros on
extern unsigned char menuing;    // the menu mode; 2 after an interruption
extern int doing_user_progress;
extern int use_menuscopes;
extern int disallowing;          // goto is skipping text: no expansion
extern int addatvar;
extern int highest_varname;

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

}  // namespace zem
