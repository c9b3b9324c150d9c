// The C-script interpreter as the rest of the program sees it.
#pragma once
#include <cstdint>
#include "cscript/cscript_state.h"

namespace zem {

// Copy a table's values for the running script (while save_tablevals_to_cscript is set).
void collect_int_values(int count, const int32_t* values);
void collect_double_values(int count, const double* values);

void cscript_reset_flags();
void safe_mem_free_all(int flag);
void clear_c_swap();
// Reports a script error at a position (none: without one) and ends the run.
[[noreturn]] void cscript_fail(const cscript_parse_state_rec* where, const char* fmt, ...);

void cscript_export_state();
void cscript_library_help(int c);
void close_script_dir();
void safe_mem_init();
// Runs one script: argv[1] is its name (or the console text's), argv[2]... its arguments.
int run_cscript(int argc, char** argv);

}  // namespace zem
