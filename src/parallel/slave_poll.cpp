// A slave's poll of its master: at most once per communication interval it sends a status
// report when asked to, takes one control message and obeys it (the pause loop included); the
// answers to queries, the status report itself and the run totals it reports live here too.
#include "parallel/pzem.h"
#include "interp/errors.h"
#include "interp/cmdfiles.h"
#include "interp/dispatch.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/run_state.h"
#include "interp/startup.h"
#include "macro/macro_text.h"
#include "parallel/mpi_ops.h"
#include "parallel/sister.h"
#include "search/xmult_settings.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/fuse.h"
#include "search/swappers.h"
#include "trees/treebuf.h"
#include "data/data.h"
#include <cstring>
#include <unistd.h>

namespace zem {

int reps_from_slaves = 0, trees_from_slaves = 0;
double redscore_diff = 0;

double slave_last_poll = 0;
static int empty_polls = 0;
// The best score of the last status report, and when the reported best was last looked at.
static double last_reported_best = -1.0;
static double best_looked_at = 0;
// Set while a waiting slave polls because an order is waiting; and when a slave with a better
// best score to tell found an order waiting while the master's reports were off.
static bool poll_at_once = false;
static bool news_poll = false;
// The best score that last sent the slave to look for a waiting order while reports are off:
// it looks again only for a better one, so that orders keep the pace of the ordinary polls.
static double probed_best = -1.0;

// ---- Run totals ---------------------------------------------------------------------------------

void slave_accumulate_counters() {
    if (!iamslave) return;
    if (current_replication > 0 && !jaking)
        numreps_in_all_run += static_cast<unsigned>(current_replication);
    global_bigrearrangs += bigrearrangs;
    global_numrearrangs += numrearrangs;
    bigrearrangs = numrearrangs = 0;
    current_replication = 0;
    while (global_numrearrangs > 999999999) {
        global_numrearrangs -= 1000000000;
        ++global_bigrearrangs;
    }
}

void update_best_score_in_run(double score) {
    if (!iamslave || perturbating || ntax != realntax || score < 0) return;
    if (best_score_in_all_run < 0 || score < best_score_in_all_run) best_score_in_all_run = score;
}

// The algorithm a task reports: 0 none, the search algorithm's number plus one, 9 only for a
// finished run; hybridization and rebuilding have codes of their own (10, 11).
static int task_algorithm_code() {
    if (!doing_a_search) return 0;
    if (curalg == ALG_HYB) return 10;
    if (curalg == ALG_REB) return 11;
    return curalg + 1;
}

static void run_rearrangements(uint64_t* big, uint64_t* units) {
    *big = global_bigrearrangs;
    *units = global_numrearrangs;
    if (doing_a_search || monitoring) {
        *big = static_cast<uint32_t>(bigrearrangs + global_bigrearrangs);
        *units = static_cast<uint32_t>(numrearrangs + global_numrearrangs);
    }
    while (*units > 999999999) {
        *units -= 1000000000;
        ++*big;
    }
}

// The best score a task reports: the best of its run (of the whole tree in a sector task);
// in its status reports -1.0 under a coordinator; in task 0 of a search whose tasks share
// their scores the best known of the job, since the others report none.
static double reported_best(bool status = true) {
    double best = best_score_in_all_run;
    if (slave_running_a_sector && best >= 0) best += redscore_diff;
    if (status && my_coordinator >= 0) return -1.0;
    const double job = sisters_best_known();
    if (job < 1e10 && (best < 0 || job < best)) best = job;
    return best;
}

static int run_replications() {
    // While resampling, the replicates done (each leaves its consensus) count instead.
    if (jaking == 1) return autosave_num_jak_trees;
    int reps = static_cast<int>(numreps_in_all_run);
    if (doing_a_search && current_replication >= 0) reps += current_replication;
    if (monitoring) reps += reps_from_slaves;
    return reps;
}

// ---- Status reports -----------------------------------------------------------------------------

void slave_send_status() {
    if (run_is_finished && already_reported_end) return;
    uint64_t big, units;
    run_rearrangements(&big, &units);
    int trees = (change_trees_in_mem >= 0 ? change_trees_in_mem : trees_in_mem) +
                (monitoring ? trees_from_slaves : 0);
    int state = run_is_finished ? 1 : 0;
    if (doing_a_search) state |= task_algorithm_code() << 1;
    if (slave_paused) state |= 0x100;
    if (run_is_finished) already_reported_end = 1;
    char command[16] = {0};
    const char* name =
        have_user_defined_cmdname && !run_is_finished ? user_defined_cmdname : current_command;
    for (int i = 0; i < 15 && name[i]; ++i) command[i] = name[i];
    const double best = reported_best();
    last_reported_best = best;
    msg_begin(55);
    msg_put_int(run_replications());
    msg_put_ulong(units);
    msg_put_ulong(big);
    msg_put_int(trees);
    msg_put_int(state);
    msg_put_int(attag);
    msg_put_bytes(command, 15);
    msg_put_double(best);
    msg_send_nowait(parent_peer(), TAG_STATUS);
    msg_end();
}

// ---- Queries ------------------------------------------------------------------------------------

static void reply_int(int value, int tag) {
    msg_begin(4);
    msg_put_int(value);
    msg_send(parent_peer(), tag);
    msg_end();
}

void answer_query() {
    int q = msg_get_int();
    msg_done();
    switch (q) {
    case 0:  // a sectorial search that publishes its own count of trees answers with it
        reply_int(change_trees_in_mem >= 0 ? change_trees_in_mem : trees_in_mem, 0);
        break;
    case 1: {
        uint64_t big, units;
        run_rearrangements(&big, &units);
        msg_begin(16);
        msg_put_ulong(big);
        msg_put_ulong(units);
        msg_send(parent_peer(), 1);
        msg_end();
        break;
    }
    case 2: {
        msg_begin(8);
        msg_put_double(reported_best(false));
        msg_send(parent_peer(), 2);
        msg_end();
        break;
    }
    case 4:
        reply_int(run_is_finished, 4);
        break;
    case 5:
        reply_int(run_replications(), 5);
        break;
    case 6:
        reply_int(attag, TAG_QUERY_TAG);
        break;
    case 7:
        reply_int(run_is_finished ? 9 : task_algorithm_code(), 7);
        break;
    case 8:
        reply_int(std::strcmp(current_command, "ERROR") == 0 ? 1 : 0, 8);
        break;
    case 9:
        reply_int(cpu_speed_benchmark(), 9);
        break;
    case 10:
        slave_send_text_buffer();
        break;
    default:
        break;
    }
}

// ---- Control codes ------------------------------------------------------------------------------

// Codes that concern a slave whatever it is doing: queries, spy requests, conditions and
// variable requests are answered, and a kill ends the slave.
static void obey_always(int c) {
    switch (c) {
    case CODE_KILL:
        msg_done();
        no_further_ado = 1;
        cmd_exit();
        break;
    case CODE_QUERY:
        answer_query();
        break;
    case CODE_SPY:
        msg_done();
        slave_send_spy_trees();
        break;
    case CODE_CONDITION:
        slave_receive_condition();
        break;
    case CODE_VARIABLE:
        slave_send_variable();
        break;
    default:
        break;
    }
}

// The go-to-tag flag: 1 when the tag is taken.
static int take_tag_order(int c) {
    int tag = msg_get_int();
    skiptotag = c & 1;
    if ((skiptotag && tag <= attag) || tag == attag) return 0;
    setting_pzem_tag = tag;
    return 1;
}

static int pause_loop();

// Obeys one control code outside the pause loop; the result of slave_poll_parent.
static int obey_code(int c) {
    if (c > 15) {
        if (c & FLAG_INSTRUCTIONS) {
            rewind_instructions = 1;
            slave_receive_instructions();
            return 1;
        }
        if (c & FLAG_GOTO) return take_tag_order(c);
        if (c & FLAG_WAIT) {
            interrupted_wait = 1;
            return monitoring ? 1 : 0;
        }
        if (c & FLAG_LOOPS) {
            interrupted_loop = 1;
            return 0;
        }
        if (c & FLAG_CALC) {
            if (run_is_finished) return 0;
            interrupted_calc = 1;
            c = CODE_STOP;
        } else if (c & FLAG_SEARCH) {
            interrupted_search = 1;
            return doing_a_search ? 1 : 0;
        } else {
            return 0;
        }
    }
    switch (c) {
    case CODE_KILL:
    case CODE_QUERY:
    case CODE_SPY:
    case CODE_CONDITION:
    case CODE_VARIABLE:
        obey_always(c);
        return 0;
    case CODE_REPORTS_ON:
    case CODE_REPORTS_OFF:
        already_reported_end = 0;
        report_to_dad = c == CODE_REPORTS_ON;
        // The first report goes at once: a wait need not wait a poll for it (the code is read
        // first, the report's message then begun).
        msg_done();
        if (report_to_dad) slave_send_status();
        return 0;
    case CODE_ABANDON:
        return 1;
    case CODE_NO_QUERIES:
        skip_queries = 1;
        return 0;
    case CODE_STOP:
        if (run_is_finished) return 0;
        master_stop_clock = progress_clock();
        pzem_stop(1, CODE_STOP);
        return run_is_finished ? 0 : 1;
    case CODE_PAUSE:
        msg_done();
        return pause_loop();
    default:
        return 0;
    }
}

static int pause_loop() {
    time_t began = now_time(nullptr);
    print_strings("\n              ----> pausing slave...");
    print_newline();
    pzem_stop(1, CODE_PAUSE);
    msg_peer dad = parent_peer();
    for (;;) {
        slave_paused = 1;
        if (report_to_dad &&
            static_cast<long long>(progress_clock() - slave_last_poll) >= communication_interval) {
            slave_send_status();
            slave_last_poll = progress_clock();
        }
        sleep(1);
        if (!mpi && pvmx_pstat(mydadid) != 0) {
            no_further_ado = 1;
            cmd_exit();
        }
        if (msg_probe(dad, TAG_CONTROL) <= 0) continue;
        if (msg_recv(dad, TAG_CONTROL) != 0) {
            msg_done();
            continue;
        }
        int c = msg_get_int();
        if (c == CODE_RESUME || c == CODE_STOP) pzem_stop(1, c);
        if (c == CODE_RESUME || c == CODE_STOP || c == CODE_NO_QUERIES) {
            startime += now_time(nullptr) - began;
            print_formatted("                   (paused for %i secs.)\n",
                            static_cast<int>(seconds_since(began)));
            print_newline();
        }
        int result = -1;
        if (c > 15) {
            if (c & FLAG_INSTRUCTIONS) {
                rewind_instructions = 1;
                slave_receive_instructions();
                result = 1;
            } else if (c & FLAG_GOTO) {
                result = take_tag_order(c);
            } else if (c & FLAG_WAIT) {
                interrupted_wait = 1;
                result = monitoring ? 1 : 0;
            } else if (c & FLAG_LOOPS) {
                interrupted_loop = 1;
                result = 0;
            } else if (c & FLAG_CALC) {
                if (!run_is_finished) {
                    interrupted_calc = 1;
                    c = CODE_STOP;
                }
            } else if (c & FLAG_SEARCH) {
                interrupted_search = 1;
                result = doing_a_search ? 1 : 0;
            }
        }
        if (result < 0 && c <= 15) {
            switch (c) {
            case CODE_VARIABLE:
            case CODE_SPY:
            case CODE_CONDITION:
            case CODE_QUERY:
                obey_always(c);
                break;
            case CODE_REPORTS_ON:
            case CODE_REPORTS_OFF:
                already_reported_end = 0;
                report_to_dad = c == CODE_REPORTS_ON;
                break;
            case CODE_ABANDON:
                result = 1;
                break;
            case CODE_NO_QUERIES:
                skip_queries = 1;
                result = 0;
                break;
            case CODE_RESUME:
                result = 0;
                break;
            case CODE_STOP:
                slave_paused = 0;
                if (!run_is_finished) {
                    master_stop_clock = progress_clock();
                    pzem_stop(1, CODE_STOP);
                    if (!run_is_finished) result = 1;
                }
                break;
            case CODE_KILL:
                slave_paused = 0;
                obey_always(c);
                break;
            default:
                break;
            }
        }
        msg_done();
        if (result >= 0) {
            slave_paused = 0;
            return result;
        }
    }
}

// ---- The coordinator of a coordinated search ----------------------------------------------------

static double coordinator_timer = -1;

// 1 when the slave must abandon its work: its coordinator is gone or ordered a stop.
static int check_coordinator(double now) {
    // Under PVM the coordinator is looked at once a second (the liveness test costs a request
    // to the daemon); under MPI its pool member's word is looked for at every poll.
    if (coordinator_timer < 0) coordinator_timer = now;
    if (mpi || now - coordinator_timer >= PVM_LOOK_SECONDS) {
        coordinator_timer = now;
        const int c = my_coordinator;
        // (Under MPI the word that it is gone is read first: it is a message from its place.)
        if (sister_gone(psister_ids, c) && !sister_msg_waiting(psister_ids, c)) {
            slave_in_error = 1;
            userstop = 1;
            set_return_text();
            print_formatted("P-ZEM: this process cannot continue; the coordinator\n"
                            "       (task %i) is dead or unreachable...",
                            c);
            my_coordinator = -1;
            return 1;
        }
    }
    // A builder sleeps while its fuser waits for the other fusers.
    if (prest_builders_on_xmult && !checking_nap_time && !run_is_finished && my_coord_fuser >= 0) {
        builder_poll_fuser();
        if (userstop) return 1;
    }
    if (!take_stop_order(psister_ids, my_coordinator) || run_is_finished) return 0;
    pzem_stop(1, CODE_STOP);
    // The order is the normal end of the coordinated search, as when the search itself finds
    // it: the search stops, and the task's instructions go on after it (abandoning the work
    // here would skip them, whenever the poll came first).
    userstop = 1;
    return 0;
}

int slave_poll_parent() {
    if (!iamslave) return 0;
    double now = progress_clock();
    if (slave_last_poll == 0) {
        slave_last_poll = now;
        return 0;
    }
    slave_news_for_master();
    long long s = static_cast<long long>(now - slave_last_poll);
    if (!poll_at_once && !news_poll && (s < communication_interval || s == 0)) return 0;
    news_poll = false;
    if (report_to_dad) slave_send_status();
    slave_last_poll = now;
    if (my_coordinator >= 0 && check_coordinator(now)) return 1;
    if (my_coordinator < 0) coordinator_timer = -1;
    // Task 0 chasing a score other tasks found and confirmed ends its search as they did.
    if (myslavenum == 0 && job_scores_shared && !(is_coord_xmult & 6) && !userstop &&
        bescore > xmul_target && chasing_task0_may_stop(xmul_target)) {
        stopped_by_coordinator = 1;
        userstop = 1;
    }
    msg_peer dad = parent_peer();
    if (msg_probe(dad, TAG_CONTROL) <= 0) {
        if (!mpi && ++empty_polls >= 3) {
            empty_polls = 0;
            if (pvmx_pstat(mydadid) != 0) {
                no_further_ado = 1;
                end_process(0);
            }
        }
        return 0;
    }
    if (msg_recv(dad, TAG_CONTROL) != 0) {
        msg_done();
        return 0;
    }
    int c = msg_get_int();
    // While a calculation or a wait is being abandoned, what still concerns the slave is
    // obeyed all the same: a kill, queries, spy requests, conditions and variable requests.
    if (interrupted_calc || (monitoring && interrupted_wait)) {
        if (c == CODE_KILL || c == CODE_QUERY || c == CODE_SPY || c == CODE_CONDITION ||
            c == CODE_VARIABLE)
            obey_always(c);
        msg_done();
        return 1;
    }
    int result = obey_code(c);
    msg_done();
    return result;
}

void slave_forget_reported_best() {
    last_reported_best = -1.0;
    probed_best = -1.0;
    news_poll = false;
}

void slave_best_news() { best_looked_at = 0; }

int slave_news_for_master() {
    if (!iamslave || run_is_finished) return 0;
    if (news_poll) return 1;
    const double now = progress_clock();
    if (now - best_looked_at < 0.1) return 0;
    best_looked_at = now;
    const double best = reported_best();
    if (best < 0 || (last_reported_best >= 0 && best >= last_reported_best)) return 0;
    if (report_to_dad) {
        slave_send_status();
        return 0;
    }
    // Reports are off: the order that switches them on may be waiting already (a master
    // waiting for the score sends it when it begins to wait), and it is taken now.
    if (probed_best >= 0 && best >= probed_best) return 0;
    probed_best = best;
    news_poll = msg_probe(parent_peer(), TAG_CONTROL) > 0;
    return news_poll ? 1 : 0;
}

int slave_poll_parent_waiting() {
    if (!iamslave) return 0;
    // Cleared however the poll ends (an order may end in an error).
    struct at_once {
        at_once() {
            poll_at_once = slave_last_poll != 0 && msg_probe(parent_peer(), TAG_CONTROL) > 0;
        }
        ~at_once() { poll_at_once = false; }
    } const scope;
    return slave_poll_parent();
}

}  // namespace zem
