// The C-script interpreter as the rest of the program sees it.
#pragma once

namespace zem {

extern int running_cscript;
extern int doing_cscript_progress;
extern int use_treelist_from_cscript, use_charlist_from_cscript, use_taxlist_from_cscript;
extern int save_tablevals_to_cscript;

void cscript_reset_flags();
void safe_mem_free_all(int flag);
void clear_c_swap();
[[noreturn]] void cscript_fail(int parse_state, const char* message);
extern int ParseStateWas;

}  // namespace zem
