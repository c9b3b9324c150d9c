// The per-character passes. Plan: a table of non-additive cases (binary nodes, trichotomies and
// larger polytomies, polymorphic and missing cells) scored at the three cell widths, each case
// through the per-character pass (downpass_all_chars) and through the field block
// (full_tree_score), with the steps and the preliminary set of the polytomy; additive cases
// (closed range between two children, medians of polytomies, two states far apart); Sankoff
// costs (the 0-1-2 matrix with a gap, asymmetric costs read in their direction, a restricted
// root); continuous intervals (binary nodes, polytomies, final intervals); uninformative and
// inactive characters; the up-pass where the parent's set lies within the node's.
#include "fullopt_support.h"
#include "data/costs.h"

using namespace zem;

namespace {

class CharPasses : public test::FullOptBase {
protected:
    void SetUp() override {
        FullOptBase::SetUp();
        send_to_base = 0;
    }
    // The steps and the preliminary set of one node after the per-character pass of
    // character c.
    static std::pair<uint32_t, uint32_t> per_char(test::tree_vec& t, int c, int node) {
        prepare();
        downpass_all_chars(t.data());
        return {charcodes[c].scored_steps, cell_at(node, c)};
    }
};

uint32_t set_of(std::initializer_list<int> states) {
    uint32_t s = 0;
    for (int x : states) s |= 1u << x;
    return s;
}

// One character over taxa A, B, C, ... (one symbol each; missing entries fill the matrix up
// to the four taxa a data set needs).
std::string one_character(const char* symbols) {
    std::string rows;
    int n = 0;
    for (const char* p = symbols; *p || n < 4; ++n) {
        rows += static_cast<char>('A' + n);
        rows += ' ';
        if (!*p) {
            rows += "?\n";
            continue;
        }
        if (*p == '[') {
            while (*p != ']') rows += *p++;
        }
        rows += *p++;
        rows += '\n';
    }
    return "1 " + std::to_string(n) + "\n" + rows + ";";
}

struct rule_case {
    const char* symbols;
    const char* tree;
    int node;  // node whose preliminary set is checked, as an offset from the root
    uint32_t steps;
    uint32_t set;
};

// Non-additive characters: the hard-polytomy rule counts, at a node of k children, the
// children lacking the state the node takes.
const rule_case nonadditive_cases[] = {
    {"0011", "(A B C D);", 0, 2, set_of({0, 1})},
    {"0011", "((A B) (C D));", 0, 1, set_of({0, 1})},
    {"001", "(A B C);", 0, 1, set_of({0})},
    {"00112", "(A B C D E);", 0, 3, set_of({0, 1})},
    {"[01]011", "(A B C D);", 0, 1, set_of({1})},
    {"01?1", "(A B C D);", 0, 1, set_of({1})},
    {"0123", "(A B C D);", 0, 3, set_of({0, 1, 2, 3})},
    // A trichotomy of a four-state character: two steps, all three states kept.
    {"0123", "(D (A B C));", 1, 3, set_of({0, 1, 2})},
    {"012", "(A B C);", 0, 2, set_of({0, 1, 2})},
    {"01220", "(A B C D E);", 0, 3, set_of({0, 2})},
};

TEST_F(CharPasses, NonAdditiveRuleAtEveryCellWidth) {
    for (int width : {1, 2, 4}) {
        for (const auto& k : nonadditive_cases) {
            SCOPED_TRACE(std::string(k.symbols) + " " + k.tree + " width " + std::to_string(width));
            discrete(one_character(k.symbols), width);
            test::tree_vec t = tree(k.tree);
            auto [steps, set] = per_char(t, 0, nt + k.node);
            EXPECT_EQ(steps, k.steps);
            EXPECT_EQ(set, k.set);
            // The same character in the field block.
            EXPECT_EQ(full_tree_score(t.data()), k.steps);
            EXPECT_EQ(charcodes[0].scored_steps, k.steps);
            // (Characters whose minimum is their maximum stay out of the block.)
            if (!charcodes[0].fit_flags[fit_flag_coded]) continue;
            EXPECT_EQ(field_set(nt + k.node, field_of(0)), k.set);
        }
    }
}

TEST_F(CharPasses, AdditiveRule) {
    const rule_case cases[] = {
        // Two children {0} and {3}: the closed range between them, three steps (D, not in
        // the tree, makes it more than a two-state character).
        {"0301", "(C (A B));", 1, 3, set_of({0, 1, 2, 3})},
        {"033", "(A B C);", 0, 3, set_of({3})},
        {"013", "(A B C);", 0, 3, set_of({1})},
        // Only two states present: the two-state rule keeps them both on a tie.
        {"0022", "(A B C D);", 0, 4, set_of({0, 2})},
        {"00223", "(A B C D E);", 0, 5, set_of({2})},
        // Two states far apart: each change costs their distance.
        {"0022", "((A B) (C D));", 0, 2, set_of({0, 2})},
        {"[12]03", "(A (B C));", 1, 3, set_of({0, 1, 2, 3})},
    };
    for (int width : {1, 2, 4}) {
        for (const auto& k : cases) {
            SCOPED_TRACE(std::string(k.symbols) + " " + k.tree + " width " + std::to_string(width));
            discrete(one_character(k.symbols), width);
            charcodes[0].additive = 1;
            test::tree_vec t = tree(k.tree);
            auto [steps, set] = per_char(t, 0, nt + k.node);
            EXPECT_EQ(steps, k.steps);
            EXPECT_EQ(set, k.set);
            EXPECT_EQ(full_tree_score(t.data()), k.steps);
        }
    }
}

TEST_F(CharPasses, SankoffRule) {
    // Costs 1 between neighbours and 2 between 0 and 2: children {0} and {2} cost 2 in every
    // state of their parent, so all three states stay.
    discrete(one_character("020"));
    charcodes[0].sankoff = 1;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) cost_of(0, i, j) = i > j ? i - j : j - i;
    changed();
    test::tree_vec t = tree("(C (A B));");
    auto [steps, set] = per_char(t, 0, nt + 1);
    EXPECT_EQ(steps, 2u);
    EXPECT_EQ(set, set_of({0, 1, 2}));
    EXPECT_EQ(cost_matrix[0][(nt + 1) * maxstate + 1], 0u);
    EXPECT_EQ(cost_matrix[0][0 * maxstate + 1], impossible_cost);
    EXPECT_EQ(score(t), 2.0);
}

TEST_F(CharPasses, AsymmetricCostsAndRestrictedRoot) {
    // 0 to 1 costs 1, 1 to 0 costs 5: with A 0 and B, C 1 the root takes 0 and one change
    // leads to (B C); read the other way round the root would take 1.
    discrete(one_character("011"));
    charcodes[0].sankoff = 1;
    cost_of(0, 0, 1) = 1;
    cost_of(0, 1, 0) = 5;
    changed();
    test::tree_vec t = tree("(A (B C));");
    auto [steps, set] = per_char(t, 0, nt);
    EXPECT_EQ(steps, 1u);
    EXPECT_EQ(set, set_of({0}));
    // A, B and C 1; D, 0, is not in the tree but is the outgroup, whose states the root of a
    // restricted character may take. The root prefers 1; restricted to {0} it pays the
    // cheapest allowed cost.
    discrete(one_character("1110"));
    charcodes[0].sankoff = 1;
    cost_of(0, 0, 1) = 1;
    cost_of(0, 1, 0) = 5;
    outgroup = 3;
    set_anc_states_outgroup();
    changed();
    t = tree("(A (B C));");
    EXPECT_EQ(per_char(t, 0, nt), std::make_pair(0u, set_of({1})));
    charcodes[0].ancestral = 1;
    changed();
    EXPECT_EQ(per_char(t, 0, nt), std::make_pair(2u, set_of({0})));
    EXPECT_EQ(score(t), 2.0);
    // An outgroup of missing entry allows every state.
    matrix[3][0] = static_cast<uint16_t>(MISSING);
    changed();
    EXPECT_EQ(per_char(t, 0, nt), std::make_pair(0u, set_of({1})));
    outgroup = 0;
}

TEST_F(CharPasses, ContinuousIntervals) {
    struct {
        const char* rows;
        const char* tree;
        int node;
        double length;
        uint32_t lo, hi;
    } cases[] = {
        {"1 4\nA 1-2\nB 3.5-4\nC ?\nD ?\n;", "(A B);", 0, 1.5, 2000, 3500},
        {"1 4\nA 1\nB 2\nC 4\nD ?\n;", "(A B C);", 0, 3.0, 2000, 2000},
        {"1 4\nA 1\nB 2\nC 4\nD 6\n;", "(A B C D);", 0, 7.0, 2000, 4000},
        {"1 4\nA 1\nB 2\nC 2\nD ?\n;", "(A B C D);", 0, 1.0, 2000, 2000},
        {"1 4\nA 1\nB 3\nC 5\nD ?\n;", "(C (A B));", 1, 4.0, 1000, 3000},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.rows);
        continuous(k.rows);
        test::tree_vec t = tree(k.tree);
        EXPECT_DOUBLE_EQ(score(t), k.length);
        EXPECT_DOUBLE_EQ(charcodes[0].real_steps, k.length);
        EXPECT_EQ(charcodes[0].scored_steps, 0u);
        uint32_t cell = matrix4[nt + k.node][0];
        EXPECT_EQ(cell & 0xFFFFu, k.lo);
        EXPECT_EQ(cell >> 16, k.hi);
    }
}

TEST_F(CharPasses, ContinuousFinalIntervals) {
    // (A B) is [1,3] below a root of [3,5]: its final interval is 3, the value nearest the
    // root; in the polytomy (A B D) of medians 2 below a root at 5 and beyond, the node moves
    // to the candidates of least cost towards the root.
    continuous("1 4\nA 1\nB 3\nC 5\nD ?\n;");
    test::tree_vec t = tree("(C (A B));");
    prepare();
    full_tree_score_final(t.data());
    EXPECT_EQ(matrix4[nt + 1][0], 3000u | (3000u << 16));
    EXPECT_EQ(matrix4[nt][0], 3000u | (5000u << 16));

    continuous("1 5\nA 1\nB 2\nC 9\nD 2\nE 9\n;");
    t = tree("((C E) (A B D));");
    prepare();
    int32_t incr[16] = {}, decr[16] = {};
    calcmaxincrdecr = 1;
    maxblenincr = incr;
    maxblendecr = decr;
    EXPECT_DOUBLE_EQ(full_tree_score_final(t.data()), 8.0);
    // (A B D): preliminary [2,2] (one unit), the root [2,9] (seven more). The final value
    // stays 2 for every root value from 2 to 9; the branch then changes by 0 to -7.
    EXPECT_EQ(matrix4[nt][0], 2000u | (9000u << 16));
    int abd = t[0];
    EXPECT_EQ(t[abd], nt);
    EXPECT_EQ(matrix4[abd][0], 2000u | (2000u << 16));
    EXPECT_EQ(incr[abd], 0);
    EXPECT_EQ(decr[abd], -7000);
}

TEST_F(CharPasses, UninformativeAndInactiveCharacters) {
    discrete("3 4\nA 0?0\nB 100\nC 101\nD 0?1\n;");
    test::tree_vec t = tree("((A B) (C D));");
    charcodes[0].active = 0;
    changed();
    prepare();
    downpass_all_chars(t.data());
    // Character 1: one state present: internal cells are that state, no steps.
    EXPECT_TRUE(charcodes[1].fit_flags[fit_flag_uninformative]);
    for (int n = nt; n < t[nt]; ++n) EXPECT_EQ(cell_at(n, 1), 1u) << n;
    EXPECT_EQ(charcodes[1].scored_steps, 0u);
    EXPECT_DOUBLE_EQ(chardownpass(t.data(), 1), 0.0);
    EXPECT_EQ(charcodes[0].scored_steps, 0u);
    EXPECT_DOUBLE_EQ(full_tree_score(t.data()), 1.0);
}

TEST_F(CharPasses, UpPassTakesTheParentsSetWhenWithinTheNodes) {
    // ((A B) (C D)) with 0 1 | 1 1: (A B) holds {0,1}, the root {1}: (A B) becomes {1}. A
    // three-state character 0 0 | 1 2: the root is the union {0,1,2}; (A B), {0}, keeps its
    // set; (C D), {1,2} from a union, gains the root's 0. E, not in the tree, keeps both
    // characters informative enough for the field block.
    discrete("2 5\nA 00\nB 10\nC 11\nD 12\nE 01\n;");
    test::tree_vec t = tree("((A B) (C D));");
    int ab = t[0], cd = t[2];
    for (bool fields : {false, true}) {
        SCOPED_TRACE(fields ? "field block" : "per character");
        prepare();
        if (fields) {
            full_tree_score_final(t.data());
        } else {
            downpass_all_chars(t.data());
            uppass_all_chars(t.data());
        }
        auto set = [&](int node, int c) {
            return fields ? field_set(node, field_of(c)) : cell_at(node, c);
        };
        EXPECT_EQ(set(ab, 0), set_of({1}));
        EXPECT_EQ(set(nt, 1), set_of({0, 1, 2}));
        EXPECT_EQ(set(ab, 1), set_of({0}));
        EXPECT_EQ(set(cd, 1), set_of({0, 1, 2}));
    }
}

}  // namespace
