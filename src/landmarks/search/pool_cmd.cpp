// The program's side of the landmark thread pool: how many workers, when the pool starts and
// stops (a resampling run holds it for all its replicates, "lmark xthreads" keeps it up), the
// job of a search's tree with the workers' messages printed afterwards, and the "lmark"
// options "threads", "xthreads" and "noxthreads" with their reports.
#include "data/minmax.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "landmarks/search/nprocs.h"
#include "landmarks/search/pool.h"
#include "search/schsup/search_frame.h"
#include <algorithm>
#include <cctype>
#include <cstdio>

namespace zem {

int threads_to_use = 0;
int user_land_threads = -1;
int use_permanent_threads = 0;
lm_pool_point_fn lm_pool_search_point = nullptr;

void lmthreads_count() {
    // Workers that are up keep their number (their buffers are sized for it).
    if (jaking == 1 || use_permanent_threads || threads_are_up) return;
    if (!actlandnc) {
        threads_to_use = 0;
        return;
    }
    int n = user_land_threads;
    const bool automatic = n < 0;
    if (automatic && iamslave) {
        user_land_threads = threads_to_use = 1;
        return;
    }
    const int cpus = lm_get_nprocs();
    if (automatic) n = cpus;
    const int count = n > 3 ? std::min(3 * n / 4, 10) : n;
    threads_to_use = count;
    if (automatic && report_status && !lmthread_pool.noted_count) {
        std::snprintf(aprinbuf, sizeof aprinbuf,
                      "Note: setting number of threads to %i (i.e. the recommended number\nfor "
                      "%i CPUs). This can be changed with \"lmark threads N\".\n",
                      count, cpus);
        print_strings(aprinbuf);
        lmthread_pool.noted_count = 1;
    }
    if (automatic) user_land_threads = count;
}

// Starts `threads_to_use` workers; a pool already up stays as it is.
static void lmthreads_launch() {
    if (threads_are_up) return;
    if (threads_to_use > LM_MAX_THREADS)
        error_printf("Sorry, cannot begin more than %i threads", LM_MAX_THREADS);
    int failed = lm_pool_launch(threads_to_use);
    if (failed >= 0) error_printf("Sorry, creation of thread %i failed", failed);
}

void lmthreads_start() {
    if (use_permanent_threads || threads_are_up) return;
    lmthreads_count();
    if (!threads_to_use) return;
    lmthreads_launch();
}

void lmthreads_start_search() {
    if (!actlandnc || threads_are_up || !threads_to_use || jaking == 1 || use_permanent_threads)
        return;
    lmthreads_launch();
}

double lmthreads_run_job(const int32_t* nodlist, const int32_t* tree, int store, int whole) {
    lm_pool_job job;
    job.nodlist = nodlist;
    job.tree = tree;
    job.store = store;
    job.whole = whole;
    // Only the points that are scored are dealt out (minima by search score one at a time).
    int n = 0;
    for (int p = 0; p < totpoints; ++p)
        if (lm_point_scored(landlist[p])) lm_job_points[n++] = p;
    job.npoints = n;
    job.point = [](int t, int i, const lm_pool_job& j) {
        const int32_t p = static_cast<const int32_t*>(j.args)[i];
        return lm_job_adds[p] = lm_pool_search_point(t, p, j);
    };
    job.args = lm_job_points;
    lm_pool_job_begin();
    lm_pool_run(job);
    // The score adds the points in order, as the serial score does: the same to the last bit
    // whatever the number of workers (the pool's own total depends on how they shared them).
    double total = 0;
    for (int i = 0; i < n; ++i) total += lm_job_adds[lm_job_points[i]];
    lm_pool_job_end(whole);
    for (const std::string& w : lm_pool_take_warnings()) warn_user(w.c_str());
    std::string failure = lm_pool_take_error();
    if (!failure.empty()) error_exit(failure.c_str());
    return total;
}

void lmthreads_stop() {
    if (!threads_are_up || use_permanent_threads || jaking == 1 || !landnc) return;
    lm_pool_shutdown();
}

static void lmark_threads_serial_note() {
    print_strings("Landmark searches will be done serially (i.e. on a single processor)\n");
}

static void lmark_threads_use_note(int n, const char* tail) {
    std::snprintf(aprinbuf, sizeof aprinbuf, "Landmark searches will use %i threads%s\n", n, tail);
    print_strings(aprinbuf);
}

void lmark_threads() {
    if (jaking == 1)
        error_exit("Can't change nr. of threads for landmark searches in this context");
    int c = peek_nonblank();
    if (use_permanent_threads) {
        if (std::isdigit(c))
            error_exit("Cannot change number of threads; use \"lmark noxthread\" before");
        if (user_land_threads <= 1)
            lmark_threads_serial_note();
        else
            lmark_threads_use_note(user_land_threads, "");
        return;
    }
    ram_unlock(&schtag);
    if (threads_are_up) lm_pool_shutdown();
    const int cpus = lm_get_nprocs();
    if (c == '*') {
        gtch();
        if (cpus >= 2) {
            user_land_threads = std::min(cpus, LM_MAX_THREADS);
            lmark_threads_use_note(user_land_threads, " (i.e. one per CPU)");
        } else {
            user_land_threads = 0;
            print_strings(
                "Landmark searches done serially (i.e. a single processor is available)\n");
        }
        return;
    }
    int n = read_int_arg();
    if (n < 0 || n > LM_MAX_THREADS)
        error_exit(
            "Give number of threads for landmark\nsearches (2-32, 0 to disable multithreading)");
    if (n > cpus) {
        std::snprintf(aprinbuf, sizeof aprinbuf,
                      "You requested %i threads for landmark searches,\nbut only %i CPUs are "
                      "available\nThis will produce a degraded performance.",
                      n, cpus);
        warn_user(aprinbuf);
    }
    if (n <= 1) {
        user_land_threads = 0;
        lmark_threads_serial_note();
    } else {
        user_land_threads = n;
        lmark_threads_use_note(n, "");
    }
}

void lmark_xthreads() {
    if (!use_permanent_threads) {
        lmthreads_start();
        std::snprintf(aprinbuf, sizeof aprinbuf, "Starting %i threads and keeping them always up\n",
                      threads_to_use);
    } else {
        std::snprintf(aprinbuf, sizeof aprinbuf, "%i threads are already up\n", threads_to_use);
    }
    print_strings(aprinbuf);
    use_permanent_threads = 1;
}

void lmark_noxthreads() {
    if (!use_permanent_threads) {
        print_strings("All threads down already (invoke only when needed)\n");
        return;
    }
    use_permanent_threads = 0;
    lmthreads_stop();
    print_strings("Putting all threads down (invoked only when needed)\n");
}

}  // namespace zem
