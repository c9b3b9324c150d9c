// "iternucrecs": the reconstructions of a complex of linked characters on one stored tree,
// each written as the member states of every node into a two-dimensional array before the
// body runs; and report_complex_reconstruction, the step the enumeration of complexes calls.
#include "data/data.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/runners.h"
#include "interp/scope.h"
#include "links/complex_opt.h"
#include "links/links.h"
#include "macro/expr_args.h"
#include "macro/iterators/iter_levels.h"
#include "macro/iterators/iterators.h"
#include "macro/iterators/recs_state.h"
#include "macro/macro.h"
#include "macro/macro_cmds.h"
#include "macro/macro_expr.h"
#include "macro/macro_refs.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <cstdio>

namespace zem {

// Each reconstruction is delivered in one of two ways, and this pointer chooses between them. When
// it is set, member states go into its rows and a script callback runs; when it is null, they go
// into the cells of a user array and the macro body runs. The command clears it, checks its
// arguments, opens an iterator level, captures the body and starts the enumeration. Either way a
// result of 0 from the report step stands for a request to stop.
double** values_iternucrecs_C = nullptr;

int report_complex_reconstruction(const int* tree, int r, const int* states, int n) {
    const int members = complex_members.count ? complex_members.count(n) : 0;
    const int nodes = tree[nt];
    const int level = curse_recs_level;
    // The complex has one state per node, and each is split here into the states of its members:
    // row k is a member, column j a node.
    for (int j = nodes - 1; j >= 0; --j) {
        const int s = states[j];
        for (int k = 0; k < members; ++k) {
            const int state = complex_members.state(n, s, k);
            if (values_iternucrecs_C) {
                values_iternucrecs_C[k][j] = state;
            } else {
                // The first cells of the target hold the start cells of its rows: if the target
                // starts at 200 and cell 201 holds 230, member 1 of node 4 goes to cell 234.
                long long row = cell_as_number(curse_recs_varstart[level] + k);
                store_cell_value(static_cast<int>(row + j), state);
            }
        }
    }
    if (values_iternucrecs_C) {
        // Both globals are put back after the call because the callback may start another
        // iteration; cmd_iternucrecs, for one, sets the pointer to null.
        double** values = values_iternucrecs_C;
        const char* function = recs_script_function;
        int go_on = recs_script_callback(function, dgscorlim);
        values_iternucrecs_C = values;
        recs_script_function = function;
        if (go_on == 0) gkeep_reconstructing = 0;
        return go_on;
    }
    if (macroreport) {
        print_formatted("Reconstruction %i (complex %i)", r, n);
        print_newline();
    }
    run_user_commands(2);
    // Read after the body has run, so a body that clears the flag makes this call return 0.
    return gkeep_reconstructing;
}

namespace {

void check_nucrecs_nesting(int count) {
    check_body_nesting(count, "Cannot nest iterrecs (change mxproc)");
}

void refuse_nested_nucrecs(int) {
    if (iterating_nuc_recs >= 0) error_exit("Cannot nest iternurecs");
}

}  // namespace

// iternucrecs T N [\S] array ... endrecs
void cmd_iternucrecs() {
    macro_command_entry("iternucrecs");
    if (doautowt)
        error_exit("Sorry, can't iterate reconstructions under auto-weighted optimization");
    gincrease = 100000;
    gdoincdecs = gdo_randop = 0;
    values_iternucrecs_C = nullptr;
    if (datatag) {
        ram_unlock(&schtag);
        ram_unlock(&opttag);
        prepare_optimization();
    }
    const int t = integral_value(read_macro_value());
    check_tree_number(t);
    const int n = integral_value(read_macro_value());
    check_character_number(n);
    // Complexes count from 0: with 3 of them, 0 to 2 are accepted.
    if (n >= inappnucs)
        error_printf("No complex %i --dataset contains only %i complexes of linked characters", n,
                     inappnucs);
    // Stays 0 when no sample is asked for; a given size must be at least 1.
    int sample = 0;
    if (peek_nonblank() == '\\') {
        gtch();
        sample = read_int_arg();
        if (sample < 1) error_exit("Must specify sample size...");
    }
    const int level = curse_recs_level;
    // Comes before the target and body are read, so that the body lies above the mark and an error
    // in either still finds the mark to release.
    char* mark = begin_iterator_level();
    int v = read_iterator_target();
    const int members = complex_members.count ? complex_members.count(n) : 0;
    // The top bit of the stored count is masked off before it is used as a size.
    const int nodes = mem_tree[t][nt] & 0x7FFFFFFF;
    // The report step stores members by nodes values without checking bounds itself, so the
    // array's shape has to be settled here.
    check_two_dim_array(members, nodes,
                        "Command \"iternucrecs\" (to iterate complex reconstructions) can't\nuse "
                        "specified variable; iternucrecs ");
    // An inner "iterrecs" is closed by "endrecs" too; if it were not counted, its closing word
    // would end the outer body.
    static const body_opening_rec openings[] = {{"iterrecs", check_nucrecs_nesting},
                                                {"iternucrecs", refuse_nested_nucrecs}};
    cursinsts[level] = capture_level_body(0, "endrecs", openings, 2);
    char head[80];
    std::snprintf(head, sizeof head, "Doing tree %i, complex %i (%i chars.),", t, n, members);
    print_doing_line(head, v, shifted_liststart);
    if (sample > 0) print_formatted(" (up to %i reconsts. randomly chosen)", sample);
    print_newline();
    // Kept per level because shifted_liststart is shared, and an iterator started in the body
    // overwrites it.
    curse_recs_varstart[level] = shifted_liststart;
    {
        // The destructor sets the value back to -1 also when an exception leaves the run, so
        // "recsteps" does not take the complex for a current one.
        struct end_nuc_iteration {
            ~end_nuc_iteration() { iterating_nuc_recs = -1; }
        } end;
        iterating_nuc_recs = n;
        run_nuc_reconstructions(t, n, sample);
    }
    // Releases the captured body, and for the outermost level the field arrays too, so neither may
    // be used after this.
    end_iterator_level(level, mark);
}

}  // namespace zem
