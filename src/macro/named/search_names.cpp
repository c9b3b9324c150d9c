// Named expressions of the macro language: the state of the last or current search (its
// rearrangements, hits, sectorial recursion) and the values of the search and program settings.
#include "macro/named/named_rows.h"
#include "engine/collapse.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "macro/macro.h"
#include "macro/expr_args.h"
#include "macro/macro_state.h"
#include "parallel/parallel.h"
#include "parallel/sector_data.h"
#include "search/bbreak.h"
#include "search/mult.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/sector_maps.h"
#include "search/sector_recursion.h"
#include "search/sectors.h"
#include "trees/treebuf.h"
#include "weights/autowt.h"
#include "weights/fit_tables.h"
#include "weights/weights.h"

namespace zem {

namespace {

// Evaluators that let macros read the state of searches and the settings of the program, bound to
// their names by the table at the end. Most return a global as a double and change nothing. The
// others depend on context: bigntax needs a sector recursion or a slave's sector, nodtosect needs
// a tracked chart and a stored tree, and whomo picks its table by whether the optimization set-up
// is locked.
double expr_accepted() { return static_cast<double>(acceprearrangs); }
// Two rows of the table, rearrangs and tcount, share this function, so a change here alters both
// names.
double expr_rearrangs() { return rearrangs_as_double(); }
double expr_numhits() { return macro_last_numhits; }
double expr_cutswap() { return cutswapis; }

double expr_grandscore() { return recursion_best_score(); }

// The taxa of the user's data seen from the first level of a sector recursion, or from a task
// that analyses a sector of its master's tree.
double expr_bigntax() {
    // Only level 1 is answered here; at level 2 or deeper the call falls through to the slave test
    // and, failing that, to the error. Level 1 is tested first, so it also wins in a slave that
    // runs a sector.
    if (ss_recurse_level == 1) return effective_ntax();
    // The count excludes one of psect_realnt: a value of 51 is reported as 50.
    if (iamslave && slave_running_a_sector) return psect_realnt - 1;
    error_exit("Expression \"bigntax\" invalid in present context");
}

double expr_seclevel() { return ss_recurse_level; }

// The chart is read first, then N and T within the brackets. Both numbers are checked before the
// chart is consulted.
double expr_nodtosect() {
    const tracked_sector_chart c = read_tracked_sector_chart("nodtosect");
    const int n = expect_opening_bracket();
    if (n < 0) error_exit("Give number");
    const int t = read_macro_integer();
    if (t < 0) error_exit("Give number");
    // Valid trees run from 0 to trees_in_mem - 1, so with an empty buffer even tree 0 is refused.
    if (t >= trees_in_mem) raise_too_few_trees();
    expect_closing_bracket();
    return tracked_node_in_tree(c, n, t);
}

double expr_kval() { return konk; }
double expr_subopt() { return suboptimal; }
double expr_rsubopt() { return relative_suboptimal; }

// The fit difference of the N-th extra step. The report table is read while the optimization
// holds it; otherwise a scratch table is built for the command, so that a table left from an
// earlier set-up is never read.
double expr_whomo() {
    // The bracket is only peeked at, so a bare whomo keeps the default of 1 and leaves the next
    // character for whoever reads on.
    int n = 1;
    if (peek_nonblank() == '[') {
        n = expect_opening_bracket();
        expect_closing_bracket();
        if (n < 0) error_exit("Give number");
    }
    // Table and limit must come from the same source: both are the report's here, and both are
    // replaced together when the lock is not held.
    const double* fit = fitf;
    int maxh = globmaxh;
    if (!ram_tag_holds_lock(&opttag)) {
        // The pointer is used after t has gone out of scope, so the storage of the table must not
        // belong to t.
        weight_table_rec t = scratch_weight_table(1);
        fit = t.fit;
        maxh = t.h;
    }
    // The limit is exclusive and guards the read of fit[n]: with maxh 10, n may be 0 to 9.
    if (n >= maxh) error_exit("Maximum expected homoplasy is", int_to_str(maxh));
    // Zero extra steps cost nothing; returning here also keeps fit[n - 1] from reading index -1.
    if (n == 0) return 0;
    // The result is the cost of one step, not the running total: with fit[1] = 0.25 and fit[2] =
    // 0.40, whomo[2] is 0.15.
    return fit[n] - fit[n - 1];
}

// The order of the tests decides the code. With dovodu off the other flags are ignored, and
// auto-weighting hides extended weighting. With dovodu and xdovodu_stat on, doautowt off and no
// sets, the value is 3; one set or more makes it 4.
double expr_vodu() {
    if (!dovodu) return 0;
    if (doautowt) return 2;
    if (xdovodu_stat) return xdovodu_numsets ? 4 : 3;
    return 1;
}

double expr_collapse() { return get_collapse_rule(); }
double expr_maxtrees() { return maxtrees; }
double expr_rseed() { return ranseed; }
// This seed is a separate variable from the one rseed reports.
double expr_macseed() { return seed; }
double expr_absincl() { return send_to_base; }
double expr_break() { return breakable; }
double expr_report() { return report_status; }
double expr_slerrmarg() { return SLERRMARGIN; }
double expr_protmode() { return macprotmod; }
// A double holds whole numbers exactly up to 2^53, so byte counts below that lose nothing.
double expr_usdram() { return static_cast<double>(maxram_so_far); }
double expr_time() { return seconds_since(progstartime); }

}  // namespace

// Values are computed when a function is called, not when the table is built. The row of nulls
// ends the table and must stay last.
const named_expression_row named_rows_search[] = {
    {"accepted", "rearrangements accepted in the last search (or groups stored or removed by the "
                 "last resolution command)", expr_accepted},
    {"rearrangs", "rearrangements examined in the last search", expr_rearrangs},
    {"tcount", "total of rearrangements examined in the last search", expr_rearrangs},
    {"numhits", "hits of the best score in the last multiple-replication search", expr_numhits},
    {"cutswap", "the last tree swapped by the last branch-swapping command", expr_cutswap},
    {"grandscore", "best overall score of the current sectorial-search recursion (-1 outside one)",
     expr_grandscore},
    {"seclevel", "recursion level of sectorial searches", expr_seclevel},
    {"bigntax", "number of taxa of the outer level of a sectorial-search recursion", expr_bigntax},
    {"nodtosect", "nodtosect[N T]: node of tree T corresponding to node N of the big tree (-1 "
                  "none), in tracked sectorial searches", expr_nodtosect},
    {"kval", "concavity constant of implied weighting", expr_kval},
    {"subopt", "absolute suboptimality", expr_subopt},
    {"rsubopt", "relative suboptimality", expr_rsubopt},
    {"whomo", "whomo or whomo[N]: fit difference of the N-th extra step (default 1)", expr_whomo},
    {"vodu", "weighting: 0 none, 1 implied, 2 auto-weighted, 3 extended implied, 4 extended "
             "implied with weighting sets", expr_vodu},
    {"collapse", "code (0 to 6) of the collapsing rule in force", expr_collapse},
    {"maxtrees", "capacity of the tree buffer", expr_maxtrees},
    {"rseed", "seed of the random generator (0: from the clock)", expr_rseed},
    {"macseed", "seed of the macro language's random generator", expr_macseed},
    {"absincl", "the setting \"absincl\"", expr_absincl},
    {"break", "the setting \"break\"", expr_break},
    {"report", "the setting \"report\"", expr_report},
    {"slerrmarg", "error margin of auto-weighted optimization", expr_slerrmarg},
    {"protmode", "protection level of the macro language (0 to 2)", expr_protmode},
    {"usdram", "largest number of bytes of the arena in use so far", expr_usdram},
    {"time", "seconds since the program started", expr_time},
    {nullptr, nullptr, nullptr},
};

}  // namespace zem
