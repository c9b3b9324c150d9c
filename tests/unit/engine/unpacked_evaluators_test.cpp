// The continuations of an insertion evaluation over the unpacked blocks. Plan: on random rows
// of every block (odd 16-bit and Sankoff 16-bit blocks, symmetric and asymmetric costs), each
// member's cost equals a brute-force cost of the join read straight from the layout, for mode 0
// outside and inside a search, mode 1 and mode 2 with cluster records, and the three-array
// members never exceed the cheaper of their two joins; then the bound rules: the truncated bound
// for fields and Sankoff characters, the continuous limits of both linear members, and the
// sum-within-bound rule of the implied-weight members, each with the early stop leaving
// eval_cost untouched.
#include "unpacked_state.h"
#include <gtest/gtest.h>
#include <cmath>

namespace zem::test {
namespace {

constexpr int NODES = 8;

struct case_sides {
    join_side x, y;
    const char* what;
};

// The sides the prepared members compare, for every mode, as the brute force sees them.
std::vector<case_sides> prepared_cases(unpacked_state& st, int c, int t, int q1, int q2,
                                       bool in_search) {
    std::vector<case_sides> out;
    join_side x =
        in_search ? unpacked_state::node_side(c, 3, 2, 2) : unpacked_state::node_side(c, 0, 0, 0);
    if (in_search && have_asymmetric) {
        x.san_sets = pem[c].set[4];
        x.rows = wkcostmat[c].row[3];
    }
    out.push_back({x, unpacked_state::node_side(t, 3, 2, 2), "mode 0"});
    join_side cx = st.cluster_side(q1), ty = unpacked_state::node_side(t, 3, 2, 2);
    if (have_asymmetric) {
        // The node stands for the rerooted clip, the cluster for the destinations.
        cx.san_sets = pem[t].set[4];
        cx.rows = wkcostmat[t].row[3];
        ty.san_sets = clusmat[q1].uni;
        ty.rows = clusmat[q1].san_low;
    }
    out.push_back({cx, ty, "mode 1"});
    out.push_back({st.cluster_side(q1), st.cluster_side(q2), "mode 2"});
    return out;
}

void run_prepared(void (*member)(int, int, int), int mode, int c, int t, int q1, int q2) {
    if (mode == 0) member(c, t, 0);
    if (mode == 1) member(q1, t, 1);
    if (mode == 2) member(q1, q2, 2);
}

TEST(UnpackedInsCost, LinearMembersEqualTheBruteForceJoin) {
    for (int asym = 0; asym < 2; ++asym)
        for (unsigned seed = 1; seed <= 60; ++seed) {
            unpacked_state st(all_blocks(), NODES, asym, seed + 100 * asym);
            st.make_clusters(3);
            const int c = 1 + st.gen() % 3, t = 4 + st.gen() % 4, b = 4 + (t - 3) % 4;
            const double start = st.gen() % 5;
            for (int in_search = 0; in_search < 2; ++in_search) {
                engine_in_search = in_search;
                auto cases = prepared_cases(st, c, t, 0, 1, in_search);
                for (int mode = 0; mode < 3; ++mode) {
                    auto cc = st.costs(cases[mode].x, cases[mode].y);
                    eval_bound = EVAL_NO_BOUND;
                    eval_cost = start;
                    run_prepared(unpacked_ins_cost_fixed, mode, c, t, 0, 1);
                    ASSERT_EQ(eval_done, 1);
                    const double want = start + unpacked_state::linear_steps(cc) +
                                        unpacked_state::linear_cont(cc) / 1000.0;
                    ASSERT_NEAR(eval_cost, want, 1e-9)
                        << cases[mode].what << " seed " << seed << " asym " << asym;
                }
            }
            // The three-array member against the two joins it bounds.
            engine_in_search = 0;
            auto ca = st.costs(unpacked_state::node_side(c, 0, 0, 0),
                               unpacked_state::node_side(t, 3, 2, 2));
            auto cb = st.costs(unpacked_state::node_side(c, 0, 0, 0),
                               unpacked_state::node_side(b, 3, 2, 2));
            eval_bound = EVAL_NO_BOUND;
            eval_cost = start;
            unpacked_ins_cost(c, t, b);
            ASSERT_EQ(eval_done, 1);
            const double three = eval_cost;
            // Field by field and Sankoff character by character it is the cheaper join.
            int64_t per_char = 0;
            for (size_t i = 0; i < ca.f16.size(); ++i)
                per_char += std::min(ca.f16[i], cb.f16[i]) * indcc[st.slot16(int(i))].weight;
            for (size_t i = 0; i < ca.f32.size(); ++i)
                per_char += std::min(ca.f32[i], cb.f32[i]) * indcc[st.slot32(int(i))].weight;
            for (size_t k = 0; k < ca.san.size(); ++k)
                per_char +=
                    std::min(ca.san[k], cb.san[k]) * indcc[unpacked_state::san_slot(int(k))].weight;
            EXPECT_GE(three, start + per_char - 1e-9);
            const double join_a =
                start + unpacked_state::linear_steps(ca) + unpacked_state::linear_cont(ca) / 1000.0;
            const double join_b =
                start + unpacked_state::linear_steps(cb) + unpacked_state::linear_cont(cb) / 1000.0;
            EXPECT_LE(three, std::min(join_a, join_b) + 1e-9);
            engine_in_search = 0;
        }
}

TEST(UnpackedInsCost, ImpliedMembersEqualTheBruteForceFitGain) {
    for (int asym = 0; asym < 2; ++asym)
        for (unsigned seed = 1; seed <= 60; ++seed) {
            unpacked_state st(all_blocks(), NODES, asym, seed + 7000 + 100 * asym);
            st.make_clusters(3);
            std::vector<int32_t> presplit(static_cast<size_t>(num_sankoff_chars));
            for (auto& p : presplit) p = static_cast<int32_t>(st.gen() % 30);
            numpist = presplit.data();
            const int c = 1 + st.gen() % 3, t = 4 + st.gen() % 4, b = 4 + (t - 3) % 4;
            const double start = 0.25 * (st.gen() % 5);
            for (int in_search = 0; in_search < 2; ++in_search) {
                engine_in_search = in_search;
                auto cases = prepared_cases(st, c, t, 0, 1, in_search);
                for (int mode = 0; mode < 3; ++mode) {
                    auto cc = st.costs(cases[mode].x, cases[mode].y);
                    eval_bound = EVAL_NO_BOUND;
                    eval_cost = start;
                    run_prepared(unpacked_ins_cost_iw_fixed, mode, c, t, 0, 1);
                    ASSERT_EQ(eval_done, 1);
                    ASSERT_NEAR(eval_cost, start + st.implied_gain(cc, in_search), 1e-12)
                        << cases[mode].what << " seed " << seed << " asym " << asym;
                }
            }
            // The three-array member never reads numpist and bounds both joins from below.
            engine_in_search = 1;
            auto ca = st.costs(unpacked_state::node_side(c, 0, 0, 0),
                               unpacked_state::node_side(t, 3, 2, 2));
            auto cb = st.costs(unpacked_state::node_side(c, 0, 0, 0),
                               unpacked_state::node_side(b, 3, 2, 2));
            eval_bound = EVAL_NO_BOUND;
            eval_cost = start;
            unpacked_ins_cost_iw(c, t, b);
            ASSERT_EQ(eval_done, 1);
            EXPECT_LE(eval_cost,
                      start + std::min(st.implied_gain(ca, false), st.implied_gain(cb, false)) +
                          1e-12);
            // Bound equal to the sum completes; just below it stops, cost untouched.
            const double sum = eval_cost;
            eval_bound = sum;
            eval_cost = start;
            unpacked_ins_cost_iw(c, t, b);
            EXPECT_EQ(eval_done, 1);
            if (sum > start) {
                eval_bound = std::nextafter(sum, 0.0);
                eval_cost = start;
                unpacked_ins_cost_iw(c, t, b);
                EXPECT_EQ(eval_done, 0);
                EXPECT_EQ(eval_cost, start);
            }
            engine_in_search = 0;
        }
}

// One character of one kind at a time, so that every bound is hit where it is meant to be.
TEST(UnpackedInsCost, LinearBoundIsTheTruncatedBoundForFieldsAndSankoff) {
    block_sizes b;
    b.n16 = 1, b.n32 = 1, b.san32 = 1;
    unpacked_state st(b, NODES, false, 5);
    // Clipped node 1 and target 4 disjoint in both fields; Sankoff join costs 3 x weight 2.
    st.rows.put(pem[1].set[0], st.slot16(0), 0x1);
    st.rows.put(pem[4].set[3], st.slot16(0), 0x2);
    st.rows.put(pem[1].set[0], st.slot32(0), 0x1);
    st.rows.put(pem[4].set[3], st.slot32(0), 0x4);
    const int ks = unpacked_state::san_slot(0);
    st.rows.put(pem[1].set[0], ks, 0x1);
    st.rows.put(pem[4].set[3], ks, 0x2);
    indcc[st.slot16(0)].weight = 1;
    indcc[st.slot32(0)].weight = 1;
    indcc[ks].weight = 2;
    const int32_t* cost = indcc[ks].costs;  // 5 states, cost(1, 0) from the other side's 1
    for (int s = 0; s < 5; ++s) {
        wkcostmat[1].row[0][0][s] = s == 0 ? 0 : 32700;
        wkcostmat[4].row[2][0][s] = s == 1 ? 0 : 32700;
    }
    const int64_t mn = cost[1 * 5 + 0];
    const double total = 2 + 1 + 1 + 2 * mn;  // eval_cost 2 on entry
    struct row {
        double bound;
        int done;
        double cost;
    } table[] = {
        {total, 1, total},   {total + 0.75, 1, total},  // the fraction is not carried
        {total - 1, 0, 2.5},                            // stops: eval_cost as on entry
        {3.9, 0, 2.5},                                  // stops at the first field
        {-0.5, 0, 2.5},      {EVAL_NO_BOUND, 1, total},
    };
    for (const row& r : table) {
        eval_bound = r.bound;
        eval_cost = 2.5;  // truncated to 2 on entry
        unpacked_ins_cost_fixed(1, 4, 0);
        EXPECT_EQ(eval_done, r.done) << r.bound;
        EXPECT_EQ(eval_cost, r.cost) << r.bound;
    }
    // A Sankoff character whose sets intersect costs nothing, whatever its rows hold.
    st.rows.put(pem[4].set[3], ks, 0x3);
    eval_bound = EVAL_NO_BOUND;
    eval_cost = 0;
    unpacked_ins_cost_fixed(1, 4, 0);
    EXPECT_EQ(eval_cost, 2);
}

TEST(UnpackedInsCost, ContinuousLimits) {
    block_sizes b;
    b.cont = 1;
    unpacked_state st(b, NODES, false, 9);
    auto iv = [](uint32_t lo, uint32_t hi) { return lo | (hi << 16); };
    contcodes[0].weight = 1;
    struct row {
        const char* what;
        uint32_t clip, end1, end2;
        int weight;
        double cost_in, bound;
        int done_fixed, done_three;
        double cost_fixed, cost_three;
    } table[] = {
        // Best 10, no tolerance: one thousandth fails the prepared member only.
        {"one thousandth", iv(2001, 2001), iv(1000, 2000), iv(1000, 2000), 1, 10, 10.999, 0, 1, 0,
         10.001},
        {"within the limit", iv(2500, 2600), iv(1000, 2000), iv(1000, 2000), 2, 10, 12.5, 1, 1, 11,
         11},
        {"past the limit", iv(2500, 2600), iv(1000, 2000), iv(1000, 2000), 2, 10, 11.9, 0, 0, 0, 0},
        {"cost already past", iv(2001, 2001), iv(1000, 2000), iv(1000, 2000), 1, 11, 11.5, 0, 0, 0,
         0},
        {"no bound", iv(60000, 60000), iv(0, 0), iv(0, 0), 3, 10, EVAL_NO_BOUND, 1, 1, 190, 190},
        // Between the two branches: free for the pair, 3 thousandths against the first.
        {"between branches", iv(5, 6), iv(1, 2), iv(9, 10), 1, 0, EVAL_NO_BOUND, 1, 1, 0.003, 0},
        {"below both", iv(5, 6), iv(9, 10), iv(8, 12), 1, 0, EVAL_NO_BOUND, 1, 1, 0.003, 0.002},
    };
    for (const row& r : table) {
        contcodes[0].weight = r.weight;
        contmat[1].set[0][0] = r.clip;
        contmat[4].set[2][0] = r.end1;
        contmat[5].set[2][0] = r.end2;
        eval_bound = r.bound;
        eval_cost = r.cost_in;
        unpacked_ins_cost_fixed(1, 4, 0);
        EXPECT_EQ(eval_done, r.done_fixed) << r.what;
        if (r.done_fixed) {
            EXPECT_NEAR(eval_cost, r.cost_fixed, 1e-9) << r.what;
        }
        eval_cost = r.cost_in;
        unpacked_ins_cost(1, 4, 5);
        EXPECT_EQ(eval_done, r.done_three) << r.what;
        if (r.done_three) {
            EXPECT_NEAR(eval_cost, r.cost_three, 1e-9) << r.what;
        }
    }
    // The prepared member keeps whole thousandths of the cost it starts from.
    contcodes[0].weight = 1;
    contmat[1].set[0][0] = iv(2001, 2001);
    contmat[4].set[2][0] = iv(1000, 2000);
    eval_bound = EVAL_NO_BOUND;
    eval_cost = 1.0004;
    unpacked_ins_cost_fixed(1, 4, 0);
    EXPECT_NEAR(eval_cost, 1.001, 1e-12);
}

TEST(UnpackedInsCost, ImpliedSankoffGainUsesKonkAndThePresplitCount) {
    block_sizes b;
    b.san32 = 1;
    unpacked_state st(b, NODES, true, 11);
    const int ks = unpacked_state::san_slot(0);
    indcc_rec& r = indcc[ks];
    r.weight = 3;
    r.set_code = 2;  // least cost
    r.steps = 0;
    r.asymmetric = 1;
    // The join costs exactly 2: clipped side only state 0, other side only state 1.
    std::vector<int32_t> cm(25, 2);
    for (int i = 0; i < 5; ++i) cm[static_cast<size_t>(i * 6)] = 0;
    r.costs = cm.data();
    r.states = 5;
    r.cost_stride = 5;
    for (int s = 0; s < 5; ++s) {
        wkcostmat[1].row[0][0][s] = wkcostmat[1].row[3][0][s] = s == 0 ? 0 : 32700;
        wkcostmat[4].row[2][0][s] = s == 1 ? 0 : 32700;
    }
    st.rows.put(pem[1].set[0], ks, 0x1);
    st.rows.put(pem[1].set[4], ks, 0x1);
    st.rows.put(pem[4].set[3], ks, 0x2);
    eval_bound = EVAL_NO_BOUND;
    eval_cost = 0;
    unpacked_ins_cost_iw_fixed(1, 4, 0);
    EXPECT_NEAR(eval_cost, 3 * 1 / (1 + konk), 1e-12);
    // While in a search an asymmetric slot counts from its steps before the clip.
    int32_t before = 2;
    numpist = &before;
    engine_in_search = 1;
    eval_cost = 0;
    unpacked_ins_cost_iw_fixed(1, 4, 0);
    EXPECT_NEAR(eval_cost, 3 * (2 / (2 + konk) - 1 / (1 + konk)), 1e-12);
    engine_in_search = 0;
}

}  // namespace
}  // namespace zem::test
