// Steering running jobs: stop, halt, kill, pause and resume of jobs or listed tasks (also called
// by the program itself at quit, on errors and for the pause file), the stop options, going
// or skipping to a tag, pausing the tasks of hosts, new instructions and trees ("again"), and
// the count of tasks per host ("load"). One form serves both back ends.
#include "engine/engine.h"
#include "parallel/pzem.h"
#include "parallel/begin_parse.h"
#include "parallel/mpi_ops.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "macro/macro.h"
#include "search/swappers.h"
#include "trees/treebuf.h"
#include "data/data.h"
#include <cstring>

namespace zem {

// ---- Stop, kill, pause, resume ---------------------------------------------------------------------

// The code to every task of the job; a kill takes the job out of the table.
static void steer_whole_job(job_rec& job, int code) {
    // The code goes out while the table entry is still whole, because the entry is what names the
    // tasks to address; a kill gives the entry up right afterwards.
    send_code_to_tasks(job, code);
    if (code == CODE_KILL) {
        job.active = 0;
        release_job(job);
    } else if (code == CODE_PAUSE) {
        // The mark records a pause of the whole job. Pausing listed tasks or hosts goes by other
        // paths, which leave it as it was.
        job.paused = 1;
    } else if (code == CODE_RESUME) {
        job.paused = 0;
    }
}

// Called by the program: every active job of the back end in force, nothing read or printed.
static void stop_all_jobs(int code) {
    // The program can call this before any job table exists, so a null table is a quiet return
    // here, unlike the error the typed command gives.
    job_rec* jobs = mpi ? mpi_joblist : joblist;
    if (!jobs) return;
    int done = mpi ? mpi_jobsdone : jobsdone;
    bool any = false;
    // Looking for an active job first keeps the notice below from appearing when there is nothing
    // left to stop.
    for (int e = 0; e < MAXJOBS; ++e) any = any || jobs[e].active;
    if (!any) return;
    if (mpi && myslavenum == 0 && !iamslave)
        std::fputs("\n\rMust stop all pending jobs, this may take a while...\n\r", stderr);
    // A job's slot need not equal its number, so each number is looked up in the table, and the
    // codes go out in job-number order. With job 1 in slot 3 and job 2 in slot 0, slot 3 is
    // handled first.
    for (int j = 0; j < done; ++j)
        for (int e = 0; e < MAXJOBS; ++e)
            if (jobs[e].active && jobs[e].number == static_cast<uint32_t>(j)) {
                steer_whole_job(jobs[e], code);
                break;
            }
}

// "[" option words "]" after stop or halt: the option codes ORed.
int read_stop_options() {
    // Takes the "[" that the caller has only peeked at.
    read_nonblank();
    int code = 0;
    for (;;) {
        int c = peek_nonblank();
        if (c == ']') {
            gtch();
            break;
        }
        // A missing "]" is accepted: ";" or the end of input closes the list too, and stays unread
        // for the caller.
        if (c == ';' || c == 0) break;
        char word[64];
        int n = 0;
        // Characters past the 63rd are read but not stored, so a long word cannot overrun the
        // buffer and is compared in its shortened form.
        for (c = gtch(); c > ' ' && c != ';' && c != ']'; c = gtch())
            if (n < static_cast<int>(sizeof word) - 1) word[n++] = static_cast<char>(c);
        word[n] = 0;
        // The character that ended the word goes back, so that the next round of the outer loop
        // sees it and finishes; a blank is simply dropped.
        if (c == ';' || c == ']' || c == 0) ungtch();
        // As with strcmp, 0 means a match. The tests form one chain, so a word sets a single flag,
        // the first that fits.
        if (match_option(word, "wait") == 0)
            code |= FLAG_WAIT;
        else if (match_option(word, "loops") == 0)
            code |= FLAG_LOOPS;
        else if (match_option(word, "searches") == 0)
            code |= FLAG_SEARCH;
        else if (match_option(word, "all") == 0)
            code |= FLAG_CALC;
        else
            error_exit("P-ZEM: unidentified keyword in stop options:", word);
    }
    // Empty brackets leave the code at 0, which would tell the tasks nothing, so they are refused.
    if (!code) error_exit("P-ZEM: stop: specify options wait, loops, searches, or all");
    return code;
}

// Reads the job list, then either signals whole jobs or, for pause and resume followed by "=", the
// listed tasks of one job. The count printed at the end is of tasks in that second form and of
// jobs in the first.
static void stop_from_command(int code) {
    if (*jobs_done_in_force() == 0)
        error_exit(mpi ? "P-ZEM: No parallel job is running" : "P-ZEM: no parallel job is running");
    // The ORed option flags replace the plain stop code, so the report at the end can fall to the
    // default "Sent signal to".
    if (code == CODE_STOP && peek_nonblank() == '[') code = read_stop_options();
    job_rec* jobs = jobs_in_force();
    std::vector<uint8_t> marks;
    std::vector<int> index;
    // Both arrays run over job numbers: marks tells whether the job was listed, index gives its
    // table slot, and a negative slot means there is no entry to address.
    read_job_list(marks, index);
    int count = 0;
    bool tasks_form = false;
    if ((code == CODE_PAUSE || code == CODE_RESUME) && peek_nonblank() == '=') {
        gtch();
        // entry keeps the last slot found, so it may be used only once listed is known to be
        // exactly 1.
        int listed = 0, entry = -1;
        for (size_t j = 0; j < marks.size(); ++j)
            if (marks[j] == SCOPE_LISTED && index[j] >= 0) {
                ++listed;
                entry = index[j];
            }
        // No job named: the command ends quietly, its task list unread.
        if (!listed) {
            int d;
            // Skips to the end of the command. The ";" is put back below, because the command
            // reader still has to find it.
            do d = gtch();
            while (d != ';' && d != 0);
            ungtch();
            return;
        }
        if (listed > 1) error_exit("Tasks can be specified only for a one job at a time!");
        job_rec& job = jobs[entry];
        std::vector<uint8_t> tasks(static_cast<size_t>(job.tasks) + 1, 0);
        parse_scope_list(tasks.data(), 0, job.tasks, "task", nullptr);
        for (int t = 0; t < job.tasks; ++t)
            if (tasks[static_cast<size_t>(t)] == SCOPE_LISTED) ++count;
        // The marks limit the message to the listed tasks. With none marked nothing is sent, and
        // the report says 0 tasks.
        if (job.active && count) send_code_to_tasks(job, code, tasks.data());
        tasks_form = true;
    } else {
        for (size_t j = 0; j < marks.size(); ++j) {
            if (marks[j] != SCOPE_LISTED || index[j] < 0) continue;
            steer_whole_job(jobs[index[j]], code);
            ++count;
        }
    }
    const char* what = tasks_form ? "tasks" : "jobs";
    const char* n = int_to_str(count);
    switch (code) {
    case CODE_KILL: print_message("Killed", n, "jobs"); break;
    case CODE_STOP: print_message("Stopped", n, "jobs"); break;
    case CODE_PAUSE: print_message("Paused", n, what); break;
    case CODE_RESUME: print_message("Resumed", n, what); break;
    default: print_message("Sent signal to", n, "jobs"); break;
    }
}

// With internal set, nothing is read from the input and no count is reported, so the program can
// call it at any point; otherwise the rest of the command is parsed.
void pzem_stop(int internal, int code) {
    if (mpi) {
        mpi_pzem_stop(internal, code);
        return;
    }
    if (internal)
        stop_all_jobs(code);
    else
        stop_from_command(code);
}

void mpi_pzem_stop(int internal, int code) {
    if (internal)
        stop_all_jobs(code);
    else
        stop_from_command(code);
}

// ---- Go to a tag ---------------------------------------------------------------------------------

void pzem_goto(int skip) {
    // The arguments are read in a fixed order: the tag, the job, then either ";" or a task list.
    int tag = read_macro_integer();
    if (tag < 0) error_exit("Tag cannot be a negative number");
    job_rec& job = jobs_in_force()[find_job_arg()];
    // The lowest bit tells the tasks whether to skip to the tag or go to it; the rest of the code
    // is the same for both.
    int code = FLAG_GOTO | (skip ? 1 : 0);
    print_strings("P-ZEM: ", skip ? "skipping to " : "going to ");
    print_formatted("tag %i in job %s", tag, job.name);
    // A ";" right after the job addresses all its tasks, which is passed on as a null task list.
    if (peek_nonblank() == ';') {
        gtch();
        send_code_to_tasks(job, code, nullptr, tag);
        print_strings(" (all tasks)");
        print_newline();
        return;
    }
    std::vector<uint8_t> tasks(static_cast<size_t>(job.tasks) + 1, 0);
    parse_scope_list(tasks.data(), 0, job.tasks, "task", nullptr);
    // The marks select the receivers; this second list of plain numbers serves only the printed
    // report.
    std::vector<int> listed;
    for (int t = 0; t < job.tasks; ++t)
        if (tasks[static_cast<size_t>(t)] == SCOPE_LISTED) listed.push_back(t);
    send_code_to_tasks(job, code, tasks.data(), tag);
    print_formatted(", %i task%s: ", static_cast<int>(listed.size()), listed.size() > 1 ? "(s)" : "");
    for (size_t i = 0; i < listed.size(); ++i) {
        if (i) print_strings(", ");
        // Starts a new line after nine numbers: with 20 tasks listed, the breaks come before
        // listed[9] and listed[18].
        if (i && i % 9 == 0) print_newline();
        print_formatted("%i", listed[i]);
    }
    print_newline();
}

// ---- Pausing hosts -------------------------------------------------------------------------------

void pzem_host_pause(int pause) {
    // Tasks are matched to hosts through their PVM ids, and MPI jobs have none to look up.
    if (mpi) error_exit("Sorry, this command is not available in MPI mode.");
    // The sizes are kept at 1 or more, so data() gives a usable pointer even when numhosts is 0.
    std::vector<uint8_t> hosts(static_cast<size_t>(numhosts > 0 ? numhosts : 1) + 1, 0);
    std::vector<char*> names(static_cast<size_t>(numhosts > 0 ? numhosts : 1), nullptr);
    for (int h = 0; h < numhosts; ++h) names[static_cast<size_t>(h)] = hostsinfo[h].name;
    parse_scope_list(hosts.data(), 0, numhosts, "host", names.data());
    int count = 0;
    // Gathers the matching tasks of all listed hosts and active jobs, so that a single multicast
    // reaches them together.
    std::vector<int> tids;
    for (int h = 0; h < numhosts; ++h) {
        if (hosts[static_cast<size_t>(h)] != SCOPE_LISTED) continue;
        ++count;
        for (int e = 0; joblist && e < MAXJOBS; ++e) {
            const job_rec& job = joblist[e];
            if (!job.active) continue;
            for (int t = 0; t < job.tasks; ++t)
                if (pvmx_tidtohost(job.tids[t]) == hostsinfo[h].tid) tids.push_back(job.tids[t]);
        }
    }
    if (!tids.empty()) {
        msg_begin(4);
        msg_put_int(pause ? CODE_PAUSE : CODE_RESUME);
        std::vector<msg_peer> peers;
        for (int tid : tids) peers.push_back(msg_peer{MSG_PVM, tid});
        msg_mcast(peers.data(), static_cast<int>(peers.size()), TAG_CONTROL);
        msg_end();
    }
    // The count is of listed hosts, including those on which no task was found.
    print_formatted("P-ZEM: %s all tasks in %i host(s)", pause ? "paused" : "resumed", count);
    print_newline();
}

// ---- Tasks per host ------------------------------------------------------------------------------

int count_tasks_on_host(int h) {
    if (h < 0 || h >= numhosts) error_exit("Wrong host number");
    int n = 0;
    for (int e = 0; joblist && e < MAXJOBS; ++e) {
        const job_rec& job = joblist[e];
        if (!job.active) continue;
        // Null when nothing is being monitored or the job has no records; then each of its tasks
        // on the host is counted, finished or not.
        const std::vector<task_monitor_rec>* recs = monitor_records(e);
        for (int t = 0; t < job.tasks; ++t) {
            if (pvmx_tidtohost(job.tids[t]) != hostsinfo[h].tid) continue;
            if (monitoring && recs && (*recs)[static_cast<size_t>(t)].finished) continue;
            ++n;
        }
    }
    return n;
}

void pzem_load() {
    print_strings("Number of tasks running in each host:\n");
    for (int h = 0; h < numhosts; ++h)
        print_formatted("    %s = %i tasks\n", hostsinfo[h].name, count_tasks_on_host(h));
    print_newline();
}

// ---- Again ------------------------------------------------------------------------------------

void pzem_again() {
    job_rec& job = jobs_in_force()[find_job_arg()];
    // These globals are tested further down, so they are cleared before any option is parsed;
    // otherwise values left by an earlier command would count for this one.
    numtreesels = use_disk_data = wipeslavetrees = do_pswap = select_sectors = 0;
    distribute_tree_groups = 0;
    slaves_get_treegroups = 0;
    std::snprintf(tmpjobname, sizeof tmpjobname, "%s", job.name);
    std::vector<uint8_t> tasks(static_cast<size_t>(job.tasks) + 1, 0);
    // Remembers that the user picked tasks, since swapping is refused for a selection. "=" or "/"
    // straight after the job means all tasks.
    bool listed = false;
    int c = peek_nonblank();
    if (c != '=' && c != '/') {
        parse_scope_list(tasks.data(), 0, job.tasks, "task", nullptr);
        listed = true;
        c = peek_nonblank();
    } else {
        for (int t = 0; t < job.tasks; ++t) tasks[static_cast<size_t>(t)] = SCOPE_LISTED;
    }
    // Raised while the options and the instruction block are read, and lowered again before the
    // error for a wrong character.
    againing = 1;
    read_nonblank();
    if (c == '/') {
        parse_job_options(1);
        if (listed && do_pswap)
            error_exit("P-ZEM: can't re-start a selection of slaves with \"swap\"");
    } else if (c != '=') {
        againing = 0;
        error_exit("P-ZEM: \"again\": expected '=' or '/'");
    }
    char* insts = read_instruction_block();
    againing = 0;
    // "notrees" sends none, as no tree selection does
    if (numtreesels < 0) numtreesels = 0;
    const char* indent = mpi ? "" : "       ";
    if (numtreesels) {
        // A mismatch does not end the command: the tree selection is dropped with a warning, and
        // the job still gets its new instructions.
        if (job.sector_mode) {
            warn_printf("P-ZEM: cannot re-send trees to jobs with sectors\n%sJob %s will be "
                        "restarted without sending trees",
                        indent, job.name);
            numtreesels = 0;
        } else if (job.taxa != static_cast<uint32_t>(nt)) {
            warn_printf("P-ZEM: cannot re-send trees to a job for different number of taxa\n%sJob "
                        "%s (for %i taxa) will be restarted without sending trees",
                        indent, job.name, job.taxa);
            numtreesels = 0;
        }
    }
    int len = static_cast<int>(std::strlen(insts));
    // Two ints come before the text, and the extra 16 bytes leave room for them: 100 characters
    // ask for 116 bytes and use 108. The text travels without its closing zero, so the length has
    // to precede it.
    msg_begin(static_cast<uint64_t>(len) + 16);
    msg_put_int(FLAG_INSTRUCTIONS);
    msg_put_int(len);
    if (len > 0) msg_put_bytes(insts, len);
    // One prepared message is sent to each addressed task in turn; msg_end must wait until the
    // last of them.
    for (int t = 0; t < job.tasks; ++t)
        if (tasks[static_cast<size_t>(t)] == SCOPE_LISTED)
            msg_send(task_peer(job, t), TAG_CONTROL, 5.0);
    msg_end();
    print_formatted("P-ZEM: starting again job %s", job.name);
    print_newline();
    int tag = mpi ? TAG_JOB_DATA : TAG_SETUP;
    if (!numtreesels && !do_pswap) {
        msg_begin(16);
        // The same four-int header as in the tree message below, for the case of no swapping, no
        // trees and no groups.
        for (int i = 0; i < 4; ++i) msg_put_int(0);
        for (int t = 0; t < job.tasks; ++t)
            if (tasks[static_cast<size_t>(t)] == SCOPE_LISTED)
                msg_send(task_peer(job, t), tag, 5.0);
        msg_end();
        return;
    }
    // The trees are shared among the addressed tasks as "begin" shares them.
    int addressed = 0;
    for (int t = 0; t < job.tasks; ++t)
        if (tasks[static_cast<size_t>(t)] == SCOPE_LISTED) ++addressed;
    assign_trees_to_tasks(addressed);
    // Counts addressed tasks only, as the tree lists do: if just tasks 1 and 3 are listed, they
    // take lists 0 and 1.
    int k = 0;
    for (int t = 0; t < job.tasks; ++t) {
        if (tasks[static_cast<size_t>(t)] != SCOPE_LISTED) continue;
        const std::vector<int>& list = treesintask[static_cast<size_t>(k++)];
        // The header has at most five ints, 20 bytes, and each tree cell takes 4. Three trees with
        // nodz at 100 and no groups need 20 + 3 * 4 * 100 = 1220 bytes.
        uint64_t size = 20 + list.size() * 4 *
                                 (static_cast<uint64_t>(nodz) +
                                  (slaves_get_treegroups ? static_cast<uint64_t>(treegroupcells) : 0));
        msg_begin(size);
        msg_put_int(do_pswap);
        // The cluster size is present only when the int before it is non-zero, so the receiver has
        // to make the same test to stay in step.
        if (do_pswap) msg_put_int(clustersize);
        msg_put_int(static_cast<int>(list.size()));
        msg_put_int(slaves_get_treegroups ? 1 : 0);
        msg_put_int(wipeslavetrees ? 1 : 0);
        for (int tree : list) {
            msg_put_ints(mem_tree[tree], nodz);
            if (slaves_get_treegroups) msg_put_uints(treegroup[tree], treegroupcells);
        }
        msg_send(task_peer(job, t), tag, 5.0);
        msg_end();
    }
    if (do_pswap) {
        print_formatted("NOTE: P-ZEM: to re-start job %s in swapping mode, time will be reset",
                        job.name);
        print_newline();
        job.start = now_time(nullptr);
    }
}

}  // namespace zem
