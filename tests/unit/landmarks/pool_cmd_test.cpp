// The program's side of the landmark thread pool: the count rule, the stop that a resampling
// run or a permanent pool holds off, and the error recovery that stops the pool.
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "landmarks/search/nprocs.h"
#include "landmarks/search/pool.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <algorithm>

namespace zem {
namespace {

// Landmark characters present and active for the pool's rules; everything put back after.
class LmPoolRules : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        saved_ = {landnc, actlandnc, user_land_threads, threads_to_use, jaking, iamslave};
        saved_report_ = report_status;
        report_status = 0;
        landnc = actlandnc = 1;
        jaking = 0;
        use_permanent_threads = 0;
        // Nothing prepared for a search: an earlier test's search memory may be gone.
        sch_threads = 0;
        lm_job_kept = nullptr;
    }
    void TearDown() override {
        use_permanent_threads = 0;
        jaking = 0;
        lmthreads_stop();
        landnc = saved_[0], actlandnc = saved_[1], user_land_threads = saved_[2];
        threads_to_use = saved_[3], jaking = saved_[4], iamslave = saved_[5];
        report_status = saved_report_;
    }
    int count_for(int asked) {
        user_land_threads = asked;
        lmthreads_count();
        return threads_to_use;
    }

private:
    std::vector<int> saved_;
    unsigned char saved_report_ = 1;
};

TEST_F(LmPoolRules, CountRule) {
    // Above 3, three quarters of the count asked for, at most 10.
    const int asked[] = {0, 1, 2, 3, 4, 5, 8, 13, 16, 32};
    const int workers[] = {0, 1, 2, 3, 3, 3, 6, 9, 10, 10};
    for (size_t i = 0; i < std::size(asked); ++i)
        EXPECT_EQ(count_for(asked[i]), workers[i]) << asked[i];
    // The automatic count starts from the processors and is kept as the count asked for.
    int n = lm_get_nprocs();
    int want = n > 3 ? std::min(3 * n / 4, 10) : n;
    EXPECT_EQ(count_for(-1), want);
    EXPECT_EQ(user_land_threads, want);
    // A slave with the automatic count uses one worker.
    iamslave = 1;
    EXPECT_EQ(count_for(-1), 1);
    EXPECT_EQ(user_land_threads, 1);
    iamslave = 0;
    // No active landmark character: no workers; a resampling run freezes the count.
    actlandnc = 0;
    EXPECT_EQ(count_for(4), 0);
    actlandnc = 1;
    jaking = 1;
    EXPECT_EQ(count_for(8), 0);
}

TEST_F(LmPoolRules, StopsHeldOffByResamplingAndPermanentPool) {
    user_land_threads = 2;
    lmthreads_start();
    ASSERT_TRUE(threads_are_up.load());
    EXPECT_EQ(threads_to_use, 2);
    jaking = 1;
    lmthreads_stop();
    EXPECT_TRUE(threads_are_up.load());
    jaking = 0;
    use_permanent_threads = 1;
    lmthreads_stop();
    EXPECT_TRUE(threads_are_up.load());
    // A permanent pool ignores starts and recounts too.
    user_land_threads = 8;
    lmthreads_start();
    EXPECT_EQ(threads_to_use, 2);
    use_permanent_threads = 0;
    // Nor does a pool that is up recount or start again.
    lmthreads_start();
    lmthreads_count();
    EXPECT_EQ(threads_to_use, 2);
    EXPECT_EQ(lmthread_pool.workers, 2);
    lmthreads_stop();
    EXPECT_FALSE(threads_are_up.load());
    lmthreads_count();
    EXPECT_EQ(threads_to_use, 6);
}

TEST_F(LmPoolRules, ErrorRecoveryStopsThePool) {
    user_land_threads = 3;
    lmthreads_start();
    ASSERT_TRUE(threads_are_up.load());
    bool completed = true;
    test::run_handler([] { error_exit("Stop here"); }, "", &completed);
    EXPECT_FALSE(completed);
    EXPECT_FALSE(threads_are_up.load());
    // A permanent pool survives the error.
    lmthreads_start();
    use_permanent_threads = 1;
    test::run_handler([] { error_exit("Stop here"); }, "", &completed);
    EXPECT_TRUE(threads_are_up.load());
}

TEST_F(LmPoolRules, NoNewCountDuringResampling) {
    jaking = 1;
    bool completed = true;
    std::string out = test::run_handler(lmark_threads, "2;", &completed);
    EXPECT_FALSE(completed);
    EXPECT_NE(out.find("Can't change nr. of threads for landmark searches in this context"),
              std::string::npos)
        << out;
}

// Freeing the landmark data leaves a pool kept up with its count: "lmark xthreads" reports the
// workers that still run, and the count is there for the next search.
TEST_F(LmPoolRules, FreedDataKeepsThePermanentPoolsCount) {
    const int saved_points = totpoints, saved_lands = totlands;
    user_land_threads = 2;
    std::string out = test::run_handler(lmark_xthreads, "");
    ASSERT_TRUE(threads_are_up.load());
    lm_free_data();
    EXPECT_TRUE(threads_are_up.load());
    EXPECT_EQ(threads_to_use, 2);
    out = test::run_handler(lmark_xthreads, "");
    EXPECT_NE(out.find("2 threads are already up"), std::string::npos) << out;
    use_permanent_threads = 0;
    lm_pool_shutdown();
    totpoints = saved_points, totlands = saved_lands;
}

// A search's points as the pool's jobs see them: n scored points whose work is fn; the
// search's globals are put back at the end.
class lm_fake_points {
public:
    lm_fake_points(int n, lm_pool_point_fn fn)
        : points_(n), dealt_(n), adds_(n), saved_points_(totpoints), saved_fn_(lm_pool_search_point),
          saved_list_(landlist), saved_job_points_(lm_job_points), saved_adds_(lm_job_adds) {
        static double positions[1][3];
        for (land_point_rec& r : points_) {
            r.pos = positions;
            r.userwt = r.factor = r.maxdist = 1;
        }
        totpoints = n;
        landlist = points_.data();
        lm_job_points = dealt_.data();
        lm_job_adds = adds_.data();
        lm_pool_search_point = fn;
    }
    ~lm_fake_points() {
        totpoints = saved_points_;
        lm_pool_search_point = saved_fn_;
        landlist = saved_list_;
        lm_job_points = saved_job_points_;
        lm_job_adds = saved_adds_;
    }
    lm_fake_points(const lm_fake_points&) = delete;
    lm_fake_points& operator=(const lm_fake_points&) = delete;

private:
    std::vector<land_point_rec> points_;
    std::vector<int32_t> dealt_;
    std::vector<double> adds_;
    int saved_points_;
    lm_pool_point_fn saved_fn_;
    land_point_rec* saved_list_;
    int32_t* saved_job_points_;
    double* saved_adds_;
};

// A worker's warning and error reach the output on the main thread, after the job.
double warning_point(int, int point, const lm_pool_job& job) {
    if (point == 1) lm_pool_warn("Minimum will be updated");
    if (point == 2 && job.whole) lm_pool_fail("Failed on a worker");
    return point;
}

TEST_F(LmPoolRules, JobMessagesPrintedAfterTheJob) {
    lm_fake_points fake(5, warning_point);
    user_land_threads = 2;
    lmthreads_start();
    ASSERT_TRUE(threads_are_up.load());
    static double total;
    bool completed = false;
    std::string out = test::run_handler([] { total = lmthreads_run_job(nullptr, nullptr, 0, 0); },
                                        "", &completed);
    EXPECT_TRUE(completed);
    EXPECT_EQ(total, 10.0);
    EXPECT_NE(out.find("Minimum will be updated"), std::string::npos) << out;
    // An error of a worker ends the command on the main thread (and the search memory goes).
    out = test::run_handler([] { lmthreads_run_job(nullptr, nullptr, 1, 1); }, "", &completed);
    EXPECT_FALSE(completed);
    EXPECT_NE(out.find("Failed on a worker"), std::string::npos) << out;
    EXPECT_FALSE(threads_are_up.load());
}

// A job's score adds the points in their order, as the serial score does: one large point and
// six tiny ones give the serial sum (1.0) with 2 workers and with 3, whereas the sums of each
// worker's points, added, would round up by one or two units in the last place.
double ordered_point(int, int point, const lm_pool_job&) { return point == 0 ? 1.0 : 1e-16; }

TEST_F(LmPoolRules, JobScoreAddsThePointsInOrderWhateverTheWorkers) {
    lm_fake_points fake(7, ordered_point);
    double serial = 0;
    for (int p = 0; p < 7; ++p) serial += ordered_point(0, p, lm_pool_job{});
    ASSERT_EQ(serial, 1.0);
    ASSERT_NE((1.0 + 1e-16 * 3) + 1e-16 * 3, serial);  // the fixture shows the fault
    for (int asked : {2, 3}) {
        user_land_threads = asked;
        lmthreads_start();
        ASSERT_TRUE(threads_are_up.load());
        ASSERT_EQ(lmthread_pool.workers, asked);
        static double total;
        bool completed = false;
        test::run_handler([] { total = lmthreads_run_job(nullptr, nullptr, 0, 0); }, "",
                          &completed);
        EXPECT_TRUE(completed);
        EXPECT_EQ(total, serial) << asked << " workers";
        lmthreads_stop();
    }
}

}  // namespace
}  // namespace zem
