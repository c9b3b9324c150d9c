// The program's side of the landmark thread pool: the count rule, the stop that a resampling
// run or a permanent pool holds off, and the error recovery that stops the pool.
#include "landmarks/landmarks.h"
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
    lmthreads_stop();
    EXPECT_FALSE(threads_are_up.load());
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

}  // namespace
}  // namespace zem
