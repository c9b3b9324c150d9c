// The down-pass of one node. Plan: the Fitch step of single fields of the 2- and 4-bit blocks;
// the five packed members against a field-by-field reference over random rows of odd and even
// block sizes (sets [0] and [2], steps, step counters, fusing records, set [2] left alone by
// the fusing member), at every kernel level the processor runs; the fusing flag; the unpacked-block
// members on 16- and 32-bit fields (odd 16-bit count), Sankoff characters (a zero-cost state
// outside the intersection, the outgroup's states at the root, the pad slot after an odd Sankoff
// 16-bit block, the look-down total) and continuous intervals (touching and apart); and the root's
// starting rows.
#include "engine/kernels.h"
#include "engine/scoring.h"
#include "packed_rows_fixture.h"
#include <gtest/gtest.h>
#include <random>
#include <string>

using namespace zem;

namespace {

using test::block_sizes;
using test::packed_rows;

// Nodes 0-2 terminals; 3 = (0, 1); 4 = (3, 2).
void small_tree(int& inner, int& top) {
    lef[3] = 0, rig[3] = 1;
    lef[4] = 3, rig[4] = 2;
    inner = 3, top = 4;
}

TEST(DownpassNode, FitchStepOfSingleFields) {
    packed_rows p(block_sizes{.n2 = 1, .n4 = 1}, 5);
    int inner, top;
    small_tree(inner, top);
    struct row {
        int slot;
        uint32_t a, b, set0, set2;
        int steps;
    };
    const row cases[] = {
        {0, 0b01, 0b10, 0b11, 0b11, 1},          {5, 0b11, 0b10, 0b10, 0b11, 0},
        {15, 0b10, 0b10, 0b10, 0b10, 0},         {16, 0b0011, 0b1100, 0b1111, 0b1111, 1},
        {19, 0b0011, 0b0110, 0b0010, 0b0111, 0}, {23, 0b1000, 0b0001, 0b1001, 0b1111, 1},
    };
    for (const row& c : cases) {
        SCOPED_TRACE(c.slot);
        for (int w = 0; w < char_cells; ++w) p.row(0, 0)[w] = p.row(1, 0)[w] = ~0u;
        p.put(p.row(0, 0), c.slot, c.a);
        p.put(p.row(1, 0), c.slot, c.b);
        EXPECT_EQ(downpass_node(inner), c.steps);
        EXPECT_EQ(p.get(p.row(inner, 0), c.slot), c.set0);
        EXPECT_EQ(p.get(p.row(inner, 2), c.slot), c.set2);
        // Every other field stays the whole field.
        for (int s = 0; s < p.packed_slots(); ++s) {
            if (s == c.slot) continue;
            ASSERT_EQ(p.get(p.row(inner, 0), s), s < 16 ? 3u : 15u);
        }
    }
}

// What one node's down-pass should give, field by field.
struct reference_node {
    std::vector<uint32_t> set0, set2;
    std::vector<int> empty;  // slots with disjoint children
};
reference_node reference(const packed_rows& p, int n) {
    reference_node r;
    r.set0.assign(static_cast<size_t>(char_cells), 0);
    r.set2.assign(static_cast<size_t>(char_cells), 0);
    const uint32_t* a = pem[lef[n]].set[0];
    const uint32_t* b = pem[rig[n]].set[0];
    for (int s = 0; s < p.packed_slots(); ++s) {
        const uint32_t fa = p.get(a, s), fb = p.get(b, s), x = fa & fb;
        const int width = p.where(s).width;
        const uint32_t full = packed_rows::mask(width);
        p.put(r.set0.data(), s, x ? x : width == 2 ? full : (fa | fb));
        p.put(r.set2.data(), s, x || width == 2 ? (fa | fb) : full);
        if (!x) r.empty.push_back(s);
    }
    return r;
}

TEST(DownpassNode, MembersAgreeWithAFieldByFieldReference) {
    const int saved_level = kernel_level;
    for (int level = 0; level < KL_NUM; ++level) {
        if (!set_kernel_level(level)) continue;
        SCOPED_TRACE(kernel_level_names[level]);
        const kernel_set& k = kernels_in_use;
        std::mt19937 gen(4141);
        const block_sizes configs[] = {{.n2 = 1},
                                       {.n4 = 1},
                                       {.n8 = 1},
                                       {.n2 = 1, .n4 = 1, .n8 = 1},
                                       {.n2 = 3, .n8 = 2},
                                       {.n4 = 5},
                                       {.n2 = 2, .n4 = 2, .n8 = 2},
                                       {.n2 = 4, .n4 = 3, .n8 = 1},
                                       {.n2 = 16, .n4 = 16, .n8 = 16}};
        for (const block_sizes& bs : configs) {
            packed_rows p(bs, 5);
            int inner, top;
            small_tree(inner, top);
            for (int trial = 0; trial < 40; ++trial) {
                SCOPED_TRACE(testing::Message() << "blocks " << bs.n2 << "/" << bs.n4 << "/"
                                                << bs.n8 << " trial " << trial);
                for (int t = 0; t < 3; ++t) p.randomize(p.row(t, 0), gen);
                for (auto& r : p.rec) r.weight = 1 + gen() % 4, r.steps = gen() % 3;
                for (auto& w : p.wts) w = 1 + gen() % 5;
                for (int node : {inner, top}) {
                    // The children of top are inner's results, so each member runs on both.
                    const reference_node want = reference(p, node);
                    int64_t count = 0, by_word = 0, by_slot = 0;
                    for (int s : want.empty) {
                        ++count;
                        by_word += static_cast<int32_t>(p.wts[p.where(s).word]);
                        by_slot += p.rec[s].weight;
                    }
                    auto check_sets = [&](const char* member) {
                        SCOPED_TRACE(member);
                        for (int w = 0; w < nc8; ++w) {
                            ASSERT_EQ(p.row(node, 0)[w], want.set0[w]) << "word " << w;
                            ASSERT_EQ(p.row(node, 2)[w], want.set2[w]) << "word " << w;
                        }
                    };
                    auto clear_node = [&] {
                        for (int w = 0; w < char_cells; ++w)
                            p.row(node, 0)[w] = p.row(node, 2)[w] = 0x5a5a5a5a;
                    };
                    clear_node();
                    ASSERT_EQ(k.downpass_node(node), count);
                    check_sets("downpass_node");
                    clear_node();
                    ASSERT_EQ(k.downpass_node_wts(node), by_word);
                    check_sets("downpass_node_wts");
                    clear_node();
                    ASSERT_EQ(k.downpass_node_indwts(node), by_slot);
                    check_sets("downpass_node_indwts");

                    std::vector<int32_t> before;
                    for (const auto& r : p.rec) before.push_back(r.steps);
                    clear_node();
                    ASSERT_EQ(k.downpass_node_iw(node), 0);
                    check_sets("downpass_node_iw");
                    for (int s : want.empty) ++before[static_cast<size_t>(s)];
                    for (size_t s = 0; s < before.size(); ++s) ASSERT_EQ(p.rec[s].steps, before[s]);

                    // Fusing: set [0] only, per-slot subtree steps.
                    for (int c : {lef[node], rig[node]})
                        for (int s = 0; s < totnc; ++s)
                            fuse_indsteps[c][s] = static_cast<int>(gen() % 9);
                    clear_node();
                    ASSERT_EQ(k.downpass_node_fuse(node), 0);
                    for (int w = 0; w < nc8; ++w) {
                        ASSERT_EQ(p.row(node, 0)[w], want.set0[w]);
                        ASSERT_EQ(p.row(node, 2)[w], 0x5a5a5a5au);
                    }
                    std::vector<int> is_empty(static_cast<size_t>(p.packed_slots()), 0);
                    for (int s : want.empty) is_empty[static_cast<size_t>(s)] = 1;
                    for (int s = 0; s < p.packed_slots(); ++s)
                        ASSERT_EQ(fuse_indsteps[node][s], fuse_indsteps[lef[node]][s] +
                                                              fuse_indsteps[rig[node]][s] +
                                                              is_empty[static_cast<size_t>(s)]);
                    // Leave the node's sets as the reference made them for the node above.
                    std::copy(want.set0.begin(), want.set0.end(), p.row(node, 0));
                }
            }
        }
    }
    set_kernel_level(saved_level);
}

TEST(DownpassNode, FusingFlagAddsTheLinearMembersStepsToTheNode) {
    packed_rows p(block_sizes{.n2 = 1, .n4 = 1}, 5);
    int inner, top;
    small_tree(inner, top);
    for (int w = 0; w < char_cells; ++w) p.row(0, 0)[w] = p.row(1, 0)[w] = ~0u;
    p.put(p.row(0, 0), 2, 1), p.put(p.row(1, 0), 2, 2);    // one 2-bit step
    p.put(p.row(0, 0), 17, 1), p.put(p.row(1, 0), 17, 4);  // one 4-bit step
    p.rec[2].weight = 3, p.rec[17].weight = 5;
    p.wts[0] = 2, p.wts[1] = 7;
    fuse_steps[inner] = 100;
    EXPECT_EQ(downpass_node(inner), 2);
    EXPECT_EQ(fuse_steps[inner], 100);
    prepare_fusing = 1;
    EXPECT_EQ(downpass_node(inner), 2);
    EXPECT_EQ(downpass_node_wts(inner), 9);
    EXPECT_EQ(downpass_node_indwts(inner), 8);
    EXPECT_EQ(downpass_node_iw(inner), 0);
    EXPECT_EQ(fuse_steps[inner], 119);
}

// ---------------------------------------------------------------------------------------
// Unpacked blocks while fusing steps are prepared

class UnpackedFuse : public ::testing::Test {
protected:
    // Sets every unpacked field of the three terminals to the whole field.
    static void whole_terminals(packed_rows& p) {
        for (int t = 0; t < 5; ++t)
            for (int w = nc8; w < char_cells; ++w) p.row(t, 0)[w] = ~0u;
    }
};

TEST_F(UnpackedFuse, SixteenAndThirtyTwoBitFields) {
    packed_rows p(block_sizes{.n2 = 1, .n16 = 3, .n32 = 2}, 5);
    int inner, top;
    small_tree(inner, top);
    whole_terminals(p);
    const int f16 = num_packed_chars, f32 = num_packed_chars + 4;
    EXPECT_EQ(f32, 20);
    // 16-bit field 0 disjoint, field 2 (the last, beside the pad) disjoint, 32-bit field 1
    // disjoint; weights 2, 3 and 5.
    p.put(p.row(0, 0), f16, 0x1), p.put(p.row(1, 0), f16, 0x6);
    p.put(p.row(0, 0), f16 + 1, 0x3), p.put(p.row(1, 0), f16 + 1, 0x6);
    p.put(p.row(0, 0), f16 + 2, 0x8000), p.put(p.row(1, 0), f16 + 2, 0x1);
    p.put(p.row(0, 0), f32 + 1, 0x10), p.put(p.row(1, 0), f32 + 1, 0x100);
    p.rec[f16].weight = 2, p.rec[f16 + 2].weight = 3, p.rec[f32 + 1].weight = 5;
    fuse_indsteps[0][f16] = 4, fuse_indsteps[1][f16] = 6;
    fuse_indsteps[0][f16 + 1] = 1;

    EXPECT_EQ(downpass_node_unpacked_fuse(inner), 10);
    EXPECT_EQ(p.get(p.row(inner, 0), f16), 0x7u);
    EXPECT_EQ(p.get(p.row(inner, 0), f16 + 1), 0x2u);
    EXPECT_EQ(p.get(p.row(inner, 0), f16 + 2), 0x8001u);
    EXPECT_EQ(p.get(p.row(inner, 0), f32), ~0u);
    EXPECT_EQ(p.get(p.row(inner, 0), f32 + 1), 0x110u);
    EXPECT_EQ(p.rec[f16].steps, 1);
    EXPECT_EQ(p.rec[f16 + 1].steps, 0);
    EXPECT_EQ(p.rec[f16 + 2].steps, 1);
    EXPECT_EQ(p.rec[f32 + 1].steps, 1);
    EXPECT_EQ(fuse_indsteps[inner][f16], 11);
    EXPECT_EQ(fuse_indsteps[inner][f16 + 1], 1);
    EXPECT_EQ(fuse_indsteps[inner][f32 + 1], 1);
    EXPECT_EQ(fuse_steps[inner], 0);

    // The other weightings: same sets and result, counters alone, the node's fusing steps.
    fuse_steps[inner] = 7;
    EXPECT_EQ(downpass_node_unpacked_fusetot(inner), 10);
    EXPECT_EQ(p.get(p.row(inner, 0), f16 + 2), 0x8001u);
    EXPECT_EQ(p.rec[f16].steps, 1);
    EXPECT_EQ(fuse_steps[inner], 17);
}

// Sankoff character k of the fixture: states, costs (row-major, from ancestor state to
// descendant state) and the slot's weight.
void sankoff_character(packed_rows& p, int k, int states, const std::vector<int32_t>& costs,
                       int weight, std::vector<std::vector<int32_t>>& keep) {
    keep.push_back(costs);
    const int slot = k < ncsan16 ? belowsan + k : belowsan + ncsan16 + ncsan16 % 2 + k - ncsan16;
    indcc_rec& r = p.rec[static_cast<size_t>(slot)];
    r.costs = keep.back().data();
    r.cost_stride = states;
    r.states = static_cast<uint8_t>(states);
    r.weight = weight;
}

// A terminal observing the given states: its set and its cost row.
void observe(packed_rows& p, int t, int k, int states, uint32_t set) {
    const int slot = k < ncsan16 ? belowsan + k : belowsan + ncsan16 + ncsan16 % 2 + k - ncsan16;
    p.put(p.row(t, 0), slot, set);
    for (int s = 0; s < states; ++s) wkcostmat[t].row[0][k][s] = set >> s & 1 ? 0 : 32700;
}

std::vector<int32_t> cost_row(int node, int row, int k, int states) {
    return std::vector<int32_t>(wkcostmat[node].row[row][k], wkcostmat[node].row[row][k] + states);
}

TEST_F(UnpackedFuse, SankoffCharacters) {
    // One Sankoff 16-bit character (then the pad slot) and two 32-bit ones.
    packed_rows p(block_sizes{.n2 = 1, .san16 = 1, .san32 = 2}, 5);
    int inner, top;
    small_tree(inner, top);
    whole_terminals(p);
    ntax = 3;
    std::vector<std::vector<int32_t>> keep;
    keep.reserve(4);
    const std::vector<int32_t> linear = {0, 1, 2, 1, 0, 1, 2, 1, 0};
    // Going from 0 to 1 is free (and back costs 3): a state outside the children's common
    // state can cost nothing.
    const std::vector<int32_t> lopsided = {0, 0, 2, 3, 0, 1, 2, 1, 0};
    sankoff_character(p, 0, 3, linear, 2, keep);
    sankoff_character(p, 1, 3, lopsided, 3, keep);
    sankoff_character(p, 2, 3, linear, 4, keep);
    const int slot1 = belowsan + 2, slot2 = belowsan + 3;
    for (int t = 0; t < 3; ++t)
        for (int k = 0; k < 3; ++k) observe(p, t, k, 3, 0b111);
    observe(p, 0, 0, 3, 0b001), observe(p, 1, 0, 3, 0b100);  // {0} and {2}: 2 steps
    observe(p, 0, 1, 3, 0b010), observe(p, 1, 1, 3, 0b010);  // {1} and {1}: free, {0, 1}
    observe(p, 0, 2, 3, 0b001), observe(p, 1, 2, 3, 0b010);  // {0} and {1}: 1 step
    fuse_indsteps[0][slot2] = 2, fuse_indsteps[1][slot2] = 3;

    EXPECT_EQ(downpass_node_unpacked_fuse(inner), 2 * 2 + 0 + 4 * 1);
    EXPECT_EQ(p.get(p.row(inner, 0), belowsan), 0b111u);
    EXPECT_EQ(cost_row(inner, 0, 0, 3), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(p.get(p.row(inner, 0), slot1), 0b011u);
    EXPECT_EQ(cost_row(inner, 0, 1, 3), (std::vector<int32_t>{0, 0, 2}));
    EXPECT_EQ(p.get(p.row(inner, 0), slot2), 0b011u);
    EXPECT_EQ(cost_row(inner, 0, 2, 3), (std::vector<int32_t>{0, 0, 2}));
    EXPECT_EQ(p.rec[belowsan].steps, 2);
    EXPECT_EQ(p.rec[belowsan + 1].steps, 0);  // the pad slot
    EXPECT_EQ(p.rec[slot1].steps, 0);
    EXPECT_EQ(p.rec[slot2].steps, 1);
    EXPECT_EQ(fuse_indsteps[inner][belowsan], 2);
    EXPECT_EQ(fuse_indsteps[inner][slot2], 6);

    // The other weightings leave the counters alone.
    EXPECT_EQ(downpass_node_unpacked_fusetot(inner), 8);
    EXPECT_EQ(p.rec[belowsan].steps, 2);
    EXPECT_EQ(fuse_steps[inner], 8);
}

TEST_F(UnpackedFuse, AncestralStatesAtTheRoot) {
    packed_rows p(block_sizes{.san32 = 1}, 5);
    whole_terminals(p);
    ntax = 3;  // node 3 is the root; its children here are terminals 1 and 2
    lef[3] = 1, rig[3] = 2;
    std::vector<std::vector<int32_t>> keep;
    sankoff_character(p, 0, 3, {0, 1, 2, 1, 0, 1, 2, 1, 0}, 2, keep);
    p.rec[belowsan].asymmetric = p.rec[belowsan].ancestral = 1;
    observe(p, 1, 0, 3, 0b001), observe(p, 2, 0, 3, 0b001);
    struct row {
        uint32_t outgroup, set;
        int steps;
        std::vector<int32_t> costs;
    };
    const row cases[] = {
        // The cheapest state is not the outgroup's: the root pays for state 2, the others stay
        // impossible.
        {0b100, 0b100, 2 * 4, {32700, 32700, 0}},
        // The outgroup allows the cheapest state: the others become impossible.
        {0b101, 0b001, 0, {0, 32700, 4}},
        {0b111, 0b001, 0, {0, 2, 4}},
    };
    for (const row& c : cases) {
        SCOPED_TRACE(c.outgroup);
        p.put(p.row(0, 0), belowsan, c.outgroup);
        EXPECT_EQ(downpass_node_unpacked_fusetot(3), c.steps);
        EXPECT_EQ(p.get(p.row(3, 0), belowsan), c.set);
        EXPECT_EQ(cost_row(3, 0, 0, 3), c.costs);
    }
    // Away from the root the mark changes nothing.
    lef[4] = 1, rig[4] = 2;
    EXPECT_EQ(downpass_node_unpacked_fusetot(4), 0);
    EXPECT_EQ(cost_row(4, 0, 0, 3), (std::vector<int32_t>{0, 2, 4}));
}

TEST_F(UnpackedFuse, LookDownCostsAddUpDuringASearch) {
    packed_rows p(block_sizes{.san32 = 1}, 5);
    int inner, top;
    small_tree(inner, top);
    whole_terminals(p);
    ntax = 3;
    std::vector<std::vector<int32_t>> keep;
    sankoff_character(p, 0, 2, {0, 1, 1, 0}, 1, keep);
    for (int t = 0; t < 3; ++t) observe(p, t, 0, 2, 0b11);
    lookdn_cost[0] = 3, lookdn_cost[1] = 4, lookdn_cost[inner] = -1;
    have_asymmetric = 1;
    engine_in_search = 0;
    downpass_node_unpacked_fusetot(inner);
    EXPECT_EQ(lookdn_cost[inner], -1);
    engine_in_search = 1;
    downpass_node_unpacked_fusetot(inner);
    EXPECT_EQ(lookdn_cost[inner], 7);
}

uint32_t interval(uint32_t lo, uint32_t hi) { return lo | hi << 16; }

TEST_F(UnpackedFuse, ContinuousIntervals) {
    packed_rows p(block_sizes{.n2 = 1, .cont = 3}, 5);
    int inner, top;
    small_tree(inner, top);
    contcodes[0].weight = 2, contcodes[2].weight = 3;
    // Touching, apart (left above right), apart (right above left).
    contmat[0].set[0][0] = interval(1000, 2000), contmat[1].set[0][0] = interval(2000, 3000);
    contmat[0].set[0][1] = interval(5000, 6000), contmat[1].set[0][1] = interval(1000, 2000);
    contmat[0].set[0][2] = interval(0, 500), contmat[1].set[0][2] = interval(750, 900);
    contfuse_steps[0] = 1.5, contfuse_steps[1] = 0.25;
    contfuse_indsteps[0][1] = 10, contfuse_indsteps[1][1] = 20;
    continuous_length = 0;

    EXPECT_EQ(downpass_node_unpacked_fuse(inner), 0);
    EXPECT_EQ(contmat[inner].set[0][0], interval(2000, 2000));
    EXPECT_EQ(contmat[inner].set[0][1], interval(2000, 5000));
    EXPECT_EQ(contmat[inner].set[0][2], interval(500, 750));
    EXPECT_EQ(contcodes[0].steps, 0);
    EXPECT_EQ(contcodes[1].steps, 3000);
    EXPECT_EQ(contcodes[2].steps, 250);
    EXPECT_EQ(contfuse_indsteps[inner][1], 3030);
    EXPECT_EQ(contfuse_indsteps[inner][2], 250);
    // Weighted: 3000 + 3 x 250 = 3750 thousandths.
    EXPECT_DOUBLE_EQ(contfuse_steps[inner], 1.75 + 3.75);
    EXPECT_EQ(continuous_length, 0);

    EXPECT_EQ(downpass_node_unpacked_fusetot(inner), 0);
    EXPECT_EQ(contcodes[1].steps, 3000);
    EXPECT_DOUBLE_EQ(contfuse_steps[inner], 1.75 + 3.75);
    EXPECT_DOUBLE_EQ(continuous_length, 3750);
}

TEST(SankoffRootSetup, CopiesTheRootsDownPassValues) {
    packed_rows p(block_sizes{.n2 = 1, .san16 = 1, .san32 = 1, .cont = 2}, 5);
    ntax = 3;
    std::vector<std::vector<int32_t>> keep;
    sankoff_character(p, 0, 2, {0, 1, 1, 0}, 1, keep);
    sankoff_character(p, 1, 4, std::vector<int32_t>(16, 1), 1, keep);
    for (int k = 0; k < 2; ++k)
        for (int s = 0; s < 32; ++s) wkcostmat[3].row[1][k][s] = -7;
    wkcostmat[3].row[0][0][0] = 5, wkcostmat[3].row[0][0][1] = 0;
    for (int s = 0; s < 4; ++s) wkcostmat[3].row[0][1][s] = 10 + s;
    contmat[3].set[0][0] = interval(1, 2), contmat[3].set[0][1] = interval(3, 4);
    sankoff_root_setup();
    EXPECT_EQ(cost_row(3, 1, 0, 3), (std::vector<int32_t>{5, 0, -7}));
    EXPECT_EQ(cost_row(3, 1, 1, 5), (std::vector<int32_t>{10, 11, 12, 13, -7}));
    EXPECT_EQ(contmat[3].set[1][0], interval(1, 2));
    EXPECT_EQ(contmat[3].set[1][1], interval(3, 4));
}

}  // namespace
