// The mechanism of the landmark thread pool: starting the workers one after another, one job
// at a time, the stop that joins every worker before the mutex goes. The words are atomics:
// everything a job needs is written before the command word 1 (release) and read after it is
// seen (acquire); a worker's results are complete before its decrement of the busy count, and
// the main thread reads them only after the acknowledge count has reached 0. No output.
#include "landmarks/search/pool.h"
#include <algorithm>
#include <chrono>
#include <new>
#include <pthread.h>
#include <system_error>
#include <utility>
#include <unistd.h>

namespace zem {

lmthread_pool_state lmthread_pool;
std::optional<std::mutex> tlock;
int threadarg[LM_MAX_THREADS];
std::atomic<int> threads_are_up{0};

namespace {

// Never destroyed: a handle still joinable at the exit of a process made by fork() (whose
// workers are not its own) would end it. The pool is stopped at exit by pool_exit_guard.
std::thread* const pool_threads = new std::thread[LM_MAX_THREADS];
pid_t pool_owner = 0;  // the process that started the pool
// The messages of the workers, under tlock, each with the point whose work raised it: they
// reach the main thread in the order of the points, whichever worker got there first.
std::vector<std::pair<int, std::string>> pool_warnings;
std::string pool_error;
int pool_error_point = 0;
// The point that this thread is working on (its messages carry it).
thread_local int pool_point = 0;

void pool_sleep_us(int us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

void pool_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Waits until done() holds. The participants of a job finish within microseconds of each
// other and a search publishes its jobs back to back, so the wait first spins a little, then
// yields; with sleep_us, a long wait (a pool idle between commands) then polls with sleeps.
template <class Done>
void pool_wait_until(Done done, int sleep_us) {
    for (int i = 0; i < 4000; ++i) {
        if (done()) return;
        pool_relax();
    }
    for (int i = 0; !done(); ++i) {
        if (sleep_us && i >= 200)
            pool_sleep_us(sleep_us);
        else
            std::this_thread::yield();
    }
}

// Waits until `word` reads 0.
void pool_wait_zero(const std::atomic<int32_t>& word, int sleep_us) {
    pool_wait_until([&word] { return word.load(std::memory_order_acquire) == 0; }, sleep_us);
}

// One participant's share of a job: the points t, t+T, t+2T, ...
double pool_share(const lm_pool_job& job, int t, int T) {
    double partial = 0;
    for (int p = t; p < job.npoints; p += T) {
        pool_point = p;
        partial += job.point(t, p, job);
    }
    return partial;
}

void* lmthreads_worker(int* arg) {
    lmthread_pool_state& s = lmthread_pool;
    const int t = *arg;
    s.handshake.store(1, std::memory_order_release);
    for (;;) {
        int cmd = 2;
        pool_wait_until(
            [&] { return (cmd = s.command.load(std::memory_order_acquire)) != 2; }, 50);
        if (cmd == 0) {
            std::lock_guard<std::mutex> hold(*tlock);
            s.acks.fetch_sub(1, std::memory_order_acq_rel);
            return nullptr;
        }
        // A job: its parameters were published before the command word 1 was seen.
        const lm_pool_job job = s.job;
        const int T = s.workers;
        const double partial = pool_share(job, t, T);
        {
            std::lock_guard<std::mutex> hold(*tlock);
            s.partial[t] = partial;
            s.busy.fetch_sub(1, std::memory_order_acq_rel);
        }
        pool_wait_until([&] { return s.command.load(std::memory_order_acquire) != 1; }, 0);
        std::lock_guard<std::mutex> hold(*tlock);
        s.acks.fetch_sub(1, std::memory_order_acq_rel);
    }
}

// Tells the first `made` workers to quit and joins them; the mutex goes after the last join
// (a worker may still be unlocking it when the acknowledge count reads 0).
void pool_quit(int made) {
    lmthread_pool_state& s = lmthread_pool;
    // Worker 0 is the main thread itself.
    const int threads = made > 1 ? made - 1 : 0;
    {
        std::lock_guard<std::mutex> hold(*tlock);
        s.acks.store(threads, std::memory_order_relaxed);
        s.command.store(0, std::memory_order_release);
    }
    pool_wait_zero(s.acks, 50);
    for (int i = 1; i < made; ++i) pool_threads[i].join();
    tlock.reset();
    s.workers = 0;
}

// A process made by fork() while the pool was up has none of its workers: it forgets the pool
// (waiting for their acknowledgements would never end, and their handles cannot be joined).
void pool_forget_if_inherited() {
    if (!threads_are_up.load(std::memory_order_acquire) || getpid() == pool_owner) return;
    for (int i = 0; i < lmthread_pool.workers; ++i) new (&pool_threads[i]) std::thread();
    // A parent's worker may have held the mutex at the fork: a fresh one is made over it (never
    // destroying a locked mutex) before it goes.
    if (tlock) new (&*tlock) std::mutex();
    tlock.reset();
    lmthread_pool.workers = 0;
    threads_are_up.store(0, std::memory_order_release);
}

// The child of a fork() forgets the pool at once, so that every later look at threads_are_up
// (counting, starting, the choice between the pool and the serial scoring) sees it down.
void pool_register_fork_child() {
    static const bool registered = [] {
        pthread_atfork(nullptr, nullptr, pool_forget_if_inherited);
        return true;
    }();
    (void)registered;
}

}  // namespace

int lm_pool_launch(int T) {
    lmthread_pool_state& s = lmthread_pool;
    pool_forget_if_inherited();
    // A start while a pool is up would make a second set of workers.
    if (threads_are_up.load(std::memory_order_acquire)) return -1;
    if (T < 1) return -1;
    if (T > LM_MAX_THREADS) T = LM_MAX_THREADS;
    s.command.store(2, std::memory_order_release);
    tlock.emplace();
    s.workers = T;
    threadarg[0] = 0;
    // The main thread is worker 0: it does its share of every job rather than wait idle.
    for (int i = 1; i < T; ++i) {
        threadarg[i] = i;
        s.handshake.store(0, std::memory_order_release);
        try {
            if (i == s.fail_creation_at)
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            pool_threads[i] = std::thread(lmthreads_worker, &threadarg[i]);
        } catch (const std::system_error&) {
            pool_quit(i);
            return i;
        }
        while (!s.handshake.load(std::memory_order_acquire)) pool_sleep_us(1);
    }
    pool_owner = getpid();
    pool_register_fork_child();
    threads_are_up.store(1, std::memory_order_release);
    return -1;
}

double lm_pool_run(const lm_pool_job& job) {
    lmthread_pool_state& s = lmthread_pool;
    // No pool (the child of a fork forgot it at once), or a job of one point or none: the
    // caller does the points itself, as worker 0, and the workers sleep on.
    if (!threads_are_up.load(std::memory_order_acquire) || job.npoints <= 1) {
        double total = 0;
        for (int p = 0; p < job.npoints; ++p) {
            pool_point = p;
            total += job.point(0, p, job);
        }
        return total;
    }
    const int T = s.workers;
    {
        std::lock_guard<std::mutex> hold(*tlock);
        s.total = 0;
        for (int i = 0; i < T; ++i) s.partial[i] = 0;
    }
    s.job = job;
    s.busy.store(T - 1, std::memory_order_relaxed);
    s.command.store(1, std::memory_order_release);
    const double own = pool_share(job, 0, T);
    pool_wait_zero(s.busy, 0);
    s.acks.store(T - 1, std::memory_order_relaxed);
    s.command.store(2, std::memory_order_release);
    pool_wait_zero(s.acks, 0);
    std::lock_guard<std::mutex> hold(*tlock);
    s.partial[0] = own;
    for (int i = 0; i < T; ++i) s.total += s.partial[i];
    return s.total;
}

void lm_pool_shutdown() {
    pool_forget_if_inherited();
    if (!threads_are_up.load(std::memory_order_acquire)) return;
    pool_quit(lmthread_pool.workers);
    threads_are_up.store(0, std::memory_order_release);
}

namespace {

// The messages are under tlock while the pool is up; with no pool only the caller touches them.
std::unique_lock<std::mutex> pool_hold_messages() {
    return tlock ? std::unique_lock<std::mutex>(*tlock) : std::unique_lock<std::mutex>();
}

}  // namespace

void lm_pool_warn(const char* text) {
    auto hold = pool_hold_messages();
    pool_warnings.emplace_back(pool_point, text);
}

void lm_pool_fail(const char* text) {
    auto hold = pool_hold_messages();
    if (pool_error.empty() || pool_point < pool_error_point) {
        pool_error = text;
        pool_error_point = pool_point;
    }
}

std::vector<std::string> lm_pool_take_warnings() {
    std::vector<std::pair<int, std::string>> taken;
    {
        auto hold = pool_hold_messages();
        taken.swap(pool_warnings);
    }
    // A point's own warnings keep their order.
    std::stable_sort(taken.begin(), taken.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    out.reserve(taken.size());
    for (auto& w : taken) out.push_back(std::move(w.second));
    return out;
}

std::string lm_pool_take_error() {
    std::string out;
    auto hold = pool_hold_messages();
    out.swap(pool_error);
    return out;
}

namespace {

// A permanent pool is still up when the program ends: its workers quit and are joined first.
struct pool_exit_guard {
    ~pool_exit_guard() { lm_pool_shutdown(); }
} pool_exit;

}  // namespace

}  // namespace zem
