// The C-script interpreter as the rest of the program sees it.
#pragma once
#include <cstdint>

namespace zem {

extern int running_cscript;
extern int doing_cscript_progress;
extern int use_treelist_from_cscript, use_charlist_from_cscript, use_taxlist_from_cscript;
// The lists a script hands over: one byte per item, non-zero when listed.
extern unsigned char *treelist_from_cscript, *charlist_from_cscript, *taxlist_from_cscript;
extern int save_tablevals_to_cscript;
// Copy a table's values for the running script (while save_tablevals_to_cscript is set).
void collect_int_values(int count, const int32_t* values);
void collect_double_values(int count, const double* values);

void cscript_reset_flags();
void safe_mem_free_all(int flag);
void clear_c_swap();
// A script position: the name a text is reported under, its source (for the caret line), and
// the line and column. Library functions record the position of their call in ParseStateWas
// before they call into the program, so that a program error is reported there too.
struct cscript_parse_state_rec {
    const char* file;
    const char* source;
    int line, col;
};
extern const cscript_parse_state_rec* ParseStateWas;
// Reports a script error at a position (none: without one) and ends the run.
[[noreturn]] void cscript_fail(const cscript_parse_state_rec* where, const char* fmt, ...);
// The value of the last "return" with a value (the callbacks of the script library read it).
extern int return_val_hook;

// A script's exit(): thrown back to "runc", which ends the run as when main returns.
struct cscript_exit_unwind {};
extern int cscript_console_file;  // the script is read inline from the current input
extern int safe_cscript_mem;      // allocations the tracked memory follows
void cscript_export_state();
void cscript_library_help(int c);
void close_script_dir();
void safe_mem_init();
// Runs one script: argv[1] is its name (or the console text's), argv[2]... its arguments.
int run_cscript(int argc, char** argv);
// Fuzzing: refuse what rests on the script's own care, and stop after this many statements.
extern int cscript_confined;
extern long cscript_statement_limit;

}  // namespace zem
