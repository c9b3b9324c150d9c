// The tree and node functions of the program's own script library ("library_x.h"): their
// handlers, the checks of tree, node and taxon numbers they share, and the running of a
// script function named by a script (the iterators' callbacks).
#pragma once
#include "cscript/cs_lib_x.h"
#include "cscript/cscript_state.h"
#include "data/data.h"
#include <cstdint>

namespace zem {

// ---- shared checks (each ends the script at the call when it fails) ----
void xlib_check_data(const cs_node* call);
void xlib_check_tree(int tree, const cs_node* call);
void xlib_check_node(int tree, int node, const cs_node* call);
void xlib_check_taxon(int taxon, const cs_node* call);
// The integer values of the arguments from position `from` on (doubles truncated), at most 15;
// returns their number.
int xlib_gather_ints(const cs_node* call, const cs_value* a, const uint8_t* cls, int nargs,
                     int from, int* out);
// Refuses an array the script passed whole (argument arg of the call) that holds fewer than
// need values (what names them: "nodes", "taxa"...), before anything is read from it or written
// into it; the room behind a pointer is not known and passes.
void xlib_check_room(const cs_node* call, int arg, const char* fn, int need, const char* what);
// lef and sis of tree, in the order of drawings when node numbering is honoured.
void xlib_child_lists(const int32_t* tree);
// The count of the last list a list writer made ("listsize").
void xlib_set_listsize(int n);
// The node count of a stored tree (its root entry).
inline int xlib_node_count(const int32_t* tree) { return tree[nt] & 0x7FFFFFFF; }
// The predefined variables these functions refresh ("listsize", "Ntrees", "ntrees",
// "percswap").
extern double dP_listsize, dP_Ntrees, dP_trees_in_mem, dP_percswap;

// ---- long iterations ----
// One step of an iterator (a callback run, or a set counted without one). Every few thousand
// steps it polls for interruptions as the script's loops do: an interruption unwinds the run,
// reported at the call; past the time-out the run ends as exit() ends it.
void xlib_iteration_step(const cs_node* call);

// ---- callbacks ----
// A script function called back by an iterator with one or three int arguments. The call is
// compiled once, from the text "name(args);" under the file name "CallerFunction", and run
// with new argument values each time; the function's "return" value steers the iterator
// (return_val_hook, 1 for a void function).
struct xlib_callback_rec {
    char name[64];
    int nargs;
    const cs_node* at;  // the iterator's call
    cs_stmt* stmt;
    cs_node* argnode[3];
    int32_t* cells;  // the hidden argument cells when the arguments are not plain constants
};
// The value of return_val_hook an iterator found, put back on its way out: a callback that
// runs an iterator and returns no value then reads as 1 to the iterator that called it, not
// as whatever the inner iterator's last callback returned.
struct xlib_hook_keeper {
    int was = return_val_hook;
    xlib_hook_keeper() = default;
    xlib_hook_keeper(const xlib_hook_keeper&) = delete;
    xlib_hook_keeper& operator=(const xlib_hook_keeper&) = delete;
    ~xlib_hook_keeper() { return_val_hook = was; }
};
// Name checks ("Name of user function to call can't be NULL", "... too long ...").
void xlib_callback_start(xlib_callback_rec& cb, const char* name, int nargs, const cs_node* call);
int xlib_callback_run(xlib_callback_rec& cb, int a0, int a1 = 0, int a2 = 0);
}  // namespace zem
