// Job queries of the macro language ("numtrees[J]", "bestscore[J K]", "tasksleft[J]" ...):
// the job argument, the answer from the monitor records a wait keeps, or from the tasks asked
// with a query code; the counts of tasks per host and of processors. Both back ends, except
// where only PVM can tell.
#include "landmarks/search/nprocs.h"
#include "parallel/pzem.h"
#include "parallel/mpi_ops.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "macro/expr_args.h"
#include "macro/macro.h"
#include "macro/macro_expr.h"
#include "search/swappers.h"
#include <cctype>
#include <cstring>
#include <string>
#include <unistd.h>

namespace zem {

// The job argument: a job number, or the first name (in table order) that the text begins.
// collected_too also finds a job whose results were got (its entry is no longer active).
static int find_job_entry(bool collected_too) {
    // Entries are tried by number when the text starts with a digit, otherwise by name, so a job
    // whose name begins with a digit can only be reached by its number. The returned index fits
    // both this table and the monitor records.
    job_rec* jobs = jobs_in_force();
    int c = peek_nonblank();
    if (std::isdigit(c)) {
        int n = read_int_arg();
        // An entry that is not active but still has a task count belongs to a job whose results
        // were got. It is returned only when collected_too is set; otherwise the search stops and
        // the error below is raised.
        for (int e = 0; e < MAXJOBS; ++e)
            if (jobs[e].number == static_cast<uint32_t>(n) && (jobs[e].active || jobs[e].tasks)) {
                if (jobs[e].active || collected_too) return e;
                break;
            }
        error_exit("P-ZEM: job", int_to_str(n), "is not active");
    }
    std::string name;
    // Characters past the 500th are still consumed but not stored, so an overlong name leaves no
    // remainder in the input.
    for (c = gtch(); c > ' ' && c != ';' && c != ']'; c = gtch())
        if (name.size() < 500) name += static_cast<char>(c);
    // The character that ended the name goes back, because the caller still has to read the task
    // number or the closing bracket after it.
    ungtch();
    // The first pass accepts active jobs only and the second drops that demand. With
    // collected_too, an active match at entry 5 therefore wins over a collected one at entry 2. An
    // empty name matches nothing and ends in the error.
    for (int pass = 0; pass < (collected_too ? 2 : 1); ++pass)
        for (int e = 0; e < MAXJOBS; ++e)
            if ((pass || jobs[e].active) && jobs[e].tasks && !name.empty() &&
                match_option(name.c_str(), jobs[e].name) == 0)
                return e;
    error_exit("P-ZEM: no active job named", name.c_str());
}

// For callers that read the rest of the bracket themselves; jobs whose results were got are
// refused.
int find_job_arg() { return find_job_entry(false); }

namespace {

// The arguments [J] or [J K] read, with the moment the query's time-out starts.
struct job_query_ref {
    int entry;
    int task;  // -1: the whole job
    // Set once per query and not renewed for each task, so the time-out covers the whole
    // expression.
    double began;
};

enum class task_arg { none, optional, required };

// Reads from the opening bracket through the closing one. With bracket_read the caller has already
// taken the opening bracket, as expr_attag does to read its tag first. numerrors_form only adds a
// message with the valid task range.
job_query_ref read_job_query(task_arg k, bool numerrors_form = false, bool bracket_read = false,
                             bool collected_too = false) {
    if (!bracket_read && read_nonblank() != '[') error_exit("Expected opening brackets");
    // Braced initializers run from left to right, so the clock is read after the job argument has
    // been parsed.
    job_query_ref q{find_job_entry(collected_too), -1, progress_clock()};
    const job_rec& job = jobs_in_force()[q.entry];
    // With an optional task, anything other than the closing bracket is taken as a task number.
    // Tasks count from 0, so a job of 4 tasks accepts 0 to 3.
    if (k != task_arg::none && (k == task_arg::required || peek_nonblank() != ']')) {
        q.task = read_macro_integer();
        if (q.task < 0 || q.task >= job.tasks) {
            if (numerrors_form) error_printf("Give task number (0-%i)", job.tasks - 1);
            error_exit("No task", int_to_str(q.task), "in job", job.name);
        }
    }
    expect_closing_bracket();
    return q;
}

// The answer of one task to a query.
struct query_answer {
    // Stays false on time-out, interrupt, failed receive or a lost task, so callers must test it
    // before they use value.
    bool got = false;
    bool finished = false;  // the task's results were waiting instead
    double value = 0;
};

// A task answers under a message tag equal to the query code, except for code 6, which has a tag
// of its own.
int answer_tag(int code) { return code == 6 ? TAG_QUERY_TAG : code; }

// For these codes a waiting results message ends the wait in place of an answer. Codes 4 and 8 are
// left out, so their wait goes on until an answer, the time-out, an interrupt or the loss of the
// task.
bool code_checks_results(int code) {
    return code == 0 || code == 1 || code == 2 || code == 5 || code == 6 || code == 7 ||
           code == 9;
}

// Waits for one task's answer; turns is shared by the tasks of one expression.
query_answer await_answer(const job_rec& job, int t, int code, double began, double limit,
                          bool first_free, int* turns) {
    query_answer a;
    msg_peer p = task_peer(job, t);
    int tag = answer_tag(code);
    // Each pass tests the time-out, interrupts, the answer, waiting results and then, on passes 7,
    // 15, 23 and so on, whether the task still exists. The liveness test comes after the probes,
    // so an answer already there is taken first.
    for (int pass = 0;; ++pass) {
        // When the whole job is asked, the first pass ignores the time-out. If task 0 used up all
        // the time, an answer from task 1 that has already arrived is still taken on pass 0, and
        // only pass 1 gives up. A limit of 0 never expires.
        if (!(first_free && pass == 0) && limit > 0 && progress_clock() - began >= limit) return a;
        if (check_master_interrupts()) return a;
        if (msg_probe(p, tag) > 0) {
            if (msg_recv(p, tag) != 0) {
                // The message is closed on the failing path too, as it is after a normal read.
                msg_done();
                return a;
            }
            if (code == 1) {
                // The count travels in two parts, and the part in units of 1e9 must be unpacked
                // first. Parts 3 and 250 give 3000000250.
                uint64_t big = msg_get_ulong(), units = msg_get_ulong();
                a.value = static_cast<double>(big) * 1e9 + static_cast<double>(units);
            } else if (code == 2) {
                a.value = msg_get_double();
            } else if (code == 6) {
                a.value = msg_get_uint();
            } else {
                a.value = msg_get_int();
            }
            msg_done();
            a.got = true;
            return a;
        }
        // The results are only probed for, not received, so the message stays queued for whoever
        // collects the job.
        if (code_checks_results(code) && msg_probe(p, TAG_RESULTS) > 0) {
            a.finished = true;
            return a;
        }
        // A task that is gone cannot answer.
        if (pass % 8 == 7 && task_gone(job, t)) return a;
        // The nap counter belongs to the caller and runs on from one task to the next within the
        // same query.
        poll_nap(turns);
    }
}

bool query_task_alive(const job_rec& job, int t) { return !task_gone(job, t); }

}  // namespace

// The query code to the tasks whose mark is set (all when marks is null).
static void send_query_code(const job_rec& job, int code, const uint8_t* marks) {
    send_code_to_tasks(job, CODE_QUERY, marks, code);
}

// Answers of the tasks to a query: the whole job (task -1) or one task. Tasks PVM finds gone
// are not asked for codes 4 and 8; tasksleft asks each task in turn.
static std::vector<query_answer> query_tasks(const job_query_ref& q, int code, double extra = 0,
                                             bool one_by_one = false) {
    job_rec& job = jobs_in_force()[q.entry];
    // One slot per task, in task order. Tasks that were not asked keep the default answer, with
    // got and finished false, so callers can loop over all slots even when a single task was
    // named.
    std::vector<query_answer> out(static_cast<size_t>(job.tasks));
    // The time-out of the parallel command, lengthened by what the answer itself takes (the
    // speed test); 0 waits until each task answers.
    double limit = giveuptime ? giveuptime + extra : 0;
    int turns = 0;
    bool alive_only = code == 4 || code == 8;
    std::vector<uint8_t> marks(static_cast<size_t>(job.tasks), 0);
    for (int t = 0; t < job.tasks; ++t)
        marks[static_cast<size_t>(t)] =
            (q.task < 0 || q.task == t) && (!alive_only || query_task_alive(job, t)) ? 1 : 0;
    // Normally every marked task gets the code before the first wait, so the tasks prepare their
    // answers side by side while this loop collects them in order.
    if (!one_by_one) send_query_code(job, code, marks.data());
    for (int t = 0; t < job.tasks; ++t) {
        if (!marks[static_cast<size_t>(t)]) continue;
        // In this form a task is asked only after the wait for the one before it has ended. The
        // time-out still counts from the start of the query.
        if (one_by_one) {
            std::vector<uint8_t> one(static_cast<size_t>(job.tasks), 0);
            one[static_cast<size_t>(t)] = 1;
            send_query_code(job, code, one.data());
        }
        out[static_cast<size_t>(t)] = await_answer(job, t, code, q.began, limit, q.task < 0, &turns);
    }
    return out;
}

// A null result means that no records are kept for the job, and the caller must then ask the tasks
// by message. Slots 0 to tasks - 1 hold the tasks, and the slot at index tasks holds the figures
// for the whole job.
static const std::vector<task_monitor_rec>* query_records(const job_query_ref& q) {
    return monitor_records(q.entry);
}

static int query_job_tasks(const job_query_ref& q) { return jobs_in_force()[q.entry].tasks; }

// numtrees, numreps: sums for the job, the task's own count (-1 without an answer).
static double query_sum_or_task(int code, int32_t task_monitor_rec::*field) {
    // The code and the field must name the same quantity, since either source may give the answer.
    // For a job of 4 tasks the record path reads slot 4 for the job total.
    job_query_ref q = read_job_query(task_arg::optional);
    if (const auto* r = query_records(q))
        return q.task < 0 ? (*r)[static_cast<size_t>(query_job_tasks(q))].*field
                          : (*r)[static_cast<size_t>(q.task)].*field;
    std::vector<query_answer> a = query_tasks(q, code);
    if (q.task >= 0) return a[static_cast<size_t>(q.task)].got ? a[static_cast<size_t>(q.task)].value : -1;
    // Tasks without an answer add nothing, so after a time-out the sum covers only those that
    // replied.
    double sum = 0;
    for (const query_answer& x : a)
        if (x.got) sum += x.value;
    return sum;
}

double expr_numtrees() { return query_sum_or_task(0, &task_monitor_rec::trees); }
double expr_numreps() { return query_sum_or_task(5, &task_monitor_rec::reps); }

double expr_numrearrangs() {
    job_query_ref q = read_job_query(task_arg::optional);
    if (const auto* r = query_records(q)) {
        // The record keeps the count in the same two parts as the message, so it is joined in the
        // same way.
        const task_monitor_rec& x = (*r)[static_cast<size_t>(q.task < 0 ? query_job_tasks(q) : q.task)];
        return static_cast<double>(x.big) * 1e9 + static_cast<double>(x.units);
    }
    std::vector<query_answer> a = query_tasks(q, 1);
    // A single task without an answer gives 0 here, not -1 as in numtrees.
    if (q.task >= 0) return a[static_cast<size_t>(q.task)].got ? a[static_cast<size_t>(q.task)].value : 0;
    double sum = 0;
    for (const query_answer& x : a)
        if (x.got) sum += x.value;
    return sum;
}

// The lowest score that is not negative; -1 when there is none. Scores keep their fraction.
double expr_bestscore() {
    job_query_ref q = read_job_query(task_arg::optional);
    if (const auto* r = query_records(q))
        return (*r)[static_cast<size_t>(q.task < 0 ? query_job_tasks(q) : q.task)].best;
    std::vector<query_answer> a = query_tasks(q, 2);
    if (q.task >= 0) return a[static_cast<size_t>(q.task)].got ? a[static_cast<size_t>(q.task)].value : -1;
    // The -1 start means that nothing has been found yet. Answers -1, 120.5 and 118 leave 118: the
    // negative one is skipped, 120.5 is the first accepted, and 118 is lower.
    double best = -1;
    for (const query_answer& x : a)
        if (x.got && x.value >= 0 && (best < 0 || x.value < best)) best = x.value;
    return best;
}

double expr_ntasksbelow() {
    if (read_nonblank() != '[') error_exit("Expected opening brackets");
    // The score stands between the job and the closing bracket, where read_job_query would expect
    // a task number, so the argument is read by hand.
    job_query_ref q{find_job_arg(), -1, progress_clock()};
    if (peek_nonblank() == ']') error_exit("Must give score to match or better");
    double s = read_macro_value();
    if (read_nonblank() != ']') error_exit("Expected closing brackets");
    int n = 0;
    if (const auto* r = query_records(q)) {
        for (int t = 0; t < query_job_tasks(q); ++t) {
            double b = (*r)[static_cast<size_t>(t)].best;
            // The limit is inclusive, and a score of 0 does not count here, although bestscore
            // accepts it.
            if (b > 0 && b <= s) ++n;
        }
        return n;
    }
    for (const query_answer& x : query_tasks(q, 2))
        if (x.got && x.value > 0 && x.value <= s) ++n;
    return n;
}

double expr_schalg() {
    job_query_ref q = read_job_query(task_arg::optional);
    if (const auto* r = query_records(q)) {
        if (q.task >= 0) return (*r)[static_cast<size_t>(q.task)].alg;
        // The job's answer is the highest algorithm code among its tasks. A finished task settles
        // it at once, because 9 is the highest code, "done" in expr_tasksatsch.
        int high = 0;
        for (int t = 0; t < query_job_tasks(q); ++t) {
            const task_monitor_rec& x = (*r)[static_cast<size_t>(t)];
            if (x.finished) return 9;
            if (x.alg > high) high = x.alg;
        }
        return high;
    }
    std::vector<query_answer> a = query_tasks(q, 7);
    if (q.task >= 0) return a[static_cast<size_t>(q.task)].got ? a[static_cast<size_t>(q.task)].value : -1;
    // Remains -1 if no task answers.
    double high = -1;
    for (const query_answer& x : a)
        if (x.got && x.value > high) high = x.value;
    return high;
}

double expr_tasksatsch() {
    if (read_nonblank() != '[') error_exit("Expected opening brackets");
    job_query_ref q{find_job_arg(), -1, progress_clock()};
    read_name();
    // The position plus one is the algorithm code compared with the tasks' codes: wag is 1, tbr 3
    // and done 9. Reordering or inserting a name shifts the codes after it.
    static const char* const algs[] = {"wag", "spr", "tbr", "sect", "drift", "ratchet", "fusing",
                                       "pinon", "done"};
    int code = 0;
    for (int i = 0; i < 9 && !code; ++i)
        if (std::strcmp(cmdname, algs[i]) == 0) code = i + 1;
    if (!code)
        error_printf("P-ZEM: expected strings wag, spr, tbr, sect, drift, ratchet\n%sfusing, "
                     "pinon, or done, before closing bracket -found %s",
                     mpi ? "" : "       ", cmdname);
    expect_closing_bracket();
    int n = 0;
    if (const auto* r = query_records(q)) {
        for (int t = 0; t < query_job_tasks(q); ++t) {
            const task_monitor_rec& x = (*r)[static_cast<size_t>(t)];
            // The finished mark overrides the algorithm last recorded, so a finished task with alg
            // 3 counts under done and not under tbr.
            if ((x.finished ? 9 : x.alg) == code) ++n;
        }
        return n;
    }
    for (const query_answer& x : query_tasks(q, 7))
        if (x.got && static_cast<int>(x.value) == code) ++n;
    return n;
}

double expr_tagsum() {
    job_query_ref q = read_job_query(task_arg::none);
    double sum = 0;
    if (const auto* r = query_records(q)) {
        for (int t = 0; t < query_job_tasks(q); ++t) sum += (*r)[static_cast<size_t>(t)].tag;
        return sum;
    }
    for (const query_answer& x : query_tasks(q, 6))
        if (x.got) sum += x.value;
    return sum;
}

double expr_attag() {
    if (read_nonblank() != '[') error_exit("Expected opening brackets");
    // The tag comes before the job: "[5 J 2]" asks whether task 2 of job J has reached tag 5. The
    // rest of the bracket is left to read_job_query.
    int g = read_macro_integer();
    if (g < 0) error_exit("Tag cannot be a negative number");
    job_query_ref q = read_job_query(task_arg::optional, false, true);
    int n = 0;
    if (const auto* r = query_records(q)) {
        for (int t = 0; t < query_job_tasks(q); ++t)
            if ((q.task < 0 || q.task == t) && (*r)[static_cast<size_t>(t)].tag >= g) ++n;
        return n;
    }
    // A task whose results are waiting has finished: it is past every tag.
    for (const query_answer& x : query_tasks(q, 6))
        if (x.finished || (x.got && x.value >= g)) ++n;
    return n;
}

double expr_numerrors() {
    job_query_ref q = read_job_query(task_arg::optional, true);
    const job_rec& job = jobs_in_force()[q.entry];
    if (const auto* r = query_records(q)) {
        int n = 0;
        for (int t = 0; t < job.tasks; ++t) {
            const task_monitor_rec& x = (*r)[static_cast<size_t>(t)];
            // A task counts as failed if it is no longer alive or if its recorded command is the
            // text ERROR.
            if ((q.task < 0 || q.task == t) && (!x.alive || std::strcmp(x.command, "ERROR") == 0))
                ++n;
        }
        return n;
    }
    std::vector<query_answer> a = query_tasks(q, 8);
    if (q.task >= 0) {
        if (!query_task_alive(job, q.task)) return 0;
        const query_answer& x = a[static_cast<size_t>(q.task)];
        return x.got && x.value == 0 ? 0 : 1;
    }
    // Only an answer of 0 means no error, so silent and lost tasks count as errors. Of 5 tasks,
    // with three answering 0, one answering 1 and one gone, the result is 2.
    int good = 0;
    for (const query_answer& x : a)
        if (x.got && x.value == 0) ++good;
    return job.tasks - good;
}

double expr_percdone() {
    job_query_ref q = read_job_query(task_arg::none);
    int tasks = query_job_tasks(q), n = 0;
    // Guards the division at the end.
    if (tasks <= 0) return 0;
    if (const auto* r = query_records(q)) {
        for (int t = 0; t < tasks; ++t)
            if ((*r)[static_cast<size_t>(t)].finished) ++n;
    } else {
        for (const query_answer& x : query_tasks(q, 4))
            if (x.got && x.value != 0) ++n;
    }
    // The floating constant comes first, so the division keeps its fraction: 3 of 8 tasks give
    // 37.5.
    return 100.0 * n / tasks;
}

double expr_tasksleft() {
    job_query_ref q = read_job_query(task_arg::none);
    // The kept counter answers at once, without a message or a scan of the records.
    if (query_records(q)) return moni_tasksleft[static_cast<size_t>(q.entry)];
    int n = 0;
    // This is the same query code as in percdone, read the other way round: 0 means still running.
    // Tasks that are gone or silent are not counted as left.
    for (const query_answer& x : query_tasks(q, 4, 0, true))
        if (x.got && x.value == 0) ++n;
    return n;
}

double expr_acttasks() {
    if (mpi) error_exit("Sorry, this command is not available in MPI mode.");
    job_query_ref q = read_job_query(task_arg::none);
    const job_rec& job = jobs_in_force()[q.entry];
    int n = 0;
    // No query is sent here. Without records, a task is active as long as PVM does not find it
    // gone.
    const auto* r = query_records(q);
    for (int t = 0; t < job.tasks; ++t)
        if (r ? !(*r)[static_cast<size_t>(t)].finished : query_task_alive(job, t)) ++n;
    return n;
}

// The speeds of the tasks into values (one per task, then their sum); the number of tasks.
int expr_speed(std::vector<double>& values) {
    job_query_ref q = read_job_query(task_arg::none);
    int tasks = query_job_tasks(q);
    prepare_value_array(tasks + 1, "List of speeds");
    // The extra last slot holds the sum, and the returned task count is its index. Speeds of 10,
    // no answer and 12 give 10, 0, 12, 22 and a result of 3.
    values.assign(static_cast<size_t>(tasks) + 1, 0);
    // The records are not consulted, so the tasks are asked each time. The 15 is added to the
    // time-out only when one is set; with none, the wait stays unlimited.
    std::vector<query_answer> a = query_tasks(q, 9, 15);
    for (int t = 0; t < tasks; ++t) {
        if (a[static_cast<size_t>(t)].got) values[static_cast<size_t>(t)] = a[static_cast<size_t>(t)].value;
        values[static_cast<size_t>(tasks)] += values[static_cast<size_t>(t)];
    }
    return tasks;
}

double expr_numtasks() { return query_job_tasks(read_job_query(task_arg::none)); }

double expr_runtime() {
    job_query_ref q = read_job_query(task_arg::none);
    return seconds_since(jobs_in_force()[q.entry].start);
}

// The value a task returned: the job may be one whose results were got.
double expr_pexstatus() {
    // Collected jobs are accepted because the exit value is still of use after the results were
    // got. The job serves to check the task number, which alone selects the value.
    job_query_ref q = read_job_query(task_arg::required, false, false, true);
    return pexit[q.task];
}

double expr_tasktoh() {
    if (mpi) error_exit("Sorry, this command is not available in MPI mode.");
    job_query_ref q = read_job_query(task_arg::required);
    // PVM gives the id of the daemon on the task's host, which is matched with the host table. The
    // result is -1 if that host is not listed.
    int host = pvmx_tidtohost(jobs_in_force()[q.entry].tids[q.task]);
    for (int h = 0; h < numhosts; ++h)
        if (hostsinfo[h].tid == host) return h;
    return -1;
}

double expr_tasksin() {
    if (read_nonblank() != '[') error_exit("Expected brackets after \"tasksin\"");
    // Host numbers exist only under PVM; in MPI mode a text of digits is read as a host name.
    if (!mpi && std::isdigit(peek_nonblank())) {
        int h = read_macro_integer();
        expect_closing_bracket();
        return count_tasks_on_host(h);
    }
    std::string name;
    int c;
    for (c = gtch(); c > ' ' && c != ';' && c != ']'; c = gtch())
        if (name.size() < 500) name += static_cast<char>(c);
    // The loop has already consumed the character that ended the name. If that was the closing
    // bracket, nothing more may be read; if it was a blank, the bracket must still follow.
    if (c != ']' && read_nonblank() != ']') error_exit("Expected closing brackets");
    if (!mpi) {
        for (int h = 0; h < numhosts; ++h)
            if (name == hostsinfo[h].name) return count_tasks_on_host(h);
        error_exit("Unidentified host name:", name.c_str());
    }
    int n = 0;
    bool found = false;
    // A host may serve several jobs, so its ranks are added over all active ones: 2 in one job and
    // 3 in another give 5. With no job table the loop does not run and the name ends in the error
    // below.
    for (int e = 0; mpi_joblist && e < MAXJOBS; ++e) {
        if (!mpi_joblist[e].active) continue;
        for (const mpi_job_host_rec& h : mpi_job_hosts[e])
            if (name == h.name) {
                n += static_cast<int>(h.ranks.size());
                found = true;
            }
    }
    // A real host that no active job uses ends here too, since names are known only through the
    // jobs' host lists.
    if (!found) error_exit("Host name hasn't tasks running or It's unidentified:", name.c_str());
    return n;
}

double expr_hostload(int n) {
    if (mpi) error_exit("Sorry, this command is not available in MPI mode.");
    int count = 0;
    // Counts the hosts with n or more tasks, one look-up per host.
    for (int h = 0; h < numhosts; ++h)
        if (count_tasks_on_host(h) >= n) ++count;
    return count;
}

double expr_tasksrecvd() { return numtasks_received; }

double expr_slavenum() {
    if (peek_nonblank() != '[') return myslavenum;
    read_nonblank();
    int n = read_macro_integer();
    if (read_nonblank() != ']') error_exit("Expected closing bracket for \"slavenum\"");
    if (n == 0) return myslavenum;
    // Both the nesting level and the fixed bound of 9 must hold before the list is indexed.
    // Without brackets, or with 0, the slave's own number is given; other values give -1.
    if (n >= 1 && n <= plevel && n <= 9) return list_of_slavenums[n];
    return -1;
}

// Processors of the hosts: one counting process per host, each answering with its count.
double expr_totcpus() {
    if (iamslave) error_exit("Sorry, cannot access \"totcpus\" in slaves");
    if (mpi) {
        if (peek_nonblank() == '[') {
            // In MPI mode a bracketed host list is read past and has no effect on the count.
            while (gtch() != ']') {
            }
        }
        int hosts = hostfile_exists() ? mpi_list_slave_hosts(0) : 0;
        // With no host file or no slave hosts, the answer is the processor count of this machine
        // and no process is started.
        if (hosts <= 0) return lm_get_nprocs();
        int slot = MPX_NONE, pool_hosts = 0;
        // Under a launcher's pool a member on each of its hosts counts; else MPI starts them.
        int counters = pool_begin(0, POOL_ROLE_COUNTER, &slot, &pool_hosts);
        // A negative result means that there is no pool to draw on, while 0 means a pool that gave
        // no counters. The flag is kept because it also decides how lost members are found and how
        // the slot is given up.
        bool from_pool = counters >= 0;
        if (!from_pool) {
            // The program starts copies of itself, one per host, with an argument that selects the
            // counting role. A failed spawn leaves no slot, which the test below reports.
            std::vector<int> codes(static_cast<size_t>(hosts), 0);
            char* argv[] = {const_cast<char*>("mpi_just_numprocs"), nullptr};
            if (mpx_spawn(own_program_path(), argv, hosts, mpi_hostfile_path, codes.data(),
                          &slot) != 0)
                slot = MPX_NONE;
            counters = hosts;
        }
        if (counters <= 0 || slot == MPX_NONE) {
            print_strings("P-ZEM: Can't spawn any of the required processes");
            print_newline();
            return -1;
        }
        int sum = 0;
        bool unreachable = false;
        for (int r = 0; r < counters; ++r) {
            msg_peer p{slot, r};
            int turns = 0;
            bool lost = false;
            // A pool member that died (its guard says so) answers nothing: it adds nothing.
            while (msg_probe(p, TAG_NUMPROCS) <= 0 && !lost) {
                // The second probe catches a count that arrived between the first probe and the
                // discovery of the loss; without it that host's processors would be dropped.
                // Spawned processes are not tested for loss, so they are waited for without limit.
                lost = from_pool && pool_task_lost(slot, r) && msg_probe(p, TAG_NUMPROCS) <= 0;
                if (!lost) poll_nap(&turns);
            }
            if (lost) {
                unreachable = true;
                continue;
            }
            if (msg_recv(p, TAG_NUMPROCS) == 0) sum += msg_get_int();
            msg_done();
        }
        if (unreachable) print_strings("P-ZEM: Note: some hosts seem to be unreachable!\n");
        // The slot must be given up in the way it was obtained: pool members are released and a
        // spawned group is disconnected.
        if (from_pool)
            pool_release(slot, counters);
        else
            mpx_comm_disconnect(slot);
        return sum;
    }
    // This must come first, because the vectors below are sized by numhosts, which can still be
    // negative at this point.
    enter_parallel_mode(numhosts < 0 ? "Entering" : nullptr);
    std::vector<int> tids;
    char* argv[] = {const_cast<char*>("just_numprocs"), nullptr};
    if (peek_nonblank() == '[') {
        read_nonblank();
        std::vector<uint8_t> marks(static_cast<size_t>(numhosts) + 1, 0);
        std::vector<char*> names(static_cast<size_t>(numhosts), nullptr);
        for (int h = 0; h < numhosts; ++h) names[static_cast<size_t>(h)] = hostsinfo[h].name;
        // The list is read with the host names at hand and sets one mark per chosen host. Each
        // marked host then gets its own spawn call for a single process.
        parse_scope_list(marks.data(), 0, numhosts, "host", names.data());
        if (read_nonblank() != ']') error_exit("Expected closing square brackets");
        for (int h = 0; h < numhosts; ++h) {
            if (marks[static_cast<size_t>(h)] != 1) continue;
            int tid = 0;
            int got = pvmx_spawn(own_program_path(), argv, PVMX_TASKHOST, hostsinfo[h].name, 1, &tid);
            report_spawn_shortfall(got, 1, hostsinfo[h].name, &tid);
            if (got == 1) tids.push_back(tid);
        }
    } else {
        // With a single host there is nothing to spawn, and the local count is the whole answer.
        if (numhosts <= 1) return lm_get_nprocs();
        int tid = 0;
        // PVM takes "." as the local host, and PVMX_HOSTCOMPL turns the choice into all the
        // others. With 4 hosts this makes 1 local process and 3 elsewhere.
        int got = pvmx_spawn(own_program_path(), argv, PVMX_TASKHOST, ".", 1, &tid);
        report_spawn_shortfall(got, 1, ".", &tid);
        if (got == 1) tids.push_back(tid);
        std::vector<int> more(static_cast<size_t>(numhosts - 1), 0);
        got = pvmx_spawn(own_program_path(), argv, PVMX_TASKHOST | PVMX_HOSTCOMPL, ".", numhosts - 1,
                         more.data());
        report_spawn_shortfall(got, numhosts - 1, nullptr, more.data());
        // Only the first got entries are task ids; after a partial spawn PVM leaves error codes in
        // the rest.
        for (int i = 0; i < got; ++i) tids.push_back(more[static_cast<size_t>(i)]);
    }
    int sum = 0;
    bool unreachable = false;
    for (int tid : tids) {
        msg_peer p{MSG_PVM, tid};
        bool dead = false;
        // A slow task is waited for as long as it lives; one that ends without answering (an
        // answer it sent before it ended is still taken) counts as unreachable.
        for (int polls = 0; msg_probe(p, TAG_NUMPROCS) <= 0; ++polls) {
            // The status is asked only every 1000th poll, about once a second with the nap below.
            // The probe after it takes an answer that arrived just before the task ended.
            if (polls % 1000 == 999 && pvmx_pstat(tid) != 0 && msg_probe(p, TAG_NUMPROCS) <= 0) {
                dead = true;
                break;
            }
            usleep(1000);
        }
        if (dead) {
            unreachable = true;
            continue;
        }
        // A failed receive adds nothing to the sum, but the message is still closed.
        if (msg_recv(p, TAG_NUMPROCS) == 0) sum += msg_get_int();
        msg_done();
    }
    if (unreachable) print_strings("P-ZEM: Note: some hosts seem to be unreachable!\n");
    return sum;
}

}  // namespace zem
