// C-script state. No script can run until the interpreter exists, so cscript_fail is never
// reached; it unwinds like any error if it were.
#include "cscript/cscript.h"
#include "interp/errors.h"

namespace zem {

int running_cscript = 0;
int doing_cscript_progress = 0;
int use_treelist_from_cscript = 0, use_charlist_from_cscript = 0, use_taxlist_from_cscript = 0;
unsigned char *treelist_from_cscript = nullptr, *charlist_from_cscript = nullptr,
              *taxlist_from_cscript = nullptr;
int save_tablevals_to_cscript = 0;
int ParseStateWas = 0;

void cscript_reset_flags() {}
void safe_mem_free_all(int) {}
void clear_c_swap() {}
void collect_int_values(int, const int32_t*) {}
void collect_double_values(int, const double*) {}
void cscript_fail(int, const char*) { throw unwind{}; }

int cscript_console_file = 0;
int safe_cscript_mem = 5000;
void cscript_export_state() {}
void close_script_dir() {}
void safe_mem_init() {}

void cscript_library_help(int) {
    error_exit("Sorry, C-scripts are not available in this version");
}

// No interpreter yet: the run is refused before any script state changes hands, so the
// caller's "script running" mark is taken back first.
void run_cscript(int, char**) {
    running_cscript = 0;
    error_exit("Sorry, C-scripts are not available in this version");
}

}  // namespace zem
