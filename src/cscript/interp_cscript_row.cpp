// The row through which the interpreter calls the C-script interpreter: its flags and tracked
// memory reset after an error, a script failed at its position, its state handed to commands.
// Defines the row only.
#include "interp/interp_rows.h"
#include "cscript/cscript.h"

namespace zem {

extern const interp_cscript_row interp_cscript_calls = {
    cscript_reset_flags, safe_mem_free_all, clear_c_swap, cscript_fail, cscript_export_state,
};

}  // namespace zem
