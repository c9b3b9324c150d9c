// Packing the matrix. Plan: small matrices of every class packed and read back field by field
// (unpacking a row gives the cells again, pad fields hold the all-states value, odd state
// counts and character counts that are not a multiple of the word size); the class chosen by
// the number of present states; additive characters as binary fields; leftover moves between
// blocks; weight classes with copies, and the fall-back to individual weights; Sankoff
// characters of uniform cost packed as nonadditive with their weight scaled and restored, and
// true Sankoff characters with their cost rows; constant characters and uninformative states in
// step_lag; the stored trees renumbered; the refusals; and one down-pass node of the 2-bit block
// against the unpacked sets.
#include "data/costs.h"
#include "engine/packed.h"
#include "fullopt_support.h"
#include <bit>

using namespace zem;

namespace {

class Pack : public test::FullOptBase {
protected:
    void SetUp() override {
        FullOptBase::SetUp();
        send_to_base = 0;
        user_wants_ands = 0;
        use_alt_bit_searches = 0;
        mem_slack_for_sectors = 0;
        outgroup = 0;
    }
    void TearDown() override {
        ram_reset_low();
        ram_reset_high();
        user_wants_ands = 0;
        FullOptBase::TearDown();
    }
    // Rows from columns: column c lists the cells of every taxon (one character each).
    static void matrix(const std::vector<std::string>& columns, int width = 2) {
        discrete(test::columns_text(columns), width);
    }
    // A column of n taxa cycling through the given states.
    static std::string cycle(const std::string& states, int n) {
        std::string s;
        for (int t = 0; t < n; ++t) s += states[static_cast<size_t>(t) % states.size()];
        return s;
    }
    // The error message without the blank the error exit ends it with.
    static std::string pack(int renumber = 0) {
        std::string m = failure([&] { pack_data(0, renumber ? 0 : 1); });
        while (!m.empty() && m.back() == ' ') m.pop_back();
        return m;
    }
    // The slots of a character.
    static std::vector<int> slots_of(int c) {
        std::vector<int> s;
        for (int i = 0; i < totnc; ++i)
            if (indcc[i].character == c) s.push_back(i);
        return s;
    }
    // A nonadditive field back as the character's states (MISSING for all-states).
    static uint32_t decode_nonadditive(int c, int slot, uint32_t v) {
        if (v == armiss[slot_class(slot)]) return MISSING;
        uint32_t present = charcodes[c].states_present, set = 0;
        for (int code = 0; present; ++code) {
            uint32_t low = present & (~present + 1);
            present &= ~low;
            if ((v >> code) & 1u) set |= low;
        }
        return set;
    }
    // An additive character's binary fields back as a range of states.
    static uint32_t decode_additive(int c, int t) {
        std::vector<int> s = slots_of(c);
        int lo = std::countr_zero(charcodes[c].states_present), ones = 0, both = 0;
        bool all = true;
        for (int slot : s) {
            uint32_t v = packed_field(pembas[t].set[0], slot);
            if (v != armiss[slot_class(slot)]) all = false;
            if (v == 2) ++ones;
            if (v == 3) ++both;
        }
        if (all) return MISSING;
        uint32_t present = charcodes[c].states_present;
        int span = 31 - std::countl_zero(present) - lo;
        int copies = static_cast<int>(s.size()) / span;
        ones /= copies;
        both /= copies;
        uint32_t set = 0;
        for (int d = ones; d <= ones + both; ++d) set |= 1u << (lo + d);
        return set;
    }
    static uint32_t cell(int t, int c) { return cell_at(backfrompack[t], c); }
};

TEST_F(Pack, NonadditiveClassesFollowThePresentStates) {
    const int n = 20;
    // 26 two-state characters (more than one 2-bit word), four of three or four states (0/3/7
    // among them), one of five states and one of nine: too many 4-bit leftovers to move up.
    std::vector<std::string> cols;
    for (int i = 0; i < 26; ++i) cols.push_back(cycle(i % 2 ? "01" : "10", n));
    cols[3][5] = '?';
    for (const char* s : {"037", "0123", "012", "037"}) cols.push_back(cycle(s, n));
    cols.push_back(cycle("01234", n));
    cols.push_back(cycle("012345678", n));
    cols[31][18] = '?';
    matrix(cols);
    ASSERT_EQ(pack(), "");
    EXPECT_EQ(ntax, n);
    EXPECT_EQ(hinod, 2 * n - 1);
    EXPECT_EQ(nc2cells, 2);
    EXPECT_EQ(nc4cells, 1);
    EXPECT_EQ(nc8cells, 1);
    EXPECT_EQ(nc32, 1);
    EXPECT_EQ(nc2, 2);
    EXPECT_EQ(nc4, 3);
    EXPECT_EQ(nc8, 4);
    EXPECT_EQ(type32shift, 4);
    EXPECT_EQ(char_cells, 5);
    EXPECT_EQ(totnc, 32 + 8 + 4 + 1);
    EXPECT_EQ(num_packed_chars, 44);
    EXPECT_EQ(have_unpacked, 1);
    EXPECT_EQ(uniform_weights, 1);
    EXPECT_EQ(step_lag, 0);
    const int want_class[] = {0, 1, 1, 1, 1, 2, 4};
    for (int c = 25; c < 32; ++c) EXPECT_EQ(slot_class(slots_of(c).at(0)), want_class[c - 25]);
    for (int c = 0; c < nc; ++c) {
        std::vector<int> s = slots_of(c);
        ASSERT_EQ(s.size(), 1u) << c;
        for (int t = 0; t < ntax; ++t) {
            uint32_t v = packed_field(pembas[t].set[0], s[0]);
            EXPECT_EQ(decode_nonadditive(c, s[0], v), cell(t, c)) << c << " " << t;
        }
    }
    // Pad fields of the 2-bit block's last word and of the 4- and 8-bit words: all states.
    for (int t = 0; t < ntax; ++t) {
        EXPECT_EQ(pembas[t].set[0][1] >> 20, 0xfffu);
        EXPECT_EQ(pembas[t].set[0][2] >> 16, 0xffffu);
        EXPECT_EQ(pembas[t].set[0][3] >> 8, 0xffffffu);
    }
    for (int w = 0; w < 4; ++w) EXPECT_EQ(globwts[w], 1u);
    EXPECT_EQ(globwts[4], 0u);
    // The slot records: minimum steps of the 4-bit character (three states) and pad slots.
    EXPECT_EQ(indcc[slots_of(26)[0]].min_steps, 2);
    EXPECT_EQ(indcc[slots_of(0)[0]].min_steps, 1);
    for (int s : {26, 31, 36, 39, 41, 43}) EXPECT_EQ(indcc[s].character, -1) << s;
}

TEST_F(Pack, LeftoverTwoBitCharacterMovesToTheFourBitBlock) {
    const int n = 8;
    std::vector<std::string> cols;
    for (int i = 0; i < 17; ++i) cols.push_back(cycle("01", n));
    for (int i = 0; i < 7; ++i) cols.push_back(cycle("012", n));
    matrix(cols);
    ASSERT_EQ(pack(), "");
    EXPECT_EQ(nc2cells, 1);
    EXPECT_EQ(nc4cells, 1);
    EXPECT_EQ(char_cells, 2);
    EXPECT_EQ(slot_class(slots_of(16)[0]), PC_4BIT);
    EXPECT_EQ(slot_class(slots_of(15)[0]), PC_2BIT);
    for (int t = 0; t < ntax; ++t)
        EXPECT_EQ(decode_nonadditive(16, slots_of(16)[0],
                                     packed_field(pembas[t].set[0], slots_of(16)[0])),
                  cell(t, 16));
}

TEST_F(Pack, SixtyFourBitSearchesPadTheBlocksToEvenWords) {
    use_alt_bit_searches = 1;
    std::vector<std::string> cols;
    for (int i = 0; i < 12; ++i) cols.push_back(cycle("01", 6));
    cols.push_back(cycle("012", 6));
    matrix(cols);
    ASSERT_EQ(pack(), "");
    EXPECT_EQ(nc2cells, 2);
    EXPECT_EQ(nc4cells, 2);
    EXPECT_EQ(nc8cells, 0);
    EXPECT_EQ(nc4, 4);
    EXPECT_EQ(nc2_64, 1);
    EXPECT_EQ(nc4_64, 2);
    EXPECT_EQ(nc8_64, 2);
    EXPECT_EQ(char_cells, 4);
    EXPECT_EQ(slot_class(slots_of(12)[0]), PC_4BIT);
    EXPECT_EQ(slots_of(12)[0], 32);
}

TEST_F(Pack, AdditiveCharacterTakesOneFieldPerStepOfItsRange) {
    const int n = 9;
    matrix({cycle("015", n), cycle("0123", n), cycle("01", n)});
    charcodes[0].additive = 1;
    charcodes[1].additive = 1;
    set_cell_at(4, 1, 0x3);  // [01]
    set_cell_at(5, 1, MISSING);
    changed();
    ASSERT_EQ(pack(), "");
    EXPECT_EQ(slots_of(0).size(), 5u);
    EXPECT_EQ(slots_of(1).size(), 3u);
    for (int c = 0; c < 2; ++c)
        for (int t = 0; t < ntax; ++t)
            EXPECT_EQ(decode_additive(c, t), cell(t, c)) << c << " " << t;
    for (int s : slots_of(0)) EXPECT_EQ(indcc[s].min_steps, 1);
}

TEST_F(Pack, UninformativeStatesGoToStepLag) {
    // Character 0 nonadditive: state 2 once (taxon 3); character 1 additive 0-1-2-3 with 2 and
    // 3 once (taxa 4 and 5); character 2 constant; character 3 informative.
    matrix({"001211", "001123", "111111", "010101"});
    charcodes[1].additive = 1;
    charcodes[0].weight = 3;
    charcodes[1].weight = 2;
    charcodes[2].weight = 5;
    changed();
    ASSERT_EQ(pack(), "");
    // Constant character: weight x minimum (0). Nonadditive singleton: its weight (3).
    // Additive 3 alone becomes 2: weight x one step (2).
    EXPECT_EQ(step_lag, 3 + 2);
    int t3 = gotopack[3], t4 = gotopack[4], t5 = gotopack[5];
    EXPECT_EQ(packed_field(pembas[t3].set[0], slots_of(0)[0]), armiss[slot_class(slots_of(0)[0])]);
    EXPECT_EQ(uninf_states[1], 0x8);    // only the extreme state goes; the inner 2 stays
    EXPECT_EQ(slots_of(1).size(), 4u);  // two fields, two copies of weight 1 (weight classes)
    EXPECT_EQ(indcc[slots_of(1)[0]].weight, 1);
    EXPECT_EQ(decode_additive(1, t4), 0x4u);
    EXPECT_EQ(decode_additive(1, t5), 0x4u);
    EXPECT_EQ(slots_of(2).size(), 0u);
}

TEST_F(Pack, AllConstantCharactersPackToNothing) {
    matrix({"0000", "1111", "0100"});
    charcodes[2].weight = 4;
    changed();
    ASSERT_EQ(pack(), "");
    EXPECT_EQ(char_cells, 0);
    EXPECT_EQ(totnc, 0);
    EXPECT_EQ(step_lag, 4);  // one step of the third character, weight 4
}

TEST_F(Pack, WeightClassesTakeCopiesIntoALighterClass) {
    const int n = 6;
    std::vector<std::string> cols;
    for (int i = 0; i < 23; ++i) cols.push_back(cycle(i % 2 ? "01" : "0011", n));
    matrix(cols);
    for (int c = 20; c < 23; ++c) charcodes[c].weight = 2;
    changed();
    ASSERT_EQ(pack(), "");
    EXPECT_EQ(store_individual_weights, 0);
    EXPECT_EQ(uniform_weights, 0);
    EXPECT_EQ(nc2cells, 2);  // 20 + 6 fields of weight 1
    for (int c = 20; c < 23; ++c) {
        std::vector<int> s = slots_of(c);
        ASSERT_EQ(s.size(), 2u);
        for (int slot : s) EXPECT_EQ(indcc[slot].weight, 1);
        for (int t = 0; t < ntax; ++t)
            for (int slot : s)
                EXPECT_EQ(decode_nonadditive(c, slot, packed_field(pembas[t].set[0], slot)),
                          cell(t, c));
    }
    EXPECT_EQ(globwts[0], 1u);
    EXPECT_EQ(globwts[1], 1u);
}

TEST_F(Pack, WeightClassesThatWasteWordsFallBackToIndividualWeights) {
    const int n = 6;
    // Three 3-state characters of weights 2, 3 and 5: three words for one of plain packing.
    matrix({cycle("012", n), cycle("012", n), cycle("012", n)});
    const uint32_t want[] = {2, 3, 5};
    for (int c = 0; c < 3; ++c) charcodes[c].weight = want[c];
    changed();
    ASSERT_EQ(pack(), "");
    EXPECT_EQ(store_individual_weights, 1);
    EXPECT_EQ(nc4cells, 1);
    EXPECT_EQ(char_cells, 1);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(indcc[slots_of(c).at(0)].weight, static_cast<int>(want[c]));
}

TEST_F(Pack, WeightClassesStartEveryWeightOnAFreshWord) {
    const int n = 6;
    std::vector<std::string> cols;
    for (int i = 0; i < 21; ++i) cols.push_back(cycle("01", n));
    matrix(cols);
    for (int c = 16; c < 21; ++c) charcodes[c].weight = 5;  // 16 of weight 1, 5 of weight 5
    changed();
    ASSERT_EQ(pack(), "");
    // Three weight-5 characters become five copies of weight 1 (31 fields, two words); the
    // other two keep a word of their own: 100 * 2 / 3 = 66, so weight classes are kept.
    EXPECT_EQ(store_individual_weights, 0);
    EXPECT_EQ(nc2cells, 3);
    EXPECT_EQ(slots_of(16), (std::vector<int>{16, 17, 18, 19, 20}));
    EXPECT_EQ(slots_of(19), (std::vector<int>{32}));
    EXPECT_EQ(slots_of(20), (std::vector<int>{33}));
    EXPECT_EQ(indcc[32].weight, 5);
    EXPECT_EQ(globwts[0], 1u);
    EXPECT_EQ(globwts[1], 1u);
    EXPECT_EQ(globwts[2], 5u);
    for (int t = 0; t < ntax; ++t) EXPECT_EQ(pembas[t].set[0][1] >> 30, 3u);  // the unused slot
}

TEST_F(Pack, UniformCostSankoffIsNonadditiveWithScaledWeight) {
    const int n = 6;
    matrix({cycle("012", n), cycle("012", n), cycle("01", n)});
    for (int c = 0; c < 2; ++c) {
        charcodes[c].sankoff = 1;
        for (int i = 0; i < maxstate; ++i)
            for (int j = 0; j < maxstate; ++j) cost_of(c, i, j) = i == j ? 0 : 2;
    }
    changed();
    ASSERT_EQ(pack(), "");
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(slot_class(slots_of(c)[0]), PC_4BIT);
        EXPECT_EQ(indcc[slots_of(c)[0]].weight, 2);
        EXPECT_EQ(charcodes[c].weight, 1u);
        EXPECT_EQ(charcodes[c].sankoff, 1);
    }
    EXPECT_EQ(num_sankoff_chars, 0);
}

TEST_F(Pack, TrueSankoffCharactersKeepTheirStatesAndCostRows) {
    const int n = 6;
    matrix({cycle("012", n), cycle("01", n), cycle("0123", n)});
    for (int c : {0, 2}) {
        charcodes[c].sankoff = 1;
        for (int i = 0; i < maxstate; ++i)
            for (int j = 0; j < maxstate; ++j) cost_of(c, i, j) = i == j ? 0 : 1 + (i + j) % 3;
    }
    set_cell_at(1, 2, MISSING);
    changed();
    ASSERT_EQ(pack(), "");
    EXPECT_EQ(ncsan32, 2);
    EXPECT_EQ(num_sankoff_chars, 2);
    EXPECT_EQ(belowsan, 16);
    EXPECT_EQ(slots_of(0)[0], belowsan);
    EXPECT_EQ(slots_of(2)[0], belowsan + 1);
    EXPECT_EQ(sankoff_index_of_slot(belowsan + 1), 1);
    for (int c : {0, 2}) {
        int s = slots_of(c)[0], idx = sankoff_index_of_slot(s);
        EXPECT_EQ(indcc[s].states, charcodes[c].num_states);
        for (int t = 0; t < ntax; ++t) {
            uint32_t v = packed_field(pembas[t].set[0], s), want = cell(t, c);
            const int32_t* row = costmat[t].row[0][idx];
            if (want == MISSING) {
                EXPECT_EQ(v, 0xffffffffu);
                for (uint32_t j = 0; j < charcodes[c].num_states; ++j) EXPECT_EQ(row[j], 0);
                continue;
            }
            EXPECT_EQ(v, want);
            for (uint32_t j = 0; j < charcodes[c].num_states; ++j)
                EXPECT_EQ(row[j], ((want >> j) & 1u) ? 0 : 32700) << c << t << j;
        }
    }
    // Sankoff records hold the least cost; the search buffers give internal nodes cost rows.
    EXPECT_NE(costmat[ntax].row[0], nullptr);
    EXPECT_NE(wkcostmat, nullptr);
    EXPECT_NE(xpemsan32, nullptr);
    EXPECT_EQ(xpemsan32[0].set[0], pem[0].set[0] + san32shift);
}

TEST_F(Pack, StoredTreesAreRenumberedWithTheOutgroupFirst) {
    matrix({"0011", "0101", "0110"});
    taxact[1] = 0;
    outgroup = 2;
    changed();
    tree("((T2 T0) T3);");
    ASSERT_EQ(pack(1), "");
    EXPECT_EQ(ntax, 3);
    EXPECT_EQ(backfrompack[0], 2);
    EXPECT_EQ(backfrompack[1], 0);
    EXPECT_EQ(backfrompack[2], 3);
    EXPECT_EQ(trees_are_packed, 1);
    int32_t* t = mem_tree[trees_in_mem - 1];
    // Root 3 holds the node count 5; T2 and T0 below node 4, T3 below the root.
    EXPECT_EQ(t[ntax], hinod);
    EXPECT_EQ(t[0], 4);
    EXPECT_EQ(t[1], 4);
    EXPECT_EQ(t[2], 3);
    EXPECT_EQ(t[4], 3);
    EXPECT_EQ(gotopack[1], -1);
    taxact[1] = 1;
}

TEST_F(Pack, ExtendedImpliedWeightingCodesOfTheSlots) {
    // Read under implied weighting: constant weights for characters 0 and 5, a weighting set
    // of 1 and 2 (a step matrix of uniform cost 2, packed as a nonadditive character), 3 by
    // its own concavity, 4 and 5 true step matrices.
    const int n = 6;
    dovodu = 1;
    matrix({cycle("012", n), cycle("01", n), cycle("012", n), cycle("0011", n), cycle("012", n),
            cycle("012", n)});
    for (int c : {2, 4, 5}) {
        charcodes[c].sankoff = 1;
        for (int i = 0; i < maxstate; ++i)
            for (int j = 0; j < maxstate; ++j)
                cost_of(c, i, j) = i == j ? 0 : c == 2 ? 2 : 1 + (i + j) % 3;
        charcodes[c].least_cost = c == 2 ? 2 : 1;
    }
    changed();
    bool ok;
    std::string printed = test::run_commands("xvodu =; xvodu / 0 0 5; xvodu [ 1 2;", &ok);
    ASSERT_TRUE(ok) << printed;
    ASSERT_EQ(pack(), "");
    EXPECT_EQ(xdovodu_numpacksets, 1);
    auto code = [](int c) { return indcc[slots_of(c)[0]].set_code; };
    EXPECT_EQ(code(0), XIW_CODE_FIXED);
    EXPECT_EQ(code(1), XIW_CODE_MEMBER);
    EXPECT_EQ(code(2), XIW_CODE_MEMBER);
    EXPECT_EQ(code(3), 0);
    EXPECT_EQ(code(4), static_cast<int32_t>(charcodes[4].least_cost));
    EXPECT_EQ(code(5), XIW_CODE_FIXED);
    // The set member counted in units of its cost adds two cost units per step to its set.
    EXPECT_LT(slots_of(2)[0], belowsan);
    EXPECT_EQ(indcc[slots_of(2)[0]].weight, 2);
    EXPECT_EQ(indcc[slots_of(1)[0]].weight, 1);
    EXPECT_GE(slots_of(4)[0], belowsan);
    EXPECT_GE(slots_of(5)[0], belowsan);
    EXPECT_EQ(xdovodu_setlist[0].n, 2u);
    // With characters weighted by their own concavities, those outside sets and of free weight
    // keep their maximum steps in their slots.
    printed = test::run_commands("xvodu (;", &ok);
    ASSERT_TRUE(ok) << printed;
    ASSERT_EQ(pack(), "");
    for (int c = 0; c < n; ++c) {
        const int32_t want = c == 3 || c == 4 ? charcodes[c].max_steps : 0;
        for (int s : slots_of(c)) EXPECT_EQ(indcc[s].max_steps, want) << c;
    }
    EXPECT_GT(charcodes[3].max_steps, 0);
}

TEST_F(Pack, Refusals) {
    matrix({cycle("012", 6), cycle("01", 6)});
    charcodes[0].sankoff = 1;
    for (int i = 0; i < maxstate; ++i)
        for (int j = 0; j < maxstate; ++j) cost_of(0, i, j) = i == j ? 0 : 1 + i;
    changed();
    user_wants_ands = 1;
    EXPECT_EQ(pack(), "Sorry, \"bbreak:inters\" is invalid for Sankoff/continuous characters");
    user_wants_ands = 0;
}

TEST_F(Pack, SearchBuffersGiveEveryNodeItsSets) {
    const int n = 5;
    std::vector<std::string> cols;
    for (int i = 0; i < 70; ++i) cols.push_back(cycle(i % 2 ? "00111" : "01", n));
    matrix(cols);
    user_wants_ands = 1;
    mem_slack_for_sectors = 50;
    ASSERT_EQ(pack(), "");
    EXPECT_EQ(char_cells, 5);
    EXPECT_EQ(alloc_cells, 7);  // enlarged by half for sectors
    EXPECT_EQ(totnc, 80);
    EXPECT_EQ(alloc_slots, 120);
    for (int v = 0; v < ntax; ++v) {
        EXPECT_NE(pem[v].set[0], nullptr);
        EXPECT_NE(pem[v].set[3], nullptr);
        EXPECT_EQ(pem[v].set[1], nullptr);
        EXPECT_EQ(tnodsize[v], 1);
    }
    for (int v = ntax; v < hinod; ++v)
        for (int s = 0; s < 4; ++s) EXPECT_NE(pem[v].set[s], nullptr);
    EXPECT_EQ(pemsect[0].set[0], pem[ntax].set[0]);
    // Few taxa and many words: the skip marks reach every word.
    EXPECT_EQ(onlymiss_skip_division_size,
              std::max<uint64_t>(hinod, (static_cast<uint64_t>(alloc_cells) + 63) / 64));
    EXPECT_EQ(maxclustnum, 15);
    EXPECT_EQ(clustersize, 5);
    set_clustersize_for_nt();
}

// One down-pass node of the 2-bit block, word by word, against the Fitch sets of the cells.
TEST_F(Pack, TwoBitDownPassOfOneNodeMatchesTheCells) {
    const int n = 6;
    std::vector<std::string> cols;
    for (int i = 0; i < 37; ++i) cols.push_back(cycle(i % 3 ? "010110" : "1100?0", n));
    matrix(cols);
    set_cell_at(2, 5, 0x3);
    changed();
    ASSERT_EQ(pack(), "");
    for (int a = 0; a < ntax; ++a)
        for (int b = 0; b < ntax; ++b) {
            const uint32_t* ra = pembas[a].set[0];
            const uint32_t* rb = pembas[b].set[0];
            int steps = 0, want = 0;
            for (int w = 0; w < nc2; ++w) {
                uint32_t x = ra[w] & rb[w];
                uint32_t empty = ~(x | (x >> 1)) & 0x55555555u;
                steps += std::popcount(empty);
                uint32_t set = x | ((ra[w] | rb[w]) & (empty * 3));
                for (int s = w * 16; s < w * 16 + 16; ++s) {
                    int c = indcc[s].character;
                    uint32_t got = (set >> (2 * (s % 16))) & 3u;
                    if (c < 0) {
                        EXPECT_EQ(got, 3u);
                        continue;
                    }
                    uint32_t ca = cell(a, c) == MISSING ? 3u : cell(a, c);
                    uint32_t cb = cell(b, c) == MISSING ? 3u : cell(b, c);
                    uint32_t fitch = (ca & cb) ? (ca & cb) : (ca | cb);
                    want += (ca & cb) ? 0 : 1;
                    EXPECT_EQ(decode_nonadditive(c, s, got) == MISSING
                                  ? 3u
                                  : decode_nonadditive(c, s, got),
                              fitch);
                }
            }
            EXPECT_EQ(steps, want);
        }
}

TEST_F(Pack, AsymmetricSankoffCostsGetTheSecondBranchSets) {
    matrix({cycle("012", 6), cycle("01", 6)});
    charcodes[0].sankoff = 1;
    for (int i = 0; i < maxstate; ++i)
        for (int j = 0; j < maxstate; ++j) cost_of(0, i, j) = i == j ? 0 : i < j ? 1 : 3;
    charcodes[0].asymmetric = 1;
    changed();
    ASSERT_EQ(pack(), "");
    EXPECT_EQ(have_asymmetric, 1);
    EXPECT_EQ(indcc[belowsan].asymmetric, 1);
    for (int v = 0; v < hinod; ++v) EXPECT_NE(pem[v].set[4], nullptr);
    EXPECT_NE(costmat[0].row[3], nullptr);
    EXPECT_NE(costmat[ntax].row[3], nullptr);
    EXPECT_EQ(asym_numasym32, 1);
    EXPECT_EQ(asymlist32[0], 0);
}

TEST_F(Pack, ContinuousCharactersTakeIntervalsAndConstantsTheirLag) {
    continuous("3 4\nA 1.5 0 2\nB 2 0 2\nC 4.25 0 3\nD 4 0 3\n;");
    charcodes[1].weight = 2;
    changed();
    ASSERT_EQ(pack(), "");
    EXPECT_EQ(true_num_cont, 3);
    EXPECT_EQ(num_cont, 2);
    EXPECT_EQ(have_unpacked, 1);
    EXPECT_DOUBLE_EQ(continuous_step_lag, 0);
    EXPECT_EQ(contcodes[0].character, 0);
    EXPECT_EQ(contcodes[1].character, 2);
    EXPECT_EQ(contcodes[0].min_steps,
              static_cast<int32_t>((charcodes[0].cont_min + 0.00001) * 1000));
    for (int t = 0; t < ntax; ++t) {
        EXPECT_EQ(contmat[t].set[0][0], cell_at(backfrompack[t], 0));
        EXPECT_EQ(contmat[t].set[0][1], cell_at(backfrompack[t], 2));
    }
    EXPECT_NE(contmat[ntax].set[1], nullptr);
    EXPECT_EQ(contmat[0].set[1], nullptr);
}

TEST_F(Pack, ImpliedWeightsUseSlotWeightsAndNoLag) {
    matrix({cycle("01", 6), cycle("012", 6), "000000", "011111"});
    dovodu = 1;
    use_alt_bit_searches = 1;
    changed();
    ASSERT_EQ(pack(), "");
    EXPECT_EQ(uniform_weights, 0);
    EXPECT_EQ(store_individual_weights, 1);
    EXPECT_EQ(step_lag, 0);
    EXPECT_EQ(nc2_64, 0);  // no 64-bit padding under implied weights
    EXPECT_NE(onclip_fitdiff, nullptr);
}

TEST_F(Pack, UniformWeightAboveOneIsCarriedBySlots) {
    matrix({cycle("01", 6), cycle("0011", 6)});
    charcodes[0].weight = charcodes[1].weight = 3;
    changed();
    ASSERT_EQ(pack(), "");
    EXPECT_EQ(uniform_weights, 0);
    EXPECT_EQ(store_individual_weights, 1);
    EXPECT_EQ(indcc[0].weight, 3);
    EXPECT_EQ(globwts[0], 3u);
}

TEST_F(Pack, PackingForASearchLocksOnceAndRenumbersLater) {
    matrix({cycle("01", 6), cycle("0011", 6)});
    tree("((T0 T1) (T2 (T3 (T4 T5))));");
    EXPECT_EQ(failure([] { pack_data_and_trees(); }), "");
    EXPECT_TRUE(ram_tag_holds_lock(&schtag));
    EXPECT_EQ(trees_are_packed, 1);
    char* mark = ram_low_mark();
    // A second call only renumbers the trees again (here: the identity of the packed form).
    int32_t* t = mem_tree[trees_in_mem - 1];
    std::vector<int32_t> before(t, t + hinod);
    EXPECT_EQ(failure([] { pack_data_and_trees(); }), "");
    EXPECT_EQ(ram_low_mark(), mark);
    EXPECT_EQ(std::vector<int32_t>(t, t + hinod), before);
    ram_unlock(&schtag);
}

}  // namespace
