// What the master takes from its tasks: the results of finished jobs ("get"), the trees tasks
// hold now ("spy", and the automatic save), and their text buffers ("getbufs"). Trees go after
// those in the buffer, each task's into a group of its own and the earlier ones into
// "PreviousTrees"; a tree that does not fit or is not a valid tree is dropped with a note.
#include "parallel/pzem.h"
#include "parallel/sector_merge.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/display_buffer.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "interp/arena.h"
#include "search/schsup/search_frame.h"
#include "trees/renumber.h"
#include "trees/tree_groups.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include "data/data.h"
#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace zem {

// ---- Storing received trees
// -------------------------------------------------------------------------

struct collection_rec {
    job_rec* job;
    int before;          // trees held when the collection began
    int next_group = 0;  // the next automatic group of this collection
    bool last_sent_groups = false;  // the last task collected sent its trees' groups
    bool groups_used = false;
    bool lost = false;  // some tree did not fit
    bool note_given = false;
    bool any_text = false;
    // Exclusive sectors: the slot of the tree the best sector trees are merged into, the
    // merges made, and their result.
    int merge_base = -1;
    int merges = 0;
    std::vector<int32_t> combined;
};

static bool same_taxa(const job_rec& job) { return job.taxa == static_cast<uint32_t>(nt); }

// Reads count trees of one task; those that fit and are valid are stored. slots gets, per tree
// received, its slot or -1 when it was dropped (a job for other taxa drops all).
static void read_trees(collection_rec& col, int task, int count, bool renumber,
                       std::vector<int>& slots) {
    job_rec& job = *col.job;
    int size = same_taxa(job) ? nodz : 2 * static_cast<int>(job.taxa) - 1;
    if (!same_taxa(job) && count > 0 && !col.note_given) {
        print_formatted("Note: trees from job %s will be ignored (job is for %i taxa, not %i)\n",
                        job.name, job.taxa, nt);
        col.note_given = true;
    }
    std::vector<int32_t> tree(static_cast<size_t>(size > 0 ? size : 1));
    slots.assign(static_cast<size_t>(count > 0 ? count : 0), -1);
    for (int i = 0; i < count; ++i) {
        msg_get_ints(tree.data(), size);
        if (!same_taxa(job)) continue;
        if (trees_in_mem >= maxtrees) {
            col.lost = true;
            continue;
        }
        if (!tree_is_valid(tree.data())) {
            if (!inbground && !(silent & 2)) std::fputc('\r', stderr);
            print_formatted("Error receiving tree %i from %s (task %i)...(tree skipped)", i,
                            job.name, task);
            print_newline();
            continue;
        }
        int slot = trees_in_mem++;
        std::memcpy(mem_tree[slot], tree.data(), sizeof(int32_t) * static_cast<size_t>(nodz));
        for (int w = 0; w < treegroupcells; ++w) treegroup[slot][w] = 0;
        if (renumber) renumber_tree_with_values(mem_tree[slot], nullptr);
        slots[static_cast<size_t>(i)] = slot;
    }
}

// The task's trees alone in the collection's next automatic group.
// The trees a task sent (slots below 0 were not stored) alone in the next automatic group,
// named prefix, the task's number and the job's name ("Task_", or "TreeSector_" for the two
// copies of a best sector tree).
static void group_task_trees(collection_rec& col, const char* prefix, int task,
                             const std::vector<int>& slots) {
    bool any = false;
    for (int slot : slots) any = any || slot >= 0;
    if (!autotreegroups || !any) return;
    int g = col.next_group++;
    col.groups_used = true;
    if (g >= num_treegroups) return;
    char name[80];
    std::snprintf(name, sizeof name, "%s%i_%s", prefix, task, col.job->name);
    set_tree_group_name(g, name);
    treegroupdef[g / 32] |= 1u << (g % 32);
    for (int t = 0; t < trees_in_mem; ++t) take_tree_from_group(t, g);
    for (int slot : slots) {
        if (slot < 0) continue;
        for (int w = 0; w < treegroupcells; ++w) treegroup[slot][w] = 0;
        put_tree_in_group(slot, g);
    }
}

static void previous_trees_group(collection_rec& col) {
    if (!autotreegroups || !col.groups_used || trees_in_mem == col.before) return;
    int p = col.next_group;
    if (p >= num_treegroups) return;
    ++col.next_group;
    nextautotreegroup = p + 1 >= num_treegroups ? 0 : p + 1;
    for (int g = p; g < num_treegroups; ++g) treegroupdef[g / 32] &= ~(1u << (g % 32));
    set_tree_group_name(p, "PreviousTrees");
    for (int t = 0; t < col.before; ++t) {
        for (int w = 0; w < treegroupcells; ++w) treegroup[t][w] = 0;
        put_tree_in_group(t, p);
    }
    treegroupdef[p / 32] |= 1u << (p % 32);
}

// ---- Sector results -------------------------------------------------------------------------

// The flag and best sector tree that follow a task's trees in an exclusive-sector job: with a
// sector list the tree is stored twice (its own group), and it is merged into the combination.
static void read_best_sector_tree(collection_rec& col, std::vector<int>& stored) {
    job_rec& job = *col.job;
    if (msg_get_int() != 1) return;
    int size = same_taxa(job) ? nodz : 2 * static_cast<int>(job.taxa) - 1;
    std::vector<int32_t> tree(static_cast<size_t>(size > 0 ? size : 1));
    msg_get_ints(tree.data(), size);
    if (!same_taxa(job) || !tree_is_valid(tree.data())) return;
    if (job.has_sector_list && trees_in_mem + 2 > maxtrees) col.lost = true;
    if (job.has_sector_list && trees_in_mem + 2 <= maxtrees) {
        const int a = trees_in_mem++, b = trees_in_mem++;
        std::memcpy(mem_tree[a], tree.data(), sizeof(int32_t) * static_cast<size_t>(nodz));
        canonical_renumber(mem_tree[a]);
        std::memcpy(mem_tree[b], mem_tree[a], sizeof(int32_t) * static_cast<size_t>(nodz));
        for (int w = 0; w < treegroupcells; ++w) treegroup[a][w] = treegroup[b][w] = 0;
        stored = {a, b};
    }
    if (col.merge_base < 0) return;
    std::vector<int32_t> merged(static_cast<size_t>(nodz));
    const int32_t* base = col.merges ? col.combined.data() : mem_tree[col.merge_base];
    merge_sector_tree(merged.data(), base, tree.data(), nt);
    col.combined.swap(merged);
    ++col.merges;
}

// Trees of an exclusive-sector job beyond the tasks' own: the combination, and with a sector
// list the two copies of a best sector tree.
static int sector_extra(const job_rec& job) {
    return job.sector_mode == 2 ? (job.has_sector_list ? 3 : 1) : 0;
}

// The first tree of a task becomes the base of the merges until a merge is made.
static void note_merge_base(collection_rec& col, const std::vector<int>& slots) {
    if (col.job->sector_mode == 2 && col.merges == 0 && !slots.empty() && slots[0] >= 0)
        col.merge_base = slots[0];
}

// The combined tree as one more tree, in a group of its own unless the tasks sent groups.
static void store_combination(collection_rec& col, bool own_group) {
    if (!col.merges || !tree_is_valid(col.combined.data())) return;
    if (trees_in_mem >= maxtrees) {
        col.lost = true;
        return;
    }
    const int slot = trees_in_mem++;
    std::memcpy(mem_tree[slot], col.combined.data(), sizeof(int32_t) * static_cast<size_t>(nodz));
    canonical_renumber(mem_tree[slot]);
    for (int w = 0; w < treegroupcells; ++w) treegroup[slot][w] = 0;
    if (autotreegroups && own_group) {
        int g = col.next_group++;
        if (g < num_treegroups) {
            char name[31];  // cut to 30 characters
            std::snprintf(name, sizeof name, "Combination_%s_%i_sectors", col.job->name,
                          col.merges);
            set_tree_group_name(g, name);
            treegroupdef[g / 32] |= 1u << (g % 32);
            put_tree_in_group(slot, g);
            nextautotreegroup = g + 1 >= num_treegroups ? 0 : g + 1;
        }
    }
    print_formatted("Combined results from sectors in tree %i", slot);
    print_newline();
}

// Text of a task: into the display buffer, and into the log when it is a file of its own.
static void read_task_text(collection_rec& col, int task, bool to_log) {
    int lines = msg_get_length(INT32_MAX);
    col.any_text = true;
    char head[64];
    std::snprintf(head, sizeof head, "   TEXT-BUFFER FROM TASK %i:\n", task);
    buffer_append("\n   ");
    buffer_append("---------------------------\n");
    buffer_append(head);
    bool log = to_log && logfile != stderr && !(silent & 1);
    if (log) {
        flush_log();
        std::fputs("\n   ---------------------------\n", logfile);
        std::fputs(head, logfile);
    }
    std::string line;
    for (int i = 0; i < lines; ++i) {
        int n = msg_get_length(INT32_MAX);
        line.assign(static_cast<size_t>(n), 0);
        msg_get_bytes(line.data(), n);
        buffer_append("   ");
        buffer_append(line.c_str());
        buffer_append("\n");
        if (log) std::fprintf(logfile, "   %s\n", line.c_str());
    }
}

// The buffer grows once, to hold what the tasks announced (or, under PVM, what one task
// sends), when only one job is collected.
static void grow_tree_buffer(int wanted) {
    if (wanted <= maxtrees) return;
    int target = ((wanted + 99) / 100) * 100;
    if (target < 100) target = 100;
    while (target > maxtrees && !set_tree_space(target, 0)) target -= 100;
}

// ---- Get ----------------------------------------------------------------------------------------

static void send_goahead(const job_rec& job, int task) {
    if (mpi) {
        msg_begin(4);
        msg_put_int(54321);
        msg_send(task_peer(job, task), TAG_GOAHEAD, 5.0);
        msg_end();
    } else {
        send_code_to_task(job, task, CODE_ABANDON);
    }
}

static void read_task_results(collection_rec& col, int task, bool single) {
    int trees = msg_get_int(), text = msg_get_int(), groups = msg_get_int(), value = msg_get_int();
    if (value) pexit[task] = msg_get_double();
    std::vector<int> slots;
    int count = 0;
    if (trees) {
        count = msg_get_length(INT32_MAX / 4);
        if (!mpi && single) grow_tree_buffer(trees_in_mem + count + sector_extra(*col.job));
        read_trees(col, task, count, false, slots);
        note_merge_base(col, slots);
    }
    std::vector<int> sector_slots;
    if (trees && count > 0 && col.job->sector_mode == 2) read_best_sector_tree(col, sector_slots);
    col.last_sent_groups = trees && groups;
    if (trees && groups) {
        std::vector<uint32_t> cells(static_cast<size_t>(treegroupcells));
        msg_get_uints(cells.data(), treegroupcells);
        for (int w = 0; w < treegroupcells; ++w) treegroupdef[w] |= cells[static_cast<size_t>(w)];
        for (int i = 0; i < count; ++i) {
            msg_get_uints(cells.data(), treegroupcells);
            int slot = slots[static_cast<size_t>(i)];
            if (slot < 0) continue;
            for (int w = 0; w < treegroupcells; ++w)
                treegroup[slot][w] = cells[static_cast<size_t>(w)];
        }
    } else {
        group_task_trees(col, "Task_", task, slots);
        group_task_trees(col, "TreeSector_", task, sector_slots);
    }
    if (text) read_task_text(col, task, true);
}

static void print_task_list(const char* head, const std::vector<int>& tasks) {
    print_strings(head);
    print_newline();
    print_newline();
    for (size_t i = 0; i < tasks.size(); ++i) {
        print_formatted("  %4i", tasks[i]);
        if (i % 10 == 9) print_newline();
    }
    print_newline();
}

// ---- The liveness of the tasks a collection waits for ------------------------------------------

// The parallel time-out gives up a task that stopped answering, never one that is still at
// work: a task shows that it is alive by any message, and one that has been silent for a
// second is asked whether it has finished (query 4), which it answers at its next poll of its
// master, also in the middle of a search. The limit leaves a task time for that poll. A
// collection whose own request makes every task answer at its next poll (a spy) asks nothing.
struct task_liveness {
    bool ask = true;
    std::vector<double> heard;  // when the task last showed that it is alive
    std::vector<double> asked;  // when the question not yet answered was sent (0: none)
    explicit task_liveness(int tasks, bool asking)
        : ask(asking), heard(static_cast<size_t>(tasks), progress_clock()),
          asked(static_cast<size_t>(tasks), 0) {}
    void heard_from(int t) {
        heard[static_cast<size_t>(t)] = progress_clock();
        asked[static_cast<size_t>(t)] = 0;
    }
    // The answers to the question are read; the question goes when due. True when the task
    // has been silent for longer than the limit (never without a time-out).
    bool silent(const job_rec& job, int t);
    // Answers that came after the collection no longer wait for anything.
    void drain(const job_rec& job, int t) const;
};

constexpr int LIVENESS_QUERY = 4;

static double silence_limit() { return std::max<double>(giveuptime, communication_interval + 3.0); }

void task_liveness::drain(const job_rec& job, int t) const {
    msg_peer p = task_peer(job, t);
    while (msg_probe(p, LIVENESS_QUERY) > 0) {
        msg_recv(p, LIVENESS_QUERY);
        msg_done();
    }
}

bool task_liveness::silent(const job_rec& job, int t) {
    const size_t i = static_cast<size_t>(t);
    msg_peer p = task_peer(job, t);
    if (asked[i] > 0 && msg_probe(p, LIVENESS_QUERY) > 0) {
        drain(job, t);
        heard_from(t);
    }
    if (!giveuptime) return false;
    const double now = progress_clock();
    if (ask && asked[i] == 0 && now - heard[i] > 1.0) {
        msg_begin(8);
        msg_put_int(CODE_QUERY);
        msg_put_int(LIVENESS_QUERY);
        msg_send(p, TAG_CONTROL, 5.0);
        msg_end();
        asked[i] = now;
    }
    // While the pool asks its members whether they are still there, a member found lost, not
    // the time-out, tells why its task is silent.
    if (mpi && pool_pings_pending()) return false;
    return now - heard[i] > silence_limit();
}

// Under MPI the tasks announce their tree counts (tag 17) before their trees, so that the
// buffer grows once for all of them. Passes over the tasks (those marked, all without marks)
// take the counts that came into counts (-1 while none came) until all came or the master is
// interrupted; a task known to be gone is marked in gone (its count 0), one silent for too
// long (the time-out) is left with no count. The interrupt is looked at before each task
// (each_task) or once a pass; the naps go on from *turns. Returns the total announced.
static int collect_tree_counts(const job_rec& job, const uint8_t* marks, std::vector<int>& counts,
                               task_liveness& live, std::vector<uint8_t>& gone, bool each_task,
                               int* turns, bool* interrupted) {
    int total = 0, left = 0;
    std::vector<uint8_t> late(static_cast<size_t>(job.tasks), 0);
    for (int t = 0; t < job.tasks; ++t)
        if (!marks || marks[t]) ++left;
    while (left > 0 && !*interrupted) {
        if (!each_task && check_master_interrupts()) *interrupted = true;
        left = 0;
        for (int t = 0; t < job.tasks; ++t) {
            const size_t i = static_cast<size_t>(t);
            if (each_task) {
                if (*interrupted) break;
                if (check_master_interrupts()) *interrupted = true;
            }
            if ((marks && !marks[t]) || counts[i] >= 0 || late[i]) continue;
            msg_peer p = task_peer(job, t);
            if (msg_probe(p, TAG_TREE_COUNT) > 0) {
                const int n = msg_recv(p, TAG_TREE_COUNT) == 0 ? msg_get_int() : 0;
                msg_done();
                // A negative count is taken as none, for the buffer's growth too.
                counts[i] = n < 0 ? 0 : n;
                total += counts[i];
                live.heard_from(t);
            } else if (task_gone(job, t)) {
                counts[i] = 0;
                gone[i] = 1;
            } else if (live.silent(job, t)) {
                late[i] = 1;
            } else {
                ++left;
            }
        }
        if (left) poll_nap(turns);
    }
    return total;
}

void get_job_results(job_rec& job, int force, int single) {
    collection_rec col;
    col.job = &job;
    col.before = trees_in_mem;
    print_message("Getting results from", job.name);
    int saved_press = pressbuff;
    pressbuff = 0;
    if (force) send_code_to_tasks(job, CODE_STOP);
    send_code_to_tasks(job, CODE_NO_QUERIES);
    for (int t = 0; t < job.tasks; ++t) received[t] = 0;
    numtasks_received = 0;
    if (!inbground) {
        set_stdin_nonblocking(1);
        if (!force && !giveuptime)
            std::fprintf(stderr,
                         "\n\rNote: \"get\" must wait for all tasks to finish before\n\rgetting "
                         "results from %s.  This may take a while...\n\n\r",
                         job.name);
    }
    bool interrupted = false;
    int turns = 0;
    char label[64];
    std::snprintf(label, sizeof label, "Receiving %s", job.name);
    std::vector<int> counts(static_cast<size_t>(job.tasks), -1);
    std::vector<uint8_t> gone(static_cast<size_t>(job.tasks), 0);
    task_liveness live(job.tasks, true);
    // Under MPI a task that has not announced its tree count (silent for too long, or gone) is
    // given up with the counts: its results are not waited for.
    if (mpi) {
        // A get looks at interrupts before each task.
        const int total =
            collect_tree_counts(job, nullptr, counts, live, gone, true, &turns, &interrupted);
        if (single && same_taxa(job)) grow_tree_buffer(trees_in_mem + total);
        for (int t = 0; t < job.tasks; ++t)
            if (counts[static_cast<size_t>(t)] < 0 || gone[static_cast<size_t>(t)])
                received[t] = -1;
    }
    int left = job.tasks;
    while (left > 0 && !interrupted) {
        left = 0;
        for (int t = 0; t < job.tasks && !interrupted; ++t) {
            if (check_master_interrupts()) {
                interrupted = true;
                break;
            }
            if (!inbground) {
                int saved_break = breakable;
                breakable = 0;
                report_progress(numtasks_received, job.tasks, label);
                breakable = saved_break;
            }
            if (received[t]) continue;
            msg_peer p = task_peer(job, t);
            if (msg_probe(p, TAG_RESULTS) > 0) {
                if (msg_recv(p, TAG_RESULTS) != 0) {
                    msg_done();
                    received[t] = -1;  // the task's results cannot be had
                    continue;
                }
                ++numtasks_received;
                received[t] = 1;
                read_task_results(col, t, single != 0);
                msg_done();
                send_goahead(job, t);
                live.drain(job, t);
            } else if (task_gone(job, t)) {
                received[t] = -1;
                gone[static_cast<size_t>(t)] = 1;
            } else if (live.silent(job, t)) {
                received[t] = -1;  // given up (not received, not known to be gone)
            } else {
                ++left;
                // Under MPI the results of a task that announced its count are on their way:
                // the tasks' results are taken in task order.
                if (mpi && counts[static_cast<size_t>(t)] >= 0) break;
            }
        }
        if (left) poll_nap(&turns);
    }
    if (col.any_text) buffer_append("\n");
    pressbuff = saved_press;
    previous_trees_group(col);
    std::vector<int> dead;
    int missing = 0;
    for (int t = 0; t < job.tasks; ++t) {
        if (received[t] == 1) continue;
        ++missing;
        if (gone[static_cast<size_t>(t)]) dead.push_back(t);
    }
    if (missing) {
        if (mpi) {
            std::fputs("\n\rPlease wait while all slave tasks are terminated\n\r", stderr);
            send_code_to_tasks(job, CODE_KILL);
        } else {
            for (int t = 0; t < job.tasks; ++t)
                if (received[t] != 1 && !gone[static_cast<size_t>(t)] &&
                    pvmx_pstat(job.tids[t]) == 0)
                    pvmx_kill(job.tids[t]);
        }
    }
    release_job(job);
    clear_progress_line();
    if (!inbground) set_stdin_nonblocking(0);
    print_formatted("Got results from %s (%i slave tasks)", job.name, numtasks_received);
    print_newline();
    store_combination(col, !col.last_sent_groups);
    // Under PVM, tasks the daemon can no longer reach are lost with it: the loss named is the
    // daemon's.
    if (!dead.empty())
        print_task_list(!mpi && pvm_daemon_lost()
                            ? "NOTE: the PVM daemon died; lost all contact with tasks:"
                            : "NOTE: some tasks had unexpectedly crashed or died:",
                        dead);
    int not_got = missing - static_cast<int>(dead.size());
    if (not_got > 0) {
        print_formatted("NOTE: could not get results from %i tasks %s", not_got,
                        interrupted ? "(user interrupt)" : "(timed-out)");
        print_newline();
    }
    if (col.lost) {
        print_formatted("NOTE: job %s returned more trees than could be stored", job.name);
        if (mpi) print_strings("\n      Some trees from slaves were lost");
        print_newline();
    }
    if (interrupted) close_all_inputs();
}

void pzem_get() {
    if (*jobs_done_in_force() == 0)
        error_exit(mpi ? "P-ZEM: No parallel jobs to retrieve"
                       : "P-ZEM: no parallel jobs to retrieve");
    if (mpi) {
        ram_unlock(&schtag);
        ram_unlock(&opttag);
    }
    int force = 0;
    if (peek_nonblank() == '!') {
        gtch();
        force = 1;
    }
    job_rec* jobs = jobs_in_force();
    std::vector<uint8_t> marks;
    std::vector<int> index;
    int listed = read_job_list(marks, index);
    if (mpi && !iamslave && expr_numjobs() > 1)
        error_exit(
            "\nUse of \"pzem get\" under MPI is not allowed when multiple\njobs are running. "
            "To retrieve results from multiple jobs, use\n\"pzem spy\" or \"pzem getb\", "
            "then \"pzem kill\"\n");
    if (!listed)
        error_exit(mpi ? "P-ZEM: must specify job to retrieve!"
                       : "P-ZEM: get: must specify job to retrieve!");
    int count = 0;
    for (size_t j = 0; j < marks.size() && count < 2; ++j)
        if (marks[j] == SCOPE_LISTED && index[j] >= 0) ++count;
    for (size_t j = 0; j < marks.size(); ++j) {
        if (marks[j] != SCOPE_LISTED || index[j] < 0) continue;
        job_rec& job = jobs[index[j]];
        job.active = 0;
        get_job_results(job, force, count == 1);
    }
}

// ---- Spy and automatic saving

// A task known to be gone cannot answer a spy request: it is not waited for.

// Drains answers that came too late for an earlier request.
static void drain_spy_answers(const job_rec& job) {
    for (int t = 0; t < job.tasks; ++t) {
        msg_peer p = task_peer(job, t);
        while (mpi && msg_probe(p, TAG_TREE_COUNT) > 0) {
            msg_recv(p, TAG_TREE_COUNT);
            msg_done();
        }
        if (msg_probe(p, TAG_SPY) > 0) {
            msg_recv(p, TAG_SPY);
            msg_done();
        }
    }
}

// Sends the spy request and collects the announced counts (MPI); the tasks addressed.
static int request_trees(const job_rec& job, const uint8_t* marks, int* announced) {
    drain_spy_answers(job);
    send_code_to_tasks(job, CODE_SPY, marks);
    int addressed = 0;
    for (int t = 0; t < job.tasks; ++t)
        if (!marks || marks[t]) ++addressed;
    *announced = 0;
    return addressed;
}

static int receive_spied_trees(collection_rec& col, int grow, const uint8_t* marks) {
    job_rec& job = *col.job;
    col.merge_base = -1;
    col.merges = 0;
    int announced = 0;
    int addressed = request_trees(job, marks, &announced);
    if (!inbground) {
        print_strings("Receiving trees from job ", job.name);
        if (marks) {
            print_strings(" (task");
            for (int t = 0; t < job.tasks; ++t)
                if (marks[t]) print_formatted(" %i", t);
            print_strings(")");
        }
        print_strings("...                       ");
        print_newline();
    }
    for (int t = 0; t < job.tasks; ++t) received[t] = 0;
    int answered = 0, turns = 0, pending = addressed, total = 0;
    bool interrupted = false;
    std::vector<int> counts(static_cast<size_t>(job.tasks), -1);
    std::vector<uint8_t> gone(static_cast<size_t>(job.tasks), 0);
    task_liveness live(job.tasks, false);
    // Under MPI a task whose count did not come (silent for too long, or gone) is given up
    // with the counts, as in a get (a spy looks at interrupts once a pass).
    if (mpi) {
        total = collect_tree_counts(job, marks, counts, live, gone, false, &turns, &interrupted);
        if (grow) grow_tree_buffer(trees_in_mem + total);
        for (int t = 0; t < job.tasks; ++t)
            if ((!marks || marks[t]) && counts[static_cast<size_t>(t)] < 0) received[t] = -1;
    }
    while (pending > 0 && !interrupted) {
        if (check_master_interrupts()) interrupted = true;
        pending = 0;
        for (int t = 0; t < job.tasks; ++t) {
            if ((marks && !marks[t]) || received[t]) continue;
            if (!inbground) {
                int saved_break = breakable;
                breakable = 0;
                report_progress(answered, addressed, "Receiving");
                breakable = saved_break;
            }
            msg_peer p = task_peer(job, t);
            if (msg_probe(p, TAG_SPY) > 0) {
                if (msg_recv(p, TAG_SPY) != 0) {
                    msg_done();
                    received[t] = -1;
                    continue;
                }
                ++numtasks_received;
                ++answered;
                received[t] = 1;
                int count = msg_get_length(INT32_MAX / 4);
                if (!mpi && grow) grow_tree_buffer(trees_in_mem + count + sector_extra(job));
                std::vector<int> slots;
                read_trees(col, t, count, true, slots);
                note_merge_base(col, slots);
                std::vector<int> sector_slots;
                if (count > 0 && job.sector_mode == 2) read_best_sector_tree(col, sector_slots);
                msg_done();
                group_task_trees(col, "Task_", t, slots);
                group_task_trees(col, "TreeSector_", t, sector_slots);
            } else if (task_gone(job, t) || live.silent(job, t)) {
                received[t] = -1;
            } else {
                ++pending;
                // Under MPI the trees of the tasks that announced their counts are on their
                // way: they are taken in task order.
                if (counts[static_cast<size_t>(t)] >= 0) break;
            }
        }
        if (pending) poll_nap(&turns);
    }
    clear_progress_line();
    store_combination(col, true);
    if (interrupted) error_exit("User-interrupt...");
    return answered;
}

void pzem_spy() {
    if (*jobs_done_in_force() == 0) return;
    numtasks_received = 0;
    job_rec* jobs = jobs_in_force();
    std::vector<uint8_t> marks;
    std::vector<int> index;
    int listed = read_job_list(marks, index);
    std::vector<int> chosen;
    for (size_t j = 0; j < marks.size(); ++j)
        if ((!listed || marks[j] == SCOPE_LISTED) && index[j] >= 0) chosen.push_back(index[j]);
    int before = trees_in_mem;
    collection_rec col;
    col.before = before;
    int jobs_answered = 0;
    std::vector<uint8_t> tasks;
    const uint8_t* task_marks = nullptr;
    if (chosen.size() == 1 && peek_nonblank() == '/') {
        gtch();
        job_rec& job = jobs[chosen[0]];
        tasks.assign(static_cast<size_t>(job.tasks), 0);
        parse_scope_list(tasks.data(), 0, job.tasks, "task", nullptr);
        task_marks = tasks.data();
    }
    for (int e : chosen) {
        job_rec& job = jobs[e];
        if (!same_taxa(job)) {
            print_formatted("Skipping spy of job %s (for %i taxa instead of current %i)", job.name,
                            job.taxa, nt);
            print_newline();
            continue;
        }
        col.job = &job;
        if (receive_spied_trees(col, chosen.size() == 1, task_marks)) ++jobs_answered;
    }
    previous_trees_group(col);
    print_formatted("Received %i trees (from %i jobs)", trees_in_mem - before, jobs_answered);
    if (jobs_answered && trees_in_mem >= maxtrees)
        print_strings("\nNote: tree-buffer is full (some trees may have been lost)");
    print_newline();
    if (col.lost) {
        print_formatted("NOTE: job %s returned more trees than could be stored",
                        col.job ? col.job->name : "");
        print_newline();
    }
}

void autosave_slave_results(FILE* fp) {
    job_rec* jobs = mpi ? mpi_joblist : joblist;
    if (!jobs || !fp) return;
    int total = 0;
    for (int e = 0; e < MAXJOBS; ++e)
        if (jobs[e].active) {
            int announced = 0;
            total += request_trees(jobs[e], nullptr, &announced);
        }
    if (!total) return;
    if (!inbground) {
        print_strings("\nAuto-saving results from slaves...");
        print_newline();
    }
    int was_searching = doing_a_search;
    doing_a_search = 0;
    int32_t* saved_autost = autost;
    int done = 0;
    for (int e = 0; e < MAXJOBS; ++e) {
        job_rec& job = jobs[e];
        if (!job.active) continue;
        for (int t = 0; t < job.tasks; ++t) received[t] = 0;
        task_liveness live(job.tasks, false);
        int pending = job.tasks, turns = 0;
        while (pending > 0) {
            if (check_master_interrupts()) break;
            pending = 0;
            for (int t = 0; t < job.tasks; ++t) {
                if (received[t]) continue;
                msg_peer p = task_peer(job, t);
                if (msg_probe(p, TAG_SPY) <= 0) {
                    if (task_gone(job, t) || live.silent(job, t))
                        received[t] = -1;
                    else
                        ++pending;
                    continue;
                }
                if (!inbground) report_progress_nobreak(done, total, "Auto-saving ");
                received[t] = 1;
                ++done;
                if (msg_recv(p, TAG_SPY) != 0) {
                    msg_done();
                    continue;
                }
                int count = msg_get_length(INT32_MAX / 4);
                int size = same_taxa(job) ? nodz : 2 * static_cast<int>(job.taxa) - 1;
                std::vector<int32_t> tree(static_cast<size_t>(size > 0 ? size : 1));
                if (count > 0)
                    std::fprintf(fp, "\ntread\n'%s_%i_ (%i trees)'\n", job.name, t, count);
                for (int i = 0; i < count; ++i) {
                    msg_get_ints(tree.data(), size);
                    if (i) std::fputs("*\n", fp);
                    if (!same_taxa(job)) continue;
                    autost = tree.data();
                    FILE* was = autosave_fp;
                    autosave_fp = fp;
                    autosave_tree(nt);
                    autosave_fp = was;
                }
                // The best sector tree of an exclusive-sector task is not saved.
                if (count > 0 && job.sector_mode == 2 && msg_get_int() == 1)
                    for (int i = 0; i < size; ++i) msg_get_int();
                std::fputs(";\n", fp);
                msg_done();
                // The count that came before the trees (MPI) is of no use here.
                if (mpi && msg_probe(p, TAG_TREE_COUNT) > 0) {
                    msg_recv(p, TAG_TREE_COUNT);
                    msg_done();
                }
            }
            if (pending) poll_nap(&turns);
        }
    }
    autost = saved_autost;
    doing_a_search = was_searching;
    clear_progress_line();
}

// ---- Text buffers
// ------------------------------------------------------------------------------------

void pzem_getbufs() {
    if (*jobs_done_in_force() == 0)
        error_exit(mpi ? "P-ZEM: No parallel jobs to retrieve" : "No parallel jobs to retrieve");
    job_rec* jobs = jobs_in_force();
    std::vector<uint8_t> marks;
    std::vector<int> index;
    if (!read_job_list(marks, index))
        error_exit(mpi ? "P-ZEM: must specify job to retrieve!" : "must specify job to retrieve!");
    for (size_t j = 0; j < marks.size(); ++j) {
        if (marks[j] != SCOPE_LISTED || index[j] < 0) continue;
        job_rec& job = jobs[index[j]];
        collection_rec col;
        col.job = &job;
        col.before = trees_in_mem;
        print_formatted("Retrieving text buffer(s) from job %s\n", job.name);
        send_code_to_tasks(job, CODE_QUERY, nullptr, 10);
        int saved_press = pressbuff;
        pressbuff = 0;
        for (int t = 0; t < job.tasks; ++t) {
            msg_peer p = task_peer(job, t);
            double began = progress_clock();
            int turns = 0;
            bool gone = false;
            while (msg_probe(p, TAG_TEXT) <= 0) {
                // (The query itself is answered at the task's next poll.)
                if (task_gone(job, t) ||
                    (giveuptime && progress_clock() - began > silence_limit()) ||
                    check_master_interrupts()) {
                    gone = true;
                    break;
                }
                poll_nap(&turns);
            }
            if (gone) {
                char line[64];
                std::snprintf(line, sizeof line, "\n   Task %i is unresponsive\n", t);
                buffer_append(line);
                continue;
            }
            if (msg_recv(p, TAG_TEXT) == 0) read_task_text(col, t, false);
            msg_done();
        }
        buffer_append("\n");
        pressbuff = saved_press;
    }
}

}  // namespace zem
