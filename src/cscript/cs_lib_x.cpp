// The script library's framework: its predefined variables over program storage and their
// refresh, the name store the help lists, the readers of optional integer arguments, the list
// and table hooks, the callbacks into script functions, and the functions that call into the
// program (zem, zemlog, zemprintf, error, tagset, xval, progress, chkbreak).
#include "cscript/cs_compile.h"
#include "cscript/cs_lib_x.h"
#include "consensus/consensus.h"
#include "consensus/group_compat.h"
#include "consensus/resampling_summaries.h"
#include "data/data.h"
#include "display/display.h"
#include "engine/collapse.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/runners.h"
#include "interp/startup.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/nprocs.h"
#include "links/links.h"
#include "macro/iterators/recs_state.h"
#include "macro/macro.h"
#include "macro/macro_cmds.h"
#include "macro/macro_expr.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "macro/named/numeric_helpers.h"
#include "search/bbreak.h"
#include "search/mult.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/swappers.h"
#include "taxonomy/taxonomy.h"
#include "trees/tree_tags.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include "trees/vault.h"
#include "weights/autowt.h"
#include "weights/weights.h"
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <dirent.h>
#include <vector>

namespace zem {

char xstring[XSTRING_SIZE + 8];
char reentrant_func_string[256];
char* cmds_from_cscript = nullptr;
FILE* log_bounce = nullptr;
double* cscript_collectable = nullptr;
int argstore[15];
int numvalargs = 0;
char all_variable_names[512];
char* all_variable_names_pt = all_variable_names;
int store_variable_names = 0;
int doing_c_swap = 0;
DIR* cdirp = nullptr;  // the listing prepdir() leaves open

// ---- the predefined variables ----
// The mirrored values: doubles of the library that cscript_export_state refreshes.
double dP_acceprearrangs, dP_highest_varname, dP_breakable, dP_collapse, dP_cpus = -1,
    dP_cutswapis, dP_freevars, dP_konk, dP_listsize, dP_plandsch_errmarg, dP_landnc, dP_seed,
    dP_maxcfork, dP_num_treegroups, dP_maxtrees, dP_Maxvars, dP_MISSING, dP_nblocks, dP_nc,
    dP_neper, dP_inappnucs, dP_nt, dP_trees_in_mem, dP_numcategs, dP_outgroup, dP_percswap,
    dP_vodu, dP_rearrangs, dP_root, dP_ranseed, dP_relative_suboptimal, dP_myslavenum,
    dP_suboptimal, dP_tcount, dP_maxram_so_far, dP_vtrees, dP_Nchar, dP_Nnucs, dP_ncharaln,
    dP_Ntax, dP_Ntrees;
static int32_t xlib_bittype = 64, xlib_gtk = 0, xlib_linux = 1;

void store_variable_name(const char* name) {
    if (!store_variable_names) return;
    size_t used = static_cast<size_t>(all_variable_names_pt - all_variable_names);
    if (used + std::strlen(name) + 2 > 511)
        error_exit("INTERNAL ERROR - INCREASE SIZE OF \"NAMESTORSIZ\" IN LIBRARY_X\n");
    std::strcpy(all_variable_names_pt, name);
    all_variable_names_pt += std::strlen(name) + 1;
    *all_variable_names_pt = 0;
}

static void xlib_define(cs_interp* st, const char* name, cs_type* t, void* where) {
    cs_define_global(st, name, t, static_cast<char*>(where), 0);
    store_variable_name(name);
}

void register_zem_library(cs_interp* st) {
    if (all_variable_names_pt == all_variable_names) store_variable_names = 1;
    cs_type *d = st->t_double, *c = st->t_char, *i = st->t_int;
    const struct {
        const char* name;
        cs_type* type;
        void* where;
    } vars[] = {
        {"absincl", c, &send_to_base}, {"accepted", d, &dP_acceprearrangs},
        {"allvars", d, &dP_highest_varname}, {"bittype", i, &xlib_bittype},
        {"break", d, &dP_breakable}, {"collapse", d, &dP_collapse}, {"cpus", d, &dP_cpus},
        {"cutswap", d, &dP_cutswapis}, {"exstatus", d, &last_exstatus},
        {"freevars", d, &dP_freevars}, {"gtk", i, &xlib_gtk}, {"kval", d, &dP_konk},
        {"lastsupp", d, &jaksumtotfreq}, {"linux", i, &xlib_linux}, {"listsize", d, &dP_listsize},
        {"lmerror", d, &dP_plandsch_errmarg}, {"lmnchar", d, &dP_landnc}, {"macseed", d, &dP_seed},
        {"maxcfork", d, &dP_maxcfork}, {"maxtgroups", d, &dP_num_treegroups},
        {"maxtrees", d, &dP_maxtrees}, {"maxvars", d, &dP_Maxvars}, {"missing", d, &dP_MISSING},
        {"nblocks", d, &dP_nblocks}, {"nchar", d, &dP_nc}, {"neper", d, &dP_neper},
        {"nnucs", d, &dP_inappnucs}, {"ntax", d, &dP_nt}, {"ntrees", d, &dP_trees_in_mem},
        {"numcategs", d, &dP_numcategs}, {"numhits", d, &macro_last_numhits},
        {"outgroup", d, &dP_outgroup}, {"percswap", d, &dP_percswap}, {"vodu", d, &dP_vodu},
        {"rearrangs", d, &dP_rearrangs}, {"regalfa", d, &last_correl_a},
        {"regbeta", d, &last_correl_b}, {"regr", d, &last_correl_r}, {"report", c, &report_status},
        {"root", d, &dP_root}, {"rseed", d, &dP_ranseed}, {"rsubopt", d, &dP_relative_suboptimal},
        {"slavenum", d, &dP_myslavenum}, {"slerrmarg", d, &SLERRMARGIN},
        {"subopt", d, &dP_suboptimal}, {"tcount", d, &dP_tcount}, {"usdram", d, &dP_maxram_so_far},
        {"vtrees", d, &dP_vtrees},
    };
    for (const auto& v : vars) xlib_define(st, v.name, v.type, v.where);
    store_variable_names = 0;
    xlib_define(st, "Nchar", d, &dP_Nchar);
    xlib_define(st, "Nnucs", d, &dP_Nnucs);
    xlib_define(st, "ncharaln", d, &dP_ncharaln);
    xlib_define(st, "Ntax", d, &dP_Ntax);
    xlib_define(st, "Ntrees", d, &dP_Ntrees);
    recs_script_callback = [](const char* function, double value) {
        return script_callback_char_rec(function, ParseStateWas, value);
    };
}

static double xlib_rearrangement_total() {
    return static_cast<double>(numrearrangs) + 1e9 * static_cast<double>(bigrearrangs);
}

void cscript_export_state() {
    if (dP_cpus < 0) dP_cpus = lm_get_nprocs();
    dP_Ntax = nt;
    dP_neper = 2.718281828459045;
    dP_nt = nt - 1;
    dP_Nchar = nc;
    dP_nc = nc - 1;
    if (!opttag) links_rebuild();
    dP_inappnucs = inappnucs - 1;
    dP_Nnucs = inappnucs;
    dP_ncharaln = datatag && allow_ambaln ? ambaln_base_count() - 1 : -1;
    dP_Ntrees = trees_in_mem;
    dP_breakable = breakable;
    dP_acceprearrangs = static_cast<double>(acceprearrangs);
    dP_highest_varname = highest_varname;
    dP_collapse = get_collapse_rule();
    dP_freevars = Maxvars - highest_varname;
    dP_plandsch_errmarg = 100 * plandsch_errmarg;
    dP_landnc = landnc - 1;
    dP_seed = seed;
    dP_cutswapis = cutswapis;
    dP_num_treegroups = num_treegroups;
    dP_maxtrees = maxtrees;
    dP_Maxvars = Maxvars;
    dP_MISSING = static_cast<uint32_t>(MISSING);
    dP_nblocks = nblocks;
    dP_trees_in_mem = trees_in_mem - 1;
    dP_outgroup = outgroup;
    dP_rearrangs = xlib_rearrangement_total();
    dP_root = nt;
    dP_ranseed = ranseed;
    dP_maxram_so_far = static_cast<double>(static_cast<unsigned long long>(maxram_so_far));
    dP_vtrees = have_vault ? trees_in_vault - 1 : -1;
    dP_listsize = listsize;
    dP_myslavenum = myslavenum;
    dP_konk = konk;
    dP_suboptimal = suboptimal;
    dP_relative_suboptimal = relative_suboptimal;
    if (!dovodu) dP_vodu = 0;
    else if (xdovodu_stat) dP_vodu = xdovodu_numsets ? 4 : 3;
    else dP_vodu = doautowt ? 2 : 1;
    dP_numcategs = taxonomy_category_count();
    dP_tcount = dP_rearrangs;
    dP_maxcfork = constraint_max_fork();
}

// ---- reset after a run ----

void cscript_reset_flags() {
    save_tablevals_to_cscript = 0;
    if (log_bounce) {
        logfile = log_bounce;
        log_bounce = nullptr;
    }
    use_treelist_from_cscript = use_charlist_from_cscript = use_taxlist_from_cscript = 0;
}

void clear_c_swap() { doing_c_swap = 0; }

void close_script_dir() {
    if (cdirp) closedir(cdirp);
    cdirp = nullptr;
}

// ---- the call site and the shared buffer ----

static cscript_parse_state_rec xlib_site;
void xlib_record_call(const cs_node* call) {
    xlib_site = {call->src->file, call->src->source, call->line, call->col};
    ParseStateWas = &xlib_site;
    // the program may read the lists the script lent from here on
    xlib_check_script_lists(call);
}

int xlib_format(cs_node* call, int fmt_index, cs_value* a, const uint8_t* cls, int nargs,
                size_t room) {
    std::string out;
    cs_vformat(call, out, fmt_index, a, cls, nargs);
    if (out.size() + room >= XSTRING_SIZE)
        cs_fail_node(call, "text too long for the script library (%i bytes at most)",
                     XSTRING_SIZE - 1 - static_cast<int>(room));
    std::memcpy(xstring, out.data(), out.size());
    xstring[out.size()] = 0;
    return static_cast<int>(out.size());
}

// Prints a text of any length through the output path, whose line holds OUTLINE_SIZE bytes:
// a line at a time, a long line in pieces.
void xlib_print_text(const char* text) {
    const size_t piece = OUTLINE_SIZE / 2;
    while (*text) {
        const char* nl = std::strchr(text, '\n');
        size_t n = nl ? static_cast<size_t>(nl - text) + 1 : std::strlen(text);
        if (n > piece) n = piece;
        print_strings(std::string(text, n).c_str());
        text += n;
    }
}

// ---- optional integer arguments ----

void xlib_read_int_args_from(int first, cs_node* call, cs_value* a, const uint8_t* cls,
                                    int nargs) {
    numvalargs = 0;
    for (int k = first; k < nargs; ++k) {
        if (numvalargs == 15) {
            xlib_record_call(call);
            error_exit("Sorry, cannot pass that many arguments to function");
        }
        argstore[numvalargs++] = static_cast<int>(cls[k] == ClsD ? cs_d2i(a[k].d) : a[k].i);
    }
}
void read_int_args_from_2nd(cs_node* call, cs_value* a, const uint8_t* cls, int nargs) {
    xlib_read_int_args_from(1, call, a, cls, nargs);
}
void read_int_args_from_3rd(cs_node* call, cs_value* a, const uint8_t* cls, int nargs) {
    xlib_read_int_args_from(2, call, a, cls, nargs);
}

// ---- callbacks ----

int run_script_callback(const cscript_parse_state_rec* ps, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(reentrant_func_string, sizeof reentrant_func_string, fmt, ap);
    va_end(ap);
    if (n < 0 || n >= static_cast<int>(sizeof reentrant_func_string))
        cscript_fail(ps, "callback statement too long (%i bytes at most)",
                     static_cast<int>(sizeof reentrant_func_string) - 1);
    cs_interp* st = pc_for_exit_func;
    // Callbacks come from functions a running script called.
    if (!st) error_exit("Internal error: a script callback with no script running");
    return_val_hook = 1;
    // The statement's tokens and compiled tree are needed only while it runs: the node arena
    // and the text list go back to where they were, so that millions of callbacks take no
    // more memory than one. Not when a function body was compiled meanwhile (it lives there).
    size_t blocks = st->arena_blocks.size(), left = st->arena_left, texts = st->texts.size();
    size_t srcs = st->src_pool.size();
    char* pos = st->arena_pos;
    int compiled = cs_functions_compiled;
    cs_script_parse(st, "CallerFunction", reentrant_func_string, static_cast<size_t>(n));
    if (compiled == cs_functions_compiled) {
        st->arena_blocks.resize(blocks);
        st->arena_pos = pos;
        st->arena_left = left;
        st->texts.resize(texts);
        st->src_pool.resize(srcs);
    }
    return return_val_hook;
}

static int script_callback_rec(const char* fname, const cscript_parse_state_rec* ps, double value) {
    return run_script_callback(ps, "%s( %.15f);", fname, value);
}

int script_callback_char_rec(const char* fname, const cscript_parse_state_rec* ps, double value) {
    return script_callback_rec(fname, ps, value);
}
int script_callback_complex_rec(const char* fname, const cscript_parse_state_rec* ps, double value) {
    return script_callback_rec(fname, ps, value);
}

// ---- list and table hooks ----

static int xlib_count_listed(const unsigned char* list, int n) {
    int k = 0;
    for (int i = 0; i < n; ++i) k += list[i] != 0;
    return k;
}

// Whether a script passed an array variable by name (its address), whose size is known.
static bool xlib_array_arg(const cs_node* arg) {
    return arg && arg->op == OpAddr && arg->a && arg->a->type && arg->a->type->base == BtArray;
}

// The bytes an unsized array variable holds: what it was last given, kept in its cell after
// the data's address (0 before it is given any); -1 when the argument is not such a variable.
static int64_t xlib_unsized_bytes(const cs_node* arg) {
    if (!arg || arg->op != OpAddr || !arg->a || arg->a->op != OpDeref || !arg->a->c ||
        !arg->a->type || !cs_is_unsized_array(arg->a->type))
        return -1;
    const char* cell = cs_ev_a(arg->a->c);
    int64_t held = 0;
    std::memcpy(&held, cell + 8, sizeof held);
    return held < 0 ? 0 : held;
}

int xlib_array_room(const cs_node* arg) {
    if (!xlib_array_arg(arg)) return -1;
    if (arg->a->type->array_size > 0) return arg->a->type->array_size;
    int64_t held = xlib_unsized_bytes(arg);
    if (held < 0) return -1;
    int64_t each = arg->a->type->from && arg->a->type->from->size > 0 ? arg->a->type->from->size : 1;
    return static_cast<int>(std::min<int64_t>(held / each, INT32_MAX));
}

// The elements of the collect array when the script gave an array whole, else -1.
static int cscript_collectable_room = -1;

CS_XLIB(collectable) {
    (void)cls, (void)nargs;
    cscript_collectable = reinterpret_cast<double*>(a[0].i);
    save_tablevals_to_cscript = cscript_collectable != nullptr;
    cscript_collectable_room = xlib_array_room(call->args[0]);
    r->i = save_tablevals_to_cscript;
}

int xlib_array_bytes(const cs_node* arg) {
    if (!xlib_array_arg(arg)) return -1;
    if (arg->a->type->array_size > 0) return arg->a->type->size;
    int64_t held = xlib_unsized_bytes(arg);
    return held < 0 ? -1 : static_cast<int>(std::min<int64_t>(held, INT32_MAX));
}

int64_t cs_write_room(const cs_node* arg, const void* p) {
    int bytes = xlib_array_bytes(arg);
    return bytes >= 0 ? bytes : cscript_block_room(p);
}

void cs_check_write(const cs_node* call, int argi, const void* p, int64_t need) {
    int64_t room = cs_write_room(call->args[argi], p);
    if (room >= 0 && need > room)
        cs_fail_node(call, "%i bytes asked, but the array holds %i",
                     static_cast<int>(need < INT32_MAX ? need : INT32_MAX), static_cast<int>(room));
}

void check_list_room(const cs_node* call, const char* fn, int room, int need, const char* what) {
    if (room >= 0 && room < need)
        cs_fail_node(call, "The array given to \"%s()\" has room for %i, but there are %i %s", fn,
                     room, need, what);
}

namespace {

// A list a script lends to the commands through "treelist()", "charlist()" or "taxlist()":
// where the commands find it, and the bytes of its array (-1 for a pointer, whose room the
// call cannot know). A list is read over every tree, character or taxon (and node, when
// taxlist is told so) there is when it is used: an array shorter than that would be read
// past its end, by the call and by every command that takes the list.
struct script_list_rec {
    const char* fn;
    unsigned char** list;
    int* in_use;
    int room;
};
script_list_rec tree_list{"treelist", &treelist_from_cscript, &use_treelist_from_cscript, -1};
script_list_rec char_list{"charlist", &charlist_from_cscript, &use_charlist_from_cscript, -1};
script_list_rec tax_list{"taxlist", &taxlist_from_cscript, &use_taxlist_from_cscript, -1};
bool taxlist_htus = false;

int taxlist_count() { return taxlist_htus ? nodz : nt; }
const char* taxlist_items() { return taxlist_htus ? "nodes" : "taxa"; }

// Lends the list of the call's first argument (null: stops lending); returns the items listed.
int lend_script_list(script_list_rec& s, const cs_node* call, const cs_value* a, int n,
                     const char* what) {
    auto* list = reinterpret_cast<unsigned char*>(a[0].i);
    const int room = xlib_array_bytes(call->args[0]);
    if (list) check_list_room(call, s.fn, room, n, what);
    s.room = room;
    *s.list = list;
    *s.in_use = list != nullptr;
    return list ? xlib_count_listed(list, n) : 0;
}

// While the commands of one zem() or zemlog() text run, a list lent with an array of known
// room is read from a copy padded with zeros up to the most the commands can reach (the tree
// buffer's slots, the nodes, the characters): trees added by an earlier command of the same
// text are read as not listed, instead of past the array's end. The script sees the array too
// short when the text is done (xlib_check_script_lists), as it would at its next call.
class padded_script_lists {
  public:
    padded_script_lists() {
        pad(tree_list, std::max(maxtrees, trees_in_mem), 0);
        pad(char_list, nc, 1);
        pad(tax_list, std::max(nodz, nt), 2);
    }
    ~padded_script_lists() {
        // A list lent anew meanwhile stays as it was lent.
        for (int k = 0; k < 3; ++k)
            if (lent_[k] && *lent_[k]->list == copies()[k].data()) *lent_[k]->list = array_[k];
    }
    padded_script_lists(const padded_script_lists&) = delete;
    padded_script_lists& operator=(const padded_script_lists&) = delete;

  private:
    void pad(script_list_rec& s, int reach, int k) {
        if (!*s.in_use || !*s.list || s.room < 0 || s.room >= reach) return;
        std::vector<unsigned char>& copy = copies()[k];
        if (*s.list == copy.data()) return;  // already read from the copy
        copy.assign(static_cast<size_t>(reach), 0);
        std::memcpy(copy.data(), *s.list, static_cast<size_t>(s.room));
        lent_[k] = &s;
        array_[k] = *s.list;
        *s.list = copy.data();
    }
    // One buffer per kind of list, kept between calls.
    static std::vector<unsigned char>* copies() {
        static std::vector<unsigned char> buffers[3];
        return buffers;
    }
    script_list_rec* lent_[3] = {nullptr, nullptr, nullptr};
    unsigned char* array_[3] = {nullptr, nullptr, nullptr};
};

// Runs the commands of a zem() or zemlog() text, with the lists lent to them read within bounds.
void run_commands_of_call(const cs_node* call) {
    {
        padded_script_lists padded;
        run_script_commands(xstring, ParseStateWas);
    }
    xlib_check_script_lists(call);
}

}  // namespace

void xlib_check_script_lists(const cs_node* call) {
    if (*tree_list.in_use) check_list_room(call, tree_list.fn, tree_list.room, trees_in_mem, "trees");
    if (*char_list.in_use) check_list_room(call, char_list.fn, char_list.room, nc, "characters");
    if (*tax_list.in_use) check_list_room(call, tax_list.fn, tax_list.room, taxlist_count(), taxlist_items());
}

CS_XLIB(treelist) {
    (void)cls, (void)nargs;
    r->i = lend_script_list(tree_list, call, a, trees_in_mem, "trees");
}

CS_XLIB(charlist) {
    (void)cls, (void)nargs;
    r->i = lend_script_list(char_list, call, a, nc, "characters");
}

CS_XLIB(taxlist) {
    read_int_args_from_2nd(call, a, cls, nargs);
    taxlist_htus = numvalargs && argstore[0];
    r->i = lend_script_list(tax_list, call, a, taxlist_count(), taxlist_items());
}

// A table longer than the script's collect array is refused before anything is copied: the
// values past its end would overwrite other memory.
static void check_collect_room(int count) {
    if (cscript_collectable_room >= 0 && count > cscript_collectable_room)
        error_printf("The table has %i values, but the array given to \"collectable()\" holds %i",
                     count, cscript_collectable_room);
}

void collect_int_values(int count, const int32_t* values) {
    if (!cscript_collectable) return;
    check_collect_room(count);
    for (int i = 0; i < count; ++i) cscript_collectable[i] = values[i];
}

void collect_double_values(int count, const double* values) {
    if (!cscript_collectable) return;
    check_collect_room(count);
    for (int i = 0; i < count; ++i) cscript_collectable[i] = values[i];
}

// ---- functions that call into the program ----

CS_XLIB(zem) {
    (void)r;
    cmds_from_cscript = xstring;
    int n = xlib_format(call, 0, a, cls, nargs, 8);
    std::memcpy(xstring + n, ";", 2);
    xlib_record_call(call);
    run_commands_of_call(call);
    r->i = 1;
}

CS_XLIB(zemlog) {
    // the commands' output is written through the script's stream
    FILE* stream = cs_script_stream(call, a[0].i);
    cmds_from_cscript = xstring;
    int n = xlib_format(call, 1, a, cls, nargs, 8);
    std::memcpy(xstring + n, ";", 2);
    xlib_record_call(call);
    log_bounce = logfile;
    logfile = stream;
    run_commands_of_call(call);
    flush_log();
    logfile = log_bounce;
    log_bounce = nullptr;
    r->i = 1;
}

CS_XLIB(zemprintf) {
    int n = xlib_format(call, 0, a, cls, nargs, 0);
    xlib_record_call(call);
    xlib_print_text(xstring);
    r->i = n;
}

CS_XLIB(error) {
    (void)r;
    xlib_format(call, 0, a, cls, nargs, 0);
    cs_fail_node(call, "error() function called\n\n%s", xstring);
}

CS_XLIB(tagset) {
    int n = 0;
    if (a[1].i) n = xlib_format(call, 1, a, cls, nargs, 0);
    else xstring[0] = 0;
    if (!txtdatin || !txtr) cs_fail_node(call, "tag-tree not set; use \"tagtree()\"");
    int node = static_cast<int>(a[0].i);
    if (node < 0 || node >= txtr[nt]) cs_fail_node(call, "no such node in tag-tree");
    if (n >= maxtxtsz) cs_fail_node(call, "tag is too long");
    std::memcpy(txtrmsg[node], xstring, static_cast<size_t>(n) + 1);
    r->i = n;
}

CS_XLIB(xval) {
    unsigned char was_silent = silent;
    int n = xlib_format(call, 0, a, cls, nargs, 4);
    std::memmove(xstring + 1, xstring, static_cast<size_t>(n));
    xstring[0] = '(';
    std::memcpy(xstring + n + 1, " );", 4);
    xlib_record_call(call);
    push_script_commands(xstring, ParseStateWas);
    silent = was_silent;
    r->d = eval_macro_expression();
    pop_script_input();
}

CS_XLIB(progress) {
    (void)r;
    unsigned char was_report = report_status, was_silent = silent;
    int done = static_cast<int>(a[0].i), to_do = static_cast<int>(a[1].i);
    bool message = a[2].i != 0;
    std::string text;
    if (message) {
        std::string m;
        cs_vformat(call, m, 2, a, cls, nargs);
        if (m.size() >= sizeof junkstr) m.resize(sizeof junkstr - 1);
        std::memcpy(junkstr, m.c_str(), m.size() + 1);
    }
    report_status = 0;
    if (!domacros) set_macros_on_off(1);
    std::snprintf(cmdname, sizeof cmdname, "%s", "progress");
    if (done < 0) text = "=;";
    else if (message) {
        char head[64];
        std::snprintf(head, sizeof head, " %i %i ", done, to_do);
        text = std::string(head) + junkstr + "; ";
        doing_cscript_progress = 1;
    } else text = "/;";
    xlib_record_call(call);
    push_script_commands(text.c_str(), ParseStateWas);
    cmd_progress();
    pop_script_input();
    silent = was_silent;
    doing_cscript_progress = 0;
    report_status = was_report;
}

CS_XLIB(chkbreak) {
    (void)call, (void)a, (void)cls, (void)nargs, (void)r;
    check_user_interrupt(1);
}

// The script room's table receivers as the table printers call them.
const cscript_table_hooks_row cscript_table_hooks = {
    .collect_int_values = collect_int_values,
    .collect_double_values = collect_double_values,
};
}  // namespace zem
