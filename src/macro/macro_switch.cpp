// Switching the macro language on and off: the block is carved, the variables start empty
// and gtch/ungtch become the macro reader; switching off gives the block back and returns
// the plain reader to where macro reading stopped. Also the entry step of macro commands.
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "macro/macro.h"
#include "macro/macro_expand.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "macro/macro_text.h"
#include <cstring>

namespace zem {

void macro_command_entry(const char* name) {
    if (std::strcmp(cmdname, name) != 0) error_exit("Unknown command:", cmdname);
    if (!domacros && std::strcmp(cmdname, "macro") != 0)
        error_exit(cmdname, "legal only when macros are enabled");
    no_time_report();
}

void macros_on() {
    carve_macro_block();
    set_input_heap_mark(macro_heap_top);
    domacros = 1;
    clear_variable_names();
    atloop = -1;
    gtch = macro_get_char;
    ungtch = macro_unget_char;
    macro_read_ptr = get_read_pos();
    num_defdvarnames = 0;
    highest_varname = 0;
    print_message("Macro language is ON");
    report_macro_use();
}

void macros_on_if_off() {
    if (!domacros) macros_on();
}

void set_macros_on_off(int on) {
    if (on) {
        macros_on_if_off();
        return;
    }
    // The bodies of iterators live in the block, as loop bodies do.
    if (domacros && (atloop >= 0 || curse_recs_level > 0 || macroswapping != 0))
        error_exit("Can't disconnect macros from within a loop!");
    print_message("Macro language is OFF");
    if (!domacros) return;
    close_all_input_files();
    free_macro_block();
    clear_variable_names();
    domacros = 0;
    set_read_pos(macro_read_ptr);
    gtch = getc_default;
    ungtch = ungetc_default;
}

void enable_macros_quietly() {
    if (domacros) return;
    bufstart = macro_read_ptr;
    unsigned char was = silent;
    silent |= 7;
    macros_on();
    silent = was;
}

macro_reading_suspended::macro_reading_suspended() {
    if (!domacros || gtch != macro_get_char) return;
    set_read_pos(macro_read_ptr);
    gtch = getc_default;
    ungtch = ungetc_default;
    suspended_ = true;
}

macro_reading_suspended::~macro_reading_suspended() {
    if (!suspended_) return;
    gtch = macro_get_char;
    ungtch = macro_unget_char;
    macro_read_ptr = get_read_pos();
}

}  // namespace zem
