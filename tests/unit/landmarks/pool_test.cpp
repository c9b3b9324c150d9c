// The landmark thread pool with real threads: jobs on alternating trees and point sets give the
// serial totals, every point is done once by worker p mod T, start/stop cycles, a start while
// the pool is up, a failed creation, and the workers' messages handed to the main thread in
// the order of the points.
#include "landmarks/search/pool.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace zem {
namespace {

// What the point function leaves per point: written only by the worker that owns the point.
struct pool_marks {
    std::vector<int> visits, owner, whole, store;
    std::vector<const int32_t*> tree;
    explicit pool_marks(int n) : visits(n), owner(n, -1), whole(n), store(n), tree(n) {}
};

// A deterministic stand-in for the optimization of one point on a tree.
double synthetic_score(const int32_t* tree, int nodes, int p) {
    double s = 0;
    for (int n = 0; n < nodes; ++n) s += std::sin(tree[n] * 0.37 + p * 1.1) * (n + 1) / (p + 3.0);
    return s;
}

struct pool_tree {
    std::vector<int32_t> anc;
    int points;
};

double synthetic_point(int thread, int point, const lm_pool_job& job) {
    auto* marks = static_cast<pool_marks*>(const_cast<void*>(job.args));
    ++marks->visits[point];
    marks->owner[point] = thread;
    marks->whole[point] = job.whole;
    marks->store[point] = job.store;
    marks->tree[point] = job.tree;
    return synthetic_score(job.tree, 24, point);
}

std::vector<pool_tree> synthetic_trees() {
    std::vector<pool_tree> trees(2);
    for (int n = 0; n < 24; ++n) {
        trees[0].anc.push_back((n * 7 + 3) % 24);
        trees[1].anc.push_back((n * 5 + 11) % 24);
    }
    trees[0].points = 53;
    trees[1].points = 5;  // fewer points than the largest pool
    return trees;
}

double serial_total(const pool_tree& t) {
    double s = 0;
    for (int p = 0; p < t.points; ++p) s += synthetic_score(t.anc.data(), 24, p);
    return s;
}

lm_pool_job make_job(const pool_tree& t, pool_marks& marks, int whole, int store) {
    lm_pool_job job;
    job.tree = t.anc.data();
    job.nodlist = t.anc.data();
    job.whole = whole;
    job.store = store;
    job.npoints = t.points;
    job.point = synthetic_point;
    job.args = &marks;
    return job;
}

// Runs one job and checks the total, the dealing of the points and the flags each point saw.
void run_and_check(const pool_tree& t, int T, int whole, int store) {
    pool_marks marks(t.points);
    double got = lm_pool_run(make_job(t, marks, whole, store));
    double want = serial_total(t);
    ASSERT_NEAR(got, want, 1e-12 * std::max(1.0, std::fabs(want)));
    for (int p = 0; p < t.points; ++p) {
        ASSERT_EQ(marks.visits[p], 1) << "point " << p;
        ASSERT_EQ(marks.owner[p], p % T) << "point " << p;
        ASSERT_EQ(marks.whole[p], whole);
        ASSERT_EQ(marks.store[p], store);
        ASSERT_EQ(marks.tree[p], t.anc.data());
    }
}

TEST(LmThreadPool, ThousandJobsOnAlternatingTreesGiveTheSerialTotals) {
    const auto trees = synthetic_trees();
    for (int T : {1, 2, 3, 8}) {
        ASSERT_EQ(lm_pool_launch(T), -1);
        ASSERT_TRUE(threads_are_up.load());
        for (int j = 0; j < 1000; ++j) run_and_check(trees[j % 2], T, j % 2, (j / 2) % 2);
        lm_pool_shutdown();
        ASSERT_FALSE(threads_are_up.load());
        ASSERT_FALSE(tlock.has_value());
    }
}

TEST(LmThreadPool, HundredStartStopCycles) {
    const auto trees = synthetic_trees();
    const int counts[] = {1, 2, 3, 8};
    for (int c = 0; c < 100; ++c) {
        int T = counts[c % 4];
        ASSERT_EQ(lm_pool_launch(T), -1);
        run_and_check(trees[c % 2], T, 1, 1);
        run_and_check(trees[(c + 1) % 2], T, 0, 0);
        lm_pool_shutdown();
    }
    // Stopping a pool that is down does nothing.
    lm_pool_shutdown();
    EXPECT_FALSE(threads_are_up.load());
}

TEST(LmThreadPool, StartWhileUpDoesNothing) {
    const auto trees = synthetic_trees();
    ASSERT_EQ(lm_pool_launch(2), -1);
    ASSERT_EQ(lm_pool_launch(3), -1);
    EXPECT_EQ(lmthread_pool.workers, 2);
    run_and_check(trees[0], 2, 1, 0);
    lm_pool_shutdown();
}

TEST(LmThreadPool, FailedCreationStopsTheWorkersMade) {
    const auto trees = synthetic_trees();
    lmthread_pool.fail_creation_at = 2;
    EXPECT_EQ(lm_pool_launch(4), 2);
    lmthread_pool.fail_creation_at = -1;
    EXPECT_FALSE(threads_are_up.load());
    EXPECT_FALSE(tlock.has_value());
    // The workers of the failed start are gone: a later pool deals the points among its own.
    ASSERT_EQ(lm_pool_launch(3), -1);
    for (int j = 0; j < 20; ++j) run_and_check(trees[j % 2], 3, 1, 1);
    lm_pool_shutdown();
    // A failure of the first creation (worker 1: worker 0 is the main thread) leaves nothing
    // behind either.
    lmthread_pool.fail_creation_at = 1;
    EXPECT_EQ(lm_pool_launch(2), 1);
    lmthread_pool.fail_creation_at = -1;
    EXPECT_FALSE(threads_are_up.load());
}

#if !defined(__SANITIZE_THREAD__)
// A child made by fork() while the pool is up has no workers: it forgets the pool, and its own
// pool works. (ThreadSanitizer ends a child of a threaded process that starts threads.)
TEST(LmThreadPool, ChildOfForkForgetsTheParentsPool) {
    const auto trees = synthetic_trees();
    ASSERT_EQ(lm_pool_launch(2), -1);
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20);
        lm_pool_shutdown();
        bool ok = !threads_are_up.load() && lm_pool_launch(3) == -1;
        pool_marks marks(trees[0].points);
        double got = lm_pool_run(make_job(trees[0], marks, 1, 1));
        ok = ok && std::fabs(got - serial_total(trees[0])) < 1e-9 && marks.owner[4] == 1;
        lm_pool_shutdown();
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The parent's pool goes on.
    run_and_check(trees[1], 2, 0, 1);
    lm_pool_shutdown();
}

// The child's first job comes before any stop or start: it must see the pool down and do the
// points itself (waiting on the parent's workers would never end), and it may then start its own.
TEST(LmThreadPool, ChildOfForkRunsAJobBeforeAnyStop) {
    const auto trees = synthetic_trees();
    ASSERT_EQ(lm_pool_launch(2), -1);
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20);
        bool ok = !threads_are_up.load();
        pool_marks marks(trees[0].points);
        double got = lm_pool_run(make_job(trees[0], marks, 1, 0));
        ok = ok && std::fabs(got - serial_total(trees[0])) < 1e-9 && marks.owner[4] == 0;
        ok = ok && lm_pool_launch(3) == -1;
        pool_marks again(trees[0].points);
        got = lm_pool_run(make_job(trees[0], again, 0, 1));
        ok = ok && std::fabs(got - serial_total(trees[0])) < 1e-9 && again.owner[4] == 1;
        lm_pool_shutdown();
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    run_and_check(trees[1], 2, 1, 0);
    lm_pool_shutdown();
}
#endif

double warning_point(int thread, int point, const lm_pool_job&) {
    if (point % 4 == 1) lm_pool_warn(("point " + std::to_string(point)).c_str());
    if (point == 6 || point == 9) lm_pool_fail(("broken point " + std::to_string(point)).c_str());
    return thread >= 0 ? 1.0 : 0.0;
}

// Two warnings from every point, and errors from two points dealt to different workers.
double chatty_point(int, int point, const lm_pool_job&) {
    lm_pool_warn(("point " + std::to_string(point)).c_str());
    lm_pool_warn(("again " + std::to_string(point)).c_str());
    if (point == 13 || point == 26) lm_pool_fail(("broken point " + std::to_string(point)).c_str());
    return 1.0;
}

TEST(LmThreadPool, WorkersMessagesReachTheMainThreadAfterTheJob) {
    ASSERT_EQ(lm_pool_launch(3), -1);
    lm_pool_job job;
    job.npoints = 10;
    job.point = warning_point;
    EXPECT_EQ(lm_pool_run(job), 10.0);
    EXPECT_EQ(lm_pool_take_warnings(), (std::vector<std::string>{"point 1", "point 5", "point 9"}));
    EXPECT_EQ(lm_pool_take_error(), "broken point 6");
    EXPECT_TRUE(lm_pool_take_warnings().empty());
    EXPECT_EQ(lm_pool_take_error(), "");
    lm_pool_shutdown();
}

// The messages reach the main thread in the order of the points, as a serial run gives them,
// whichever worker gets there first; the error is that of the lowest point.
TEST(LmThreadPool, WorkersMessagesComeInTheOrderOfThePoints) {
    std::vector<std::string> want;
    for (int p = 0; p < 40; ++p) {
        want.push_back("point " + std::to_string(p));
        want.push_back("again " + std::to_string(p));
    }
    ASSERT_EQ(lm_pool_launch(4), -1);
    lm_pool_job job;
    job.npoints = 40;
    job.point = chatty_point;
    for (int run = 0; run < 50; ++run) {
        ASSERT_EQ(lm_pool_run(job), 40.0);
        ASSERT_EQ(lm_pool_take_warnings(), want) << "job " << run;
        ASSERT_EQ(lm_pool_take_error(), "broken point 13") << "job " << run;
    }
    lm_pool_shutdown();
}

}  // namespace
}  // namespace zem
