// Named expressions of the macro language: the place of the process among parallel jobs, the
// jobs, tasks and hosts.
#include "data/groups.h"
#include "interp/errors.h"
#include "interp/scope.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "macro/expr_args.h"
#include "macro/macro_expr.h"
#include "macro/macro_store.h"
#include "macro/named/named_rows.h"
#include "parallel/pzem.h"
#include "search/sector_chunks.h"
#include "search/swappers.h"
#include <algorithm>

namespace zem {

// Evaluators for the macro names about parallel runs, gathered in a table that pairs a name with
// its help text and a function taking no argument and returning double. A function with arguments
// reads them itself from the macro text, checks them and consumes the closing bracket before it
// computes. The thin wrappers only widen a counter, a flag or another function's result to double.
// Evaluation is not free of side effects: speed writes the target array and its size, and
// treeparts seeds the random generator.
static double expr_numhosts_name() { return expr_numhosts(); }
static double expr_numjobs_name() { return expr_numjobs(); }
static double expr_pmode_name() { return expr_pmode(); }
static double expr_taskvar_name() { error_exit("TASKVAR not yet implemented"); }
static double expr_bground_name() { return inbground; }
static double expr_npsisters_name() { return num_psisters; }
static double expr_plevel_name() { return plevel; }

static double expr_waitsuccess_name() { return waitsuccess; }
static double expr_deltascore_name() { return redscore_diff; }

// hostload[N]: hosts running N tasks or more.
static double expr_hostload_name() {
    // The call that consumes the bracket also returns the first integer after it, so with one
    // argument only the closing bracket is left to demand.
    int n = expect_opening_bracket();
    expect_closing_bracket();
    return expr_hostload(n);
}

// treeparts[N T]: how many sectors an exclusive-sector division of tree T into N chunks makes,
// with the generator seeded as a job's division will seed it.
static double expr_treeparts_name() {
    // The macro order is N, then T, while the division takes the tree first: treeparts[4 0] gives
    // n = 4 and t = 0 and divides tree 0 into 4 chunks.
    const int n = expect_opening_bracket();
    const int t = read_macro_integer();
    check_tree_number(t);
    expect_closing_bracket();
    // Seeding comes right before the division, with nothing drawn in between, or the count could
    // differ from the job's. Random draws made by later commands start from this seeding too.
    seed_random();
    return divide_tree_in_chunks(t, n, 0);
}

// speed[J]: the speed of each task of job J into the target array, then their sum; the value
// is the target's first cell.
static double expr_speed_name() {
    // expr_speed fills this vector by reference and returns a count; the two are used separately
    // below.
    std::vector<double> values;
    int n = expr_speed(values);
    // Cells are written from shifted_liststart on, in the order of the vector: three values go to
    // offsets 0, 1 and 2.
    for (size_t i = 0; i < values.size(); ++i)
        store_cell_value(shifted_liststart + static_cast<int>(i), values[i]);
    // The list size is the count returned by expr_speed, not values.size(), so a change in what
    // that function returns changes the size macros see.
    listsize = n;
    // An empty vector has no first element to read, hence the 0.
    return values.empty() ? 0 : values[0];
}

// isinhgroup[G N]: whether host N is in host group G.
static double expr_isinhgroup() {
    // The mode is checked before an argument is read, so outside parallel mode the complaint is
    // about the mode and not about the group or host given.
    require_parallel_mode("accessing \"isinhgroup\"");
    int g = read_group_arg('h');
    // This test must stay ahead of the last line, where g is a shift count: a negative one would
    // be undefined behaviour.
    if (g < 0 || g >= NUM_GROUPS) error_exit("Expected number or name for a host-group");
    int n = read_macro_integer();
    // Both bounds apply, the hosts present and the MAXHOSTS limit. With 3 hosts and a larger
    // MAXHOSTS, numbers 0 to 2 are accepted and 3 is an error.
    int limit = std::min(numhosts, MAXHOSTS);
    if (n < 0 || n >= limit) error_exit("No", "host", "number", int_to_str(n));
    expect_closing_bracket();
    // Each host has a bit mask of its groups, bit g standing for group g. A mask of 5 (binary 101)
    // gives 1 for groups 0 and 2 and 0 for group 1. While hostgroup is null the answer is 0 for
    // any valid pair.
    return hostgroup && ((hostgroup[n] >> g) & 1u) ? 1 : 0;
}

// The first row is a heading, with text but no function, so code walking the table must test the
// function pointer before calling it. The row of nulls marks the end, and new names have to go
// above it.
const named_expression_row named_rows_parallel[] = {
    {"\r\n   Parallel versions only:", nullptr, nullptr},
    {"attag", "attag[G J] or attag[G J K]: tasks of job J (or whether task K) at tag G or above",
     expr_attag},
    {"bestscore", "bestscore[J] or bestscore[J K]: best score found by job J or task K", expr_bestscore},
    {"ntasksbelow", "ntasksbelow[J S]: tasks of job J whose best score is at most S", expr_ntasksbelow},
    {"numerrors", "numerrors[J]: tasks of job J dead or in error", expr_numerrors},
    {"numhosts", "number of hosts", expr_numhosts_name},
    {"numjobs", "number of active jobs", expr_numjobs_name},
    {"numrearrangs", "numrearrangs[J] or numrearrangs[J K]: rearrangements done by job J or "
                     "task K",
     expr_numrearrangs},
    {"numreps", "numreps[J] or numreps[J K]: replications done by job J or task K", expr_numreps},
    {"numtasks", "numtasks[J]: tasks spawned in job J", expr_numtasks},
    {"numtrees", "numtrees[J] or numtrees[J K]: trees held by job J or task K", expr_numtrees},
    {"percdone", "percdone[J]: percentage of the tasks of job J that finished", expr_percdone},
    {"pexstatus", "pexstatus[J K]: value returned by task K of job J in the last \"get\"",
     expr_pexstatus},
    {"pmode", "2 when parallel runs use MPI, 1 when they use PVM", expr_pmode_name},
    {"runtime", "runtime[J]: seconds since job J was begun", expr_runtime},
    {"schalg", "schalg[J] or schalg[J K]: search algorithm now run by task K (or the highest in "
               "job J)",
     expr_schalg},
    {"slavenum", "number of this task; slavenum[N]: task number of the N-th parent", expr_slavenum},
    {"tagsum", "tagsum[J]: sum of the tags of the tasks of job J", expr_tagsum},
    {"tasksatsch", "tasksatsch[J A]: tasks of job J now running algorithm A (wag, spr, tbr, "
                   "sect, drift, ratchet, fusing, pinon, done)",
     expr_tasksatsch},
    {"tasksin", "tasksin[H]: tasks spawned in host H", expr_tasksin},
    {"tasksleft", "tasksleft[J]: tasks of job J still running", expr_tasksleft},
    {"tasksrecvd", "tasks whose results arrived in the last \"get\"", expr_tasksrecvd},
    {"tasktoh", "tasktoh[J K]: host where task K of job J runs", expr_tasktoh},
    {"totcpus", "total processors of the hosts; totcpus[hosts]: of the hosts listed", expr_totcpus},
    {"acttasks", "acttasks[J]: tasks of job J still running", expr_acttasks},
    {"taskvar", "taskvar[J]: not implemented", expr_taskvar_name},
    {"hostload", "hostload[N]: hosts running N tasks or more", expr_hostload_name},
    {"bground", "1 when the program runs in the background, else 0", expr_bground_name},
    {"deltascore", "score difference of the sector being run with the whole tree (0 outside)",
     expr_deltascore_name},
    {"npsisters", "in a slave, the number of tasks spawned by its parent", expr_npsisters_name},
    {"plevel", "number of parents of this process (0 in the master)", expr_plevel_name},
    {"waitsuccess", "status of the last wait (0 when it ended on its time-out)", expr_waitsuccess_name},
    {"isinhgroup", "isinhgroup[G N]: 1 when host N is in host group G, else 0", expr_isinhgroup},
    {"speed", "speed[J]: speeds of the tasks of job J into the target array, then their sum",
     expr_speed_name},
    {"treeparts", "treeparts[N T]: parts into which tree T is divided for N parallel sectors",
     expr_treeparts_name},
    {nullptr, nullptr, nullptr},
};

}  // namespace zem
