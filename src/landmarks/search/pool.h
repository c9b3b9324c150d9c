// The landmark thread pool: T workers that share the landmark points of one tree at a time.
// The main thread publishes a job and is worker 0 itself (T - 1 threads are made): the workers
// deal the points out in a fixed interleaved order (t, t+T, t+2T, ...), add their partial
// scores under the pool's one mutex and acknowledge the end of the job. The mechanism (pool.cpp) depends on nothing else of the
// program, so that its test builds alone (also under ThreadSanitizer); the program's side
// (thread counts, the start and stop points, the "lmark" options) is pool_cmd.cpp.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zem {

constexpr int LM_MAX_THREADS = 32;  // the entries of threadarg: at most 32 workers

struct lm_pool_job;
// The work of one point for worker `thread`: returns what the point adds to the job total.
// It runs on a worker (or on the main thread as worker 0, with the workers mid-job), so it
// must not print, read input, end the command or leave by an exception: messages go through
// lm_pool_warn and lm_pool_fail.
using lm_pool_point_fn = double (*)(int thread, int point, const lm_pool_job& job);

// One published job: one tree and its flags, the points to deal out and the work per point.
struct lm_pool_job {
    const int32_t* nodlist = nullptr;  // the tree's internal nodes, root first
    const int32_t* tree = nullptr;     // the tree as an ancestor array
    int store = 0;                     // copy the internal positions to the stored ones
    int whole = 0;                     // a whole-tree job (else a current-tree job)
    int npoints = 0;                   // points 0 .. npoints-1 are dealt out
    lm_pool_point_fn point = nullptr;
    const void* args = nullptr;  // the caller's further arguments, read-only
};

// The words polled between the main thread and the workers, and the published job. Only the
// main thread writes the command word; the busy and acknowledge counts are decremented by the
// workers under `tlock`; each worker stores its partial in its own entry under `tlock`.
struct lmthread_pool_state {
    std::atomic<int32_t> command{2};    // 2 stand by, 1 run the published job, 0 quit
    std::atomic<int32_t> handshake{0};  // set to 1 by a new worker as its first act
    std::atomic<int32_t> busy{0};       // workers that have not finished the job
    std::atomic<int32_t> acks{0};       // workers that have not acknowledged its end (or quit)
    double total = 0;                   // the job total, summed by the main thread
    // Each worker's share of the job (under tlock), summed in worker order after the job.
    double partial[LM_MAX_THREADS] = {};
    int workers = 0;                    // T, the workers of the pool while it is up
    lm_pool_job job;                    // written before command 1, read after it is seen
    int noted_count = 0;                // the automatic count was announced (never cleared)
    // A creation that fails on purpose (worker number; -1 never): lets the tests follow the
    // path of a failed creation.
    int fail_creation_at = -1;
};
extern lmthread_pool_state lmthread_pool;

// The pool's mutex: made at each start, released at each stop after every worker is joined.
extern std::optional<std::mutex> tlock;
extern int threadarg[LM_MAX_THREADS];
extern std::atomic<int> threads_are_up;

// Starts T workers (1 .. 32): worker 0 is the main thread, the others are made one after
// another. Does nothing while a pool is up. Returns -1,
// or the number of the worker whose creation failed, after stopping and joining the workers
// already made (the pool stays down).
int lm_pool_launch(int T);
// Runs one job on the pool that is up and returns the job total (the workers' partial scores,
// added in the order of the workers after the job, so the total repeats from run to run). With
// no pool up (the child of a fork() forgets the parent's pool), or for a job of one point or
// none, the caller does every point itself as worker 0.
double lm_pool_run(const lm_pool_job& job);
// Orders every worker to quit, waits for their acknowledgements, joins them and releases the
// mutex. Does nothing when the pool is down; a process made by fork() while the pool was up
// only forgets it (its workers stayed with the parent).
void lm_pool_shutdown();

// From a worker during a job: a warning, printed by the main thread after the job with the
// same text (the warnings of a job in the order of the points that raised them); an error,
// which the main thread raises after the job (that of the lowest point counts).
void lm_pool_warn(const char* text);
void lm_pool_fail(const char* text);
// On the main thread after a job: the queued warnings (emptied) and the error ("" if none).
std::vector<std::string> lm_pool_take_warnings();
std::string lm_pool_take_error();

}  // namespace zem

namespace zem {

// --- The program's side (pool_cmd.cpp) ------------------------------------------------------

extern int threads_to_use;         // T; 0: landmark scoring in searches is serial
extern int user_land_threads;      // the count asked for: -1 automatic, 0 serial
extern int use_permanent_threads;  // 1 after "lmark xthreads"
// The work per point of a search's pool jobs (the search-side point optimization).
extern lm_pool_point_fn lm_pool_search_point;

void lmthreads_count();
void lmthreads_start();
void lmthreads_start_search();
// One job on the whole tree (whole 1) or the current tree; queued warnings are printed and a
// worker's error ends the command after the job.
double lmthreads_run_job(const int32_t* nodlist, const int32_t* tree, int store, int whole);
void lmthreads_stop();
// The rest of the "lmark" option "threads", and the options "xthreads" and "noxthreads".
void lmark_threads();
void lmark_xthreads();
void lmark_noxthreads();

}  // namespace zem
