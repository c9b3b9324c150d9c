// Constraints in packed form. Plan: groups kept only when informative over the packed taxa
// (open entries count on neither side), their fields and the pad fields of the last word; the
// tree constraint in packed numbering (floating taxa, a basal polytomy resolved by a new node);
// the seven errors on small fixtures; the resolution of open entries of two positive groups
// (identical known members, and a property test on random pairs: every pair keeps its relation,
// every entry given a value gets the one the relation implies, or one that keeps it); the flags
// and work arrays; the re-pack of the matrices over a sector's terminals and their restore; the
// addition order of the Wagner builds under negative groups, worked by hand.
#include "consensus/consensus.h"
#include "engine/packed_constraints.h"
#include "engine/search_trees.h"
#include "engine/sector_pack.h"
#include "interp/arena.h"
#include "packed_score_support.h"
#include "search/constraint_state.h"
#include "search/working_tree.h"
#include "trees/tree_shapes.h"

using namespace zem;

namespace {

constexpr const char* ten_taxa =
    "4 10\nT0 0000\nT1 0011\nT2 0101\nT3 0110\nT4 1001\nT5 1010\nT6 1100\nT7 1111\n"
    "T8 0000\nT9 1111\n;";

// Groups written per taxon: '1' in the group, '0' outside, '?' open.
class Constraints : public test::PackedScoreBase {
protected:
    void SetUp() override {
        PackedScoreBase::SetUp();
        discrete(ten_taxa);
        ASSERT_EQ(pack_for_search(), "");
        mark_ = ram_low_mark();
    }
    void TearDown() override {
        save_packed_state(1);
        ram_release_low(mark_);
        do_constraints = 0;
        consttag = 0;
        constnum = anticonstnum = poscells = anticells = 0;
        constmat = anticonstmat = nullptr;
        constree = nullptr;
        use_constraints = use_matconstraints = use_treeconstraints = 0;
        hardconst = hardconstis = nullptr;
        float_nodsize = nullptr;
        PackedScoreBase::TearDown();
    }
    static void fill_rows(const std::vector<std::string>& groups, std::vector<uint32_t>& cells,
                          std::vector<uint32_t*>& rows, int* words) {
        *words = (static_cast<int>(groups.size()) + 15) / 16;
        cells.assign(static_cast<size_t>(nodz) * static_cast<size_t>(*words), 0);
        rows.assign(static_cast<size_t>(nodz), nullptr);
        for (int t = 0; t < nodz; ++t) rows[static_cast<size_t>(t)] = cells.data() + t * *words;
        for (size_t g = 0; g < groups.size(); ++g)
            for (int t = 0; t < nt; ++t) {
                const char c = groups[g][static_cast<size_t>(t)];
                const uint32_t v = c == '1' ? 2u : c == '0' ? 1u : 3u;
                rows[static_cast<size_t>(t)][g / 16] |= v << (2 * (g % 16));
            }
    }
    // Defines the constraints and sets them up for the packed data; "" or the error.
    std::string set_up(const std::vector<std::string>& positive,
                       const std::vector<std::string>& negative = {}, const char* tree = nullptr) {
        fill_rows(positive, pos_cells_, pos_rows_, &poscells);
        fill_rows(negative, neg_cells_, neg_rows_, &anticells);
        constnum = static_cast<int>(positive.size());
        anticonstnum = static_cast<int>(negative.size());
        constmat = pos_rows_.data();
        anticonstmat = neg_rows_.data();
        constree = nullptr;
        if (tree) {
            tree_ = test::parse_tree(tree);
            constree = tree_.data();
        }
        do_constraints = 1;
        consttag = 1;
        std::string m = failure([] { setup_search_constraints_pack(); });
        while (!m.empty() && m.back() == ' ') m.pop_back();
        return m;
    }
    // The packed values of positive group g, one character per packed terminal.
    static std::string positive_group(int g) { return group_text(cpempos, g); }
    static std::string group_text(node_sets_rec* table, int g) {
        std::string s;
        for (int t = 0; t < ntax; ++t) s += "?01?"[group_value(table[t].set[0], g)];
        return s;
    }
    char* mark_ = nullptr;
    std::vector<uint32_t> pos_cells_, neg_cells_;
    std::vector<uint32_t*> pos_rows_, neg_rows_;
    test::tree_vec tree_;
};

TEST_F(Constraints, OnlyInformativeGroupsArePacked) {
    ASSERT_EQ(set_up({
                  "0100000000",  // one taxon in: dropped
                  "0111111111",  // one taxon out: dropped
                  "0110??????",  // two in, two out: kept
                  "0??1?1????",  // two in, one out (open entries count on neither side): dropped
                  "0000110000",  // kept
              }),
              "");
    EXPECT_EQ(numcpos, 2);
    EXPECT_EQ(cncpos, 1);
    EXPECT_EQ(positive_group(0), "0110??????");
    EXPECT_EQ(positive_group(1), "0000110000");
    // The pad fields of the word are open in every terminal.
    EXPECT_EQ(schmask_for_last, 0xfu);
    for (int t = 0; t < ntax; ++t) {
        EXPECT_EQ(cpempos[t].set[0][0] >> 4, 0x0fffffffu);
    }
    EXPECT_EQ(use_matconstraints, 1);
    EXPECT_EQ(use_treeconstraints, 0);
    EXPECT_EQ(use_constraints, 1);
    EXPECT_EQ(cpemposis, cpempos);
}

TEST_F(Constraints, NothingWithoutBothSwitches) {
    fill_rows({"0011110000"}, pos_cells_, pos_rows_, &poscells);
    constnum = 1;
    constmat = pos_rows_.data();
    do_constraints = 1;
    consttag = 0;
    setup_search_constraints_pack();
    EXPECT_EQ(use_constraints, 0);
    do_constraints = 0;
    consttag = 1;
    setup_search_constraints_pack();
    EXPECT_EQ(use_constraints, 0);
    EXPECT_EQ(cncpos, 0);
}

TEST_F(Constraints, TheSevenErrors) {
    struct error_case {
        std::vector<std::string> positive, negative;
        const char* tree;
        const char* message;
    };
    const std::vector<error_case> cases = {
        {{"1100110000"},
         {},
         nullptr,
         "Some constraints for monophyly include current outgroup (T0)"},
        {{},
         {},
         "(1 2 3 4 5 6 7 8 9)",
         "Tree constraints do not include outgroup (T0) --it must be at the root"},
        {{},
         {},
         "((0 1) 2 3 4 5 6 7 8 9)",
         "Tree constraint includes current outgroup (T0) in some group(s)"},
        {{"0111000000", "0001110000"},
         {},
         nullptr,
         "Some positive constraints force incompatible groups (e.g. groups 0 and 1)"},
        {{"0110000000"},
         {"0110000000"},
         nullptr,
         "Positive and negative constraints contain some identical groups"},
        {{"0011000000"},
         {},
         "(0 (1 2) 3 4 5 6 7 8 9)",
         "Tree constraint and positive constraints contain contradictory groups"},
        {{},
         {"0110000000"},
         "(0 (1 2) 3 4 5 6 7 8 9)",
         "Tree constraint and negative constraints contain some identical groups"},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(set_up(c.positive, c.negative, c.tree), c.message);
    }
}

TEST_F(Constraints, CompatibleGroupsAndOpenEntriesPass) {
    // Nested and disjoint positive groups, a negative group that differs, a tree that agrees,
    // and an open entry that ends the positive-negative comparison.
    EXPECT_EQ(set_up({"0111100000", "0110000000", "0000011100"}, {"0?11000000", "0000011000"},
                     "(0 ((1 2) 3 4) 5 6 7 8 9)"),
              "");
    EXPECT_EQ(numcpos, 3);
    EXPECT_EQ(numcneg, 2);
    EXPECT_EQ(use_treeconstraints, 1);
}

TEST_F(Constraints, TheTreeConstraintInPackedNumbering) {
    // Taxa 8 and 9 absent from the tree: they float.
    ASSERT_EQ(set_up({}, {}, "(0 (1 2 3) ((4 5) (6 7)))"), "");
    EXPECT_EQ(is_float_constree, 1);
    ASSERT_NE(hardconst, nullptr);
    EXPECT_EQ(hardconst[8], 0);
    EXPECT_EQ(hardconst[9], 0);
    // The root had three children: 0 and a new node above the two clades.
    const int root = ntax, fresh = hardconst[root] - 1;
    EXPECT_EQ(hardconst[0], root);
    EXPECT_EQ(hardconst[fresh], root);
    int under_root = 0;
    for (int v = 0; v < hardconst[root]; ++v) under_root += v != root && hardconst[v] == root;
    EXPECT_EQ(under_root, 2);
    EXPECT_EQ(hardconst[hardconst[1]], fresh);
    EXPECT_EQ(hardconst[hardconst[hardconst[4]]], fresh);
    EXPECT_EQ(hardconst[1], hardconst[2]);
    EXPECT_EQ(hardconst[4], hardconst[5]);
    ASSERT_NE(float_nodsize, nullptr);
    for (int t = 0; t < ntax; ++t) {
        EXPECT_EQ(float_nodsize[t], t < 8 ? 1 : 0);
    }
    EXPECT_NE(nodeisfix, nullptr);
    EXPECT_NE(constsz, nullptr);
    EXPECT_EQ(hardconstis, hardconst);
    // Without floating taxa and with a binary root, nothing is added.
    ASSERT_EQ(set_up({}, {}, "(0 ((1 2 3 8) ((4 5) (6 7 9))))"), "");
    EXPECT_EQ(is_float_constree, 0);
    EXPECT_EQ(hardconst[root], ntax + 6);
}

TEST_F(Constraints, GroupsOfTheSameKnownMembersSettleNoOpenEntry) {
    // Known members 1 and 2 (a) and 1 and 6 (b) agree where both are known, yet either clade
    // may hold the other: 6 can stay out of a's (a tree ((1 2) 6) keeps both), and 2 out of
    // b's.
    ASSERT_EQ(set_up({"0110?0?000", "01?0?01000"}), "");
    EXPECT_EQ(positive_group(0), "0110?0?000");
    EXPECT_EQ(positive_group(1), "01?0?01000");
}

// The relation of two groups from their known entries, and what it implies for an entry open
// in one of them (0: nothing) given the other's value.
enum class relation { none, same, a_in_b, b_in_a, disjoint };

struct pair_flags {
    bool both = false, only_a = false, only_b = false, neither = false;
};

pair_flags flags_of(const std::string& a, const std::string& b) {
    pair_flags f;
    for (size_t t = 0; t < a.size(); ++t) {
        if (a[t] == '?' || b[t] == '?') continue;
        f.both |= a[t] == '1' && b[t] == '1';
        f.only_a |= a[t] == '1' && b[t] == '0';
        f.only_b |= a[t] == '0' && b[t] == '1';
        f.neither |= a[t] == '0' && b[t] == '0';
    }
    return f;
}

relation relation_of(const pair_flags& f) {
    if (!(f.only_b || f.neither) || !(f.only_a || f.neither)) return relation::none;
    if (f.both && !f.only_a && !f.only_b) return relation::same;
    if (f.both && f.only_b && !f.only_a) return relation::a_in_b;
    if (f.both && f.only_a && !f.only_b) return relation::b_in_a;
    if (!f.both && f.only_a && f.only_b && f.neither) return relation::disjoint;
    return relation::none;
}

// The combination of a terminal's values that the relation forbids in every tree keeping both
// groups. Groups of the same known members forbid none: either clade may hold the other, so a
// taxon open in one may fall in or out of it.
bool forbidden(relation r, char a, char b) {
    switch (r) {
    case relation::same:
        return false;
    case relation::a_in_b:
        return a == '1' && b == '0';
    case relation::b_in_a:
        return a == '0' && b == '1';
    case relation::disjoint:
        return a == '1' && b == '1';
    case relation::none:
        return false;
    }
    return false;
}

TEST_F(Constraints, ResolvingTwoPositiveGroupsKeepsTheirRelation) {
    std::mt19937 rng(11);
    int resolved = 0;
    for (int round = 0; round < 400; ++round) {
        // A true relation, members drawn for it, then entries opened at random; the outgroup
        // is never in a group.
        const int kind = static_cast<int>(rng() % 4);
        std::string a(10, '0'), b(10, '0');
        for (int t = 1; t < 10; ++t) {
            const unsigned r = rng() % 3;
            const bool in_a = r == 0 || (kind == 0 && r == 1);
            bool in_b = r == 1;
            if (kind == 0) in_b = in_a;
            if (kind == 1) in_b = in_a || r == 1;       // a inside b
            if (kind == 2) in_b = r == 0 && rng() % 2;  // b inside a
            if (kind == 3) in_b = !in_a && r == 1;      // disjoint
            a[static_cast<size_t>(t)] = in_a ? '1' : '0';
            b[static_cast<size_t>(t)] = in_b ? '1' : '0';
        }
        for (int t = 0; t < 10; ++t) {
            if (rng() % 4 == 0) a[static_cast<size_t>(t)] = '?';
            if (rng() % 4 == 0) b[static_cast<size_t>(t)] = '?';
        }
        const std::string m = set_up({a, b});
        // Groups left out as uninformative take no part.
        if (numcpos != 2) continue;
        ASSERT_EQ(m, "") << a << " " << b;
        const std::string a2 = positive_group(0), b2 = positive_group(1);
        const relation r = relation_of(flags_of(a, b));
        EXPECT_EQ(relation_of(flags_of(a2, b2)), r) << a << " " << b;
        for (size_t t = 0; t < 10; ++t) {
            SCOPED_TRACE(a + " " + b + " -> " + a2 + " " + b2);
            // Known entries stay, open ones given a value keep the relation.
            if (a[t] != '?') {
                EXPECT_EQ(a2[t], a[t]);
            }
            if (b[t] != '?') {
                EXPECT_EQ(b2[t], b[t]);
            }
            if (a2[t] != '?' && b2[t] != '?') {
                EXPECT_FALSE(forbidden(r, a2[t], b2[t]));
            }
            resolved += (a[t] == '?') != (a2[t] == '?') || (b[t] == '?') != (b2[t] == '?');
            // An entry the relation settles is settled.
            if ((a[t] == '?') != (b[t] == '?') && r != relation::none) {
                const bool open_a = a[t] == '?';
                const char other = open_a ? b[t] : a[t];
                for (char v : {'0', '1'}) {
                    const char x = open_a ? v : other, y = open_a ? other : v;
                    if (forbidden(r, x, y)) {
                        EXPECT_EQ(open_a ? a2[t] : b2[t], v == '0' ? '1' : '0');
                    }
                }
            }
        }
    }
    EXPECT_GT(resolved, 50);
}

TEST_F(Constraints, ASectorRepacksTheGroupsOverItsTerminals) {
    ASSERT_EQ(set_up({"0110000000", "0000110000", "0111111000"}, {"0000011000"}), "");
    ASSERT_EQ(numcpos, 3);
    node_sets_rec* whole_pos = cpempos;
    // Terminals 0, 1, 2, 4, 5: groups 0 and 1 keep two members and three outside; group 2 has
    // only terminal 0 outside and the negative group only 5 inside: both dropped.
    for (int t : {0, 1, 2, 4, 5}) sectonod[t < 3 ? t : t - 1] = t;
    char* mark = ram_low_mark();
    ASSERT_EQ(pack_sector_data(5), 1);
    EXPECT_EQ(numcpos, 2);
    EXPECT_EQ(cncpos, 1);
    EXPECT_EQ(numcneg, 0);
    EXPECT_EQ(group_text(cpempos, 0), "01100");
    EXPECT_EQ(group_text(cpempos, 1), "00011");
    EXPECT_NE(cpempos, whole_pos);
    save_packed_state(1);
    ram_release_low(mark);
    EXPECT_EQ(cpempos, whole_pos);
    EXPECT_EQ(numcpos, 3);
    EXPECT_EQ(numcneg, 1);
    EXPECT_EQ(positive_group(2), "0111111000");
}

// The addition order under negative groups: where the first two taxa of a positive group (or
// of a group of the constraint tree) are both in a negative group, the first taxon after them
// that is in only one of the two moves before them. Every negative group meets every positive
// group before any meets the constraint tree's groups (its group of all but taxon 0 first).
TEST_F(Constraints, NegativeGroupsReorderTheAdditionSequence) {
    struct order_case {
        std::vector<std::string> positive, negative;
        const char* tree;
        std::vector<int32_t> order;
    };
    const std::vector<order_case> cases = {
        // 1 and 2 both in the negative group: 3 (in it, not in the positive one) goes first.
        {{"0110000000"}, {"0111000000"}, nullptr, {0, 3, 1, 2, 4, 5, 6, 7, 8, 9}},
        // 1 is in the positive group only: the first two members are not both in the negative
        // one, and the order stays.
        {{"0110000000"}, {"0011100000"}, nullptr, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        // {1 3 4 6} meets {1 4} and stops at 3; {1 4 6} brings 6 before 1. Then, against the
        // tree's group of all but 0, 6 and 1 lead and 2 comes first; {1 3 4 5 7} has 1 and 3
        // first, but 2 and 6 before them stop both negative groups.
        {{"0100100000"},
         {"0101101000", "0100101000"},
         "(0 (2 6 8 9 (1 3 4 5 7)))",
         {0, 2, 6, 1, 3, 4, 5, 7, 8, 9}},
    };
    for (const order_case& c : cases) {
        SCOPED_TRACE(c.negative[0]);
        ASSERT_EQ(set_up(c.positive, c.negative, c.tree), "");
        for (int t = 0; t < ntax; ++t) ladd[t] = t;
        constrained_addition_order();
        EXPECT_EQ(std::vector<int32_t>(ladd, ladd + ntax), c.order);
    }
}

}  // namespace
