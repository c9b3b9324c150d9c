// C-script state. No script can run until the interpreter exists, so cscript_fail is never
// reached; it unwinds like any error if it were.
#include "cscript/cscript.h"
#include "interp/errors.h"

namespace zem {

int running_cscript = 0;
int doing_cscript_progress = 0;
int use_treelist_from_cscript = 0, use_charlist_from_cscript = 0, use_taxlist_from_cscript = 0;
int save_tablevals_to_cscript = 0;
int ParseStateWas = 0;

void cscript_reset_flags() {}
void safe_mem_free_all(int) {}
void clear_c_swap() {}
void cscript_fail(int, const char*) { throw unwind{}; }

}  // namespace zem
