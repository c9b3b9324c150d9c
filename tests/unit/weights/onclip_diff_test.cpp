// Clip differences at the former place and relative fit differences of moves. Plan: a matrix of
// 20 taxa with characters in the 2-, 4-, 8- and 32-bit blocks is packed; terminal 0 stands for
// the clipped subtree, terminal 1 for its former sister and terminal 2 for a candidate branch,
// so that every character's difference can be read off the cells. Walked through: the per-slot
// differences, their weighted sum and the lowered bound under equal and implied weights, the
// settings that leave everything untouched, and the relative fit difference of a move with
// its sign rules; then the same for continuous characters with hand-set intervals; last, on a
// matrix of asymmetric step matrices, the starting sums of a rerooted clip.
#include "data/costs.h"
#include "data/minmax.h"
#include "engine/collapse.h"
#include "engine/evaluators.h"
#include "engine/fullopt_support.h"
#include "engine/packed_score_support.h"
#include "engine/packed.h"
#include "search/schsup/search_frame.h"
#include "weights/fit_tables.h"
#include "weights/onclip_diff.h"
#include <cmath>

using namespace zem;

namespace {

constexpr int A = 0, B = 1, C = 2;  // clipped terminal, former sister, candidate branch

class OnclipDiff : public test::FullOptBase {
protected:
    void SetUp() override {
        FullOptBase::SetUp();
        user_wants_ands = 0;
        use_alt_bit_searches = 0;
        mem_slack_for_sectors = 0;
        outgroup = 0;
        suboptimal = 1;
        relative_suboptimal = 0.5;
        swapcollapse = 0;
        engine_in_search = 0;
        track_asym_indcosts = 0;
    }
    void TearDown() override {
        suboptimal = 0;
        relative_suboptimal = 0;
        swapcollapse = 0;  // later swaps of the program collapse as a fresh start does
        ram_reset_low();
        ram_reset_high();
        FullOptBase::TearDown();
    }
    // A column of 20 taxa cycling through the states: every state is held by two taxa or more.
    static std::string cycle(const std::string& states) {
        std::string s;
        for (int t = 0; t < 20; ++t) s += states[static_cast<size_t>(t) % states.size()];
        return s;
    }
    // Terminals 0, 1, 2 read:  0 1 0 | 0 0 1 | 0 1 1 | 0 1 2 | 0 0 1 | 0 1 2 | 0 1 2 | 0 0 0
    static void read_discrete() {
        std::vector<std::string> cols = {cycle("01"),         cycle("0011"),      cycle("0110"),
                                         cycle("0123"),       cycle("001122"),    cycle("012345"),
                                         cycle("0123456789"), cycle("0000111122")};
        discrete(test::columns_text(cols));
    }
    // Packs for a search; the terminals' branch sets are their observed sets.
    void pack() {
        ASSERT_EQ(failure([] { pack_data(0, 1); }), "");
        const int stride = row_stride(char_cells);
        for (int t = 0; t < ntax; ++t)
            for (int w = 0; w < stride; ++w) pem[t].set[3][w] = pem[t].set[0][w];
        clip_set_words = pem[A].set[0];
    }
    // The slot of a character (one field each here).
    static int slot_of(int c) {
        for (int s = 0; s < totnc; ++s)
            if (indcc[s].character == c) return s;
        return -1;
    }
};

TEST_F(OnclipDiff, EqualWeightsMarkTheCharactersTheFormerJoinCosts) {
    read_discrete();
    charcodes[2].weight = 3;
    pack();
    ASSERT_GT(nc32, 0);  // the ten-state character sits in the 32-bit block
    const int expected[8] = {1, 0, 1, 1, 0, 1, 1, 0};
    for (int s = 0; s < totnc; ++s) onclip_lendiff[s] = 7;  // stale values are overwritten
    eval_bound = EVAL_NO_BOUND;
    eval_done = 1;
    fill_onclip_diff_eqw(A, B);
    for (int c = 0; c < 8; ++c) EXPECT_EQ(onclip_lendiff[slot_of(c)], expected[c]) << c;
    for (int s = 0; s < totnc; ++s)
        if (indcc[s].character < 0) {
            EXPECT_EQ(onclip_lendiff[s], 0) << "pad slot " << s;
        }
    EXPECT_EQ(onclip_total, 1 + 3 + 1 + 1 + 1);
    EXPECT_EQ(eval_done, 0);
    // 7 / (1 - 0.5) = 14, a whole number.
    EXPECT_EQ(eval_bound, 14.0);
    // A lower bound stays.
    eval_bound = 9;
    fill_onclip_diff_eqw(A, B);
    EXPECT_EQ(eval_bound, 9.0);
    // 7 / 0.6 = 11.67, truncated.
    relative_suboptimal = 0.4;
    eval_bound = EVAL_NO_BOUND;
    fill_onclip_diff_eqw(A, B);
    EXPECT_EQ(eval_bound, 11.0);
}

TEST_F(OnclipDiff, LimitsThatLeaveTheArraysOrTheBoundAlone) {
    read_discrete();
    pack();
    struct {
        double limit;
        int collapse;
        bool filled;
    } cases[] = {{1.0, 0, false}, {1.5, 1, false}, {1.0, 2, true}, {0.0, 0, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.limit);
        relative_suboptimal = k.limit;
        swapcollapse = k.collapse;
        for (int s = 0; s < totnc; ++s) onclip_lendiff[s] = 7;
        onclip_total = -1;
        eval_bound = 100;
        fill_onclip_diff_eqw(A, B);
        EXPECT_EQ(eval_bound, 100.0);  // the limit is never strictly between 0 and 1
        EXPECT_EQ(onclip_lendiff[slot_of(1)], k.filled ? 0 : 7);
        EXPECT_EQ(onclip_total, k.filled ? 5.0 : -1.0);
    }
}

TEST_F(OnclipDiff, RelativeFitDifferenceUnderEqualWeights) {
    read_discrete();
    pack();
    eval_bound = EVAL_NO_BOUND;
    fill_onclip_diff_eqw(A, B);
    // At C characters 1 and 4 gain a step (favour), 2, 3, 5, 6 cost as before, 0 is saved.
    EXPECT_DOUBLE_EQ(rel_fitdiff_eqw(A, C), (2.0 - 1.0) / 2.0);
    // Back at the former place nothing changes: fav = con = 0.
    EXPECT_EQ(rel_fitdiff_eqw(A, B), 0.0);
    // Joined to itself every character that differed is saved: con > fav gives 0 here.
    EXPECT_EQ(rel_fitdiff_eqw(A, A), 0.0);
    suboptimal = 0;
    EXPECT_EQ(rel_fitdiff_eqw(A, C), 0.0);
    suboptimal = 1;
    relative_suboptimal = 1.0;
    EXPECT_EQ(rel_fitdiff_eqw(A, C), 0.0);
    swapcollapse = 2;
    EXPECT_DOUBLE_EQ(rel_fitdiff_eqw(A, C), 0.5);
}

TEST_F(OnclipDiff, ImpliedWeightsUseTheFitOfOneMoreStep) {
    read_discrete();
    dovodu = 1;
    konk = 3;
    pack();
    for (int s = 0; s < non_sankoff_chars; ++s) indcc[s].steps = steps_offset + s % 3;
    auto step_fit = [](int c) {
        const indcc_rec& r = indcc[slot_of(c)];
        return r.weight * fitdiff_table[r.steps];
    };
    eval_bound = EVAL_NO_BOUND;
    fill_onclip_diff_iw(A, B);
    double total = 0;
    for (int c : {0, 2, 3, 5, 6}) {
        EXPECT_DOUBLE_EQ(onclip_fitdiff[slot_of(c)], step_fit(c)) << c;
        total += step_fit(c);
    }
    EXPECT_DOUBLE_EQ(onclip_total, total);
    EXPECT_DOUBLE_EQ(eval_bound, total / 0.5 + 0.001);
    // fav: the new steps of 1 and 4; con keeps character 0's saving.
    const double fav = step_fit(1) + step_fit(4), con = step_fit(0);
    EXPECT_DOUBLE_EQ(rel_fitdiff_iw(A, C), (fav - con) / fav);
    EXPECT_EQ(rel_fitdiff_iw(A, B), 0.0);
    // con > fav: negative under implied weights.
    EXPECT_DOUBLE_EQ(rel_fitdiff_iw(A, A), -1.0);
}

class OnclipDiffContinuous : public OnclipDiff {
protected:
    // Two continuous characters of weight 1 and 2; intervals set by hand (thousandths).
    void read() {
        continuous("2 4\nT0 1 1\nT1 2 2\nT2 3 3\nT3 4 4\n;");
        charcodes[1].weight = 2;
        pack();
        ASSERT_EQ(num_cont, 2);
        for (int t = 0; t < ntax; ++t) contmat[t].set[2] = contmat[t].set[0];
    }
    static void interval(int node, int i, uint32_t lo, uint32_t hi) {
        contmat[node].set[0][i] = lo | hi << 16;
    }
};

TEST_F(OnclipDiffContinuous, GapsAtTheFormerAndTheNewPlace) {
    read();
    // Character 0: clip [1000, 1500], former [2000, 2500] (gap 500), new [1200, 1300] (none).
    // Character 1 (weight 2): clip [5000, 6000], former [1000, 4000] (gap 1000), new [7000,
    // 7500] (gap 1000).
    interval(A, 0, 1000, 1500);
    interval(B, 0, 2000, 2500);
    interval(C, 0, 1200, 1300);
    interval(A, 1, 5000, 6000);
    interval(B, 1, 1000, 4000);
    interval(C, 1, 7000, 7500);
    eval_bound = EVAL_NO_BOUND;
    fill_onclip_diff_eqw(A, B);
    EXPECT_EQ(contclip_lendiff[0], 500);
    EXPECT_EQ(contclip_lendiff[1], 1000);
    EXPECT_DOUBLE_EQ(onclip_total, 0.5 + 2.0);
    EXPECT_DOUBLE_EQ(eval_bound, 2.5 / 0.5 + 0.999);
    // Only character 0's saving is left: con = 0.5, fav = 0, equal weights with continuous
    // characters give the negative ratio.
    EXPECT_DOUBLE_EQ(rel_fitdiff_eqw(A, C), -1.0);
    // Moving character 1's new interval further away: a gap of 1500, 500 more thousandths
    // than before, favour the current tree by 1.0 (weight 2).
    interval(C, 1, 7500, 8000);
    EXPECT_DOUBLE_EQ(rel_fitdiff_eqw(A, C), (1.0 - 0.5) / 1.0);
}

TEST_F(OnclipDiffContinuous, ImpliedWeightsTakeTheFitOfTheGaps) {
    dovodu = 1;
    konk = 3;
    read();
    interval(A, 0, 1000, 1500);
    interval(B, 0, 2000, 2500);
    interval(C, 0, 1200, 1300);
    interval(A, 1, 5000, 6000);
    interval(B, 1, 1000, 4000);
    interval(C, 1, 7500, 8000);
    contcodes[0].steps = 2000;
    contcodes[1].steps = 0;
    auto f = [](double x) { return x > 0 ? x / (3 + x) : 0; };
    eval_bound = EVAL_NO_BOUND;
    fill_onclip_diff_iw(A, B);
    const double d0 = f(2.5) - f(2.0), d1 = 2 * (f(1.0) - f(0.0));
    EXPECT_DOUBLE_EQ(contclip_fitdiff[0], d0);
    EXPECT_DOUBLE_EQ(contclip_fitdiff[1], d1);
    EXPECT_DOUBLE_EQ(onclip_total, d0 + d1);
    EXPECT_DOUBLE_EQ(eval_bound, (d0 + d1) / 0.5 + 0.001);
    // Character 0 has no gap at C: its saving stays in con. Character 1 takes its former fit
    // out of con and compares 1.5 steps with 1.
    const double fav = 2 * (f(1.5) - f(1.0)), con = d0;
    EXPECT_DOUBLE_EQ(rel_fitdiff_iw(A, C), (fav - con) / fav);
}

// Asymmetric costs: a clip rerooted at a node away from its own root compares the whole tree
// before the clip with the pieces as now rooted; next to the root the first rooting's values
// come back.
class OnclipDiffAsymmetric : public test::PackedScoreBase {
protected:
    void SetUp() override {
        PackedScoreBase::SetUp();
        suboptimal = 1;
        relative_suboptimal = 0.5;
        swapcollapse = 0;
        track_asym_indcosts = 1;
    }
    void TearDown() override {
        suboptimal = relative_suboptimal = 0;
        track_asym_indcosts = 0;
        engine_in_search = 0;
        clip_root_node = -1;
        PackedScoreBase::TearDown();
    }
};

TEST_F(OnclipDiffAsymmetric, RerootedClipsStartFromTheUnsplitTree) {
    ASSERT_EQ(read_oracle("dikow_asymmetric"), "");
    ASSERT_EQ(pack_for_search(), "");
    ASSERT_TRUE(have_asymmetric && presplitsteps && true_diffp && numpistbas);
    std::mt19937 rng(7);
    test::tree_vec work = packed(random_tree(rng));
    tree_score_final(work.data());
    // A clip root c whose first child is internal: its children reroot it next to its root,
    // its grandchildren away from it.
    int c = -1;
    for (int x = ntax + 1; x < hinod && c < 0; ++x)
        if (lef[x] >= ntax) c = x;
    ASSERT_GE(c, 0);
    const int near = lef[c], far = lef[lef[c]], dest = sis[c];
    const int first = belowsan + ncsan16 + ncsan16 % 2;
    std::vector<int> flagged;
    for (int k = 0; k < ncsan32; ++k)
        if (indcc[first + k].asymmetric) flagged.push_back(k);
    ASSERT_FALSE(flagged.empty());

    clip_set_words = pem[c].set[0];
    eval_bound = EVAL_NO_BOUND;
    fill_onclip_diff_eqw(c, dest);
    double asym = 0;
    for (int k = 0; k < ncsan32; ++k) {
        EXPECT_EQ(true_diffp[ncsan16 + k], onclip_lendiff[first + k]) << k;
        if (indcc[first + k].asymmetric)
            asym += onclip_lendiff[first + k] * indcc[first + k].weight;
    }
    EXPECT_EQ(onclip_asym_total, asym);
    EXPECT_EQ(asym_diff_node, -1);

    // Steps before the clip and of the pieces: differences -1, 0, 1, 2 in turn.
    numpist = numpistbas;
    double contra = onclip_total - onclip_asym_total, favour = 0;
    for (size_t i = 0; i < flagged.size(); ++i) {
        const int k = flagged[i], d = static_cast<int>(i % 4) - 1;
        presplitsteps[ncsan16 + k] = 20;
        numpist[ncsan16 + k] = 20 - d;
        const double w = indcc[first + k].weight;
        if (d > 0) contra += d * w;
        if (d < 0) favour -= d * w;
    }
    engine_in_search = 1;
    clip_root_node = c;
    set_current_tree(work.data());

    rel_fitdiff_eqw(far, dest);
    EXPECT_EQ(asym_diff_node, far);
    EXPECT_EQ(asym_start_contra, contra);
    EXPECT_EQ(asym_start_favour, favour);
    for (size_t i = 0; i < flagged.size(); ++i)
        EXPECT_EQ(onclip_lendiff[first + flagged[i]], static_cast<int>(i % 4) - 1);
    // The same rooting again keeps the starting sums it worked out.
    numpist[ncsan16 + flagged[0]] = 0;
    rel_fitdiff_eqw(far, dest);
    EXPECT_EQ(asym_start_contra, contra);
    EXPECT_EQ(onclip_lendiff[first + flagged[0]], -1);

    // Next to the root: the first rooting's differences are back.
    rel_fitdiff_eqw(near, dest);
    for (int k : flagged) EXPECT_EQ(onclip_lendiff[first + k], true_diffp[ncsan16 + k]) << k;
    // And a later call away from the root works them out again.
    numpist[ncsan16 + flagged[0]] = 21;
    rel_fitdiff_eqw(far, dest);
    EXPECT_EQ(onclip_lendiff[first + flagged[0]], -1);
    EXPECT_EQ(asym_diff_node, far);
}

}  // namespace
