// Sectorial searches with complexes of linked characters, with the sector checks on (each
// sector's gain equals a full rescore of the whole tree after it, and a rejected sector leaves
// the whole tree's score as it was). Plan: on 24 taxa, complexes whose costs do not depend on
// the root and directional ones, under implied weighting (and extended implied weighting with
// a weighting set and constant weights): random sectors, sectors of a constraint tree,
// exclusive sectors and the sectors inside "xmult"; every stored tree scores by full
// optimization what the search reports, and the complexes' steps come back whole.
#include "links/links.h"
#include "links/nuc_search.h"
#include "search/mult_support.h"
#include "search/sector_maps.h"
#include "search/sector_search.h"
#include "search/xmult_settings.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace zem;

namespace {

std::string nuc_sectors_fixture() {
    std::string file = __FILE__;
    const std::string tail = "unit/links/nuc_sectors_test.cpp";
    return file.substr(0, file.size() - tail.size()) + "cmd/links/_directional.dat";
}

// Five complexes whose costs do not depend on where the tree is rooted, and eight directional
// ones (state 0 of a character makes two others inapplicable).
const char* const nuc_sectors_symmetric =
    "xlinks 1:1 <+2 2 0 >; xlinks 4:1 <+2 5 0 >; xlinks 7:1 <+2 8 0 >; "
    "xlinks 10:1 <+2 11 0 >; xlinks 13:1 <+2 14 0 >;";
const char* const nuc_sectors_directional =
    "xlinks 0:0 < 1 - > < 2 - >; xlinks 3:0 < 4 - > < 5 - >; xlinks 6:0 < 7 - > < 8 - >; "
    "xlinks 9:0 < 10 - > < 11 - >; xlinks 12:0 < 13 - > < 14 - >; "
    "xlinks 15:0 < 16 - > < 17 - >; xlinks 18:0 < 19 - > < 20 - >; "
    "xlinks 21:0 < 22 - > < 23 - >;";

class NucSectors : public test::MultBase {
protected:
    void SetUp() override {
        MultBase::SetUp();
        sector_debug_checks = 1;
        kept_min_ = ssminsize;
        kept_max_ = ssmaxsize;
        kept_global_ = ssglobaltbr;
        kept_minfork_ = ssminfork;
    }
    int kept_min_ = 0, kept_max_ = 0, kept_global_ = 0, kept_minfork_ = 0;
    void TearDown() override {
        sector_debug_checks = 0;
        ssminsize = kept_min_;
        ssmaxsize = kept_max_;
        ssglobaltbr = kept_global_;
        ssminfork = kept_minfork_;
        ss_type = 1;
        use_constraints = 0;
        have_asym_nuclei = 0;
        MultBase::TearDown();
        xlinks_allowed = 0;
    }
    // The data with the complexes under implied weighting (concavity 3).
    static void read(const char* links) {
        test::run_searches("xlinks=3; proc " + nuc_sectors_fixture() + "; " + links + " vodu=3;");
        ASSERT_TRUE(dovodu);
    }
    // The best score of the closing line of a sectorial search or of "xmult".
    static double reported(const std::string& out) {
        for (const char* label : {"SS), best score: ", "Best score: "}) {
            const size_t at = out.rfind(label);
            if (at != std::string::npos) return std::atof(out.c_str() + at + std::strlen(label));
        }
        return -1;
    }
    // Every stored tree scores at least s by full optimization, and the best of them s.
    void expect_trees_score(double s) {
        std::vector<test::tree_vec> trees = test::kept_trees();
        ASSERT_FALSE(trees.empty());
        double best = 1e300;
        for (double f : full_scores(trees)) {
            EXPECT_GE(f, s - 1e-5);
            best = std::min(best, f);
        }
        EXPECT_NEAR(best, s, 1e-5);
    }
    // After the search every complex's internal steps are its members' again.
    static void expect_internal_steps_back() {
        ASSERT_GT(inappnucs, 0);
        for (int k = 0; k < inappnucs; ++k) {
            int64_t members = 0;
            for (int m = 0; m < xnuc[k].num_members; ++m) {
                const char_code_rec& cc = charcodes[xnuc[k].member_list[m]];
                members += int64_t{cc.internal_steps} * cc.weight;
            }
            EXPECT_EQ(xnuc[k].internal_steps, members) << "complex " << k;
        }
    }
    void search(const std::string& commands) {
        SCOPED_TRACE(commands);
        sectors_analysed = 0;
        const std::string out = test::run_searches(commands);
        EXPECT_EQ(out.find("Internal error"), std::string::npos) << out;
        const double best = reported(out);
        ASSERT_GT(best, 0) << out;
        EXPECT_GT(sectors_analysed, 0u) << out;
        expect_trees_score(best);
        expect_internal_steps_back();
    }
};

TEST_F(NucSectors, RandomAndExclusiveSectorsUnderImpliedWeighting) {
    read(nuc_sectors_symmetric);
    search("rseed 1; mult=wagner rep 2 hold 1 keepall; sectsch: minsize 5 maxsize 10 "
           "noglobal; sectsch;");
    search("rseed 2; mult=wagner rep 1 hold 1; sectsch: minsize 5 maxsize 10 noglobal; "
           "sectsch = xss;");
    search("rseed 3; xmult;");
}

TEST_F(NucSectors, DirectionalComplexesUnderImpliedWeighting) {
    read(nuc_sectors_directional);
    search("rseed 1; mult=wagner rep 2 hold 1 keepall; sectsch: minsize 5 maxsize 10 "
           "noglobal; sectsch;");
    search("rseed 4; xmult;");
}

// Extended implied weighting: two complexes in a weighting set with unlinked characters, one
// of constant weight, the others by their own concavity.
TEST_F(NucSectors, SectorsUnderExtendedImpliedWeighting) {
    test::run_searches(std::string("xlinks=3; vodu=3; proc ") + nuc_sectors_fixture() + "; " +
                       nuc_sectors_symmetric + " xvodu =; xvodu [ 1 2 4 5 6 9; xvodu / 1 10 11;");
    ASSERT_TRUE(xdovodu_stat);
    search("rseed 1; mult=wagner rep 2 hold 1 keepall; sectsch: minsize 5 maxsize 10 "
           "noglobal; sectsch;");
    search("rseed 2; mult=wagner rep 1 hold 1; sectsch: minsize 5 maxsize 10 noglobal; "
           "sectsch = xss;");
    search("rseed 3; xmult;");
}

TEST_F(NucSectors, ConstrainedSectorsUnderImpliedWeighting) {
    read(nuc_sectors_symmetric);
    search("force = (0 1 2 3 4 5 6 7 8 9 10 11 12 13 (14 15 16 17 18 19 20 21 22 23)); "
           "constrain =; rseed 1; mult=wagner rep 1 hold 1; sectsch: minfork 5; "
           "sectsch = css;");
}

}  // namespace
