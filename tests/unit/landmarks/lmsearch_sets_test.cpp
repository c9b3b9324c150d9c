// The landmark weighting sets: the set fit worked by hand, a total below the minimum (0 in the
// tree's score, negative in a trial), the fixed-weight part alone without sets, an estimated
// move that changes no total, a set's own concavity and factor under several concavities, and
// the refusal of a search whose weighting set mixes landmark and other active characters.
#include "data/data.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "test_support.h"
#include "weights/weights.h"
#include <gtest/gtest.h>
#include <vector>

namespace zem {
namespace {

// Two configurations: character 0 in landmark set 0 (n = 2), character 1 of fixed weight 2.
class LmSets : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = {charcodes,       landlist,           schgnumrecs,
                  xdovodu_setlist, xdovodu_fixwt_user, xdovodu_isinset_true,
                  homoinddiv,      homoindnew};
        saved_ints_ = {actlandnc, xdovodu_non_landsets, xdovodu_num_landsets, multik_is_on};
        saved_konk_ = konk, saved_factor_ = xdovodu_factor;
        chars_.assign(2, char_code_rec{});
        chars_[0].weight = 1, chars_[1].weight = 2;
        recs_.assign(2, land_point_rec{});
        recs_[0].charnum = 0, recs_[1].charnum = 1;
        counts_ = {1, 1};
        sets_.assign(1, weight_set_rec{});
        sets_[0].n = 2;
        fixed_ = {0, 1};
        inset_ = {0, -1};
        div_ = {0, 0}, now_ = {0, 0};
        charcodes = chars_.data(), landlist = recs_.data(), schgnumrecs = counts_.data();
        xdovodu_setlist = sets_.data(), xdovodu_fixwt_user = fixed_.data();
        xdovodu_isinset_true = inset_.data(), homoinddiv = div_.data(), homoindnew = now_.data();
        actlandnc = 2, xdovodu_non_landsets = 0, xdovodu_num_landsets = 1, multik_is_on = 0;
        konk = 3, xdovodu_factor = 0.5;
    }
    void TearDown() override {
        charcodes = static_cast<char_code_rec*>(saved_[0]);
        landlist = static_cast<land_point_rec*>(saved_[1]);
        schgnumrecs = static_cast<int32_t*>(saved_[2]);
        xdovodu_setlist = static_cast<weight_set_rec*>(saved_[3]);
        xdovodu_fixwt_user = static_cast<uint8_t*>(saved_[4]);
        xdovodu_isinset_true = static_cast<int32_t*>(saved_[5]);
        homoinddiv = static_cast<double*>(saved_[6]);
        homoindnew = static_cast<double*>(saved_[7]);
        actlandnc = saved_ints_[0], xdovodu_non_landsets = saved_ints_[1];
        xdovodu_num_landsets = saved_ints_[2], multik_is_on = saved_ints_[3];
        konk = saved_konk_, xdovodu_factor = saved_factor_;
    }
    std::vector<char_code_rec> chars_;
    std::vector<land_point_rec> recs_;
    std::vector<int32_t> counts_, inset_;
    std::vector<weight_set_rec> sets_;
    std::vector<uint8_t> fixed_;
    std::vector<double> div_, now_;
    std::vector<void*> saved_;
    std::vector<int> saved_ints_;
    double saved_konk_ = 0, saved_factor_ = 0;
};

TEST_F(LmSets, TreeScoreRecordsTheReference) {
    chars_[0].real_steps = 5, chars_[0].cont_min = 1;  // H = 4: fit 2 x 2/(3 + 2) = 0.8
    chars_[1].real_steps = 7, chars_[1].cont_min = 4;  // 3 x 0.5 x 2 = 3
    EXPECT_NEAR(lm_sets_score(), 3.8, 1e-12);
    EXPECT_NEAR(sets_[0].fit, 0.8, 1e-12);
    EXPECT_NEAR(sets_[0].work_fit, 0.8, 1e-12);
    EXPECT_EQ(sets_[0].work_h, 4.0);
    // Below the minimum: nothing in the tree's score, a negative part in a trial.
    chars_[0].real_steps = 0;
    chars_[1].real_steps = 3;
    EXPECT_NEAR(lm_sets_score(), 0.0, 1e-12);
    double trial = lm_sets_score_trial();
    EXPECT_NEAR(sets_[0].clip_h, -1.0, 1e-12);
    EXPECT_NEAR(trial, 2 * -0.5 / (3 - 0.5) + -1 * 0.5 * 2, 1e-12);
    EXPECT_EQ(sets_[0].fit, 0.0);  // the reference stays
}

TEST_F(LmSets, WithoutSetsOnlyTheFixedWeightsCount) {
    xdovodu_num_landsets = 0;
    chars_[1].real_steps = 7, chars_[1].cont_min = 4;
    chars_[0].real_steps = 50;
    EXPECT_NEAR(lm_sets_score(), 3.0, 1e-12);
}

TEST_F(LmSets, UnchangedMoveEstimatesNoChange) {
    chars_[0].real_steps = 5, chars_[0].cont_min = 1;
    chars_[1].real_steps = 7, chars_[1].cont_min = 4;
    div_ = {5, 7};
    lm_sets_score();
    now_ = div_;
    EXPECT_NEAR(lm_sets_change_estimate(), 0.0, 1e-12);
    now_ = {6, 8};  // H 5: fit 2 x 2.5/5.5; the fixed character 1 x 0.5 x 2
    EXPECT_NEAR(lm_sets_change_estimate(), 5.0 / 5.5 - 0.8 + 1.0, 1e-12);
}

TEST_F(LmSets, SeveralConcavitiesUseTheSetsOwn) {
    multik_is_on = 1;
    sets_[0].k = 1, sets_[0].kfactor = 0.5;
    chars_[0].real_steps = 5, chars_[0].cont_min = 1;  // H = 4: fit 2 x (0.5 x 2)/(2 + 1)
    chars_[1].real_steps = 7, chars_[1].cont_min = 4;  // the fixed weight as without: 3
    EXPECT_NEAR(lm_sets_score(), 2.0 / 3 + 3, 1e-12);
    EXPECT_NEAR(sets_[0].fit, 2.0 / 3, 1e-12);
    chars_[0].real_steps = 3;  // a trial of H = 2: 2 x (0.5 x 1)/(1 + 1)
    EXPECT_NEAR(lm_sets_score_trial(), 0.5 + 3, 1e-12);
}

// The check before a search, on sets as the user defined them: a landmark and a discrete
// character in one set are refused unless one of them is inactive.
TEST_F(LmSets, SetsMixingLandmarkAndOtherCharactersAreRefused) {
    struct kept {
        int nc, dovodu, xstat, packsets;
        int32_t* user;
    } was{nc, dovodu, xdovodu_stat, xdovodu_numpacksets, xdovodu_isinset_user};
    test::capture out;  // first: it sets the interpreter up afresh
    chars_[0].type = 16, chars_[1].type = 1;
    chars_[0].active = chars_[1].active = 1;
    nc = 2, dovodu = 1, xdovodu_stat = 1, xdovodu_numpacksets = 1;
    size_t seen = 0;
    struct trial {
        std::vector<int32_t> sets;
        uint8_t second_active;
        bool refused;
    };
    for (const trial& t : {trial{{0, 0}, 1, true}, trial{{0, 1}, 1, false},
                           trial{{0, 0}, 0, false}, trial{{-1, 0}, 1, false}}) {
        std::vector<int32_t> sets = t.sets;
        xdovodu_isinset_user = sets.data();
        chars_[1].active = t.second_active;
        inbground = 0;  // an error unwinds to the frame instead of ending the run
        int done = framed_call([](void*) { lm_check_weight_sets(); }, nullptr);
        inbground = 1;
        EXPECT_EQ(done == 0, t.refused) << sets[0] << " " << sets[1];
        const std::string text = out.text();
        EXPECT_EQ(text.find("Cannot search trees with weighting sets mixing landmark and "
                            "non-landmark chars.", seen) != std::string::npos,
                  t.refused);
        seen = text.size();
    }
    nc = was.nc, dovodu = was.dovodu, xdovodu_stat = was.xstat;
    xdovodu_numpacksets = was.packsets, xdovodu_isinset_user = was.user;
}

}  // namespace
}  // namespace zem
