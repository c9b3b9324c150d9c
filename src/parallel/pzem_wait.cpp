// Waiting for jobs ("wait" and "gwait"): the monitor records filled from the tasks' status
// reports, the job monitor table with its scrolling keys, the stop condition, the liveness
// check of PVM tasks; the drain of stray reports ("cleansig") and the remembering switch
// ("mnemonic"). One form serves both back ends; `mpi` decides only what PVM alone can tell.
#include "parallel/pzem.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "interp/terminal.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "macro/macro_text.h"
#include "search/ptbr.h"
#include "search/schsup/progress_table.h"
#include <cctype>
#include <cstring>
#include <unistd.h>

namespace zem {

// Indexed by table slot, then by task. A monitored job has one record more than it has tasks, the
// last holding the totals; other slots stay empty.
std::vector<std::vector<task_monitor_rec>> moni_tata;
// Indexed by table slot as well: the tasks found still running at the last poll.
std::vector<int> moni_tasksleft;
// waitsuccess becomes 1 when a wait ends by its condition or because the jobs finished, and stays
// 0 after a time-out, a stop file or ESC.
int mnemonic = 0, waitsuccess = 0;
char condstring[CONDSTRING_SIZE] = "";

// When the table was last written to the recorded output; xreport_status_time is measured from
// here.
static time_t nitmon = 0;
// firslineout is the first table row on the screen, linestodo the number of rows including one of
// totals per job, and forcstat asks for one final recorded table without waiting.
static int firslineout = 0, linestodo = 0, forcstat = 0;

const std::vector<task_monitor_rec>* monitor_records(int entry) {
    // Returning null instead of failing lets callers ask about any slot. The pointer holds only
    // until the records are rebuilt or cleared.
    if (!monitoring || entry < 0 || static_cast<size_t>(entry) >= moni_tata.size()) return nullptr;
    const std::vector<task_monitor_rec>& r = moni_tata[static_cast<size_t>(entry)];
    return r.empty() ? nullptr : &r;
}

// ---- Reading the options ------------------------------------------------------------------------

// "[" seconds "]": 0 when no time-out is given.
static int read_wait_timeout() {
    if (peek_nonblank() != '[') return 0;
    read_nonblank();
    int t = read_macro_integer();
    // 0 is what the caller takes for "no time-out", so it cannot be accepted as a number of
    // seconds.
    if (t < 1) error_exit("P-ZEM: timeout for \"wait\" must be > 0");
    if (read_nonblank() != ']') error_exit("P-ZEM: expected closing brackets for wait timeout");
    return t;
}

// A single quote in a condition: the master's value now, its digits and one point. A quote
// that expands to nothing comes back as itself and is kept as an ordinary character.
static int copy_condition_value(int n) {
    // The quote is put back and read again with quotes active, so that gtch now delivers the
    // expanded value in its place.
    macro_unget_char();
    ignore_quotes = 0;
    int c = gtch();
    if (c == '\'') {
        ignore_quotes = 1;
        if (n >= CONDSTRING_SIZE - 2)
            error_exit("P-ZEM: condition is too long (max.: 8000 characters)");
        condstring[n++] = '\'';
        return n;
    }
    bool point = false;
    while (std::isdigit(c) || (c == '.' && !point)) {
        if (c == '.') point = true;
        if (n >= CONDSTRING_SIZE - 2)
            error_exit("P-ZEM: condition is too long (max.: 8000 characters)");
        condstring[n++] = static_cast<char>(c);
        c = gtch();
    }
    // The character that ended the number belongs to the condition and goes back for the caller's
    // loop.
    macro_unget_char();
    ignore_quotes = 1;
    return n;
}

// Fills condstring and returns its length. With parenthesized set, the text ends at the ")" that
// balances the first "("; otherwise it ends at ";". The closing character is stored too.
int read_condition_text(int parenthesized) {
    int saved_cmd = getting_cmd, saved_quotes = ignore_quotes;
    getting_cmd = 1;
    ignore_quotes = 1;
    // Starting prev as a blank drops leading blanks; after that, a run of blanks keeps only its
    // first.
    int n = 0, depth = 0, prev = ' ';
    try {
        for (;;) {
            int c = gtch();
            if (c == 0) {
                ungtch();
                break;
            }
            if (std::isspace(c) && std::isspace(prev)) continue;
            if (c == '\'') {
                n = copy_condition_value(n);
                // prev is set to a digit so that a blank following the value is kept as a
                // separator.
                prev = '0';
                continue;
            }
            bool last = false;
            if (parenthesized) {
                // In "(a>(b+1))" the depth goes 1, 2, 1, 0, so only the last parenthesis ends the
                // text.
                if (c == '(') ++depth;
                if (c == ')' && --depth == 0) last = true;
            } else if (c == ';') {
                last = true;
            }
            // The 8,000th character may only be a wait condition's closing parenthesis.
            if (n >= CONDSTRING_SIZE - 2 + (parenthesized && last ? 1 : 0))
                error_exit("P-ZEM: condition is too long (max.: 8000 characters)");
            condstring[n++] = static_cast<char>(c);
            prev = c;
            if (last) break;
        }
    } catch (...) {
        // Both input switches must be put back before the error travels on, or later commands
        // would be read in this mode.
        getting_cmd = saved_cmd;
        ignore_quotes = saved_quotes;
        throw;
    }
    condstring[n] = 0;
    getting_cmd = saved_cmd;
    ignore_quotes = saved_quotes;
    return n;
}

// The jobs a wait or a drain looks at: the listed active jobs in job-number order, else every
// active job; their table indices.
static std::vector<int> wait_jobs_to_monitor() {
    std::vector<uint8_t> marks;
    std::vector<int> index;
    read_job_list(marks, index);
    std::vector<int> chosen;
    for (size_t j = 0; j < marks.size(); ++j)
        if (marks[j] == SCOPE_LISTED && index[j] >= 0) chosen.push_back(index[j]);
    // Every active job is taken when none was listed, and also when none of the listed ones has a
    // table entry.
    if (chosen.empty())
        for (size_t j = 0; j < index.size(); ++j)
            if (index[j] >= 0) chosen.push_back(index[j]);
    if (chosen.empty()) error_exit("P-ZEM: no jobs to monitor!");
    return chosen;
}

// ---- Status reports ----------------------------------------------------------------------------

// One report into a record (the layout of the tasks' status reports).
static void read_status_report(task_monitor_rec& r) {
    // The fields must be taken in the order in which the tasks pack them; a change in one place
    // only would shift everything after it.
    r.reps = msg_get_int();
    r.units = msg_get_ulong();
    r.big = msg_get_ulong();
    r.trees = msg_get_int();
    // Several values share this int: bit 0 is finished, the six bits above it are alg, and 0x100
    // is paused. A state of 0x107 means paused, alg 3 (7 >> 1) and finished.
    int state = msg_get_int();
    r.tag = msg_get_int();
    msg_get_bytes(r.command, 15);
    r.command[15] = 0;
    r.best = msg_get_double();
    r.paused = static_cast<uint32_t>(state) & 0x100u;
    r.alg = (state & 0x7F) >> 1;
    r.finished = state & 1;
    if (iamslave && std::strcmp(r.command, "ERROR") == 0) set_return_text();
}

// Receives every pending report of a task; the number received.
static int drain_task_reports(const job_rec& job, int t, task_monitor_rec& r) {
    msg_peer p = task_peer(job, t);
    int got = 0;
    // Each report overwrites the one before, so r ends up with the newest. A failed receive ends
    // the loop, but the message is still closed with msg_done.
    while (msg_probe(p, TAG_STATUS) > 0) {
        if (msg_recv(p, TAG_STATUS) != 0) {
            msg_done();
            break;
        }
        read_status_report(r);
        msg_done();
        ++got;
    }
    return got;
}

// Gives the number for the Host column. Under MPI it is a position in the job's own host list,
// under PVM one in hostsinfo, or the raw host id when that is not found there. -1 makes the next
// poll look again.
static int task_host_index(const job_rec& job, int entry, int t) {
    if (mpi) {
        const std::vector<mpi_job_host_rec>& hosts = mpi_job_hosts[entry];
        for (size_t h = 0; h < hosts.size(); ++h)
            for (uint32_t rank : hosts[h].ranks)
                if (rank == static_cast<uint32_t>(t)) return static_cast<int>(h);
        return -1;
    }
    int host = pvmx_tidtohost(job.tids[t]);
    for (int h = 0; h < numhosts; ++h)
        if (hostsinfo[h].tid == host) return h;
    return host;
}

// One poll of a job: the reports in, the liveness of silent PVM tasks, the totals; 1 when
// some task is still running.
static bool monitor_poll_job(int entry) {
    job_rec& job = jobs_in_force()[entry];
    std::vector<task_monitor_rec>& recs = moni_tata[static_cast<size_t>(entry)];
    // The totals record sits just past the last task and is rebuilt from zero at each poll,
    // because the reports carry running values, not increments.
    task_monitor_rec& tot = recs[static_cast<size_t>(job.tasks)];
    tot.reps = tot.trees = 0;
    tot.big = tot.units = 0;
    // -1 stands for "no score yet"; below, only positive scores replace it, and the lowest wins.
    tot.best = -1.0;
    int running = 0;
    for (int t = 0; t < job.tasks; ++t) {
        task_monitor_rec& r = recs[static_cast<size_t>(t)];
        if (r.host == -1) r.host = task_host_index(job, entry, t);
        if (r.alive) {
            int got = drain_task_reports(job, t, r);
            if (got) update_best_score_in_run(r.best);
            // PVM is asked whether a task still runs after 8 silent polls (the question costs
            // a request to its daemon); under MPI a pool member's word is looked for at once.
            if (got || r.finished) {
                // A report clears the silent count, and so does asking about the task: after the
                // 8th silent poll the next question comes at the 16th.
                r.silent = 0;
            } else if ((mpi || ++r.silent >= 8) && (r.silent = 0, task_gone(job, t))) {
                // finished without alive is what the table shows as "dead". The task is no longer
                // polled or counted as running, but its last figures stay in the totals.
                r.alive = 0;
                r.finished = 1;
            }
        }
        tot.reps += r.reps;
        tot.trees += r.trees;
        tot.big += r.big;
        tot.units += r.units;
        if (r.best > 0 && (tot.best < 0 || r.best < tot.best)) tot.best = r.best;
        if (!r.finished) ++running;
    }
    // units carries into big in steps of 1,000,000,000: a sum of 2,300,000,000 becomes 300,000,000
    // with 2 added to big.
    while (tot.units > 999999999) {
        tot.units -= 1000000000;
        ++tot.big;
    }
    moni_tasksleft[static_cast<size_t>(entry)] = running;
    if (iamslave) {
        trees_from_slaves = tot.trees;
        reps_from_slaves = tot.reps;
        numrearrangs = tot.units;
        bigrearrangs = tot.big;
    }
    return running > 0;
}

// ---- The monitor table ---------------------------------------------------------------------------

const char* format_run_time(int entry) {
    // The text lives in a static buffer, so the next call overwrites it; use or copy it before
    // then.
    static char text[48];
    long s = static_cast<long>(seconds_since(jobs_in_force()[entry].start));
    if (s < 0) s = 0;
    // 3725 seconds give h = 1, m = 125 / 60 = 2 and sec = 5, printed as 1:02:05.
    long h = s / 3600, m = (s - 3600 * h) / 60, sec = s - 3600 * h - 60 * m;
    std::snprintf(text, sizeof text, "%li:%02li:%02li", h, m, sec);
    return text;
}

void monitor_keys_on() {
    if (inbground) return;
    set_stdin_nonblocking(1);
    screen_key_mode();
}

// Numbered above 1000 so that they cannot collide with a key that arrives as a single byte.
enum : int { MONI_KEY_UP = 1001, MONI_KEY_DOWN, MONI_KEY_NPAGE, MONI_KEY_PPAGE, MONI_KEY_HOME,
             MONI_KEY_END };

// After an ESC byte: the bytes that follow at once, summed, give the key; 27 alone is ESC.
int read_monitor_key() {
    // The sum ignores the order of the bytes: "O" and "A" give 79 + 65 = 144, the up arrow. A sum
    // not listed gives 0, which counts as no key.
    int sum = 0;
    while (poll_key()) sum += bf;
    switch (sum) {
    case 0: return 27;
    case 144: return MONI_KEY_UP;
    case 145: return MONI_KEY_DOWN;
    case 271: return MONI_KEY_NPAGE;
    case 270: return MONI_KEY_PPAGE;
    case 266: return MONI_KEY_HOME;
    case 269: return MONI_KEY_END;
    default: return 0;
    }
}

static void apply_monitor_key(int key) {
    // Only ASCII keys are folded to lower case; the codes from 1001 up lie outside the range
    // tolower accepts.
    if (key < 0x80 && key > 0) key = std::tolower(key);
    // One row less than the table shows, so a row is carried over from page to page: a screen of
    // 24 shows 23 rows and moves by 22.
    int page = screen_size - 2;
    if (key == 'u' || key == MONI_KEY_UP) {
        if (firslineout > 0) --firslineout;
    } else if (key == 'd' || key == MONI_KEY_DOWN) {
        if (firslineout <= linestodo - 1) ++firslineout;
    } else if (key == 'p' || key == MONI_KEY_NPAGE) {
        // The move may overshoot and is then stepped back to linestodo - 2: with 30 rows and a
        // page of 22, row 10 goes to 32 and back to 28.
        firslineout += page;
        while (firslineout > linestodo - 2) --firslineout;
        if (firslineout < 0) firslineout = 0;
    } else if (key == 'o' || key == MONI_KEY_PPAGE) {
        firslineout -= page;
        if (firslineout < 0) firslineout = 0;
    } else if (key == 'h' || key == MONI_KEY_HOME) {
        firslineout = 0;
    } else if (key == 'e' || key == MONI_KEY_END) {
        firslineout = linestodo - 1;
    }
}

static void monitor_row(const task_monitor_rec& r, const char* status, bool record) {
    // rearrangs_text takes no arguments, so the row's counts are handed over in the globals.
    // pzem_wait saves these beforehand and restores them after its last table.
    numrearrangs = r.units;
    bigrearrangs = r.big;
    char tail[160];
    std::snprintf(tail, sizeof tail, "%4i %4i %21s %13s %7s", r.trees, r.reps, rearrangs_text(),
                  score_text(r.best), status);
    if (record) {
        print_strings(tail);
        print_newline();
    } else {
        std::fprintf(stderr, "%s\n\r", tail);
    }
}

// Writes the table of the listed jobs; 0 when the user left it with ESC.
int show_job_monitor(const std::vector<int>& jobs, int key) {
    job_rec* table = jobs_in_force();
    // Decides where the table goes: through the program's print functions in full, or to stderr
    // cut to the screen.
    bool record = forcstat != 0;
    if (!record && xreport_status_time && seconds_since(nitmon) >= xreport_status_time) {
        nitmon = now_time(nullptr);
        record = true;
        print_newline();
    }
    if (!report_status && !record) {
        // Polls without a table still pause a little between probes.
        if (!xreport_status_time && communication_interval)
            sleep(static_cast<unsigned>(communication_interval));
        else
            usleep(10000);
        return 1;
    }
    // The call lasts until communication_interval has passed from here, redrawing after each key,
    // so it also sets the pace of the caller's polling.
    time_t noted = now_time(nullptr);
    for (;;) {
        if (communication_interval && seconds_since(noted) >= communication_interval) return 1;
        if (key == 27) {
            print_newline();
            return 0;
        }
        if (key > 0) apply_monitor_key(key);
        key = 0;
        const char* header =
            "Job     Task/Host Command Trees Repls.         Rearrangs.         Score  Stat";
        if (record) {
            print_strings(header);
            print_newline();
        } else {
            screen_clear();
            std::fprintf(stderr, "%s\n\r", header);
        }
        int row = 0, shown = 0;
        for (int e : jobs) {
            const job_rec& job = table[e];
            const std::vector<task_monitor_rec>& recs = moni_tata[static_cast<size_t>(e)];
            // The loop includes t == job.tasks, the totals record, which has no task or host to
            // name.
            for (int t = 0; t <= job.tasks; ++t, ++row) {
                if (!record) {
                    // Rows scrolled off the top still advance row, because it counts across all
                    // jobs and not within one.
                    if (row < firslineout) continue;
                    // Rows beyond the screen are not written; the notice starts with a carriage
                    // return, so repeating it overwrites the same line.
                    if (shown++ >= screen_size - 1) {
                        std::fputs("\r   ...more...", stderr);
                        continue;
                    }
                }
                const task_monitor_rec& r = recs[static_cast<size_t>(t)];
                char head[96];
                const char* status = " ";
                if (t == job.tasks) {
                    std::snprintf(head, sizeof head, "%-10s    Totals:     ", format_run_time(e));
                } else {
                    char who[64];
                    if (r.host < 0)
                        std::snprintf(who, sizeof who, "%-9s %2i/? ", job.name, t);
                    else
                        std::snprintf(who, sizeof who, "%-9s %2i/%-2i", job.name, t, r.host);
                    std::snprintf(head, sizeof head, "%s%s %9s ", record ? "" : "\r", who,
                                  r.command);
                    status = r.finished ? (r.alive ? "done" : "dead")
                                        : (r.paused ? "paused" : "running");
                }
                if (record)
                    print_strings(head);
                else
                    std::fputs(head, stderr);
                monitor_row(r, status, record);
            }
        }
        if (forcstat) {
            flush_log();
            return 1;
        }
        if (!record) std::fflush(stderr);
        flush_log();
        if (record && !report_status) {
            sleep(static_cast<unsigned>(communication_interval));
            return 1;
        }
        // Redraws within this call go to the screen only, so that scrolling does not record the
        // table again.
        record = false;
        if (!communication_interval) {
            sleep(1);
            return 1;
        }
        // Watches for a key in steps of a millisecond. A key ends this loop, and the outer one
        // then applies it and redraws.
        while (seconds_since(noted) < communication_interval) {
            if (!inbground) {
                monitor_keys_on();
                if (poll_key()) {
                    key = bf == 27 ? read_monitor_key() : bf;
                    break;
                }
            }
            usleep(1000);
        }
    }
}

// ---- Wait -----------------------------------------------------------------------------------------

// The background stop and pause files, looked at every 10 seconds: 1 when a stop file ends
// the wait.
static int wait_control_files(bool for_wait) {
    // Static, so the waits and check_master_interrupts share one clock. The first call merely
    // starts it and looks at no file.
    static time_t last_look = 0;
    if (!inbground || iamslave) return 0;
    if (!last_look) {
        last_look = now_time(nullptr);
        return 0;
    }
    if (seconds_since(last_look) <= 10) return 0;
    last_look = now_time(nullptr);
    char name[64];
    std::snprintf(name, sizeof name, "stop_zem_%i", my_linux_ID);
    if (control_file_usable(name)) {
        // When execute_file_absent() holds, the stop file is used up here by deleting it;
        // otherwise it is left in place, and a wait sets must_reset_from_background.
        if (execute_file_absent())
            unlink(name);
        else if (for_wait)
            must_reset_from_background = 1;
        return 1;
    }
    std::snprintf(name, sizeof name, "pause_zem_%i", my_linux_ID);
    if (control_file_usable(name)) {
        // The program itself is held here too, looking every 3 seconds until the pause file is
        // gone. The resume then goes to every active job, including any that was paused
        // beforehand.
        pzem_stop(1, CODE_PAUSE);
        while (control_file_usable(name)) sleep(3);
        pzem_stop(1, CODE_RESUME);
    }
    return 0;
}

// Returns 1 when the work in hand should be broken off: by the parent for a slave in the
// background, by a stop file for another background run, or by a confirmed ESC in the foreground.
// A monitoring value of 2, remembered records, is masked during the check and then put back.
int check_master_interrupts() {
    pool_serve();
    int saved = monitoring;
    if (monitoring == 2) monitoring = 0;
    int result = 0;
    if (iamslave && inbground) {
        if (slave_poll_parent() || intrupted_some_wait) {
            // The mark stays set, so later calls report the interruption as well, even if the
            // parent sends nothing more.
            intrupted_some_wait = 1;
            result = 1;
        }
    } else if (inbground) {
        result = wait_control_files(false);
    } else if (breakable && poll_key() && bf == 27 && confirm_break()) {
        result = 1;
    }
    monitoring = saved;
    return result;
}

static void wait_require_job() {
    if (*jobs_done_in_force() == 0) error_exit("P-ZEM: no parallel job is running");
}

static void new_monitor_records(const std::vector<int>& jobs) {
    // Sized for the whole job table, so a slot number can be used directly as the index.
    moni_tata.assign(MAXJOBS, {});
    moni_tasksleft.assign(MAXJOBS, 0);
    job_rec* table = jobs_in_force();
    linestodo = 0;
    for (int e : jobs) {
        moni_tata[static_cast<size_t>(e)].assign(static_cast<size_t>(table[e].tasks) + 1,
                                                 task_monitor_rec{});
        // Until the first poll, all tasks count as running.
        moni_tasksleft[static_cast<size_t>(e)] = table[e].tasks;
        linestodo += table[e].tasks + 1;
    }
    firslineout = 0;
    nitmon = now_time(nullptr);
}

static void send_code_to_monitored(const std::vector<int>& jobs, int code) {
    job_rec* table = jobs_in_force();
    for (int e : jobs) send_code_to_tasks(table[e], code);
}

void pzem_wait(int get) {
    // These settings are changed for the wait and must be restored on both ways out, the normal
    // end and the catch block.
    int saved_break = breakable, saved_report = macroreport, saved_recall = recall_commands;
    wait_require_job();
    waitsuccess = 0;
    time_t began = now_time(nullptr);
    int timeout = read_wait_timeout();
    // The clock starts afresh once the number has been read, so the reading does not use up the
    // time-out.
    if (timeout) began = now_time(nullptr);
    bool condition = false;
    if (peek_nonblank() == '(') {
        read_condition_text(1);
        condition = true;
    }
    std::vector<int> jobs = wait_jobs_to_monitor();
    new_monitor_records(jobs);
    macroreport = 0;
    breakable = 0;
    uint64_t saved_units = numrearrangs, saved_big = bigrearrangs;
    monitoring = 1;
    // From here on the tasks send reports, so each way out has to send CODE_REPORTS_OFF to the
    // same jobs.
    send_code_to_monitored(jobs, CODE_REPORTS_ON);
    monitor_keys_on();
    recall_commands = 1;
    numrearrangs = bigrearrangs = 0;
    reps_from_slaves = trees_from_slaves = 0;
    // stopped suppresses the final table. A stop file, a time-out and ESC inside the table set it;
    // ESC caught in the loop below or a word from the parent does not.
    bool stopped = false, first = true;
    int key = 0;
    try {
        for (;; first = false) {
            if (wait_control_files(true)) {
                stopped = true;
                break;
            }
            if (saved_break && !inbground) {
                monitor_keys_on();
                if (poll_key()) {
                    key = bf == 27 ? read_monitor_key() : bf;
                    if (key == 27) {
                        print_newline();
                        break;
                    }
                }
            }
            if ((saved_break || iamslave) && slave_poll_parent()) break;
            if (autosave_results) autosave_trees();
            // On the first pass the records are still empty, so the jobs are polled before any
            // table is drawn.
            if (!first) {
                if (!show_job_monitor(jobs, key)) {
                    stopped = true;
                    break;
                }
                key = 0;
            }
            bool running = false;
            // The poll stands on the left of ||, so it runs for every job; the other way round,
            // the first running job would keep later ones from being polled.
            for (int e : jobs) running = monitor_poll_job(e) || running;
            // Tested before the condition, so a pass in which both come true counts as a time-out
            // and waitsuccess stays 0.
            if (timeout && seconds_since(began) >= timeout) {
                stopped = true;
                break;
            }
            if (condition && running) {
                // The evaluator gets a writable copy, while condstring has to stay whole for the
                // next pass.
                std::string text = condstring;
                if (eval_condition_text(text.data())) {
                    waitsuccess = 1;
                    print_strings("P-ZEM: wait: condition is fulfilled");
                    print_newline();
                    break;
                }
                // Reached only while tasks are running. Once all have finished, the code below
                // ends the wait with success even if the condition was never met.
                continue;
            }
            if (!running) {
                waitsuccess = 1;
                print_message("P-ZEM: wait: all jobs monitored finished running");
                break;
            }
        }
    } catch (...) {
        // An error in the condition ends the command: the tasks stop reporting all the same.
        recall_commands = saved_recall;
        send_code_to_monitored(jobs, CODE_REPORTS_OFF);
        monitoring = 0;
        numrearrangs = saved_units;
        bigrearrangs = saved_big;
        breakable = saved_break;
        macroreport = saved_report;
        throw;
    }
    if (!stopped) {
        // forcstat makes the closing table a recorded one and brings the call back at once,
        // without the interval.
        forcstat = 1;
        show_job_monitor(jobs, 0);
        forcstat = 0;
    }
    recall_commands = saved_recall;
    if (!inbground) {
        set_stdin_nonblocking(0);
        if (!recall_commands) screen_reset();
    }
    send_code_to_monitored(jobs, CODE_REPORTS_OFF);
    // 2 keeps the records readable after the wait, as the task count per host uses them;
    // collecting the results or having mnemonic off gives 0.
    monitoring = mnemonic && !get ? 2 : 0;
    numrearrangs = saved_units;
    bigrearrangs = saved_big;
    breakable = saved_break;
    macroreport = saved_report;
    if (get) {
        job_rec* table = jobs_in_force();
        for (int e : jobs) {
            if (!table[e].active) continue;
            // The job is marked inactive before its results are collected. Jobs that are no longer
            // active by now are passed over.
            table[e].active = 0;
            get_job_results(table[e], 1, 0);
        }
    }
}

// ---- Cleansig and mnemonic ---------------------------------------------------------------------

void pzem_cleansig() {
    // In a task after an aborted parallel TBR: the sisters' messages are what is left.
    if (aborted_pswap) {
        // A time-out in brackets is still read here, but no job list is.
        ptbr_clean_signals(read_wait_timeout());
        return;
    }
    wait_require_job();
    waitsuccess = 0;
    time_t began = now_time(nullptr);
    int timeout = read_wait_timeout();
    if (timeout) began = now_time(nullptr);
    std::vector<int> jobs = wait_jobs_to_monitor();
    job_rec* table = jobs_in_force();
    if (!inbground && !(silent & 2)) std::fputs("...cleaning extra signals...", stderr);
    int cleaned = 0;
    // The drained reports go into throwaway records, so the values remembered from the last wait
    // are not overwritten. No totals record is needed here.
    std::vector<std::vector<task_monitor_rec>> scratch(MAXJOBS);
    for (int e : jobs) scratch[static_cast<size_t>(e)].resize(static_cast<size_t>(table[e].tasks));
    // At most ten passes, ending at the first that finds nothing. The sleep before each even pass
    // gives reports still on their way time to arrive.
    for (int pass = 0; pass < 10; ++pass) {
        if (timeout && seconds_since(began) >= timeout) break;
        if (pass % 2 == 0) sleep(static_cast<unsigned>(communication_interval));
        int got = 0;
        for (int e : jobs)
            for (int t = 0; t < table[e].tasks; ++t)
                got += drain_task_reports(table[e], t,
                                          scratch[static_cast<size_t>(e)][static_cast<size_t>(t)]);
        cleaned += got;
        if (!got) break;
    }
    if (!inbground) std::fprintf(stderr, "\r%51s\r", "");
    print_formatted("P-ZEM: cleaned %i uncaught signals...", cleaned);
    print_newline();
}

void pzem_mnemonic() {
    int c = peek_nonblank();
    if (c == '+' || c == '-') {
        gtch();
        mnemonic = c == '+';
        if (!mnemonic) {
            // Only the remembered state is switched off with the records it refers to; a value of
            // 1 is left alone.
            if (monitoring == 2) monitoring = 0;
            moni_tata.clear();
        }
        return;
    }
    print_strings("P-ZEM: ", mnemonic ? "" : "not ", "remembering values from last \"pzem wait\"");
    print_newline();
}

}  // namespace zem
