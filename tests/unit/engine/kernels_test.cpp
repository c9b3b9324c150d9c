// The kernel levels against the portable one. Plan: every level the processor runs installs its
// own set through select_optimizer and packed_member; on matrices of tests/oracle and on the
// bundled 500-taxon one, under equal weights and weight classes, random trees get the same
// packed score and the same preliminary, union, final and branch rows at every level (also
// under individual, implied and extended implied weights, with characters of weight 1 and of
// weights 1 to 29), and the insertion evaluators (three-row and prepared) give the same
// completion and cost on random clips and destinations with bounds below, at and above the
// cost; under implied and extended implied weights a clip takes the same steps off the same
// counters (and sets) for the same fit. Fixed-seed "mult" searches (equal weights, with the
// intersection filter, implied and extended implied weights) keep the same trees with the same
// summary (rearrangements examined, best score) at every level.
#include "engine/kernels.h"
#include "search/mult_support.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <cmath>
#include <random>

using namespace zem;

namespace {

// The levels this processor runs.
std::vector<int> levels() {
    std::vector<int> l;
    for (int k = 0; k < KL_NUM; ++k)
        if (kernel_level_supported(k)) l.push_back(k);
    return l;
}

class KernelLevels : public test::MultBase {
protected:
    void SetUp() override {
        MultBase::SetUp();
        saved_level_ = kernel_level;
    }
    void TearDown() override {
        set_kernel_level(saved_level_);
        select_optimizer();
        MultBase::TearDown();
    }
    static void use_level(int level) {
        ASSERT_TRUE(set_kernel_level(level));
        select_optimizer();
    }
    // Reads a matrix (a name of tests/oracle, or a path) under the weighting and packs it;
    // xvodu: the commands that set extended implied weighting up, or null.
    void read_and_pack(const std::string& matrix, test::weighting w, double k = 0,
                       const char* xvodu = nullptr) {
        if (matrix.find('/') == std::string::npos) {
            ASSERT_EQ(read_oracle(matrix, k), "");
        } else {
            bool ok;
            test::run_commands("proc " + test::packed_score_source_dir() + "/" + matrix + ";", &ok);
            ASSERT_TRUE(ok && datonlytag) << matrix;
        }
        if (xvodu) {
            bool ok;
            test::run_commands(xvodu, &ok);
            ASSERT_TRUE(ok && xdovodu_stat) << xvodu;
        } else {
            xdovodu_stat = 0;  // a matrix read anew keeps the setting
        }
        set_weights(w);
        ASSERT_EQ(pack_for_search(), "");
        ASSERT_TRUE(nc8 > 0);
    }
    int saved_level_ = KL_PORTABLE;

    // Under implied weighting: clips of random subtrees from random branches of the tree take
    // the same steps off the same counters (and the same homoplasy off the weighting sets) for
    // the same fit at every level.
    static void clips_agree(test::tree_vec& tree, std::mt19937& rng) {
        std::uniform_int_distribution<int> node(0, hinod - 1);
        for (int e = 0; e < 6; ++e) {
            const int x = node(rng), y = node(rng);
            std::vector<double> want;
            for (int level : levels()) {
                SCOPED_TRACE(testing::Message() << kernel_level_names[level] << " clip " << e);
                use_level(level);
                tree_score(tree.data(), 3);
                clip_set_words = pem[x].set[0];
                branch_set_words = pem[y].set[3];
                eval_cost = -1;
                if (xdovodu_stat)
                    kernels_in_use.clip_steps_xiw();
                else
                    kernels_in_use.clip_steps_iw();
                std::vector<double> got{eval_cost};
                for (int s = 0; s < totnc; ++s) got.push_back(indcc[s].steps);
                for (int s = 0; s < xdovodu_numpacksets; ++s) got.push_back(xdovodu_setlist[s].h);
                if (level == KL_PORTABLE)
                    want = got;
                else
                    EXPECT_TRUE(got == want);
            }
        }
    }
};

TEST_F(KernelLevels, EachLevelInstallsItsOwnSet) {
    ASSERT_TRUE(kernel_level_supported(KL_PORTABLE));
    EXPECT_GE(start_up_kernel_level(), KL_PORTABLE);
    EXPECT_FALSE(set_kernel_level(KL_NUM));
    for (int level : levels()) {
        SCOPED_TRACE(kernel_level_names[level]);
        ASSERT_TRUE(set_kernel_level(level));
        EXPECT_EQ(kernel_level, level);
        const kernel_set& k = kernels_in_use;
        if (level == KL_PORTABLE) {
            EXPECT_EQ(k.ins_cost_eqw, ins_cost_eqw);
            EXPECT_EQ(k.downpass_node_wts, downpass_node_wts);
        } else {
            const kernel_set& wide = level == KL_AVX2 ? avx2_kernels : avx512_kernels;
            EXPECT_EQ(k.ins_cost_eqw_fixed, wide.ins_cost_eqw_fixed);
            EXPECT_NE(k.ins_cost_eqw_fixed, ins_cost_eqw_fixed);
            EXPECT_EQ(k.downpass_node, wide.downpass_node);
        }
        // Rows of a wide level start on 64 bytes and span whole groups.
        EXPECT_EQ(row_stride(77), level == KL_PORTABLE ? 78 : 80);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(packed_rows_zero(5)) % (level ? 64 : 8), 0u);
    }
}

// Scores, rows and evaluators of random trees, clips and destinations at every level.
TEST_F(KernelLevels, ScoresRowsAndEvaluatorsAgree) {
    const std::vector<int> all = levels();
    struct matrix_case {
        const char* name;
        test::weighting w;
        double k = 0;                 // implied weighting: the concavity
        const char* xvodu = nullptr;  // extended implied weighting
    };
    // Weighting sets, constant weights and own concavities over the 2-, 4- and 8-bit blocks.
    const char* xvodu = "xvodu =; xvodu [ 0 1 2 40 41 ; xvodu [ 3 7 90 ; xvodu / 1 x 2 5 6 50; "
                        "xvodu ( 8 9 60 / 10;";
    const matrix_case cases[] = {
        {"asher_nonadditive", test::weighting::equal},
        {"asher_wide_cells", test::weighting::classes},
        {"zilla_nonadditive", test::weighting::equal},
        {"zilla_nonadditive", test::weighting::classes},
        {"asher_additive", test::weighting::equal},
        {"dikow_cstree", test::weighting::classes},
        {"zilla_nonadditive", test::weighting::individual},
        {"asher_wide_cells", test::weighting::individual},
        {"zilla_nonadditive", test::weighting::implied, 3},
        {"dikow_cstree", test::weighting::implied, 7.5},
        {"examples/zilla.dat", test::weighting::equal},
        {"zilla_nonadditive", test::weighting::implied, 3, xvodu},
        {"asher_wide_cells", test::weighting::implied, 5, xvodu},
        // Implied weighting of characters weighted 1 to 29: fits whose products round.
        {"zilla_nonadditive", test::weighting::individual, 3},
        {"asher_wide_cells", test::weighting::individual, 5, xvodu},
    };
    std::mt19937 rng(11);
    for (const matrix_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " weighting " << static_cast<int>(c.w));
        read_and_pack(c.name, c.w, c.k, c.xvodu);
        if (HasFatalFailure()) return;
        if (c.xvodu) {
            ASSERT_GT(xdovodu_numpacksets, 0);
        }
        const uint64_t words = static_cast<uint64_t>(nc8);
        for (int t = 0; t < 2; ++t) {
            test::tree_vec tree = packed(random_tree(rng));
            std::vector<uint32_t> rows0[4];
            double score0 = 0;
            for (int level : all) {
                SCOPED_TRACE(kernel_level_names[level]);
                use_level(level);
                if (c.xvodu) {
                    EXPECT_EQ(ins_cost_fn, kernels_in_use.ins_cost_xiw);
                } else if (c.k > 0) {
                    EXPECT_EQ(ins_cost_fn, kernels_in_use.ins_cost_iw);
                } else if (c.w == test::weighting::individual) {
                    EXPECT_EQ(ins_cost_fn, kernels_in_use.ins_cost_indwts);
                }
                // Rows of another level are not read again.
                for (int n = 0; n < hinod; ++n)
                    for (int i = 1; i < 4; i += 2)
                        if (n >= ntax || i == 3) std::fill_n(pem[n].set[i], words, 0xdeadbeefu);
                // Preliminary, final, union and branch rows (final rows of internal nodes).
                const double score = tree_score(tree.data(), 3);
                std::vector<uint32_t> rows[4];
                for (int n = 0; n < hinod; ++n)
                    for (int i = 0; i < 4; ++i)
                        if (n >= ntax || i == 3)
                            rows[i].insert(rows[i].end(), pem[n].set[i], pem[n].set[i] + words);
                if (level == KL_PORTABLE) {
                    score0 = score;
                    for (int i = 0; i < 4; ++i) rows0[i] = rows[i];
                } else {
                    EXPECT_EQ(score, score0);
                    for (int i = 0; i < 4; ++i) EXPECT_TRUE(rows[i] == rows0[i]) << "set " << i;
                }
            }
            // Clips and destinations: rows of random nodes of the scored tree.
            std::uniform_int_distribution<int> node(0, hinod - 1);
            for (int e = 0; e < 12; ++e) {
                const uint32_t* clip = pem[node(rng)].set[0];
                const uint32_t* end1 = pem[node(rng)].set[0];
                const uint32_t* end2 = pem[node(rng)].set[0];
                for (int prepared = 0; prepared < 2; ++prepared) {
                    auto evaluate = [&](int level, double bound, double& cost) {
                        use_level(level);
                        eval_bound = bound;
                        eval_cost = -1;
                        if (prepared) {
                            clip_set_words = clip;
                            branch_set_words = end1;
                            ins_cost_fixed_fn();
                        } else {
                            ins_cost_fn(clip, end1, end2);
                        }
                        cost = eval_cost;
                        return eval_done;
                    };
                    double full;
                    ASSERT_EQ(evaluate(KL_PORTABLE, EVAL_NO_BOUND, full), 1);
                    // The bounds one unit in the last place below and above the cost test
                    // that the walks add the fields in the portable order.
                    for (double bound :
                         {full - 5, full - 1, full - 0.5, full * 0.5, full * 0.9,
                          std::nextafter(full, 0.0), full, std::nextafter(full, EVAL_NO_BOUND),
                          full + 0.5, full + 3, EVAL_NO_BOUND}) {
                        double want, got;
                        const int done = evaluate(KL_PORTABLE, bound, want);
                        for (int level : all) {
                            SCOPED_TRACE(testing::Message()
                                         << kernel_level_names[level] << " bound " << bound
                                         << " prepared " << prepared);
                            EXPECT_EQ(evaluate(level, bound, got), done);
                            EXPECT_EQ(got, want);
                        }
                    }
                }
            }
            if (c.k > 0) clips_agree(tree, rng);
        }
        release_packing();
    }
}

// Blocks padded to whole word groups score as the unpadded ones: on random matrices whose 2-,
// 4- and 8-bit blocks end inside a group (states 2, 3 and 5, character counts no multiple of a
// word's fields), the padded blocks span whole groups and random trees, clips and destinations
// get the same scores and costs at every level, under equal, class and implied weights.
TEST_F(KernelLevels, PaddedBlocksScoreAsTheUnpadded) {
    struct matrix_case {
        int chars, taxa, states;
        test::weighting w;
        double k = 0;
        bool part_group_moves = false;
    };
    const matrix_case cases[] = {
        {437, 23, 2, test::weighting::equal},
        {437, 23, 2, test::weighting::classes},
        {301, 31, 3, test::weighting::equal},
        {301, 31, 3, test::weighting::implied, 3},
        {173, 19, 5, test::weighting::classes},
        {173, 19, 5, test::weighting::implied, 5.5},
        {45, 17, 2, test::weighting::equal},  // one short block: left as it is
        // A 2-bit block of 18 words and a 4-bit one of 55: the 2-bit block's part group moves
        // into the 4-bit block's padding, but neither with weight classes nor implied weights.
        {720, 9, 3, test::weighting::equal, 0, true},
        {720, 9, 3, test::weighting::classes},
        {720, 9, 3, test::weighting::implied, 3},
        // 17 words of 2-bit fields and 7 of 4-bit ones: the part group fills the short block.
        {400, 6, 3, test::weighting::equal, 0, true},
    };
    const int start_pad = pad_group_words;
    for (const matrix_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chars << " characters of " << c.states
                                        << " states, weighting " << static_cast<int>(c.w));
        std::vector<double> want;
        int unpadded_cells = 0, unpadded_2bit = 0;
        for (int pad : {1, 16}) {
            pad_group_words = pad;
            dovodu = c.k > 0;
            konk = c.k > 0 ? c.k : 3.0;
            xdovodu_stat = 0;
            bool ok;
            test::run_commands("rseed 5; xread / " + std::to_string(c.chars) + " " +
                                   std::to_string(c.taxa) + " " + std::to_string(c.states) + ";",
                               &ok);
            ASSERT_TRUE(ok && datonlytag);
            set_weights(c.w);
            const std::string packed_ok = pack_for_search();
            pad_group_words = start_pad;
            ASSERT_EQ(packed_ok, "");
            for (int cells : {nc2cells, nc4cells, nc8cells}) {
                if (pad > 1 && cells >= pad) {
                    EXPECT_EQ(cells % pad, 0) << cells;
                }
            }
            // Only blocks of a group or more grow; a part group that moves leaves whole groups.
            if (pad == 1) {
                unpadded_cells = nc8;
                unpadded_2bit = nc2cells;
            } else if (c.chars < 100) {
                EXPECT_EQ(nc8, unpadded_cells);
            } else {
                EXPECT_GT(nc8, unpadded_cells);
                const int part = unpadded_2bit % pad ? 1 : 0;
                if (unpadded_2bit >= pad) {
                    EXPECT_EQ(nc2cells,
                              (unpadded_2bit / pad + (c.part_group_moves ? 0 : part)) * pad);
                }
            }
            std::mt19937 rng(3);
            std::vector<double> got;
            for (int t = 0; t < 3; ++t) {
                test::tree_vec tree = packed(random_tree(rng));
                std::uniform_int_distribution<int> node(0, hinod - 1);
                const int x = node(rng), y = node(rng), z = node(rng);
                for (int level : levels()) {
                    use_level(level);
                    got.push_back(tree_score(tree.data(), 3));
                    eval_bound = EVAL_NO_BOUND;
                    eval_cost = -1;
                    ins_cost_fn(pem[x].set[0], pem[y].set[0], pem[z].set[0]);
                    got.push_back(eval_cost);
                }
            }
            release_packing();
            if (pad == 1)
                want = got;
            else
                EXPECT_EQ(got, want);
        }
    }
}

// A plain score outside a search leaves the union rows as they were (the checking builds empty
// them), and a final pass alone (mode 4, as the checking of trees in memory asks for it after a
// plain score) writes them first: at every level, on the bundled matrix and on one whose blocks
// end inside a group, the plain score of tree B after tree A's full one is B's, and B's final
// pass alone gives the internal nodes B's preliminary, final, union and branch rows, as B's
// score with the final pass (mode 2) does.
TEST_F(KernelLevels, PlainScoresLeaveTheUnionRowsToTheFinalPass) {
    std::mt19937 rng(5);
    for (const char* matrix : {"examples/zilla.dat", "asher_nonadditive"}) {
        SCOPED_TRACE(matrix);
        read_and_pack(matrix, test::weighting::equal);
        if (HasFatalFailure()) return;
        const uint64_t words = static_cast<uint64_t>(nc8);
        auto rows_of = [&] {
            std::vector<uint32_t> rows;
            for (int n = ntax; n < hinod; ++n)
                for (int i = 0; i < 4; ++i)
                    rows.insert(rows.end(), pem[n].set[i], pem[n].set[i] + words);
            return rows;
        };
        auto unions_of = [&] {
            std::vector<uint32_t> rows;
            for (int n = ntax; n < hinod; ++n)
                rows.insert(rows.end(), pem[n].set[2], pem[n].set[2] + words);
            return rows;
        };
        for (int level : levels()) {
            SCOPED_TRACE(kernel_level_names[level]);
            use_level(level);
            test::tree_vec a = packed(random_tree(rng)), b = packed(random_tree(rng));
            const double score_b = tree_score(b.data(), 2);
            const std::vector<uint32_t> rows_b = rows_of();
            tree_score(a.data(), 3);
            [[maybe_unused]] const std::vector<uint32_t> unions_a = unions_of();
            EXPECT_EQ(tree_score(b.data(), 1), score_b);
#ifdef ZEM_UNION_CHECKS
            for (uint32_t w : unions_of()) ASSERT_EQ(w, 0u);
#else
            EXPECT_TRUE(unions_of() == unions_a);
#endif
            EXPECT_EQ(tree_score(b.data(), 4), 0);
            EXPECT_TRUE(rows_of() == rows_b);
            // A second final pass alone reads the rows the first one wrote.
            EXPECT_EQ(tree_score(b.data(), 4), 0);
            EXPECT_TRUE(rows_of() == rows_b);
        }
        release_packing();
    }
}

// The signature of a fixed-seed search: printed summary, best score and trees kept; under
// equal weights, with the node clusters' intersection filter (its own path walk), and under
// implied and extended implied weighting (their clip-step counters and evaluators).
TEST_F(KernelLevels, SearchesKeepTheSameTrees) {
    struct search_case {
        const char* what;
        double k;           // implied weighting: the concavity
        const char* xvodu;  // extended implied weighting
        int intersections;
    };
    const search_case cases[] = {
        {"equal weights", 0, nullptr, 0},
        {"intersections", 0, nullptr, 1},
        {"implied", 3, nullptr, 0},
        {"extended implied", 3, "xvodu =; xvodu [ 0 1 2 40 ; xvodu / 1 x 2 5 6; xvodu ( 8 / 10;",
         0},
    };
    for (const search_case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(read_oracle("zilla_nonadditive", c.k), "");
        if (c.xvodu) {
            bool ok;
            test::run_commands(c.xvodu, &ok);
            ASSERT_TRUE(ok && xdovodu_stat);
        }
        std::string out0;
        std::vector<test::tree_vec> trees0;
        for (int level : levels()) {
            SCOPED_TRACE(kernel_level_names[level]);
            ASSERT_TRUE(set_kernel_level(level));
            user_wants_ands = c.intersections;
            const std::string out =
                test::run_searches("keep 0; rseed 1; mult=replications 3 hold 1;");
            user_wants_ands = 0;
            ASSERT_GT(test::printed_best(out, "Best score (TBR): "), 0) << out;
            if (level == KL_PORTABLE) {
                out0 = out, trees0 = test::kept_trees();
            } else {
                EXPECT_EQ(out, out0);
                EXPECT_TRUE(test::kept_trees() == trees0);
            }
        }
    }
}

}  // namespace
