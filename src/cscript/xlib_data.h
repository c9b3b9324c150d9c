// What the script library's data functions (characters, scores, steps, groups) share: the
// character check and the guards that put a switch back on every exit, errors included.
#pragma once
#include "cscript/cs_lib_x.h"
#include "data/taxa.h"
#include <cstdint>

namespace zem {

// The data check, then "wrong character number (expected 0-nc-1)".
void xlib_check_char(int c, const cs_node* call);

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
