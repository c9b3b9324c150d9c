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
[[noreturn]] void cscript_fail(int parse_state, const char* message);
extern int ParseStateWas;

// What "runc" and the runners need. A script's exit() throws cscript_exit back to "runc".
struct cscript_exit {};
extern int cscript_console_file;  // the script is read inline from the current input
extern int safe_cscript_mem;      // allocations the tracked memory follows
void cscript_export_state();
void cscript_library_help(int c);
void close_script_dir();
void safe_mem_init();
// Runs one script; in this version it refuses once the script would actually run.
void run_cscript(int argc, char** argv);

}  // namespace zem
