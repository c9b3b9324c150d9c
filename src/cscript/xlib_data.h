// What the script library's data functions (characters, scores, steps, groups) share: the
// character check and the guards that put a switch back on every exit, errors included.
#pragma once
#include "cscript/cs_lib_x.h"
#include "data/taxa.h"
#include <cstdint>

namespace zem {

// The data check, then "wrong character number (expected 0-nc-1)".
void xlib_check_char(int c, const cs_node* call);

// While iternucrecs() walks a complex, the optimization memory is the walk's: a call made from
// its function reads the set-up as it stands and neither releases nor rebuilds it. The
// refusal for calls that would have to rebuild it (message given).
bool xlib_complex_walk_on();
void xlib_refuse_in_complex_walk(const cs_node* call, const char* what);
// Releases the optimization memory after a call that set it up, unless a complex walk owns it.
void xlib_release_optimization();

// Stored tree t as the optimization reads it: branches a search marked as collapsible (the
// top bit of their entries) are plain branches here. The copy lasts until the next call.
int32_t* xlib_plain_tree(int t);

// Leaves only character c active until the call ends; the activity comes back on every exit.
using xlib_activity_guard = one_character_active;

// The option text of a call as the current input source while a routine reads it, output
// off; the source and the output switch come back however the call ends.
struct xlib_option_input {
    unsigned char was_silent;
    bool pushed = false;
    // The text of argument `index` of the call.
    xlib_option_input(cs_node* call, const cs_value* a, int index);
    xlib_option_input(const xlib_option_input&) = delete;
    xlib_option_input& operator=(const xlib_option_input&) = delete;
    ~xlib_option_input();
};

}  // namespace zem
