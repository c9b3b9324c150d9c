// The C-script interpreter's run state other layers read and set: whether a script runs, the
// lists it hands over, its current position. Declarations only; cscript/ defines them.
#pragma once
#include <cstdint>

namespace zem {

extern int running_cscript;
extern int doing_cscript_progress;
extern int use_treelist_from_cscript, use_charlist_from_cscript, use_taxlist_from_cscript;
// The lists a script hands over: one byte per item, non-zero when listed.
extern unsigned char *treelist_from_cscript, *charlist_from_cscript, *taxlist_from_cscript;
extern int save_tablevals_to_cscript;
// A script position: the name a text is reported under, its source (for the caret line), and
// the line and column. Library functions record the position of their call in ParseStateWas
// before they call into the program, so that a program error is reported there too.
struct cscript_parse_state_rec {
    const char* file;
    const char* source;
    int line, col;
};
extern const cscript_parse_state_rec* ParseStateWas;
// The value of the last "return" with a value (the callbacks of the script library read it).
extern int return_val_hook;
extern int cscript_console_file;  // the script is read inline from the current input
extern int safe_cscript_mem;      // allocations the tracked memory follows
// Fuzzing: refuse what rests on the script's own care, and stop after this many statements.
extern int cscript_confined;
extern long cscript_statement_limit;

// A script's exit(): thrown back to "runc", which ends the run as when main returns.
struct cscript_exit_unwind {};
// The poll of a script's long work (its loops, the library's iterators): an interruption
// unwinds the run as an error does; past the time-out, or when an execute file took over, the
// run ends as exit() ends it (cscript_exit_unwind).
void cscript_poll_interrupts();

// The script room's receivers of printed tables' values (while save_tablevals_to_cscript is
// set), filled in by it (cscript/cs_lib_x.cpp) for the table printers.
struct cscript_table_hooks_row {
    void (*collect_int_values)(int count, const int32_t* values);
    void (*collect_double_values)(int count, const double* values);
};
extern const cscript_table_hooks_row cscript_table_hooks;
}  // namespace zem
