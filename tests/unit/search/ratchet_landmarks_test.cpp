// The ratchet's perturbation of landmark weights. Plan: the 12 ape skulls of
// tests/data/lm_apes12.dat (one configuration of 8 landmarks) and the same skulls with 4
// discrete characters (two configurations of 4 landmarks); landmarks weighted one by one have
// their own weights set to 0 (down-weighting) or raised 4 times (up-weighting) with the chances
// of the settings, and the configurations' characters are left alone; with whole
// configurations the characters are reweighted like the others and the landmark weights left
// alone; a ratchet run leaves the user's weights.
#include "engine/packed_score_support.h"
#include "landmarks/landmarks.h"
#include "search/ratchet.h"
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace zem;

namespace {

class RatchetLandmarks : public test::PackedScoreBase {
protected:
    void SetUp() override {
        PackedScoreBase::SetUp();
        kept = {ratupfact, ratdnfact, ratequals, ratiters};
        sample_configs = 0;
    }
    void TearDown() override {
        ratupfact = kept[0], ratdnfact = kept[1], ratequals = kept[2], ratiters = kept[3];
        sample_configs = 0;
        PackedScoreBase::TearDown();
    }
    static void read(const std::string& file) {
        bool ok;
        std::string printed = test::run_commands(
            "proc " + test::packed_score_source_dir() + "/" + file + "; lmark threads 0;", &ok);
        ASSERT_TRUE(ok && datonlytag) << printed;
        ASSERT_GT(actlandnc, 0);
    }
    static std::vector<double> landmark_weights() {
        return std::vector<double>(landuserwts, landuserwts + totlands);
    }
    static std::vector<uint32_t> char_weights() {
        std::vector<uint32_t> w;
        for (int c = 0; c < nc; ++c) w.push_back(charcodes[c].weight);
        return w;
    }
    // The factors of every landmark weight and of every character weight after one
    // perturbation of the kind, over seeds 1..n, from weights of 1.
    struct factors {
        std::vector<double> landmarks;
        std::vector<double> chars;
    };
    static factors perturb(int kind, int n) {
        factors f;
        for (int seed = 1; seed <= n; ++seed) {
            std::fill(landuserwts, landuserwts + totlands, 1.0);
            for (int c = 0; c < nc; ++c) charcodes[c].weight = 1;
            std::srand(static_cast<unsigned>(seed));
            ratchet_reweight(kind);
            for (int g = 0; g < totlands; ++g) f.landmarks.push_back(landuserwts[g]);
            for (int c = 0; c < nc; ++c) f.chars.push_back(charcodes[c].weight);
        }
        std::fill(landuserwts, landuserwts + totlands, 1.0);
        for (int c = 0; c < nc; ++c) charcodes[c].weight = 1;
        return f;
    }
    static double share(const std::vector<double>& v, double value) {
        double k = 0;
        for (double x : v) k += x == value;
        return k / static_cast<double>(v.size());
    }
    std::vector<int> kept;
};

TEST_F(RatchetLandmarks, LandmarksWeightedOneByOneArePerturbedThemselves) {
    read("tests/data/lm_apes12.dat");
    ratupfact = 30;
    ratdnfact = 20;
    ratequals = 0;
    // Kind 1 down-weights, kind 2 up-weights.
    const factors down = perturb(1, 300), up = perturb(2, 300);
    for (double w : down.chars) EXPECT_EQ(w, 1) << "the configuration's character";
    for (double w : up.chars) EXPECT_EQ(w, 1);
    EXPECT_EQ(share(down.landmarks, 0) + share(down.landmarks, 1), 1);
    EXPECT_EQ(share(up.landmarks, 4) + share(up.landmarks, 1), 1);
    // 2,400 draws each: 20 % and 30 % within four standard errors.
    EXPECT_LT(std::fabs(share(down.landmarks, 0) - 0.2), 4 * std::sqrt(0.2 * 0.8 / 2400));
    EXPECT_LT(std::fabs(share(up.landmarks, 4) - 0.3), 4 * std::sqrt(0.3 * 0.7 / 2400));
}

TEST_F(RatchetLandmarks, WholeConfigurationsAreReweightedAsCharacters) {
    read("tests/cmd/landmarks/_lmsearch_mixed.dat");
    ratupfact = 50;
    ratdnfact = 50;
    ratequals = 0;
    sample_configs = 1;
    const factors down = perturb(1, 100), up = perturb(2, 100);
    for (double w : down.landmarks) EXPECT_EQ(w, 1);
    for (double w : up.landmarks) EXPECT_EQ(w, 1);
    // Both configurations' characters (0 and 1) are among the reweighted ones.
    for (int c : {0, 1}) {
        int zeros = 0, doubled = 0;
        for (size_t k = static_cast<size_t>(c); k < down.chars.size(); k += nc)
            zeros += down.chars[k] == 0;
        for (size_t k = static_cast<size_t>(c); k < up.chars.size(); k += nc)
            doubled += up.chars[k] == 2;
        EXPECT_GT(zeros, 25) << c;
        EXPECT_GT(doubled, 25) << c;
    }
    // One by one again: the two characters stay, the discrete ones do not.
    sample_configs = 0;
    const factors apart = perturb(1, 100);
    int discrete_zeros = 0;
    for (size_t k = 0; k < apart.chars.size(); ++k) {
        if (k % nc < 2)
            EXPECT_EQ(apart.chars[k], 1);
        else
            discrete_zeros += apart.chars[k] == 0;
    }
    EXPECT_GT(discrete_zeros, 100);
    EXPECT_GT(share(apart.landmarks, 0), 0.3);
}

TEST_F(RatchetLandmarks, RunsLeaveTheUsersWeights) {
    read("tests/data/lm_apes12.dat");
    landuserwts[3] = 2.5;
    const std::vector<double> before = landmark_weights();
    const std::vector<uint32_t> chars = char_weights();
    bool ok;
    test::run_commands("rseed 1; mult=rep 1 ho 1; ratchet=iter 3 noequals up 40 down 40;", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(landmark_weights(), before);
    EXPECT_EQ(char_weights(), chars);
}

}  // namespace
