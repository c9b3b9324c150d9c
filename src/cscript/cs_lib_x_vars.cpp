// Script functions on the macro language's variables (vardec, vardel, getvardims, lastvardim,
// varget, varset), on names (name, namtonum), taxon matching (matchtax) and tables
// (disptable).
#include "cscript/cs_compile.h"
#include "cscript/cs_lib_x.h"
#include "data/data.h"
#include "data/groups.h"
#include "data/matrix_writer.h"
#include "display/display.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/runners.h"
#include "interp/startup.h"
#include "interp/tables.h"
#include "landmarks/landmarks.h"
#include "macro/macro.h"
#include "macro/macro_cmds.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "taxonomy/matchtax.h"
#include "taxonomy/taxonomy.h"
#include "trees/tree_tags.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cstring>
#include <vector>
#include <strings.h>

namespace zem {

// Implements script functions that reach into the program's own data: macro variables, names,
// taxon matching and tables. Handlers take fixed arguments from a[]; integers that follow are read
// into argstore, with their count in numvalargs. Handlers that need a command's parser build its
// text, push it as input and restore the global state they changed. getvardims leaves the sizes of
// one variable in my_vardims for lastvardim, so it has to be called first. name() returns the
// address of the shared junkstr buffer, so its next call overwrites the text.
int my_vardims[5];
// 1 asks for the same text, 0 for a prefix that ignores case. namtonum() sets it before each
// search by find_name_in_list().
int matchtype = 1;
const char* host_name_of(int n);

// ---- macro variables ----

CS_XLIB(vardec) {
    (void)r;
    // The integers after the name become the dimensions: name "x" with 3 and 4 builds "var: x[3 4
    // ]; return=; ".
    read_int_args_from_2nd(call, a, cls, nargs);
    // A declaration needs macros on; they are switched on here and stay on afterwards.
    if (!domacros) set_macros_on_off(1);
    const char* name = reinterpret_cast<const char*>(a[0].i);
    if (cs_null_address(name)) cs_fail_node(call, "NULL pointer dereference");
    std::string text = "var: ";
    text += name;
    if (numvalargs) {
        text += "[";
        char buf[24];
        for (int i = 0; i < numvalargs; ++i) {
            std::snprintf(buf, sizeof buf, "%i ", argstore[i]);
            text += buf;
        }
        text += "]";
    }
    text += "; return=; ";
    // The 8 spare bytes together with >= make XSTRING_SIZE - 9 the longest text accepted, as the
    // message says, so the closing null copied below fits too.
    if (text.size() + 8 >= XSTRING_SIZE) cs_fail_node(call, "text too long for the script library (%i bytes at most)", XSTRING_SIZE - 9);
    std::memcpy(xstring, text.c_str(), text.size() + 1);
    xlib_record_call(call);
    // the closing "return" closes the command level itself, which would also drop a
    // goto-on-error target of the command files around the script
    long long goto_level = error_goto_level;
    run_script_commands(xstring, ParseStateWas);
    error_goto_level = goto_level;
}

CS_XLIB(vardel) {
    (void)cls, (void)nargs, (void)r;
    const char* name = reinterpret_cast<const char*>(a[0].i);
    if (cs_null_address(name)) cs_fail_node(call, "NULL pointer dereference");
    // The name "-" gives the text "- ; " with no name in it, while a name such as "x" gives "- x;
    // ".
    std::string text = std::strcmp(name, "-") == 0 ? std::string("- ; ") : "- " + std::string(name) + "; ";
    unsigned char was_silent = silent;
    xlib_record_call(call);
    // The text becomes the input of cmd_var(), so it is pushed before the command and popped after
    // it.
    push_script_commands(text.c_str(), ParseStateWas);
    int was_base = file_loop_base;
    file_loop_base = atloop;
    // cmd_var() is called directly and not through the command reader, so the command word is set
    // by hand.
    std::snprintf(cmdname, CMDNAME_SIZE, "%s", "var");
    // The destructor puts file_loop_base back whenever the scope is left, by an exception too.
    struct restore_rec {
        unsigned char silent;
        int base;
        ~restore_rec() { file_loop_base = base; }
    } restore{was_silent, was_base};
    cmd_var();
    silent = was_silent;
    pop_script_input();
}

// The newest variable of that name, or -1.
static int xlib_find_variable(const char* name) {
    for (int i = num_defdvarnames - 1; i >= 0; --i) {
        // defdvarnames holds cell numbers, which index usvarname; cells without a name are passed
        // over.
        int v = defdvarnames[i];
        if (usvarname && usvarname[v] && std::strcmp(usvarname[v], name) == 0) return v;
    }
    return -1;
}

CS_XLIB(getvardims) {
    (void)cls, (void)nargs;
    if (macprotmod < 1)
        cs_fail_node(call, "Dimensions of ZEM variables recorded only under \"macro prot 1\" or more");
    const char* name = reinterpret_cast<const char*>(a[0].i);
    if (cs_null_address(name)) cs_fail_node(call, "NULL pointer dereference");
    int v = xlib_find_variable(name);
    if (v < 0) cs_fail_node(call, "No variable named \"%s\"", name);
    int d = var_dims(v);
    // All five slots are rewritten, so no size from an earlier call shows through. For a 3 by 4
    // variable they become 3, 4, 0, 0, 0 and the result is 2.
    for (int k = 0; k < 5; ++k) my_vardims[k] = k < d ? static_cast<int>(var_dim_size(v, k)) : 0;
    r->i = d;
}

CS_XLIB(lastvardim) {
    (void)cls, (void)nargs;
    int d = static_cast<int>(a[0].i);
    // The index counts from 0. Slots past the last dimension give 0, as do all of them before the
    // first getvardims().
    if (d < 0 || d > 4) cs_fail_node(call, "No variable has that many dimensions");
    r->i = my_vardims[d];
}

namespace {

// One copy between a variable and a script array: the variable's cells are read through the
// cell numbers its upper levels hold, each checked against the store, as references are.
struct xlib_transfer {
    cs_node* call;
    // The variable's cell number, which is also the first cell of its top level.
    int v;
    // At least 1 once the copy starts: a variable without dimensions is treated as one row of one
    // cell.
    int dims;
    int sizes[5];
    bool to_script;
};

// Copies the level depth, whose cells begin at first_cell. On an upper level each cell holds the
// number of the first cell one level down, and the same position of the script array holds the
// pointer to the inner array, so both sides descend together. The recursion ends at depth dims -
// 1, where the values are.
void xlib_transfer_level(const xlib_transfer& t, int depth, int first_cell, char* array) {
    if (cs_null_address(array)) cs_fail_node(t.call, "NULL pointer dereference");
    bool given = depth < numvalargs;
    // An index from the script pins this level to one position; a level without one is copied
    // whole. With sizes 3 and 4 and the single index 2, level 0 takes row 2 and level 1 copies
    // columns 0 to 3.
    int from = given ? argstore[depth] : 0, to = given ? argstore[depth] + 1 : t.sizes[depth];
    if (given && (from < 0 || from >= t.sizes[depth])) cs_fail_node(t.call, "Variable does not exist");
    for (int i = from; i < to; ++i) {
        // The sum is made in 64 bits, so a large cell number cannot wrap round before it is
        // compared with Maxvars.
        long long cell = static_cast<long long>(first_cell) + i;
        if (cell < 0 || cell >= Maxvars) cs_fail_node(t.call, "Variable does not exist");
        if (depth == t.dims - 1) {
            // The position is the same on both sides: a pinned index 2 uses element 2 of the
            // array, not element 0.
            double* slot = reinterpret_cast<double*>(array) + i;
            if (t.to_script) *slot = usvar[cell];
            else usvar[cell] = *slot;
        } else {
            // The number is checked while still 64 bits wide, before the cast to int could cut it
            // to a valid-looking one.
            long long sub = cell_as_number(static_cast<int>(cell));
            if (sub < 0 || sub >= Maxvars) cs_fail_node(t.call, "Variable does not exist");
            char* inner = reinterpret_cast<char**>(array)[i];
            xlib_transfer_level(t, depth + 1, static_cast<int>(sub), inner);
        }
    }
}

// The script's array must have the variable's shape as far as its type tells: a pointer for
// each upper level, doubles at the last (a void pointer anywhere tells nothing more), and an
// array passed whole must hold every position copied. Else the copy would read numbers as
// addresses or write past the array's end.
void xlib_check_array(const xlib_transfer& t, const cs_node* arg, const char* name) {
    const cs_type* at = arg ? arg->type : nullptr;
    // Without a pointer type there is nothing to compare, and the check ends with no complaint.
    if (!at || at->base != BtPointer) return;
    std::string shape = "double ";
    for (int d = 0; d < t.dims; ++d) shape += "*";
    const cs_type* e = at->from;
    // Follows the pointed-to types down. For two dimensions the argument must be a "double **": e
    // is a pointer at d = 0 and a double at d = 1.
    for (int d = 0; e && e->base != BtVoid; ++d, e = e->from) {
        bool last = d == t.dims - 1;
        if (last ? e->base != BtDouble : e->base != BtPointer)
            cs_fail_node(t.call, "Variable \"%s\" has %i dimensions: its values are copied through a \"%s\"",
                         name, t.dims, shape.c_str());
        if (last) break;
    }
    // Only the top level is measured. With index 2 given, 3 elements are needed; with none, the
    // whole first size. A negative room skips the comparison.
    int need = numvalargs ? argstore[0] + 1 : t.sizes[0], have = xlib_array_room(arg);
    if (have >= 0 && need > have)
        cs_fail_node(t.call, "Variable \"%s\" needs %i elements in the array, which has %i", name,
                     need, have);
}

// The common body of varget and varset; to_script sets the direction. Integers from the third
// argument on pick positions, outermost level first.
void xlib_transfer_values(cs_node* call, cs_value* a, const uint8_t* cls, int nargs, bool to_script) {
    read_int_args_from_3rd(call, a, cls, nargs);
    if (nofloats) {
        if (to_script) cs_fail_node(call, "Cannot copy from ZEM variables to C arrays under \"macfloat int\"");
        cs_fail_node(call, "Cannot copy from C arrays to ZEM variables under \"macfloat int\"");
    }
    const char* name = reinterpret_cast<const char*>(a[1].i);
    if (cs_null_address(name)) cs_fail_node(call, "NULL pointer dereference");
    int v = xlib_find_variable(name);
    if (v < 0) cs_fail_node(call, "Variable \"%s\" not found", name);
    // The first size starts as 1 for a variable without dimensions, whose single cell is v itself;
    // for others the loop below overwrites it.
    xlib_transfer t{call, v, var_dims(v), {1, 0, 0, 0, 0}, to_script};
    // A variable without dimensions still accepts one index. It has to be 0, because the level
    // copied has size 1.
    if (numvalargs > t.dims && !(t.dims == 0 && numvalargs == 1))
        cs_fail_node(call, "Variable \"%s\" has %i dimensions,\ncan't specify %i dimensions for transferring values ",
                     name, t.dims, numvalargs);
    if (t.dims == 0) t.dims = 1;
    else
        for (int k = 0; k < t.dims; ++k) t.sizes[k] = static_cast<int>(var_dim_size(v, k));
    // The check stands before the first copy, so an array of the wrong shape fails with both sides
    // untouched.
    xlib_check_array(t, call->args[0], name);
    xlib_transfer_level(t, 0, v, reinterpret_cast<char*>(a[0].i));
}

}  // namespace

CS_XLIB(varget) {
    (void)r;
    xlib_transfer_values(call, a, cls, nargs, true);
}

CS_XLIB(varset) {
    (void)r;
    xlib_transfer_values(call, a, cls, nargs, false);
}

// ---- names ----

namespace {

const char* xlib_group_name(char** names, bool defined, int n) {
    // The caller passes the group's own bit as defined, so a name still in the table for a group
    // whose bit is off is not returned.
    if (!defined || !names || !names[n]) return "undefined";
    return names[n];
}

void xlib_need_numbers(cs_node* call, int want) {
    if (numvalargs < want) cs_fail_node(call, "too few arguments");
    if (numvalargs > want) cs_fail_node(call, "too many arguments");
}

}  // namespace

CS_XLIB(name) {
    (void)r;
    read_int_args_from_2nd(call, a, cls, nargs);
    const char* opt = reinterpret_cast<const char*>(a[0].i);
    if (cs_null_address(opt)) cs_fail_node(call, "NULL pointer dereference");
    std::string out;
    char buf[64];
    // "dataset" takes no number and "state" takes two; the other options share the branch that
    // asks for exactly one.
    if (!std::strcmp(opt, "dataset")) {
        if (numvalargs) cs_fail_node(call, "too many arguments");
        out = datatag ? dataname : "NULL";
    } else if (!std::strcmp(opt, "state")) {
        xlib_need_numbers(call, 2);
        int c = argstore[0], s = argstore[1];
        if (!datatag) cs_fail_node(call, "No data file has been read!");
        if (c < 0 || c >= nc) cs_fail_node(call, "wrong character number (expected %i-%i)", 0, nc - 1);
        // A character with an entry of 0 or more in goestoland has its limit in gnumrecs at that
        // entry, not in its number of states.
        bool land = landnc && goestoland && goestoland[c] >= 0;
        if (land) {
            if (s < 0 || s >= gnumrecs[goestoland[c]]) cs_fail_node(call, "no such landmark in character");
            std::snprintf(buf, sizeof buf, "Land. %i", s);
        } else {
            if (s < 0 || s >= static_cast<int>(charcodes[c].num_states)) cs_fail_node(call, "no such state in character");
            std::snprintf(buf, sizeof buf, "State %i", s);
        }
        // buf already holds a substitute such as "State 2", used when any level of the name tables
        // is missing.
        out = charnames && statenames && statenames[c] && statenames[c][s] ? statenames[c][s] : buf;
    } else {
        xlib_need_numbers(call, 1);
        int n = argstore[0];
        if (!std::strcmp(opt, "taxon")) {
            if (!datatag || n < 0 || n >= nt) cs_fail_node(call, "wrong taxon number");
            out = taxname && taxname[n] ? taxname[n] : "";
            // A negative limit cuts the name at the first "@" or "____". "Aus_bus____Fam@x" has
            // them at 14 and 7, so "Aus_bus" is left; with neither, both positions are npos and
            // the name stays whole.
            if (max_namesize_on_output < 0) {
                size_t at = out.find('@'), us = out.find("____");
                out = out.substr(0, std::min(at, us));
            }
        } else if (!std::strcmp(opt, "host")) {
            xlib_record_call(call);
            out = host_name_of(n);
        } else if (!std::strcmp(opt, "hgroup")) {
            if (n < 0 || n > 31) cs_fail_node(call, "Wrong host number (must be 0-31)");
            out = hostgroupname && (hostgroupdef & (1u << n)) && hostgroupname[n] ? hostgroupname[n] : "";
        } else if (!std::strcmp(opt, "character")) {
            if (!datatag || n < 0 || n >= nc) cs_fail_node(call, "wrong character number");
            if (charnames && charnames[n]) out = charnames[n];
            else {
                std::snprintf(buf, sizeof buf, "Char. %i", n);
                out = buf;
            }
        } else if (!std::strcmp(opt, "block")) {
            // Numbers run from 0 through nblocks, so n equal to nblocks is valid.
            if (n < 0 || n > nblocks) cs_fail_node(call, "no block %i defined (only %i blocks)", n, nblocks);
            if (blockname && have_block_names && blockname[n]) out = blockname[n];
            else {
                std::snprintf(buf, sizeof buf, "Block %i", n);
                out = buf;
            }
        } else if (!std::strcmp(opt, "agroup")) {
            if (n < 0 || n > 31) cs_fail_node(call, "Cannot have more than 32 groups of taxa");
            if (!datatag) cs_fail_node(call, "No data file has been read!");
            out = xlib_group_name(taxgroupname, taxgroupdef & (1u << n), n);
        } else if (!std::strcmp(opt, "tgroup")) {
            if (n < 0 || n >= num_treegroups) cs_fail_node(call, "Cannot have that many groups of taxa");
            // There can be more than 32 tree groups, so their bits are spread over 32-bit words:
            // group 35 is bit 3 of word 1.
            bool defined = treegroupdef && (treegroupdef[n / 32] & (1u << (n % 32)));
            out = xlib_group_name(treegroupname, defined, n);
        } else if (!std::strcmp(opt, "xgroup")) {
            if (n < 0 || n > 31) cs_fail_node(call, "Cannot have more than 32 groups of characters");
            out = xlib_group_name(chargroupname, chargroupdef & (1u << n), n);
        } else if (!std::strcmp(opt, "bitset")) {
            // Writes one symbol for each set bit, lowest first: digits for bits 0 to 9, then
            // letters from A. 1029 is 1024 + 4 + 1 and gives "02A"; 0 gives an empty text.
            for (int b = 0; b < 32 && (static_cast<uint32_t>(1) << b) <= static_cast<uint32_t>(n); ++b)
                if (static_cast<uint32_t>(n) & (1u << b)) out += static_cast<char>(b < 10 ? '0' + b : 'A' + b - 10);
        } else if (!std::strcmp(opt, "dnabitset")) {
            if (n < 0 || n > 15) cs_fail_node(call, "A dna bit-set cannot exceed 15!");
            if (n) {
                // A zero entry means that the table is not built yet, so it is built on first
                // need. For n = 0 the text stays empty.
                if (!antidnamask[n]) build_dna_symbol_table();
                out = std::string(1, antidnamask[n]);
            }
        } else if (!std::strcmp(opt, "taxonomy")) {
            if (!allow_taxonomy) cs_fail_node(call, "Taxonomy is not enabled");
            if (!datatag) cs_fail_node(call, "Cannot refer to taxonomy before reading matrix");
            if (!taxonomy_tree || n < 0 || n >= taxonomy_tree[nt]) cs_fail_node(call, "No such group in taxonomy");
            out = taxonomy_names && taxonomy_names[n] ? taxonomy_names[n] : "";
        } else if (!std::strcmp(opt, "ttag")) {
            // When either of the two is missing the result is an empty text, not an error.
            if (txtdatin && txtr) {
                if (n < 0 || n >= txtr[nt]) cs_fail_node(call, "No such node in tagged tree");
                out = txtrmsg[n];
            }
        } else {
            cs_fail_node(call, "unrecognized option for \"name()\"");
        }
    }
    // The local string ends with this call, so the text is copied to junkstr, cut where needed to
    // leave room for the closing null.
    if (out.size() >= sizeof junkstr) out.resize(sizeof junkstr - 1);
    std::memcpy(junkstr, out.c_str(), out.size() + 1);
    r->i = reinterpret_cast<int64_t>(junkstr);
}

// The first entry that matches: the same text (exact), or the name as a prefix of the entry,
// case ignored (loose).
static int find_name_in_list(const char* name, char** list, int count) {
    if (!list) return -1;
    size_t n = std::strlen(name);
    for (int i = 0; i < count; ++i) {
        if (!list[i]) continue;
        // In loose matching the given name may be the shorter one: "aus" finds "Aus_bus", and an
        // empty name finds the first entry present.
        if (matchtype ? std::strcmp(list[i], name) == 0 : strncasecmp(list[i], name, n) == 0) return i;
    }
    return -1;
}

CS_XLIB(namtonum) {
    read_int_args_from_3rd(call, a, cls, nargs);
    if (numvalargs > 1) cs_fail_node(call, "too many arguments");
    // Exact matching is set again at each call, so a loose choice does not carry over to the next
    // one.
    matchtype = 1;
    if (numvalargs) {
        if (argstore[0] != 0 && argstore[0] != 1)
            cs_fail_node(call, "type of matching must be 0 (loose) or 1 (exact)");
        matchtype = argstore[0];
    }
    const char* type = reinterpret_cast<const char*>(a[0].i);
    const char* name = reinterpret_cast<const char*>(a[1].i);
    if (cs_null_address(type) || cs_null_address(name)) cs_fail_node(call, "NULL pointer dereference");
    // Stays -1 when the data or the names asked for are not there, so a script sees the same
    // answer as for a name not found.
    int k = -1;
    if (!std::strcmp(type, "taxon")) {
        if (datatag) k = find_name_in_list(name, taxname, nt);
    } else if (!std::strcmp(type, "taxonomy")) {
        // taxonomy_tree[nt] is the count of groups, the same limit that name() holds a taxonomy
        // number against.
        if (datatag && allow_taxonomy && taxonomy_tree) k = find_name_in_list(name, taxonomy_names, taxonomy_tree[nt]);
    } else if (!std::strcmp(type, "hgroup")) {
        k = find_name_in_list(name, hostgroupname, NUM_GROUPS);
    } else if (!std::strcmp(type, "character")) {
        if (datatag && charnames) k = find_name_in_list(name, charnames, nc);
    } else if (!std::strcmp(type, "block")) {
        // the names run from entry 0 ("all") to the last block, nblocks
        if (blockname && have_block_names) k = find_name_in_list(name, blockname, nblocks + 1);
    } else if (!std::strcmp(type, "agroup")) {
        if (datatag) k = find_name_in_list(name, taxgroupname, NUM_GROUPS);
    } else if (!std::strcmp(type, "tgroup")) {
        if (datatag) k = find_name_in_list(name, treegroupname, num_treegroups);
    } else if (!std::strcmp(type, "xgroup")) {
        if (datatag) k = find_name_in_list(name, chargroupname, NUM_GROUPS);
    } else {
        cs_fail_node(call, "unrecognized option for \"namtonum()\"");
    }
    r->i = k;
}

// ---- taxon matching ----

CS_XLIB(matchtax) {
    (void)cls, (void)nargs;
    if (!datatag) cs_fail_node(call, "No data file has been read!");
    int n = static_cast<int>(a[1].i);
    if (n < 0 || n >= nt) cs_fail_node(call, "wrong taxon number (expected %i-%i)", 0, nt - 1);
    int32_t* save = reinterpret_cast<int32_t*>(a[0].i);
    const char* options = reinterpret_cast<const char*>(a[3].i);
    if (cs_null_address(save) || cs_null_address(options)) cs_fail_node(call, "NULL pointer dereference");
    unsigned char was_silent = silent;
    xlib_record_call(call);
    // the heuristic takes the "!" that chooses it in the command from the text
    std::string text = options;
    // The "!" is added only if the options do not begin with one after their blanks: "x" becomes
    // "! x", while " !x" stays as it is.
    size_t first = text.find_first_not_of(" \t\n\r");
    if (a[2].i && (first == std::string::npos || text[first] != '!')) text = "! " + text;
    push_script_commands(text.c_str(), ParseStateWas);
    // the working list goes back on every way out, an error in the matching included
    ram_low_scope list;
    int* work = static_cast<int*>(ram_alloc_low(sizeof(int) * static_cast<size_t>(nt)));
    if (a[2].i) taxmatch_heuristic(n, work);
    else taxmatch_exhaustive(n, work);
    // The matches are in working memory until the count has been compared with the room, so an
    // array known to be too short is not written at all. A negative room skips the comparison.
    int count = listsize, room = xlib_array_room(call->args[0]);
    if (room >= 0 && count > room)
        cs_fail_node(call, "%i taxa matched, but the array for them holds %i", count, room);
    for (int i = 0; i < count; ++i) save[i] = work[i];
    pop_script_input();
    silent = was_silent;
    // The count is left in dP_listsize. The result is the first match, or -1 with the script's
    // array untouched when no taxon matched.
    dP_listsize = count;
    r->i = count ? save[0] : -1;
}

// ---- tables ----

CS_XLIB(disptable) {
    (void)r;
    xlib_read_int_args_from(3, call, a, cls, nargs);
    if (numvalargs > 2) cs_fail_node(call, "too many arguments");
    double* values = reinterpret_cast<double*>(a[0].i);
    int count = static_cast<int>(a[1].i);
    const char* title = reinterpret_cast<const char*>(a[2].i);
    // A null array passes when the count is 0 or less, as no value is read then.
    if (cs_null_address(values) && count > 0) cs_fail_node(call, "NULL pointer dereference");
    int room = xlib_array_room(call->args[0]);
    if (room >= 0 && count > room) cs_fail_node(call, "%i values asked, but the array holds %i", count, room);
    xlib_record_call(call);
    int was_precision = table_precision;
    if (numvalargs > 0) table_precision = argstore[0];
    // The second optional number sets a flag: 1 sets ischartable, 2 sets istaxtable, and other
    // values set neither.
    if (numvalargs > 1) {
        if (argstore[1] == 1) ischartable = 1;
        if (argstore[1] == 2) istaxtable = 1;
    }
    std::snprintf(tabletitle, sizeof tabletitle, "%s", title ? title : "");
    // The destructor clears both flags and restores the precision, also when an exception breaks
    // off the printing, so the settings do not reach the next table.
    struct restore_rec {
        int precision;
        ~restore_rec() {
            table_precision = precision;
            ischartable = istaxtable = 0;
        }
    } restore{was_precision};
    // the printers write marks into the values they print: they get a copy
    std::vector<double> copy(values, values + (count > 0 ? count : 0));
    // A negative count is taken as 0 here, as it was for the copy above.
    printable_floats(0, count > 0 ? count : 0, copy.data());
}

}  // namespace zem
