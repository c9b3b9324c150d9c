// Search levels of the combined search. Plan: a table of levels and numbers of taxa gives the
// replications, fusing rounds, drift cycles, sector sizes, global TBR frequencies and sub-sector
// factor the level rules derive (level 0 and 10, the quarter added from level 3, drift from
// level 2 and its growth above 5.5, the large-sector frequency from 500 taxa, sectors of half
// the taxa below 90); a new data set gives the drift and ratchet shifts and level 1.5 for its
// size; a level check inside its band changes nothing, one outside it steps the level or
// scales the settings within their limits.
#include "data/data.h"
#include "search/schsup/search_frame.h"
#include "search/xmult_settings.h"
#include <gtest/gtest.h>

using namespace zem;

namespace {

struct level_case {
    double level;
    int taxa;
    int replications, fuserounds, drift, minsize, maxsize, globaltbr, large_globaltbr, subfactor;
};

const level_case level_cases[] = {
    {1.5, 100, 5, 3, 0, 45, 45, 2, 10, 57},    {1.5, 60, 5, 3, 0, 30, 30, 2, 10, 57},
    {1.5, 1000, 5, 3, 0, 45, 100, 17, 20, 57}, {0, 100, 4, 3, 0, 45, 45, 2, 10, 100},
    {0, 40, 4, 3, 0, 20, 20, 2, 10, 100},      {2.5, 30, 6, 3, 4, 15, 15, 2, 10, 44},
    {3, 200, 7, 3, 4, 45, 63, 3, 10, 40},      {5.5, 200, 9, 5, 4, 45, 87, 3, 10, 26},
    {6, 200, 10, 6, 12, 45, 89, 3, 10, 25},    {10, 600, 14, 10, 36, 45, 300, 10, 12, 16},
};

TEST(XmultSettings, LevelsDeriveTheSettingsFromTheTaxa) {
    for (const level_case& c : level_cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + ", " + std::to_string(c.taxa) + " taxa");
        xmul_ratchet = 3;
        xmul_autoconst = 0;
        set_search_level(c.level, c.taxa);
        EXPECT_EQ(curlevel, c.level);
        EXPECT_EQ(xmul_replications, c.replications);
        EXPECT_EQ(xmul_fuserounds, c.fuserounds);
        EXPECT_EQ(xmul_drift, c.drift);
        EXPECT_EQ(ssminsize, c.minsize);
        EXPECT_EQ(ssmaxsize, c.maxsize);
        EXPECT_EQ(ssglobaltbr, c.globaltbr);
        EXPECT_EQ(ss_large_globaltbr, c.large_globaltbr);
        EXPECT_EQ(ssmaxsubfactor, c.subfactor);
        EXPECT_EQ(ssgrowfactor, 75);
        EXPECT_EQ(xmul_ratchet, 0);
        EXPECT_EQ(xmul_autoconst, 1);
        EXPECT_EQ(xmul_xmix, 1);
    }
}

TEST(XmultSettings, NewDataSetsSetShiftsAndLevel) {
    struct data_case {
        int taxa, shift, minsize, maxsize;
    };
    const int kept_nt = nt;
    for (const data_case& c :
         {data_case{12, 20, 6, 6}, data_case{79, 20, 40, 40}, data_case{80, 10, 40, 40},
          data_case{100, 12, 45, 45}, data_case{60, 20, 30, 30}, data_case{159, 19, 45, 45},
          data_case{1000, 125, 45, 100}, data_case{1700, 200, 45, 170}}) {
        SCOPED_TRACE(c.taxa);
        nt = c.taxa;
        xmul_target = 200;
        xmul_giveup = 300;
        set_search_defaults_for_ntax();
        EXPECT_EQ(dftshift, c.shift);
        EXPECT_EQ(ratshift, c.shift);
        EXPECT_EQ(curlevel, 1.5);
        EXPECT_EQ(xmul_replications, 5);
        EXPECT_EQ(xmul_fuserounds, 3);
        EXPECT_EQ(xmul_drift, 0);
        EXPECT_EQ(ssminsize, c.minsize);
        EXPECT_EQ(ssmaxsize, c.maxsize);
        EXPECT_EQ(xmul_target, -1.0);
        EXPECT_EQ(xmul_giveup, -1.0);
    }
    nt = kept_nt;
}

TEST(XmultSettings, LevelChecksStepOrScale) {
    const int kept_ntax = ntax;
    ntax = 200;
    xmul_verbose = 0;
    // Within the band (k/2 < c <= k) nothing changes.
    set_search_level(3, 200);
    xmul_chklevel_up = 1;
    adjust_search_level(3, 4, 1);
    EXPECT_EQ(curlevel, 3);
    // Stepping: fewer changes than checks lowers the level, more raise it, within 0..10.
    level_change_val = 0.5;
    adjust_search_level(0, 4, 1);
    EXPECT_EQ(curlevel, 2.5);
    EXPECT_EQ(xmul_replications, 6);
    adjust_search_level(3, 1, 0);
    EXPECT_EQ(curlevel, 3);
    set_search_level(10, 200);
    adjust_search_level(3, 1, 0);
    EXPECT_EQ(curlevel, 10);
    // Scaling: r = 3 limited to 1.25 raises replications (at most 12), fusing rounds (4..10)
    // and drift ((drift + 1) r); the sub-sector factor falls by 1/r within 5..95.
    xmul_chklevel_up = 0;
    set_search_level(3, 200);
    xmul_rss = xmul_xss = 0;
    adjust_search_level(3, 1, 1);
    EXPECT_EQ(xmul_replications, 8);
    EXPECT_EQ(xmul_fuserounds, 4);
    EXPECT_EQ(xmul_drift, 6);
    EXPECT_EQ(ssmaxsubfactor, 32);
    EXPECT_EQ(ssmaxsize, 78);
    EXPECT_EQ(ssminsize, 45);
    EXPECT_EQ(xmul_rss, 1);
    // Without scaling the replications stay; r 0.75 lowers the rest.
    adjust_search_level(0, 4, 0);
    EXPECT_EQ(xmul_replications, 8);
    EXPECT_EQ(xmul_fuserounds, 4);
    EXPECT_EQ(xmul_drift, 4);
    EXPECT_EQ(ssmaxsubfactor, 42);
    ntax = kept_ntax;
    xmul_rss = 1;
    level_change_val = 0.25;
}

}  // namespace
