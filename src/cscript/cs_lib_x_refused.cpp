// Rows of the script library whose functions this version does not have yet: each ends the
// script at the call with "Sorry, "NAME()" is not available in this version". A function that
// gets built loses its line here and gets its handler xlib_NAME elsewhere.
#include "cscript/cs_lib_x.h"

namespace zem {

#define CS_XLIB_REFUSED(fname)                                                                \
    CS_XLIB(fname) {                                                                           \
        (void)a, (void)cls, (void)nargs, (void)r;                                               \
        cs_fail_node(call, "Sorry, \"%s()\" is not available in this version", #fname);      \
    }


}  // namespace zem
