// The script library's reconstruction iterators: iterrecs() walks the most parsimonious
// reconstructions of a character on a stored tree through the macro language's engine, and
// iternucrecs() those of a complex of linked characters through the complexes' enumeration;
// each reconstruction is written into the script's array before its function is called back.
#include "cscript/xlib_data.h"
#include "cscript/xlib_trees.h"
#include "cscript/cscript.h"
#include "data/data.h"
#include "engine/engine.h"
#include "engine/weighting_state.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/progress.h"
#include "data/complex_work.h"
#include "links/complex_opt.h"
#include "links/links.h"
#include "macro/iterators/iter_levels.h"
#include "macro/iterators/recs_state.h"
#include "macro/macro.h"
#include "trees/treebuf.h"

namespace zem {

namespace {


// What both iterators do first: the optional ints after the fourth argument into argstore,
// the macro language on, the array and the function's name checked, the tree checked, and a
// void function counted as one that goes on.
void xlib_recs_start(cs_node* call, const cs_value* a, const uint8_t* cls, int nargs) {
    numvalargs = xlib_gather_ints(call, a, cls, nargs, 4, argstore);
    if (!domacros) set_macros_on_off(1);
    xlib_record_call(call);
    if (!a[0].i) cs_fail_node(call, "Buffer for values can't be NULL");
    xlib_callback_rec cb;
    xlib_callback_start(cb, reinterpret_cast<const char*>(a[1].i), 1, call);
    xlib_check_tree(xlib_int(a, 2), call);
    // The engines walk the reconstructions of the character's own costs: under auto-weighted
    // optimization the best reconstructions are others, as the commands refuse too.
    if (doautowt) cs_fail_node(call, "Sorry, can't iterate reconstructions under auto-weighted optimization");
    return_val_hook = 1;
}

// The engines' settings (array, function, continuous step, differences, random resolutions)
// as they were before a walk, back on every exit: a walk started from a callback of another
// leaves the outer one's settings alone.
struct xlib_recs_settings_guard {
    double* values = recs_script_values;
    const char* function = recs_script_function;
    double** complex_values = values_iternucrecs_C;
    int (*callback)(const char*, double) = recs_script_callback;
    int increase = gincrease, incdecs = gdoincdecs, randop = gdo_randop;
    xlib_recs_settings_guard() = default;
    xlib_recs_settings_guard(const xlib_recs_settings_guard&) = delete;
    xlib_recs_settings_guard& operator=(const xlib_recs_settings_guard&) = delete;
    ~xlib_recs_settings_guard() {
        recs_script_values = values;
        recs_script_function = function;
        values_iternucrecs_C = complex_values;
        recs_script_callback = callback;
        gincrease = increase;
        gdoincdecs = incdecs;
        gdo_randop = randop;
    }
};

// The script's function runs one iterator level up, as the body of the macro command does:
// an iterator it starts works on a level of its own and leaves this walk's sets alone. An
// error inside the function has already put every level back to none (and the heap to its
// outermost mark) when this is undone: the count is then left at that.
struct xlib_level_up {
    int was = curse_recs_level;
    xlib_level_up() { curse_recs_level = was + 1; }
    xlib_level_up(const xlib_level_up&) = delete;
    xlib_level_up& operator=(const xlib_level_up&) = delete;
    ~xlib_level_up() {
        if (curse_recs_level == was + 1) curse_recs_level = was;
    }
};

int xlib_char_recs_callback(const char* function, double score) {
    xlib_level_up up;
    return script_callback_char_rec(function, ParseStateWas, score);
}

int xlib_complex_recs_callback(const char* function, double score) {
    xlib_level_up up;
    return script_callback_complex_rec(function, ParseStateWas, score);
}

bool xlib_recs_landmark(int c) { return charcodes[c].type == LANDMARK_KIND; }

}  // namespace

CS_XLIB(iterrecs) {
    (void)r;
    xlib_recs_start(call, a, cls, nargs);
    auto* values = reinterpret_cast<double*>(a[0].i);
    const char* function = reinterpret_cast<const char*>(a[1].i);
    const int t = xlib_int(a, 2), c = xlib_int(a, 3);
    xlib_check_char(c, call);
    // every reconstruction fills one value per node of the tree (and forcing reads them)
    const int nodes = xlib_node_count(mem_tree[t]), room = xlib_array_room(call->args[0]);
    if (room >= 0 && room < nodes)
        cs_fail_node(call, "Tree %i has %i nodes, but the array for values holds %i", t, nodes, room);
    int options = 0, sample = 0, increment = 0;
    if (numvalargs > 0) {
        options = argstore[0];
        int next = 1;
        if ((options & 2) && (options & 4))
            cs_fail_node(call, "Indicate a single type of random sample");
        if (options & 6) {
            if (numvalargs <= next)
                cs_fail_node(call, "For a sample of reconstructions, you\nneed to specify sample "
                                   "size after options");
            sample = argstore[next++];
            if (options & 8) {
                if (numvalargs <= next)
                    cs_fail_node(call, "For incremental increases, you\nneed to specify increase "
                                       "after sample size");
                increment = argstore[next++];
            }
        } else if (options & 8) {
            if (numvalargs <= next)
                cs_fail_node(call, "For incremental increases, you\nneed to specify increase "
                                   "after options");
            increment = sample = argstore[next++];
        }
    }
    if (xlib_recs_landmark(c))
        cs_fail_node(call, "Character %i is a landmark configuration; can't reconstruct", c);
    if ((options & 8) && !charcodes[c].continuous)
        cs_fail_node(call, "Character %i is not continuous; can't reconstruct with increments", c);
    if ((options & 6) && sample < 1) cs_fail_node(call, "Sample size must be 1 or more");
    xlib_record_call(call);
    xlib_recs_settings_guard keep;
    recs_script_callback = xlib_char_recs_callback;
    // The engine takes the sample size from its sixth argument and, with bit 3 alone, the
    // step from there too.
    iterate_reconstructions(values, function, t, c, options, sample, increment);
}

// The walk of complex n on tree t for a script: sample 0 all reconstructions, above 0 that
// many drawn at random, below 0 none.
void iternucrecs_for_script(const cs_node* call, double** values, const char* function, int t, int n,
                            int sample) {
    if (iterating_nuc_recs >= 0) error_exit("Cannot nest iternurecs");
    xlib_recs_settings_guard keep;
    gincrease = 100000;
    gdoincdecs = gdo_randop = 0;
    values_iternucrecs_C = nullptr;
    ram_unlock(&schtag);
    ram_unlock(&opttag);
    prepare_optimization();
    if (n >= inappnucs || n < 0)
        error_printf("No complex %i --dataset contains only %i complexes of linked characters", n,
                     inappnucs);
    // Every member's row is written for each node before the function runs.
    const int members = complex_members.count ? complex_members.count(n) : 0;
    const int rows = xlib_array_room(call->args[0]);
    if (rows >= 0 && rows < members)
        cs_fail_node(call, "Complex %i has %i members, but the array for values holds %i rows", n,
                     members, rows);
    for (int k = 0; k < members; ++k)
        if (cs_null_address(values[k])) cs_fail_node(call, "NULL pointer dereference");
    recs_script_function = function;
    recs_script_callback = xlib_complex_recs_callback;
    values_iternucrecs_C = values;
    const int level = curse_recs_level;
    char* mark = begin_iterator_level();
    const int stop_was = userstop;
    {
        struct end_nuc_iteration {
            ~end_nuc_iteration() { iterating_nuc_recs = -1; }
        } end;
        iterating_nuc_recs = n;
        gkeep_reconstructing = 1;
        if (sample >= 0) run_nuc_reconstructions(t, n, sample);
    }
    // A function that returned 0 stops the enumeration as an interruption would; the script
    // goes on with nothing interrupted.
    if (!stop_was && !gkeep_reconstructing) userstop = 0;
    end_iterator_level(level, mark);
}

CS_XLIB(iternucrecs) {
    (void)r;
    xlib_recs_start(call, a, cls, nargs);
    if (numvalargs > 1) cs_fail_node(call, "too many arguments");
    const int sample = numvalargs ? argstore[0] : 0;
    xlib_record_call(call);
    iternucrecs_for_script(call, reinterpret_cast<double**>(a[0].i),
                           reinterpret_cast<const char*>(a[1].i), xlib_int(a, 2),
                           xlib_int(a, 3), sample);
}

}  // namespace zem
