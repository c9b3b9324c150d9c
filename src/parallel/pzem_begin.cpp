// "pzem begin" over PVM and MPI: the job's name and size, the placement and start of its tasks
// (by the program's absolute path; under an MPI launcher from the pool of members), the report
// of tasks that did not start, the memory estimate for the tasks and the choice of the trees
// each task gets. The data are sent afterwards (job_data.cpp).
#include "parallel/begin_parse.h"
#include "parallel/pzem.h"
#include "interp/progress.h"
#include "data/data.h"
#include "interp/input.h"
#include "engine/engine.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "parallel/mpi_ops.h"
#include "parallel/sector_data.h"
#include "search/slave_sectors.h"
#include "search/mult.h"
#include "search/schsup/search_frame.h"
#include "trees/treebuf.h"
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zem {

// ---- Memory of the tasks
// -------------------------------------------------------------------------

static void estimate_slave_ram() {
    // An amount set by hand, in megabytes, becomes bytes by the shift and skips both the
    // measurement and the margins below: 5 gives 5 * 1048576 = 5242880. Zero means that the need
    // is measured here.
    if (user_ramis) {
        ramneeded = static_cast<uint64_t>(user_ramis) << 20;
        return;
    }
    if (!opttag && !schtag) prepare_optimization();
    uint64_t m;
    // With opttag set, the need is the larger of two readings: the memory as it stands, and the
    // memory once a "mult" search has been prepared. The preparation is followed at once by
    // end_search and an unlock, so nothing of it is kept but the figure in m.
    if (opttag) {
        m = ram_used_low();
        ram_unlock(&schtag);
        // The trial preparation sees no trees in memory. Both values must be put back afterwards:
        // assign_trees_to_tasks reads trees_in_mem later in the same command, and a count left at
        // 0 would make it send no trees.
        int saved_trees = trees_in_mem, saved_break = breakable;
        trees_in_mem = 0;
        breakable = 0;
        prepare_search_command(cmd_mult, ';');
        if (ram_used_low() > m) m = ram_used_low();
        end_search();
        ram_unlock(&schtag);
        trees_in_mem = saved_trees;
        breakable = saved_break;
    } else {
        m = static_cast<uint64_t>(ram_in_use());
        prepare_optimization();
        if (static_cast<uint64_t>(ram_in_use()) > m) m = static_cast<uint64_t>(ram_in_use());
    }
    // Half as much again is added to the reading, and under MPI a further third, so a reading of
    // 1000000 becomes 1500000 for PVM and 2000000 for MPI. Dividing first keeps the product small;
    // a remainder below 100 bytes is lost.
    ramneeded = (m / 100) * 150;
    if (mpi) ramneeded = (ramneeded / 3) * 4;
}

// ---- Trees for the tasks
// -------------------------------------------------------------------------

static void shuffle_tree_order(std::vector<int>& order) {
    // The order starts as 0 to n-1, and then each position is swapped with one drawn from the
    // whole range, so the result is a permutation: no tree is lost or doubled. With n = 0 neither
    // loop runs, and the modulo by n is not reached.
    int n = static_cast<int>(order.size());
    for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    for (int i = 0; i < n; ++i)
        std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(std::rand() % n)]);
}

// Task k receives the trees of group number k, not of the k-th defined group. The check compares
// counts alone: with groups 0, 2 and 5 defined, 3 tasks are accepted, and task 1 looks for trees
// in group 1. Such a task can end with an empty list, which gives one warning however many tasks
// are concerned.
static void assign_by_tree_groups(int n) {
    int groups = 0;
    for (int g = 0; g < num_treegroups; ++g)
        if (tree_group_defined(g)) ++groups;
    if (groups < n) error_exit("P-ZEM: \"trees *\" : more tasks than tree groups!");
    bool warned = false;
    for (int task = 0; task < n; ++task) {
        for (int t = 0; t < trees_in_mem; ++t)
            if (tree_in_group(t, task)) treesintask[static_cast<size_t>(task)].push_back(t);
        numtreesintask[static_cast<size_t>(task)] =
            static_cast<int>(treesintask[static_cast<size_t>(task)].size());
        if (!numtreesintask[static_cast<size_t>(task)] && !warned) {
            warn_user("P-ZEM: \"trees*\": some tasks receive no trees");
            warned = true;
        }
    }
    print_strings("       Sending each slave task a group of trees");
    print_newline();
}

// Fills treesintask and numtreesintask for tasks 0 to n-1. Both are emptied first, so that every
// early return leaves a valid entry for each task, with no trees from an earlier job. The cases
// are tried in order: a negative numtreesels sends nothing, then the single tree for parallel TBR,
// no trees in memory, tree groups, and last the random draw from selections. The caller must pass
// the number of tasks that started, as the quotas are divided by it.
void assign_trees_to_tasks(int n) {
    numtreesintask.assign(static_cast<size_t>(n), 0);
    treesintask.assign(static_cast<size_t>(n), {});
    if (numtreesels < 0) return;
    if (do_pswap) {
        // The tree was checked when the option was read, before any task started.
        for (int t = 0; t < n; ++t) {
            treesintask[static_cast<size_t>(t)].assign(1, tree_to_pswap);
            numtreesintask[static_cast<size_t>(t)] = 1;
        }
        numtreesels = 1;
        print_formatted("Sending tree %i to all tasks, for parallel TBR", tree_to_pswap);
        print_newline();
        return;
    }
    if (trees_in_mem == 0) {
        if (numtreesels > 0 || distribute_tree_groups) {
            print_strings("       No trees sent to tasks (no trees in memory)");
            print_newline();
        }
        return;
    }
    if (distribute_tree_groups) {
        assign_by_tree_groups(n);
        return;
    }
    // With no selection given, all trees in memory form selection 0: each tree gets bit 0 in
    // srctrees, and the size -1 asks for an equal division among the tasks.
    if (numtreesels == 0) {
        srctrees.assign(static_cast<size_t>(trees_in_mem), 1);
        numtreesinsel[0] = -1;
        numtreesels = 1;
    }
    std::vector<int> quota(static_cast<size_t>(numtreesels));
    int capacity = 0, pool = 0;
    for (int s = 0; s < numtreesels; ++s) {
        int size = 0;
        for (int t = 0; t < trees_in_mem; ++t)
            if ((srctrees[static_cast<size_t>(t)] >> s) & 1u) ++size;
        // A negative size means the selection divided by the tasks, rounded up: 10 trees for 4
        // tasks give (10 + 3) / 4 = 3 each. A size of 0 or more is taken as the number for each
        // task.
        quota[static_cast<size_t>(s)] =
            numtreesinsel[s] < 0 ? (size + n - 1) / n : numtreesinsel[s];
        capacity += quota[static_cast<size_t>(s)];
    }
    // The pool counts a tree once even if it belongs to several selections, while the sum of the
    // quotas may count it more than once. No task can hold more distinct trees than the pool has,
    // so the capacity is cut to it; otherwise a task could never become full.
    for (int t = 0; t < trees_in_mem; ++t)
        if (srctrees[static_cast<size_t>(t)]) ++pool;
    if (capacity > pool) capacity = pool;
    // counts[task][s] is the number of trees of selection s that the task holds. It is compared
    // with quota[s] to decide whether the task still wants a tree of that selection.
    std::vector<std::vector<int>> counts(static_cast<size_t>(n),
                                         std::vector<int>(static_cast<size_t>(numtreesels), 0));
    seed_random();
    std::vector<int> order(static_cast<size_t>(trees_in_mem));
    int full = 0;
    // Drawing ends when every task is full, or when a whole pass of the trees finds no task
    // that can take one (selections whose quotas cannot all be met).
    while (full < n) {
        // Each pass goes through the trees in a new order and gives each tree to at most one task,
        // the lowest-numbered one that can take it. With 10 trees, 4 tasks and quota 3, the first
        // pass fills tasks 0, 1 and 2 and leaves one tree for task 3; the second pass gives task 3
        // two more, which other tasks hold too.
        shuffle_tree_order(order);
        bool placed_any = false;
        for (int pos = 0; pos < trees_in_mem && full < n; ++pos) {
            int t = order[static_cast<size_t>(pos)];
            uint8_t sets = srctrees[static_cast<size_t>(t)];
            if (!sets) continue;
            for (int task = 0; task < n; ++task) {
                std::vector<int>& held = treesintask[static_cast<size_t>(task)];
                if (static_cast<int>(held.size()) >= capacity) continue;
                bool wants = false;
                // One selection with room is enough for the task to want the tree, even if the
                // tree's other selections have met their quota.
                for (int s = 0; s < numtreesels && !wants; ++s)
                    if (((sets >> s) & 1u) &&
                        counts[static_cast<size_t>(task)][static_cast<size_t>(s)] <
                            quota[static_cast<size_t>(s)])
                        wants = true;
                if (!wants) continue;
                // A later pass meets trees that the task took before, so its list is searched to
                // keep a tree from being sent twice to the same task.
                bool holds = false;
                for (int h : held) holds = holds || h == t;
                if (holds) continue;
                held.push_back(t);
                // The tree counts for all the selections it belongs to, so one tree can serve two
                // quotas. A task may then want nothing more while it is still below the capacity;
                // it never counts as full, and the drawing ends by the pass that places nothing.
                for (int s = 0; s < numtreesels; ++s)
                    if ((sets >> s) & 1u)
                        ++counts[static_cast<size_t>(task)][static_cast<size_t>(s)];
                if (static_cast<int>(held.size()) >= capacity) ++full;
                placed_any = true;
                break;
            }
        }
        if (!placed_any) break;
    }
    // The counts are taken from the lists, not from the capacity, because a task can end with
    // fewer trees than that.
    for (int task = 0; task < n; ++task)
        numtreesintask[static_cast<size_t>(task)] =
            static_cast<int>(treesintask[static_cast<size_t>(task)].size());
    if (select_sectors == 1)
        print_formatted("       Sending each slave task sectors from a pool of %i trees", capacity);
    else
        print_formatted("       Sending %i trees to each slave task", capacity);
    print_newline();
}

// ---- Shared steps
// ------------------------------------------------------------------------------------

static void read_job_name() {
    // The name ends at a blank, "/" or "=". Characters past JOBNAME_SIZE - 1 are read but not
    // stored, so a long name is cut without its tail being taken for the next word. An empty name
    // is an error.
    int c = peek_nonblank();
    if (std::isdigit(c)) error_exit("P-ZEM: cannot name parallel jobs starting with a digit");
    int n = 0;
    for (c = gtch(); c > ' ' && c != '/' && c != '='; c = gtch())
        if (n < JOBNAME_SIZE - 1) tmpjobname[n++] = static_cast<char>(c);
    // The character that ended the name goes back to the input, since the caller looks at it next
    // to tell options, instructions and a number of tasks apart.
    ungtch();
    tmpjobname[n] = 0;
    if (!n) error_printf("P-ZEM: Expected a job name (found symbol \"%c\" instead)", c);
}

static void start_begin() {
    // The estimate must come first, because it looks at opttag and schtag and may build what they
    // hold; the two unlocks then give that memory back.
    estimate_slave_ram();
    ram_unlock(&schtag);
    ram_unlock(&opttag);
    // The options return to their defaults before the command is read, so that none set for an
    // earlier job carries over to this one.
    slaves_get_treegroups = user_ram = use_disk_data = do_pswap = 0;
    wipeslavetrees = 0;
    select_sectors = 0;
    sectorlist = nullptr;
    againing = 0;
}

// Only the sectors a list named are launched, one task each.
static void take_sector_list() {
    if (!sectorlist) return;
    // The number asked for is kept in original_numjobs, and the number of listed sectors replaces
    // it. This must happen before the tasks are shared among hosts or started, as both use
    // numjobs.
    original_numjobs = numjobs;
    numjobs = num_partial_sectors;
}

// Returns the index of an entry for the new job without marking it: the entry stays free until
// fill_job_entry sets it active, so a command that fails before then uses up no entry. In a slave
// an inactive entry must also have its communicator cleared. Nothing is returned after the last
// line, so error_printf must not come back.
static int free_job_entry(job_rec* jobs) {
    for (int e = 0; e < MAXJOBS; ++e)
        if (!jobs[e].active && (!iamslave || jobs[e].comm == MPX_NONE)) return e;
    error_printf("P-ZEM: cannot run more than %i jobs at the same time!", MAXJOBS);
}

// Makes the entry active, so it is called once the tasks are running and the trees are assigned.
// It reads the global settings left by the options and the name left by read_job_name.
static void fill_job_entry(job_rec& job, int tasks) {
    job.start = now_time(nullptr);
    job.taxa = static_cast<uint32_t>(nt);
    job.tasks = tasks;
    job.active = 1;
    job.paused = 0;
    job.sector_mode = static_cast<uint32_t>(select_sectors);
    job.has_sector_list = sectorlist ? 1 : 0;
    std::snprintf(job.name, sizeof job.name, "%s", tmpjobname);
    int* done = jobs_done_in_force();
    // The job takes the counter's value before the increment, so the first job after a count of 0
    // is number 0. In MPI mode the dispatcher compares this counter before and after to learn
    // whether a job began.
    job.number = static_cast<uint32_t>((*done)++);
}

// ---- PVM
// -------------------------------------------------------------------------------------------

static int pvm_spawn_on(const char* where, int flags, int n, int* tids) {
    // The list carries the argument that starts the program as a task and must end with a null
    // pointer; the program's path is passed separately.
    char* argv[] = {const_cast<char*>("slaveproc"), nullptr};
    return pvmx_spawn(own_program_path(), argv, flags, where, n, tids);
}

// Warns when fewer tasks started than were wanted, and does not stop the job. A null host means
// that the tasks were spread over several hosts, so no single cause is given. The array must begin
// at the first task of this request, not of the job.
void report_spawn_shortfall(int started, int wanted, const char* host, const int* tids) {
    if (started == wanted) return;
    if (!host) {
        warn_printf("spawned only %i of %i tasks", started, wanted);
        return;
    }
    // PVM leaves an error code in place of the id of each task that did not start, after the ids
    // of those that did. With 2 of 4 started, tids[2] is the first code. A negative result gives
    // no such position and is treated as a system error.
    int code = started >= 0 && started < wanted ? tids[started] : PVMX_SYSERR;
    char why[PVMX_HOSTNAME_SIZE + 64];
    if (code == PVMX_NOFILE)
        std::snprintf(why, sizeof why, "ZEM is not found on host \"%s\"", host);
    else if (code == PVMX_SYSERR)
        std::snprintf(why, sizeof why, "PVM daemon not responding in host \"%s\"", host);
    else
        std::snprintf(why, sizeof why, "host \"%s\" may be out of memory or resources", host);
    warn_user("spawned only", int_to_str(started < 0 ? 0 : started), "of", int_to_str(wanted),
              "tasks:", why);
}

// Starts a job over PVM and fills its entry in joblist; the caller sends the data afterwards.
// After the name come "=" or "/" at once, or a number of tasks, optionally followed by a list of
// hosts. The instruction block is read before any task is started, so an error in the text leaves
// no tasks running. If some tasks fail to start, the job goes on with the rest; if none starts, it
// is an error.
void pzem_begin() {
    start_begin();
    read_job_name();
    int e = free_job_entry(jobs_in_force());
    job_rec& job = joblist[e];
    distribute_tree_groups = 0;
    numtreesels = 0;
    // One element is kept even without hosts, so that data() gives the parser real storage.
    std::vector<int8_t> flags(static_cast<size_t>(numhosts > 0 ? numhosts : 1), 0);
    bool host_list = false;
    int c = read_nonblank();
    if (c == '=' || c == '/') {
        // The value -1 stands for a number not given. If the options leave it so, the default is
        // one task for each host but one, or a single task when there are fewer than two hosts.
        numjobs = -1;
        if (c == '/') parse_job_options(0);
        if (numjobs < 0) numjobs = numhosts > 1 ? numhosts - 1 : 1;
    } else {
        ungtch();
        numjobs = read_macro_integer();
        if (numjobs > MAXTASKS)
            error_exit("P-ZEM: sorry, cannot spawn more than", "1000", "together");
        c = read_nonblank();
        if (c == '=' || c == '/') {
            if (c == '/') parse_job_options(0);
        } else {
            ungtch();
            std::vector<char*> names(static_cast<size_t>(numhosts > 0 ? numhosts : 1), nullptr);
            for (int h = 0; h < numhosts; ++h) names[static_cast<size_t>(h)] = hostsinfo[h].name;
            parse_host_list(flags.data(), 0, numhosts, "host", names.data());
            c = read_nonblank();
            if (c != '=' && c != '/')
                error_printf("P-ZEM: expected '=' or '/' after list of hosts for job %s",
                             tmpjobname);
            if (c == '/') parse_job_options(0);
            host_list = true;
        }
    }
    int started = 0;
    if (host_list) {
        int listed = 0;
        for (int h = 0; h < numhosts; ++h)
            if (flags[static_cast<size_t>(h)] > 0) ++listed;
        if (!listed) error_printf("P-ZEM: no hosts in list for job %s", tmpjobname);
        parallel_insts = read_instruction_block();
        take_sector_list();
        // The tasks are divided evenly, and the first hosts in the list take one more until the
        // remainder is gone: 10 tasks on 3 hosts give 4, 3 and 3. With 2 tasks on 5 hosts, the
        // last three have a share of 0 and are skipped. A number of 0 gives each listed host one
        // task.
        int per = numjobs / listed, rest = numjobs % listed;
        if (!per && !rest) per = 1;
        if (use_userload) {
            // Loads set by the user decide the shares instead, a load of 0 counting as 1: loads 2,
            // 0 and 3 make 1 of the second and 6 in all. That sum replaces numjobs, so the later
            // test for a complete start uses it.
            int sum = 0;
            for (int h = 0; h < numhosts; ++h)
                if (flags[static_cast<size_t>(h)] > 0)
                    sum += userload[static_cast<size_t>(h)] ? userload[static_cast<size_t>(h)] : 1;
            if (sum != numjobs)
                warn_user(
                    "Total number of jobs doesn't equal sum of jobs in slaves\nNumber of jobs "
                    "will be reset to the sum (",
                    int_to_str(sum), ")");
            numjobs = sum;
        }
        for (int h = 0; h < numhosts && started < MAXTASKS; ++h) {
            if (flags[static_cast<size_t>(h)] <= 0) continue;
            int share;
            if (use_userload) {
                share = userload[static_cast<size_t>(h)] ? userload[static_cast<size_t>(h)] : 1;
            } else {
                share = per;
                if (rest > 0) {
                    ++share;
                    --rest;
                }
            }
            if (share <= 0) continue;
            // The loads may add up to more than the job can hold, so the last share is cut to the
            // room left in tids.
            if (started + share > MAXTASKS) share = MAXTASKS - started;
            int got = pvm_spawn_on(hostsinfo[h].name, PVMX_TASKHOST, share, job.tids + started);
            report_spawn_shortfall(got, share, hostsinfo[h].name, job.tids + started);
            // The position moves on by the tasks that really started, so the next host's ids
            // overwrite any error codes and the ids stay contiguous.
            if (got > 0) started += got;
        }
    } else {
        take_sector_list();
        parallel_insts = read_instruction_block();
        if (numjobs > 0) {
            int got;
            // With a single host, "." places the tasks on the local one. With more, PVMX_HOSTCOMPL
            // turns the named host into the one to avoid, which is the master's when a slave
            // begins the job; PVM chooses among the others.
            if (numhosts < 2) {
                got = pvm_spawn_on(".", PVMX_TASKHOST, numjobs, job.tids);
                report_spawn_shortfall(got, numjobs, numhosts > 0 ? hostsinfo[0].name : ".",
                                       job.tids);
            } else {
                got = pvm_spawn_on(iamslave ? mastername : ".", PVMX_TASKHOST | PVMX_HOSTCOMPL,
                                   numjobs, job.tids);
                report_spawn_shortfall(got, numjobs, nullptr, job.tids);
            }
            if (got > 0) started = got;
        }
    }
    if (!started)
        error_printf("P-ZEM: couldn't spawn any jobs!\nMake sure that \"%s\" is copied onto the "
                     "right directories",
                     dabinname);
    // Expressions see success only if all the tasks started, although a job with fewer still goes
    // on.
    last_exstatus = started == numjobs ? 1.0 : 0.0;
    print_formatted("P-ZEM: Spawned job %s (%i tasks)", tmpjobname, started);
    if (use_disk_data) print_strings("\nNote: data will be read from disk, not transferred.");
    print_newline();
    // The trees are divided among the tasks that started, not those asked for, so no share goes to
    // a task that does not exist.
    assign_trees_to_tasks(started);
    fill_job_entry(job, started);
    job.hosts = static_cast<uint32_t>(numhosts);
    // A PVM job has no communicator. Clearing the field also lets a slave use the entry again once
    // the job is inactive.
    job.comm = MPX_NONE;
    curjob = &job;
}

// ---- MPI
// -------------------------------------------------------------------------------------------

static int mpi_interrupts_keep_going() { return !check_master_interrupts(); }

// A job whose tasks cannot be had: the cause, and, when there is no pool to take them from,
// how a master gets one (MPI alone gives no processes to a run not started for them).
[[noreturn]] static void refuse_spawn(const char* cause, int tasks, bool no_pool) {
    char text[600];
    int n = std::snprintf(text, sizeof text,
                          "P-ZEM: Can't spawn any of the required processes\n       (%s)", cause);
    // The advice is added only if the cause fitted whole, since snprintf returns the length it
    // wanted, which may be beyond the end of the buffer.
    if (no_pool && n > 0 && n < static_cast<int>(sizeof text))
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n),
                      "\n       Start the master and a pool of tasks in one run of the launcher:"
                      "\n       mpiexec -n 1 zem bground '...' : -n %i zem mpi_slaveproc",
                      tasks);
    error_exit(text);
}

// The processor name each task sends first gives the job's table of hosts. A task that died
// before it sent its name (its pool member said so) is in no host; the job goes on with the
// others, and "get" lists it dead.
static void mpi_collect_task_hosts(int e) {
    job_rec& job = mpi_joblist[e];
    std::vector<mpi_job_host_rec>& hosts = mpi_job_hosts[e];
    hosts.clear();
    // The clock starts once for all the tasks, so the timeout covers the whole collection: with 60
    // seconds and task 0 answering after 50, task 1 has 10 left. A timeout of 0 sets no limit.
    double began = progress_clock();
    for (int t = 0; t < job.tasks; ++t) {
        int turns = 0;
        mpx_status st{0, 0, 0};
        bool gone = false;
        while (!gone && mpx_iprobe(job.comm, t, TAG_NAME_OR_RAM, &st) != 1) {
            if (task_gone(job, t)) {
                gone = true;
                break;
            }
            if ((giveuptime && progress_clock() - began > giveuptime) ||
                !mpi_interrupts_keep_going()) {
                // The entry is made inactive and the job released before the error, because
                // error_exit does not come back here to do it.
                job.active = 0;
                release_job(job);
                error_exit("P-ZEM: task", int_to_str(t), "of job", job.name,
                           "did not report (given up)");
            }
            poll_nap(&turns);
        }
        if (gone) continue;
        // The probe gives the length of the waiting message, and one more byte holds the
        // terminator, so the name is a proper string whatever the task sent. A failed receive
        // leaves an empty name, and the task is listed under that.
        std::vector<char> name(static_cast<size_t>(st.bytes) + 1, 0);
        if (mpx_recv(job.comm, t, TAG_NAME_OR_RAM, name.data(), st.bytes) != 0) name[0] = 0;
        name[static_cast<size_t>(st.bytes)] = 0;
        mpi_job_host_rec* rec = nullptr;
        // Stored names are cut to the size of the field, so just that many characters are
        // compared; a full comparison would make a new host of each task with a longer name.
        for (mpi_job_host_rec& h : hosts)
            if (std::strncmp(h.name, name.data(), sizeof h.name - 1) == 0) rec = &h;
        if (!rec) {
            // The new host's number is the size before the insertion. The pointer is taken after
            // push_back, which may move the elements. If tasks 0, 1 and 2 report names a, b and a,
            // host 0 has ranks 0 and 2 and host 1 has rank 1.
            hosts.push_back(mpi_job_host_rec{static_cast<uint32_t>(hosts.size()), {}, {}});
            rec = &hosts.back();
            std::snprintf(rec->name, sizeof rec->name, "%s", name.data());
        }
        rec->ranks.push_back(static_cast<uint32_t>(t));
    }
    job.hosts = static_cast<uint32_t>(hosts.size());
}

static bool mpi_hostfile_notice_done = false;

// Starts a job over MPI, taking its tasks from the launcher's pool if there is one and otherwise
// asking the library to start them. A pool with too few free members gives a warning and an early
// return: no entry is filled and mpi_jobsdone stays as it was, which tells the caller to send
// nothing.
void mpi_pzem_begin() {
    start_begin();
    mpi_alloc_joblist();
    require_free_ram(ram_lock_offset(datatag));
    read_job_name();
    int e = free_job_entry(mpi_joblist);
    job_rec& job = mpi_joblist[e];
    distribute_tree_groups = 0;
    numtreesels = 0;
    bool local = false;
    int c = read_nonblank();
    if (c == '=' || c == '/') {
        numjobs = -1;
        if (c == '/') parse_job_options(0);
        if (numjobs < 0) {
            numjobs = mpi_list_slave_hosts(0);
            if (numjobs == 0) {
                numjobs = 1;
                local = true;
            }
        }
        // A hostfile of more hosts than a job may have is refused as a number would be.
        if (numjobs > MAXTASKS)
            error_exit("P-ZEM: sorry, cannot spawn more than", "1000", "together");
    } else {
        ungtch();
        numjobs = read_macro_integer();
        if (numjobs > MAXTASKS)
            error_exit("P-ZEM: sorry, cannot spawn more than", "1000", "together");
        char word[8];
        int n = 0;
        c = read_nonblank();
        while (c > ' ' && c != '/' && c != '=') {
            // Six letters are kept, as many as "myself" has, but the word is read to its end, so
            // that c stands at the character that follows it.
            if (n < 6) word[n++] = static_cast<char>(c);
            c = gtch();
        }
        word[n] = 0;
        if (n) {
            if (std::strcmp(word, "myself") != 0)
                error_exit("P-ZEM: must write \"myself\" before \"=\"  to run just in localhost");
            local = true;
            if (c <= ' ') c = read_nonblank();
        }
        if (c != '=' && c != '/')
            error_printf("P-ZEM: expected '=' or '/' after list of hosts for job %s", tmpjobname);
        if (c == '/') parse_job_options(0);
    }
    job.hosts = 0;
    take_sector_list();
    parallel_insts = read_instruction_block();
    int count = numjobs;
    if (count < 1) error_exit("P-ZEM: Can't spawn any of the required processes");
    int slot = MPX_NONE, free_members = 0;
    // A negative result means that there is no pool. The full count means that the tasks are taken
    // and slot is their communicator. Anything between is a pool with too few free members, and
    // then no job is made.
    int got = pool_begin(count, POOL_ROLE_TASK, &slot, &free_members);
    job.from_pool = got >= 0;
    if (got < 0) {
        // No pool: the MPI library is asked to start the tasks.
        mpi_ensure_started();
        const char* hostfile = nullptr;
        if (!local) {
            if (hostfile_exists()) {
                hostfile = mpi_hostfile_path;
            } else if (!mpi_hostfile_notice_done) {
                print_formatted("P-ZEM: Can't read \"%s\".\n       Will run in localhost "
                                "(\"myself\")\n",
                                mpi_hostfile_path);
                mpi_hostfile_notice_done = true;
            }
        }
        std::vector<int> codes(static_cast<size_t>(count), 0);
        char* argv[] = {const_cast<char*>("mpi_slaveproc"), nullptr};
        int rc = mpx_spawn(own_program_path(), argv, count, hostfile, codes.data(), &slot);
        if (rc != 0 || slot == MPX_NONE) {
            last_exstatus = 0.0;
            char cause[200];
            // The library's text goes after the five characters of "MPI: ". If there is none,
            // cause[5] is still the terminator, and the message names the absent intercommunicator
            // instead.
            std::snprintf(cause, sizeof cause, "MPI: ");
            mpx_error_text(rc, cause + 5, sizeof cause - 5);
            refuse_spawn(cause[5] ? cause : "MPI gave no intercommunicator", count, true);
        }
        got = count;
    } else if (got < count) {
        last_exstatus = 0.0;
        if (free_members == 0)
            refuse_spawn("every member of the launcher's pool is busy", count, false);
        warn_printf("P-ZEM: It couldn't spawn all of the required processes (%i/%i)", free_members,
                    count);
        return;
    }
    // The communicator must be stored before mpi_collect_task_hosts, which waits for messages on
    // it. That function also needs the number of tasks that fill_job_entry sets, hence the order
    // of the calls below.
    job.comm = slot;
    last_exstatus = 1.0;
    print_formatted("P-ZEM: Spawned job \"%s\" (%i %s)", tmpjobname, got,
                    got == 1 ? "task" : "tasks");
    print_message(use_disk_data ? "\nNote: data will be read from disk, not transferred."
                                : "\nSending data...");
    print_newline();
    assign_trees_to_tasks(got);
    fill_job_entry(job, got);
    mpi_collect_task_hosts(e);
    mpi_curjob = &job;
}

}  // namespace zem
