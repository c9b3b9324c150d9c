// What ties the iterators to the rest of the macro language: the named expressions that read
// their state ("thismove", "percswap", "bbtax", "bbfull", "recsteps") and the reset of every
// iterator after an error.
#include "macro/iterators/iterators.h"
#include "data/data.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/progress.h"
#include "macro/expr_args.h"
#include "macro/iterators/iter_levels.h"
#include "macro/iterators/recs_state.h"
#include "macro/iterators/swap_iter.h"
#include "macro/macro.h"
#include "macro/macro_expr.h"
#include "macro/macro_state.h"
#include "macro/macro_switches_state.h"

namespace zem {

void reset_reconstruction_level(int level) {
    reset_iterator_levels(level);
    if (level != 0) return;
    end_swap_iterators_after_error();
    end_file_loops_after_error();
    end_travelling_after_error();
    iterating_nuc_recs = -1;
}

// ---- the shared time-out ----

// The levels of running iterators count only while their bodies run, but no loop or other
// iterator can begin or end between two bodies of the outermost one.
static bool no_repeat_running() {
    return atloop < 0 && curse_recs_level == 0 && swap_iterators_running == 0;
}

void repeat_begins() {
    if (no_repeat_running()) outermost_repeat_begins();
}

void repeat_ended() {
    if (no_repeat_running()) repeats_over();
}

// ---- named expressions ----

double expr_thismove() {
    int k = expect_opening_bracket();
    expect_closing_bracket();
    if (k < 0 || k > 2) error_exit("Options are 0-2");
    if (!macroswapping) return -1;
    return thismove_value(k);
}

double expr_percswap() {
    if (!macroswapping) return 0;
    long long done = 100LL * atcli;
    if (thisisalltrees) return static_cast<double>(done / 15);
    int nodes = sap ? sap[nt] : 0;
    return nodes > 0 ? static_cast<double>(done / nodes) : 0;
}

double expr_bbtax() { return macroswapping ? bandbnum : nt; }

double expr_bbfull() { return macroswapping && bandbnum == bandbmax ? 1 : 0; }

double expr_recsteps() {
    if (peek_nonblank() != '[') return dgscorlim;
    int member = expect_opening_bracket();
    expect_closing_bracket();
    if (iterating_nuc_recs < 0) error_exit("Not iterating any nucleus now...");
    return complex_members.steps(member);
}

}  // namespace zem
