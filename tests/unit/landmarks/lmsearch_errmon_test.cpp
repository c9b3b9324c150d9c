// The error monitor of the landmark estimates: the bins of a case (rounding of overestimates,
// truncation of underestimates, the ends at 100 percent, zero estimates), the statistics and
// the printed report, the values of "lmerror", the dynamic margin, and the stage switch.
#include "engine/packed.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>

namespace zem {
namespace {

// Saves the settings a test changes and starts from empty histograms.
class ErrMon : public ::testing::Test {
protected:
    void SetUp() override {
        saved_marg_ = plandsch_errmarg;
        saved_act_ = actlandnc;
        saved_report_ = report_curlanderrors;
        saved_hinod_ = hinod;
        saved_dyno_ = dyno_errmarg;
        saved_stages_ = numstages_plandsch_errmarg;
        std::memcpy(saved_stage_, stage_plandsch_errmarg, sizeof saved_stage_);
        std::memcpy(saved_late_, late_plandsch_errmarg, sizeof saved_late_);
        actlandnc = 1;
        plandsch_errmarg = 0;
        twodimdiv = 0;
        report_curlanderrors = 0;
        lm_errmon_reset();
        lm_errmon_reset_dyn();
    }
    void TearDown() override {
        plandsch_errmarg = saved_marg_;
        actlandnc = saved_act_;
        report_curlanderrors = saved_report_;
        hinod = saved_hinod_;
        dyno_errmarg = saved_dyno_;
        numstages_plandsch_errmarg = saved_stages_;
        std::memcpy(stage_plandsch_errmarg, saved_stage_, sizeof saved_stage_);
        std::memcpy(late_plandsch_errmarg, saved_late_, sizeof saved_late_);
        at_stage_plandsch_errmarg = 6;
    }
    // A case whose estimate exceeds the exact increase by pct percent (negative: below it).
    static void add_error(double pct) { lm_errmon_add_case(100.0, 100.0 - pct); }

private:
    double saved_marg_;
    int saved_act_, saved_report_, saved_hinod_, saved_dyno_, saved_stages_;
    double saved_stage_[5];
    int saved_late_[5];
};

TEST_F(ErrMon, CasesGoToTheirBins) {
    struct {
        double pct;
        const uint32_t* hist;
        int bin;
    } cases[] = {
        {12.4, landerrmonitor, 12}, {12.5, landerrmonitor, 13}, {-12.9, negerrmonitor, 12},
        {250, landerrmonitor, 100}, {-250, negerrmonitor, 100}, {0, landerrmonitor, 0},
    };
    for (const auto& k : cases) {
        SetUp();
        add_error(k.pct);
        EXPECT_EQ(k.hist[k.bin], 1u) << k.pct;
        lm_errstats st = lm_errmon_stats(landerrmonitor, negerrmonitor);
        EXPECT_EQ(st.n, 1) << k.pct;
    }
    // The estimate counts from the divided tree, before the margin was taken off.
    SetUp();
    plandsch_errmarg = 0.2;
    twodimdiv = 50;
    lm_errmon_add_case(58, 55);  // increase 10 estimated, 5 found: 50 percent over
    EXPECT_EQ(landerrmonitor[50], 1u);
    EXPECT_EQ(dynomonitor[50], 1u);
}

TEST_F(ErrMon, ZeroEstimateIsNotSeenByTheDynamicMargin) {
    lm_errmon_add_case(0, 3);
    EXPECT_EQ(landerrmonitor[0], 1u);
    EXPECT_EQ(dynomonitor[0], 0u);
    // With the margin at 100 percent nothing is recorded.
    plandsch_errmarg = 1;
    add_error(10);
    EXPECT_EQ(landerrmonitor[10], 0u);
}

TEST_F(ErrMon, StatisticsAndReport) {
    add_error(10);
    add_error(-10);
    lm_errstats st = lm_errmon_stats(landerrmonitor, negerrmonitor);
    EXPECT_DOUBLE_EQ(st.mean, 0);
    EXPECT_NEAR(st.sd, 14.1421356, 1e-6);  // sqrt(200) / 1
    EXPECT_EQ(st.min, -10);
    EXPECT_EQ(st.max, 10);
    report_curlanderrors = 1;
    {
        test::capture out;
        lm_errmon_report(1, 0);
        EXPECT_EQ(out.text(), "Landmark approximation: error 0.0% \xB1 14.1 (min=-10, max=10, 2 "
                              "cases)\n");
    }
    // Three cases 0, 10, 20: SS is 200, the dispersion sqrt(200) / 2 (not the standard
    // deviation, 10).
    SetUp();
    add_error(0), add_error(10), add_error(20);
    EXPECT_NEAR(lm_errmon_report(0, 1), std::sqrt(200.0) / 2, 1e-12);
    EXPECT_NEAR(lm_errmon_report(0, 0), 10.0, 1e-12);
    EXPECT_EQ(lm_errmon_report(0, 4), 3.0);
    EXPECT_EQ(lm_errmon_report(0, 5), -1.0);
    // All cases negative: the maximum stays 0.
    SetUp();
    add_error(-5), add_error(-7);
    EXPECT_EQ(lm_errmon_report(0, 3), 0.0);
    EXPECT_EQ(lm_errmon_report(0, 2), -7.0);
}

TEST_F(ErrMon, ReportsOfFewCases) {
    report_curlanderrors = 1;
    {
        test::capture out;
        lm_errmon_report(1, 0);
        EXPECT_EQ(out.text(), "Landmark approximation: error not evaluated (no cases)\n");
    }
    EXPECT_EQ(lm_errmon_report(0, 0), 0.0);
    add_error(-12.9);
    {
        test::capture out;
        lm_errmon_report(1, 0);
        EXPECT_EQ(out.text(), "Landmark approximation: error -12.0 percent (single case)\n");
    }
    EXPECT_EQ(lm_errmon_report(0, 1), 100.0);
    EXPECT_EQ(lm_errmon_report(0, 0), -12.0);
    EXPECT_EQ(lm_errmon_report(0, 3), -12.0);
    // Nothing without the request, without landmarks, or with the margin at 100 percent.
    report_curlanderrors = 0;
    {
        test::capture out;
        lm_errmon_report(1, 0);
        report_curlanderrors = 1;
        plandsch_errmarg = 1;
        lm_errmon_report(1, 0);
        plandsch_errmarg = 0;
        actlandnc = 0;
        lm_errmon_report(1, 0);
        EXPECT_EQ(out.text(), "");
    }
}

TEST_F(ErrMon, DynamicMarginMovesOneWayOnly) {
    // Cases 2 and 4: mean 3, standard deviation sqrt(2); "<2" lowers 0.15 to 0.0583.
    add_error(2), add_error(4);
    lm_errstats st = lm_errmon_stats(dynomonitor, negdynomonitor);
    double m = (st.mean + 2 * st.sd) / 100;  // 0.0583
    plandsch_errmarg = 0.15;
    dyno_errmarg = -200;
    lm_errmon_dynamic();
    EXPECT_NEAR(plandsch_errmarg, m, 1e-12);
    plandsch_errmarg = 0.15;
    dyno_errmarg = 200;
    lm_errmon_dynamic();
    EXPECT_EQ(plandsch_errmarg, 0.15);
    // One case leaves the margin alone.
    lm_errmon_reset_dyn();
    add_error(90);
    lm_errmon_dynamic();
    EXPECT_EQ(plandsch_errmarg, 0.15);
}

TEST_F(ErrMon, StagesSwitchAtTheirPercentages) {
    numstages_plandsch_errmarg = 2;
    stage_plandsch_errmarg[0] = 0.05, stage_plandsch_errmarg[1] = 0.15;
    late_plandsch_errmarg[0] = 15, late_plandsch_errmarg[1] = 66;
    dyno_errmarg = 0;
    hinod = 200;
    reset_errmarg_stage();
    EXPECT_EQ(at_stage_plandsch_errmarg, 0);
    EXPECT_EQ(plandsch_errmarg, 0.0);
    EXPECT_EQ(advance_errmarg_stage(28), 28);
    EXPECT_EQ(advance_errmarg_stage(29), 1);
    EXPECT_EQ(plandsch_errmarg, 0.05);
    EXPECT_EQ(advance_errmarg_stage(130), 130);
    EXPECT_EQ(advance_errmarg_stage(131), 1);
    EXPECT_EQ(plandsch_errmarg, 0.15);
    EXPECT_EQ(at_stage_plandsch_errmarg, 2);
    EXPECT_EQ(advance_errmarg_stage(199), 199);  // no stage remains
    plandsch_errmarg = 0.3;
    lm_errmarg_last_stage();
    EXPECT_EQ(at_stage_plandsch_errmarg, 6);
    EXPECT_EQ(plandsch_errmarg, 0.15);
}

TEST_F(ErrMon, ResetRefusesReportsAtFullTolerance) {
    add_error(5);
    plandsch_errmarg = 1;
    numstages_plandsch_errmarg = 0;
    report_curlanderrors = 1;
    test::screen_muted mute;
    test::capture out;
    inbground = 0;
    int done = framed_call([](void*) { lm_errmon_reset(); }, nullptr);
    inbground = 1;
    EXPECT_EQ(done, 0);
    EXPECT_EQ(landerrmonitor[5], 1u);  // left as they were
    EXPECT_NE(out.text().find("With tolerance 100%, error margins can't be calculated"),
              std::string::npos);
}

}  // namespace
}  // namespace zem
