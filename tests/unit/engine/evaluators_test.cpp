// The evaluator set. Plan: the bound semantics of every packed-word evaluator on rows with a
// known count (a count equal to the truncated bound completes, one more fails, a bound with a
// fraction, negative bounds, no packed words, no bound at all, the implied-weight pair at a sum
// equal to the bound); every evaluator against a field-by-field count over random rows of odd
// and even block sizes, the 64-bit prepared form against the 32-bit one; the choices of
// select_optimizer for each combination of weighting flags; and the working-tree accessors.
#include "engine/engine.h"
#include "engine/evaluators.h"
#include "engine/kernels.h"
#include "interp/errors.h"
#include "packed_rows_fixture.h"
#include "search/node_clusters.h"
#include "test_support.h"
#include "weights/weights.h"
#include "search/swappers.h"
#include <gtest/gtest.h>
#include <random>
#include <string>

using namespace zem;

namespace {

using test::block_sizes;
using test::packed_rows;

// The rows an evaluation compares: the clipped side and two branch rows.
struct three_rows {
    explicit three_rows(packed_rows& p) : clip(p.row(0, 0)), end1(p.row(1, 3)), end2(p.row(2, 3)) {}
    uint32_t *clip, *end1, *end2;
};

// What the evaluators should find, field by field: the slots where (end1 OR end2) AND clip is
// empty, and the four ways of adding them up.
struct expected_counts {
    int64_t count = 0, by_word = 0, by_slot = 0;
    double fit = 0;
};
expected_counts reference(const packed_rows& p, const uint32_t* clip, const uint32_t* e1,
                          const uint32_t* e2, const std::vector<double>& diff) {
    expected_counts e;
    for (int s = 0; s < p.packed_slots(); ++s) {
        if ((p.get(e1, s) | p.get(e2, s)) & p.get(clip, s)) continue;
        ++e.count;
        e.by_word += static_cast<int32_t>(globwts[p.where(s).word]);
        e.by_slot += indcc[s].weight;
        e.fit += indcc[s].weight * diff[static_cast<size_t>(indcc[s].steps)];
    }
    return e;
}

enum class form { whole, field, implied };
struct evaluator {
    const char* name;
    void (*run)(const three_rows&);
    form kind;
};

// Prepared forms compare clip with end1 OR end2, written into a row of their own.
void prepared(const three_rows& r, void (*fn)()) {
    static std::vector<uint32_t> branch;
    branch.assign(static_cast<size_t>(row_stride(char_cells)) + 2, 0);
    for (int w = 0; w < char_cells; ++w) branch[w] = r.end1[w] | r.end2[w];
    clip_set_words = r.clip;
    branch_set_words = branch.data();
    fn();
}

const evaluator whole_and_field[] = {
    {"ins_cost_eqw", [](const three_rows& r) { ins_cost_eqw(r.clip, r.end1, r.end2); },
     form::whole},
    {"ins_cost_eqw_fixed", [](const three_rows& r) { prepared(r, ins_cost_eqw_fixed); },
     form::whole},
    {"ins_cost_eqw_fixed64", [](const three_rows& r) { prepared(r, ins_cost_eqw_fixed64); },
     form::whole},
    {"ins_cost_wts", [](const three_rows& r) { ins_cost_wts(r.clip, r.end1, r.end2); },
     form::whole},
    {"ins_cost_wts_fixed", [](const three_rows& r) { prepared(r, ins_cost_wts_fixed); },
     form::whole},
    {"ins_cost_indwts", [](const three_rows& r) { ins_cost_indwts(r.clip, r.end1, r.end2); },
     form::field},
    {"ins_cost_indwts_fixed", [](const three_rows& r) { prepared(r, ins_cost_indwts_fixed); },
     form::field},
};

// Rows where exactly the given slots are empty: clip holds state 0 there and the branches
// state 1; every other field is the all-states value in all three rows.
void rows_with_empty(packed_rows& p, const three_rows& r, const std::vector<int>& slots) {
    for (int w = 0; w < char_cells; ++w) r.clip[w] = r.end1[w] = ~0u, r.end2[w] = 0;
    for (int s : slots) p.put(r.clip, s, 1), p.put(r.end1, s, 2);
}

void evaluate(const evaluator& e, const three_rows& r, double bound) {
    eval_bound = bound;
    eval_cost = -99;
    eval_done = 7;
    e.run(r);
}

TEST(Evaluators, BoundSemanticsOfThePackedWordForms) {
    packed_rows p(block_sizes{.n2 = 2, .n4 = 2, .n8 = 2}, 3);
    three_rows r(p);
    // Twelve empty fields: five 2-bit, four 4-bit, three 8-bit, some in the second word.
    rows_with_empty(p, r, {0, 7, 15, 16, 31, 32, 40, 47, 39, 48, 51, 55});
    struct row {
        double bound;
        bool done;
        double whole_cost, field_cost;
    };
    const row cases[] = {
        {12.0, true, 12, 12},   {11.0, false, 0, 0},          {11.999, false, 0, 0},
        {12.5, true, 12.5, 12}, {13.0, true, 12, 12},         {2147483647.0, true, 12, 12},
        {-1.0, false, 0, 0},    {-2147483648.0, false, 0, 0},
    };
    for (const evaluator& e : whole_and_field)
        for (const row& c : cases) {
            SCOPED_TRACE(std::string(e.name) + " bound " + std::to_string(c.bound));
            evaluate(e, r, c.bound);
            EXPECT_EQ(eval_done, c.done ? 1 : 0);
            EXPECT_DOUBLE_EQ(eval_cost, !c.done                 ? -99
                                        : e.kind == form::whole ? c.whole_cost
                                                                : c.field_cost);
        }
}

TEST(Evaluators, NegativeBoundsAndRowsWithoutWords) {
    {
        // No empty field: the whole-word forms stop at the first word, the field forms have no
        // field to test and complete.
        packed_rows p(block_sizes{.n2 = 2, .n4 = 2, .n8 = 2}, 3);
        three_rows r(p);
        rows_with_empty(p, r, {});
        for (const evaluator& e : whole_and_field) {
            SCOPED_TRACE(e.name);
            evaluate(e, r, -1.0);
            EXPECT_EQ(eval_done, e.kind == form::whole ? 0 : 1);
            EXPECT_EQ(eval_cost, e.kind == form::whole ? -99 : 0);
        }
    }
    {
        // No packed words at all: everything completes with a count of 0.
        packed_rows p(block_sizes{}, 3);
        three_rows r(p);
        for (const evaluator& e : whole_and_field)
            for (double bound : {5.0, 0.0, -1.0}) {
                SCOPED_TRACE(std::string(e.name) + " bound " + std::to_string(bound));
                evaluate(e, r, bound);
                EXPECT_EQ(eval_done, 1);
                EXPECT_EQ(eval_cost, 0);
            }
    }
}

TEST(Evaluators, ImpliedWeightsAtTheBound) {
    packed_rows p(block_sizes{.n2 = 1, .n4 = 1, .n8 = 1}, 3);
    three_rows r(p);
    std::vector<double> diff = {0.5, 0.25, 0.125};
    fitdiff_table = diff.data();
    // Slots 3 (2-bit), 20 (4-bit) and 25 (8-bit) empty, at step counters 0, 1 and 2, weights
    // 1, 2 and 4: 0.5 + 0.5 + 0.5 = 1.5. The counters stay as they are.
    rows_with_empty(p, r, {3, 20, 25});
    p.rec[3].steps = 0, p.rec[20].steps = 1, p.rec[25].steps = 2;
    p.rec[20].weight = 2, p.rec[25].weight = 4;
    struct row {
        double bound;
        bool done, done_fixed;
    };
    for (const row& c : {row{1.5, true, false}, row{1.6, true, true}, row{1.4, false, false},
                         row{2147483647.0, true, true}}) {
        SCOPED_TRACE(c.bound);
        eval_bound = c.bound;
        eval_cost = -99;
        ins_cost_iw(r.clip, r.end1, r.end2);
        EXPECT_EQ(eval_done, c.done ? 1 : 0);
        EXPECT_DOUBLE_EQ(eval_cost, c.done ? 1.5 : -99);
        eval_cost = -99;
        prepared(r, ins_cost_iw_fixed);
        EXPECT_EQ(eval_done, c.done_fixed ? 1 : 0);
        EXPECT_DOUBLE_EQ(eval_cost, c.done_fixed ? 1.5 : -99);
    }
    EXPECT_EQ(p.rec[3].steps + p.rec[20].steps + p.rec[25].steps, 3);
}

TEST(Evaluators, AgreeWithAFieldByFieldCountOnRandomRows) {
    std::mt19937 gen(20261213);
    const block_sizes configs[] = {{.n2 = 1},
                                   {.n4 = 1},
                                   {.n8 = 1},
                                   {.n2 = 3, .n4 = 2, .n8 = 5},
                                   {.n2 = 2, .n4 = 4, .n8 = 6},
                                   {.n2 = 0, .n4 = 3, .n8 = 1},
                                   {.n2 = 16, .n4 = 16, .n8 = 16}};
    for (const block_sizes& b : configs) {
        packed_rows p(b, 3);
        three_rows r(p);
        const bool even = nc8_64 * 2 == nc8;
        std::vector<double> diff(8);
        for (double& d : diff) d = static_cast<double>(gen() % 64) / 16;
        fitdiff_table = diff.data();
        for (int trial = 0; trial < 60; ++trial) {
            for (auto& rec : p.rec) rec.weight = 1 + gen() % 5, rec.steps = gen() % 8;
            for (auto& w : p.wts) w = 1 + gen() % 6;
            p.randomize(r.clip, gen);
            p.randomize(r.end1, gen);
            p.randomize(r.end2, gen);
            // Sparser branch sets now and then, so that long runs of empty fields occur.
            if (trial % 3 == 0)
                for (int w = 0; w < char_cells; ++w) r.end2[w] = 0, r.end1[w] &= gen();
            const expected_counts x = reference(p, r.clip, r.end1, r.end2, diff);
            for (const evaluator& e : whole_and_field) {
                if (std::string(e.name) == "ins_cost_eqw_fixed64" && !even) continue;
                SCOPED_TRACE(std::string(e.name) + " trial " + std::to_string(trial));
                const bool weighted = std::string(e.name).find("wts") != std::string::npos;
                const int64_t want = !weighted               ? x.count
                                     : e.kind == form::whole ? x.by_word
                                                             : x.by_slot;
                evaluate(e, r, EVAL_NO_BOUND);
                ASSERT_EQ(eval_done, 1);
                ASSERT_EQ(eval_cost, static_cast<double>(want));
                evaluate(e, r, static_cast<double>(want));
                ASSERT_EQ(eval_done, 1);
                evaluate(e, r, static_cast<double>(want) - 0.5);
                ASSERT_EQ(eval_done, want > 0 ? 0 : 1);
            }
            eval_bound = EVAL_NO_BOUND;
            ins_cost_iw(r.clip, r.end1, r.end2);
            ASSERT_EQ(eval_done, 1);
            ASSERT_DOUBLE_EQ(eval_cost, x.fit);
            prepared(r, ins_cost_iw_fixed);
            ASSERT_EQ(eval_done, 1);
            ASSERT_DOUBLE_EQ(eval_cost, x.fit);
            if (even) {
                // The 64-bit form decides every bound as the 32-bit one does.
                for (double bound = -1; bound <= static_cast<double>(x.count) + 1; bound += 0.5) {
                    three_rows rr(p);
                    evaluate(whole_and_field[1], rr, bound);
                    const int32_t done32 = eval_done;
                    const double cost32 = eval_cost;
                    evaluate(whole_and_field[2], rr, bound);
                    ASSERT_EQ(eval_done, done32) << bound;
                    ASSERT_EQ(eval_cost, cost32) << bound;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// select_optimizer

void filter_sentinel(int, int, int) {}

class SelectOptimizer : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();  // the interpreter's start-up resets the weighting flags
        saved_ = {uniform_weights, store_individual_weights, xdovodu_stat,
                  user_wants_ands, use_alt_bit_searches,     ands_in_use};
        saved_dovodu_ = dovodu;
        saved_ands_fn_ = ins_cost_ands_fn;
        // The tables name the reference routines; the wide levels' sets are compared with
        // them in kernels_test.cpp.
        saved_level_ = kernel_level;
        set_kernel_level(KL_PORTABLE);
    }
    void TearDown() override {
        uniform_weights = saved_[0], store_individual_weights = saved_[1];
        xdovodu_stat = saved_[2], user_wants_ands = saved_[3];
        use_alt_bit_searches = saved_[4], ands_in_use = saved_[5];
        dovodu = saved_dovodu_;
        ins_cost_ands_fn = saved_ands_fn_;
        set_kernel_level(saved_level_);
    }
    std::vector<int> saved_;
    int saved_level_ = KL_PORTABLE;
    unsigned char saved_dovodu_ = 0;
    ins_cost_ands_fn_t saved_ands_fn_ = nullptr;
};

TEST_F(SelectOptimizer, ChoosesTheSetOfTheWeightingInForce) {
    packed_rows p(block_sizes{.n2 = 2, .n4 = 2, .n8 = 2}, 1);
    struct row {
        int uniform, individual, implied, bits, ands, n8, n16;
        ins_cost_three_fn three;
        ins_cost_prepared_fn fixed;
        int ands_in_use;
    };
    const row cases[] = {
        {1, 0, 0, 2, 0, 2, 0, ins_cost_eqw, ins_cost_eqw_fixed64, 0},
        {1, 0, 0, 3, 0, 2, 0, ins_cost_eqw, ins_cost_eqw_fixed64, 0},
        {1, 0, 0, 1, 0, 2, 0, ins_cost_eqw, ins_cost_eqw_fixed, 0},
        {1, 0, 0, 0, 0, 2, 0, ins_cost_eqw, ins_cost_eqw_fixed, 0},
        {1, 0, 0, 0, 1, 2, 0, ins_cost_eqw, ins_cost_eqw_fixed, 1},
        {1, 0, 0, 0, 1, 0, 0, ins_cost_eqw, ins_cost_eqw_fixed, 0},
        {1, 0, 0, 0, 1, 0, 1, ins_cost_eqw, ins_cost_eqw_fixed, 1},
        {0, 1, 0, 2, 1, 2, 0, ins_cost_indwts, ins_cost_indwts_fixed, 0},
        {0, 0, 0, 2, 0, 2, 0, ins_cost_wts, ins_cost_wts_fixed, 0},
        {0, 1, 1, 2, 1, 2, 0, ins_cost_iw, ins_cost_iw_fixed, 0},
        // Uniform weights are tested first: the packed pair is the uniform one, the rest the
        // implied one.
        {1, 0, 1, 0, 0, 2, 0, ins_cost_eqw, ins_cost_eqw_fixed, 0},
    };
    for (const row& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "uniform " << c.uniform << " individual " << c.individual << " implied "
                     << c.implied << " bits " << c.bits << " ands " << c.ands << " nc8 " << c.n8);
        uniform_weights = c.uniform;
        store_individual_weights = c.individual;
        dovodu = static_cast<unsigned char>(c.implied);
        xdovodu_stat = 0;
        use_alt_bit_searches = c.bits;
        user_wants_ands = c.ands;
        nc8 = c.n8;
        nc8_64 = nc8 / 2;
        nc16 = c.n16;
        ins_cost_ands_fn = filter_sentinel;
        select_optimizer();
        EXPECT_EQ(ins_cost_fn, c.three);
        EXPECT_EQ(ins_cost_fixed_fn, c.fixed);
        EXPECT_EQ(ands_in_use, c.ands_in_use);
        // The filter is installed exactly when it is in force.
        EXPECT_EQ(ins_cost_ands_fn, c.ands_in_use ? &ins_cost_ands : nullptr);
        EXPECT_EQ(saved_moves_hook, store_saved_moves);
        if (c.implied) {
            EXPECT_EQ(unpacked_ins_cost_fn, unpacked_ins_cost_iw);
            EXPECT_EQ(unpacked_ins_cost_fixed_fn, unpacked_ins_cost_iw_fixed);
            EXPECT_EQ(relative_fit_difference, rel_fitdiff_iw);
            EXPECT_EQ(fill_onclip_diff, fill_onclip_diff_iw);
        } else {
            EXPECT_EQ(unpacked_ins_cost_fn, unpacked_ins_cost);
            EXPECT_EQ(unpacked_ins_cost_fixed_fn, unpacked_ins_cost_fixed);
            EXPECT_EQ(relative_fit_difference, rel_fitdiff_eqw);
            EXPECT_EQ(fill_onclip_diff, fill_onclip_diff_eqw);
        }
    }
}

TEST_F(SelectOptimizer, KeepsThirtyTwoBitWordsWhenTheBlocksWereNotPadded) {
    // Packed under implied weights (odd blocks, no 64-bit word ends) and switched to uniform
    // weights for a Wagner build: the 64-bit form would see no words.
    packed_rows p(block_sizes{.n2 = 1, .n4 = 2, .n8 = 1}, 1);
    uniform_weights = 1;
    dovodu = 0;
    xdovodu_stat = 0;
    use_alt_bit_searches = 2;
    select_optimizer();
    EXPECT_EQ(ins_cost_fixed_fn, ins_cost_eqw_fixed);
}

TEST_F(SelectOptimizer, InstallsTheExtendedImpliedWeightingMembers) {
    packed_rows p(block_sizes{.n2 = 1}, 1);
    uniform_weights = 0;
    dovodu = 1;
    xdovodu_stat = 1;
    select_optimizer();
    EXPECT_EQ(ins_cost_fn, ins_cost_xiw);
    EXPECT_EQ(ins_cost_fixed_fn, ins_cost_xiw_fixed);
    EXPECT_EQ(unpacked_ins_cost_fn, unpacked_ins_cost_xiw);
    EXPECT_EQ(unpacked_ins_cost_fixed_fn, unpacked_ins_cost_xiw_fixed);
    EXPECT_EQ(relative_fit_difference, rel_fitdiff_xiw);
    EXPECT_EQ(fill_onclip_diff, fill_onclip_diff_xiw);
    EXPECT_EQ(saved_moves_hook, store_saved_moves);
    dovodu = 0;
    xdovodu_stat = 0;
}

TEST(EngineTree, IsSeenOnlyDuringASearch) {
    int32_t tree[5] = {3, 3, 4, 4, 3};
    int32_t* saved_tree = engine_tree;
    int32_t saved_flag = engine_in_search;
    set_current_tree(tree);
    set_in_search(0);
    EXPECT_EQ(engine_tree, tree);
    EXPECT_EQ(get_current_tree(), nullptr);
    set_in_search(1);
    EXPECT_EQ(get_current_tree(), tree);
    set_current_tree(nullptr);
    EXPECT_EQ(get_current_tree(), nullptr);
    engine_tree = saved_tree;
    engine_in_search = saved_flag;
}

}  // namespace
