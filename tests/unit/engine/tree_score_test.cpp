// Tree scores on packed data, beyond the agreement with full optimization that
// packed_score_property_test checks. Plan: the modes (mode 2 leaves the terminals' branch sets
// alone, mode 3 writes them, mode 4 after a mode 1 score rebuilds exactly the final sets of
// mode 2 and returns 0); data whose characters are all constant score step_lag; the join
// counters of implied weighting (a terminal clipped and joined back raises the counters to those
// of the whole tree, in every block, from its preliminary set or from its branch set); the fit
// ignores pad slots and counters without extra steps; per-character values and their relative
// difference; the step offset of several concavities; the evaluators installed by packing and
// by restoring a saved packed state; and the refusal of auto-weighted optimization.
#include "engine/kernels.h"
#include "engine/landmark_pass_state.h"
#include "landmarks/search/lmsearch.h"
#include "engine/search_trees.h"
#include "interp/arena.h"
#include "packed_score_support.h"
#include <cmath>
#include <cstring>
#include <numeric>

using namespace zem;

namespace {

class TreeScore : public test::PackedScoreBase {
protected:
    void TearDown() override {
        doautowt = 0;
        join_uses_branch_set = 0;
        save_packed_state(2);
        PackedScoreBase::TearDown();
    }
    // Reads a matrix of tests/oracle, packs it and gives `count` random trees in packed
    // numbering.
    std::vector<test::tree_vec> packed_trees(const char* matrix, double k, int count,
                                             unsigned seed = 3) {
        EXPECT_EQ(read_oracle(matrix, k), "");
        std::mt19937 rng(seed);
        std::vector<test::tree_vec> trees;
        for (int i = 0; i < count; ++i) trees.push_back(random_tree(rng));
        EXPECT_EQ(pack_for_search(), "");
        for (test::tree_vec& t : trees) t = packed(t);
        return trees;
    }
    // Final and branch sets of the internal nodes, with their Sankoff rows and intervals.
    static std::vector<int64_t> final_state() {
        std::vector<int64_t> v;
        for (int n = ntax; n < hinod; ++n) {
            for (int s : {1, 3})
                for (int w = 0; w < char_cells; ++w) v.push_back(pem[n].set[s][w]);
            for (int k = 0; k < num_sankoff_chars; ++k) {
                int states = indcc[belowsan + k].states;
                for (int r : {1, 2})
                    for (int j = 0; j < states; ++j) v.push_back(wkcostmat[n].row[r][k][j]);
            }
            for (int j = 0; j < num_cont; ++j)
                for (int s : {1, 2}) v.push_back(contmat[n].set[s][j]);
        }
        return v;
    }
    static std::vector<int32_t> counters() {
        std::vector<int32_t> c;
        for (int s = 0; s < totnc; ++s) c.push_back(indcc[s].steps);
        for (int j = 0; j < num_cont; ++j) c.push_back(contcodes[j].steps);
        return c;
    }
};

// ---------------------------------------------------------------------------------------------
// Modes

TEST_F(TreeScore, ModesWriteTheFinalSetsTheySay) {
    // Discrete characters in 32-bit cells and continuous ones; then step matrices.
    for (const char* m : {"mixed_continuous", "dikow_asymmetric", "zilla_nonadditive"}) {
        SCOPED_TRACE(m);
        std::vector<test::tree_vec> t = packed_trees(m, 0, 2);
        ASSERT_TRUE(nc8 > 0 || have_unpacked);
        const uint32_t sentinel = 0xa5a5a5a5u;
        for (int v = 0; v < ntax; ++v)
            for (int w = 0; w < char_cells; ++w) pem[v].set[3][w] = sentinel;
        double score = tree_score(t[0].data(), 2);
        std::vector<int64_t> mode2 = final_state();
        for (int v = 0; v < ntax; ++v)
            for (int w = 0; w < char_cells; ++w) ASSERT_EQ(pem[v].set[3][w], sentinel);

        EXPECT_EQ(tree_score(t[0].data(), 3), score);
        EXPECT_EQ(final_state(), mode2);
        // A terminal's branch set holds its ancestor's final set.
        for (int v = 0; v < ntax; ++v)
            for (int w = 0; w < char_cells; ++w) {
                uint32_t a = pem[t[0][v]].set[1][w];
                ASSERT_EQ(pem[v].set[3][w] & a, a) << v << " " << w;
            }

        tree_score(t[1].data(), 2);
        ASSERT_NE(final_state(), mode2);
        EXPECT_EQ(tree_score(t[0].data(), 1), score);
        EXPECT_EQ(tree_score(t[0].data(), 4), 0.0);
        EXPECT_EQ(final_state(), mode2);
        release_packing();
        wipe_data();
    }
}

TEST_F(TreeScore, AllConstantCharactersScoreStepLag) {
    discrete("3 6\nA 001\nB 001\nC 011\nD 001\nE 001\nF 001\n;");
    charcodes[1].weight = 4;
    changed();
    std::mt19937 rng(1);
    test::tree_vec a = random_tree(rng), b = random_tree(rng);
    ASSERT_EQ(pack_for_search(), "");
    EXPECT_EQ(char_cells, 0);
    EXPECT_EQ(step_lag, 4);
    a = packed(a);
    b = packed(b);
    EXPECT_EQ(tree_score(a.data(), 1), 4.0);
    EXPECT_EQ(tree_score(b.data(), 3), 4.0);
}

TEST_F(TreeScore, AdditiveCharactersKeepTheirDistances) {
    // Character 0 additive with states 0 and 2 only: two steps per change, two fields.
    // Character 1 additive 0-1-2 with 2 in one taxon: that taxon counts as 1 plus one step,
    // not as missing.
    discrete("3 8\nA 000\nB 000\nC 200\nD 211\nE 011\nF 221\nG 210\nH 010\n;");
    charcodes[0].additive = charcodes[1].additive = 1;
    changed();
    std::mt19937 rng(2);
    std::vector<test::tree_vec> trees;
    for (int i = 0; i < 8; ++i) trees.push_back(random_tree(rng));
    std::vector<double> full = full_scores(trees);
    ASSERT_EQ(pack_for_search(), "");
    int fields0 = 0;
    for (int s = 0; s < totnc; ++s) fields0 += indcc[s].character == 0;
    EXPECT_EQ(fields0, 2);
    EXPECT_EQ(step_lag, 1);
    for (size_t i = 0; i < trees.size(); ++i) {
        test::tree_vec p = packed(trees[i]);
        EXPECT_EQ(tree_score(p.data(), 1), full[i]) << i;
    }
}

// ---------------------------------------------------------------------------------------------
// Join counters of implied weighting

// The terminals whose sister is an internal node other than the root: clipped from the tree,
// the rest keeps the root and its outgroup.
std::vector<int> clippable_terminals(const test::tree_vec& t) {
    std::vector<int> v;
    for (int x = 1; x < ntax; ++x) {
        int q = t[x];
        if (q == ntax) continue;
        int sister = -1;
        for (int y = 0; y < hinod; ++y)
            if (y != x && y != ntax && t[y] == q) sister = y;
        if (sister > ntax) v.push_back(x);
    }
    return v;
}

TEST_F(TreeScore, JoinRaisesTheCountersToThoseOfTheWholeTree) {
    struct join_case {
        const char* matrix;
        double k;
    };
    const join_case cases[] = {
        {"mixed_continuous", 3},  // 32-bit discrete fields and continuous intervals
        {"dikow_asymmetric", 3},  // asymmetric step matrices, roots restricted
        {"asher_additive", 5},    // binary fields of additive characters
        {"zilla_nonadditive", 6.5},
    };
    for (const join_case& c : cases) {
        SCOPED_TRACE(c.matrix);
        test::tree_vec t = packed_trees(c.matrix, c.k, 1, 11)[0];
        double whole = tree_score(t.data(), 1);
        std::vector<int32_t> want = counters();
        std::vector<int> clips = clippable_terminals(t);
        ASSERT_GE(clips.size(), 2u);
        for (size_t i = 0; i < clips.size() && i < 4; ++i) {
            const int x = clips[i], q = t[x];
            SCOPED_TRACE("terminal " + std::to_string(x));
            test::tree_vec rest = t;
            int sister = 0;
            for (int y = 0; y < hinod; ++y)
                if (y != x && y != ntax && t[y] == q) sister = y;
            rest[sister] = t[q];
            rest[x] = 0;
            for (int from_branch = 0; from_branch < 2; ++from_branch) {
                tree_score(rest.data(), 2);
                join_uses_branch_set = from_branch;
                if (from_branch) {
                    std::memcpy(pem[x].set[3], pem[x].set[0], sizeof(uint32_t) * char_cells);
                    for (int k = 0; k < num_sankoff_chars; ++k)
                        std::memcpy(wkcostmat[x].row[2][k], wkcostmat[x].row[0][k],
                                    sizeof(int32_t) * indcc[belowsan + k].states);
                    if (num_cont)
                        std::memcpy(contmat[x].set[2], contmat[x].set[0],
                                    sizeof(uint32_t) * num_cont);
                }
                join_steps_iw(x, sister);
                join_uses_branch_set = 0;
                EXPECT_EQ(counters(), want);
                EXPECT_NEAR(implied_fit(), whole, 1e-9);
            }
        }
        release_packing();
        wipe_data();
    }
}

// ---------------------------------------------------------------------------------------------
// The fit

TEST_F(TreeScore, FitIgnoresPadSlotsAndCountersWithoutExtraSteps) {
    test::tree_vec t = packed_trees("asher_nonadditive", 3, 1)[0];
    double fit = tree_score(t.data(), 1);
    ASSERT_GT(fit, 0);
    EXPECT_EQ(implied_fit(), fit);
    int pads = 0;
    for (int s = 0; s < totnc; ++s)
        if (indcc[s].character < 0) {
            EXPECT_EQ(indcc[s].min_steps, 0);
            indcc[s].steps = 1000000;
            ++pads;
        }
    ASSERT_GT(pads, 0);
    EXPECT_EQ(implied_fit(), fit);
    for (int s = 0; s < non_sankoff_chars; ++s)
        if (indcc[s].character >= 0) indcc[s].steps = get_steps_offset();
    EXPECT_EQ(implied_fit(), 0.0);
    for (int s = 0; s < non_sankoff_chars; ++s)
        if (indcc[s].character >= 0) indcc[s].steps = -5;
    EXPECT_EQ(implied_fit(), 0.0);
}

TEST_F(TreeScore, SearchFitTablesAreOffsetByTheLargestMinimum) {
    test::tree_vec t = packed_trees("asher_nonadditive", 3, 1)[0];
    int largest = 0;
    for (int s = 0; s < non_sankoff_chars; ++s) largest = std::max(largest, indcc[s].min_steps);
    EXPECT_EQ(get_steps_offset(), largest);
    ASSERT_NE(search_fitf, nullptr);
    for (int i = 0; i <= largest; ++i) EXPECT_EQ(search_fitf[i], 0.0);
    EXPECT_DOUBLE_EQ(search_fitf[largest + 2], 2 / (konk + 2));
    tree_score(t.data(), 1);
    // After a score every counter is the offset plus the slot's extra steps: never below it.
    for (int s = 0; s < non_sankoff_chars; ++s) {
        if (indcc[s].character < 0) continue;
        EXPECT_GE(indcc[s].steps, largest) << s;
    }
}

// ---------------------------------------------------------------------------------------------
// Per-character values

TEST_F(TreeScore, CharacterValuesAddUpToTheScore) {
    for (double k : {0.0, 4.0}) {
        SCOPED_TRACE(k);
        // Step matrices of least cost 2 and state trees beside nonadditive characters.
        for (const char* m : {"oleary_sankoff", "dikow_cstree", "mixed_continuous"}) {
            SCOPED_TRACE(m);
            std::vector<test::tree_vec> t = packed_trees(m, k, 2);
            std::vector<double> slot(static_cast<size_t>(totnc)), cont(num_cont + 1u);
            const unsigned char was = dovodu;
            char_steps_all(t[0].data(), slot.data(), cont.data());
            EXPECT_EQ(dovodu, was);
            double sum = std::accumulate(slot.begin(), slot.end(), 0.0);
            sum += std::accumulate(cont.begin(), cont.begin() + num_cont, 0.0);
            double score = tree_score(t[0].data(), 1);
            if (k > 0) {
                EXPECT_NEAR(sum, score, 1e-9);
            } else {
                // Weighted counts of extra steps: the minima and the constant steps make up
                // the rest.
                double rest = step_lag + continuous_step_lag;
                for (int s = 0; s < totnc; ++s)
                    rest += double(indcc[s].weight) * (indcc[s].min_steps - indcc[s].base_steps);
                for (int j = 0; j < num_cont; ++j)
                    rest += double(contcodes[j].weight) *
                            (contcodes[j].min_steps - contcodes[j].base_steps) / 1000;
                EXPECT_NEAR(sum + rest, score, 1e-9);
            }

            // The relative difference of two trees, from the values of each.
            std::vector<double> other(slot.size()), other_cont(cont.size());
            char_steps_all(t[1].data(), other.data(), other_cont.data());
            double more = 0, less = 0;
            for (size_t i = 0; i < slot.size(); ++i) {
                more += std::max(0.0, slot[i] - other[i]);
                less += std::max(0.0, other[i] - slot[i]);
            }
            char* mark = ram_low_mark();
            EXPECT_NEAR(char_steps_diff(t[0].data(), t[1].data()), (more - less) / more, 1e-12);
            EXPECT_EQ(ram_low_mark(), mark);
            EXPECT_TRUE(std::isnan(char_steps_diff(t[0].data(), t[0].data())));
            release_packing();
            wipe_data();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The step offset of several concavities

TEST_F(TreeScore, ScanOfMinimumStepsRaisesTheOffset) {
    // Character 0: states 0-3, state 3 in taxa 4 and 5 only; character 1 additive.
    discrete("2 8\nA 00\nB 10\nC 21\nD 22\nE 33\nF 31\nG 10\nH 00\n;");
    charcodes[1].additive = 1;
    changed();
    ASSERT_EQ(pack_for_search(), "");
    const int m0 = charcodes[0].min_steps;
    ASSERT_EQ(m0, 3);
    struct scan_case {
        int character, cls;
        uint32_t mask;
        int divisor, before, want;
    };
    const scan_case cases[] = {
        {0, PC_4BIT, 0, 0, 0, 3},    // nothing masked: the minimum
        {0, PC_4BIT, 0x8, 0, 0, 1},  // two taxa hold only state 3
        {0, PC_4BIT, 0x8, 0, 2, 2},  // never lowered
        {0, PC_2BIT, 0, 0, 0, 1},    // class 0 without a divisor: 1
        {0, PC_2BIT, 0, 3, 0, 1},    // class 0: divided
        {0, PC_4BIT, 0, 2, 0, 1},    // other classes: divided
        {1, PC_2BIT, 0, 0, 0, 1},    // additive: at least 1
        {1, PC_2BIT, 0, 0, 4, 4},    //   and never lowered
    };
    for (const scan_case& c : cases) {
        SCOPED_TRACE(&c - cases);
        clear_steps_offset();
        steps_offset = c.before;
        scan_char_min_steps(c.character, c.cls, c.mask, c.divisor);
        EXPECT_EQ(get_steps_offset(), c.want);
    }
}

// ---------------------------------------------------------------------------------------------
// The working form a score leaves

TEST_F(TreeScore, ScoreLeavesTheSubtreeSizesAndLevelOrderAtEveryLevel) {
    // The equal-weights kernel takes the sizes on its walk: they must come out as make_nodlist
    // takes them, at every kernel level, whatever the entries held before.
    std::vector<test::tree_vec> trees = packed_trees("zilla_nonadditive", 0, 4);
    ASSERT_GT(nc8, 0);
    const int saved_level = kernel_level;
    double portable = -1;
    for (int level = 0; level < KL_NUM; ++level) {
        if (!set_kernel_level(level)) continue;
        SCOPED_TRACE(kernel_level_names[level]);
        ASSERT_EQ(packed_member(), kernels_in_use.downpass_node);
        for (size_t i = 0; i < trees.size(); ++i) {
            SCOPED_TRACE(i);
            int32_t* t = trees[i].data();
            anc_to_lrs(t);
            const int n = make_nodlist(nodlist);
            const std::vector<int32_t> sizes(tnodsize, tnodsize + hinod);
            const std::vector<int32_t> order(nodlist, nodlist + n);
            for (int v = ntax; v < hinod; ++v) tnodsize[v] = -1;
            const double score = tree_score(t, 1);
            EXPECT_EQ(std::vector<int32_t>(tnodsize, tnodsize + hinod), sizes);
            EXPECT_EQ(std::vector<int32_t>(nodlist, nodlist + n), order);
            EXPECT_EQ(tnodsize[ntax], ntax);
            if (i == 0 && portable < 0) portable = score;
            if (i == 0) {
                EXPECT_EQ(score, portable);
            }
        }
    }
    set_kernel_level(saved_level);
    release_packing();
    wipe_data();
}

// ---------------------------------------------------------------------------------------------
// Landmark characters

// Two configurations in a weighting set of their own beside a set of discrete characters: the
// fit of the packed sets stops before the landmark set, which the landmark part scores from its
// own totals and leaves standing for the estimates of moves (a fit of the packed sets, as the
// clip and join steps take, does not touch it); the score splits into the landmark part and the
// rest.
TEST_F(TreeScore, LandmarkSetsAreScoredByTheLandmarkPartAlone) {
    bool ok;
    std::string out =
        test::run_commands("vodu=; proc " + test::repo_dir() +
                               "/tests/cmd/landmarks/_lmsearch_mixed.dat; lmark threads 0;"
                               " xvodu =; xvodu [ 0 1; xvodu [ 2 3 4;",
                           &ok);
    ASSERT_TRUE(ok) << out;
    std::mt19937 rng(5);
    std::vector<test::tree_vec> trees{random_tree(rng)};
    ASSERT_EQ(pack_for_search(), "");
    ASSERT_EQ(xdovodu_non_landsets, 1);
    ASSERT_EQ(xdovodu_num_landsets, 2);
    test::tree_vec t = packed(trees[0]);
    const double score = tree_score(t.data(), 1);
    EXPECT_EQ(xdovodu_numpacksets, xdovodu_non_landsets);
    EXPECT_NEAR(onedimwhole + twodimwhole, score, 1e-9);
    const weight_set_rec& lm = xdovodu_setlist[1];
    ASSERT_GT(lm.h, 0.0);
    const double h = lm.h, fit = lm.fit;
    EXPECT_NEAR(fit, lm_set_fit(lm, h), 1e-12);
    EXPECT_NEAR(implied_fit(), onedimwhole, 1e-9);
    EXPECT_EQ(lm.h, h);
    EXPECT_EQ(lm.fit, fit);
}

// ---------------------------------------------------------------------------------------------
// Evaluators and refusals

TEST_F(TreeScore, PackingAndRestoringInstallTheEvaluators) {
    read_oracle("asher_nonadditive");
    ins_cost_fn = nullptr;
    ins_cost_fixed_fn = nullptr;
    ASSERT_EQ(pack_for_search(), "");
    EXPECT_NE(ins_cost_fn, nullptr);
    EXPECT_NE(ins_cost_fixed_fn, nullptr);
    save_packed_state(0);
    ins_cost_fn = nullptr;
    save_packed_state(1);
    EXPECT_NE(ins_cost_fn, nullptr);
}

}  // namespace
