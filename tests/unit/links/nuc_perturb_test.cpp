// Perturbation swapping with directional complexes of linked characters. Plan: the 24 taxa of
// the links fixture with eight complexes whose root is limited to the outgroup's states (their
// costs depend on the rooting) are packed for a search, under equal and implied weights with
// and without exact tracking of indirect costs; random trees are swapped by the perturbation
// that takes equal moves only. Every move it applies must cost no more than the clip's own
// place, re-rootings of the clipped subtree included, so the tree never scores worse, by full
// rescoring, than it started; and the score it keeps is that of the tree.
#include "data/costs.h"
#include "data/data.h"
#include "engine/packed_score_support.h"
#include "links/links.h"
#include "search/perturb.h"
#include "search/schsup/search_frame.h"
#include <random>

using namespace zem;

namespace {

class NucPerturb : public test::PackedScoreBase {
protected:
    void TearDown() override {
        track_asym_indcosts = 0;
        PackedScoreBase::TearDown();
        xlinks_allowed = 0;
    }
    // The fixture with its eight directional complexes; "" when read.
    static std::string read_directional(bool implied) {
        dovodu = implied;
        konk = 3.0;
        bool ok;
        std::string text = "xlinks=3; proc " + test::packed_score_source_dir() +
                           "/tests/cmd/links/_directional.dat;";
        for (int k = 0; k < 8; ++k) {
            const std::string a = std::to_string(3 * k), b = std::to_string(3 * k + 1),
                              c = std::to_string(3 * k + 2);
            text += " xlinks " + a + ":0 < " + b + " - > < " + c + " - >;";
        }
        std::string printed = test::run_commands(text, &ok);
        if (!ok || !datonlytag) return printed.empty() ? "not read" : printed;
        return "";
    }
};

TEST_F(NucPerturb, EqualMovesNeverLengthenTreesWithDirectionalComplexes) {
    int trees = 0, changed = 0;
    for (int scheme = 0; scheme < 4; ++scheme) {
        const bool implied = scheme % 2 == 1;
        SCOPED_TRACE(scheme);
        ASSERT_EQ(read_directional(implied), "");
        track_asym_indcosts = scheme >= 2;
        ASSERT_EQ(pack_for_search(), "");
        ASSERT_EQ(have_asym_nuclei, 1);
        std::mt19937 rng(6340u + static_cast<unsigned>(scheme));
        for (int round = 0; round < 6; ++round) {
            test::tree_vec t = packed(random_tree(rng));
            const double before = tree_score_final(t.data());
            const test::tree_vec start = t;
            test::capture out;
            swap_perturb(t.data(), 0, 4 * hinod, 0);
            EXPECT_EQ(out.text().find("OOpps"), std::string::npos) << out.text();
            const double after = tree_score_final(t.data());
            EXPECT_LE(after, before + 1e-9) << "round " << round;
            ++trees;
            changed += t != start;
        }
        release_packing();
        wipe_data();
        xlinks_allowed = 0;
    }
    EXPECT_EQ(trees, 24);
    EXPECT_GT(changed, 12);
}

}  // namespace
