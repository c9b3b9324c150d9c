// The PVM functions pvm_transport.cpp calls, bound when it first calls one (library_loader.h):
// included there only, right after <pvm3.h>, whose declarations give the pointers their types.
// Leaving PVM does not open the library (a process that never joined has nothing to leave).
#pragma once
#include "parallel/library_loader.h"

#ifndef ZEM_PVM_SONAME
// Redirects PVM calls written in the ordinary way to function pointers taken from a shared library
// at run time. One list of names feeds the table macro, and the defines at the end turn each
// listed name into a member of that table, so the calling code needs no change. The order matters:
// the <pvm3.h> declarations first, then the table and leave, then the defines, which would
// otherwise rewrite the names inside them.
#define ZEM_PVM_SONAME "libpvm3.so.3"
#endif

// A function added here also needs a define at the end of the header; without it, a call would
// still name the library's own symbol and need it at link time.
#define ZEM_PVM_FUNCTIONS(X)                                                                       \
    X(pvm_setopt)                                                                                  \
    X(pvm_mytid) X(pvm_parent) X(pvm_config) X(pvm_spawn) X(pvm_initsend) X(pvm_pkint)             \
        X(pvm_pkuint) X(pvm_pkshort) X(pvm_pkbyte) X(pvm_pkdouble) X(pvm_pkulong) X(pvm_upkint)    \
            X(pvm_upkuint) X(pvm_upkshort) X(pvm_upkbyte) X(pvm_upkdouble) X(pvm_upkulong)         \
                X(pvm_bufinfo) X(pvm_getrbuf) X(pvm_send) X(pvm_mcast) X(pvm_probe) X(pvm_recv)    \
                    X(pvm_pstat) X(pvm_mstat) X(pvm_kill) X(pvm_exit) X(pvm_catchout)              \
                        X(pvm_tidtohost)

namespace zem::pvm_library {

// Supplies the functions(), bound and opened that the rest of the header uses.
ZEM_LIBRARY_TABLE(ZEM_PVM_FUNCTIONS, ZEM_PVM_SONAME, "PVM")

inline int leave() { return opened ? bound.pvm_exit() : PvmOk; }

}  // namespace zem::pvm_library

// The preprocessor does not expand a macro again inside its own expansion, so the second
// pvm_setopt stays a plain member name. The macros take no parameters, so the argument list at the
// call simply follows the pointer.
#define pvm_setopt ::zem::pvm_library::functions().pvm_setopt
#define pvm_mytid ::zem::pvm_library::functions().pvm_mytid
#define pvm_parent ::zem::pvm_library::functions().pvm_parent
#define pvm_config ::zem::pvm_library::functions().pvm_config
#define pvm_spawn ::zem::pvm_library::functions().pvm_spawn
#define pvm_initsend ::zem::pvm_library::functions().pvm_initsend
#define pvm_pkint ::zem::pvm_library::functions().pvm_pkint
#define pvm_pkuint ::zem::pvm_library::functions().pvm_pkuint
#define pvm_pkshort ::zem::pvm_library::functions().pvm_pkshort
#define pvm_pkbyte ::zem::pvm_library::functions().pvm_pkbyte
#define pvm_pkdouble ::zem::pvm_library::functions().pvm_pkdouble
#define pvm_pkulong ::zem::pvm_library::functions().pvm_pkulong
#define pvm_upkint ::zem::pvm_library::functions().pvm_upkint
#define pvm_upkuint ::zem::pvm_library::functions().pvm_upkuint
#define pvm_upkshort ::zem::pvm_library::functions().pvm_upkshort
#define pvm_upkbyte ::zem::pvm_library::functions().pvm_upkbyte
#define pvm_upkdouble ::zem::pvm_library::functions().pvm_upkdouble
#define pvm_upkulong ::zem::pvm_library::functions().pvm_upkulong
#define pvm_bufinfo ::zem::pvm_library::functions().pvm_bufinfo
#define pvm_getrbuf ::zem::pvm_library::functions().pvm_getrbuf
#define pvm_send ::zem::pvm_library::functions().pvm_send
#define pvm_mcast ::zem::pvm_library::functions().pvm_mcast
#define pvm_probe ::zem::pvm_library::functions().pvm_probe
#define pvm_recv ::zem::pvm_library::functions().pvm_recv
#define pvm_pstat ::zem::pvm_library::functions().pvm_pstat
#define pvm_mstat ::zem::pvm_library::functions().pvm_mstat
#define pvm_kill ::zem::pvm_library::functions().pvm_kill
// The one name not sent through functions(): leave returns PvmOk when the library was never
// opened, and calls the bound function otherwise.
#define pvm_exit ::zem::pvm_library::leave
#define pvm_catchout ::zem::pvm_library::functions().pvm_catchout
#define pvm_tidtohost ::zem::pvm_library::functions().pvm_tidtohost
