// The collapse rules. Plan: the set-based rules 1, 2 and 3 (codes 3, 1, 2) and "none" on five-
// taxon trees whose sets were worked out by hand, first through the field block (two-state
// characters), then through the per-character passes (the same patterns under a step matrix
// and as continuous characters); children of the root; excluded taxa (a node holding one
// included taxon, the climb past such a parent and the support it then takes from its child);
// the inversion of mark_unsupported_nodes; choosing, naming and describing the rule by code,
// and refused options of "collapse" leaving the rule alone; rules 1 and 4 ("rule 3", "rule 4")
// under auto-weighted optimization; rule 4 with one candidate, with two, with the buffer full
// and past its bound; collapsing by swapping without a search set-up.
#include "data/ccode.h"
#include "data/costs.h"
#include "data/data.h"
#include "data/matrix_reader.h"
#include "data/nstates.h"
#include "engine/collapse.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "search/collapse_cmd.h"
#include "search/collapse_swap.h"
#include "search/schsup/search_frame.h"
#include "test_support.h"
#include "trees/tread.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace zem;

namespace {

using vec = std::vector<int32_t>;

// Five taxa A..E; the root is node 5. Canonically (A (B (C (D E)))) numbers (B C D E) 6,
// (C D E) 7 and (D E) 8.
const char* const T1 = "(A (B (C (D E))));";

class Collapse : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        warning = 0;
        autotreegroups = 0;
        doautowt = 0;
        doing_a_search = 0;
        warned_collapse_for_sl = 0;
        set_collapse_rule(3);
    }
    void TearDown() override {
        doautowt = 0;
        doing_a_search = 0;
        warned_collapse_for_sl = 0;
        set_collapse_rule(3);
        autotreegroups = 1;
        if (datonlytag) wipe_data();
    }
    // A discrete matrix (one column per character, rows "A 0..." in taxon order).
    static void discrete(const std::string& rows) {
        test::read_matrix(rows.c_str());
        ram_unlock(&opttag);
    }
    // The same as continuous characters (values separated by blanks).
    static void continuous(const std::string& rows) {
        test::init();
        report_status = 0;
        if (datonlytag) wipe_data();
        test::run_handler(cmd_nstates, "cont;");
        test::xread(rows);
        ccodetag = 1;
        for (int c = 0; c < nc; ++c) charcodes[c].stale = 0;
        ram_unlock(&opttag);
    }
    // Reads the trees; returns the slot of the first one read.
    static int trees(const char* text) {
        int first = trees_in_mem;
        bool done = false;
        std::string out = test::run_handler(cmd_tread, text, &done);
        EXPECT_TRUE(done) << out;
        return first;
    }
    // The marks the rule of the code gives the internal nodes nt .. N-1 of stored tree t.
    static vec marks(int code, int t, const uint8_t* excluded = nullptr) {
        prepare_optimization();
        set_collapse_rule(code);
        vec m(static_cast<size_t>(nodz), -1);
        mark_supported(mem_tree[t], m.data(), excluded);
        return vec(m.begin() + nt, m.begin() + mem_tree[t][nt]);
    }
    static vec tree_vec(int t) { return vec(mem_tree[t], mem_tree[t] + mem_tree[t][nt]); }
    // Runs fn inside a recovery frame, as a command outside the background would run (an
    // error there ends the process); what it printed, and whether it ended without error.
    template <class F> static std::string framed(F fn, bool* done) {
        test::capture out;
        static F* f;
        f = &fn;
        inbground = 0;
        myecho = 0;
        *done = framed_call([](void*) { (*f)(); }, nullptr) != 0;
        inbground = 1;
        return out.text();
    }
};

// Each pattern on T1, by hand (finals by the field pass; "pre" the preliminary set):
//  c1 00101: (D E) pre {0,1} final {0,1}; (C D E) pre {1} final {0,1}; (B C D E) final {0}.
//  c2 00011: (D E) {1}; (C D E) {0}; (B C D E) {0}.
//  c3 0110?: (D E) pre {0} final {0,1}; (C D E) {0,1}; (B C D E) final {0,1}.
// Node 6 hangs from the root and is always supported.
struct set_case {
    const char* pattern;
    vec code3, code1, code2;  // marks of nodes 5, 6, 7, 8
};
const set_case set_cases[] = {
    // (C D E) shares state 0 with its parent but differs from it, and its preliminary set
    // lacks the parent's 0: ambiguous support.
    {"00101", {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 1, 0}},
    // (D E) is supported by every rule; (C D E) by none.
    {"00011", {1, 1, 0, 1}, {1, 1, 0, 1}, {1, 1, 0, 1}},
    // (D E) has the same final set as its parent, but the parent's 1 is outside its
    // preliminary set {0}: only rule code 1 sees possible support.
    {"0110?", {1, 1, 0, 0}, {1, 1, 0, 1}, {1, 1, 0, 0}},
};

// The matrix text of one character (one symbol per taxon, A to E).
std::string rows_of(const char* pattern) {
    std::string rows = "1 5\n";
    for (int t = 0; t < 5; ++t) {
        rows += static_cast<char>('A' + t);
        rows += ' ';
        rows += pattern[t];
        rows += '\n';
    }
    return rows + ";";
}

}  // namespace

TEST_F(Collapse, SetRulesOnTheFieldBlock) {
    for (const auto& k : set_cases) {
        discrete(rows_of(k.pattern));
        int t = trees(T1);
        EXPECT_EQ(marks(3, t), k.code3) << k.pattern;
        ASSERT_TRUE(charcodes[0].fit_flags[0]) << k.pattern;
        EXPECT_EQ(marks(1, t), k.code1) << k.pattern;
        EXPECT_EQ(marks(2, t), k.code2) << k.pattern;
        EXPECT_EQ(marks(0, t), vec({1, 1, 1, 1})) << k.pattern;
    }
}

TEST_F(Collapse, SetRulesOnStepMatrixCharacters) {
    // Under a step matrix the character leaves the field block and its cells are compared
    // one by one; cost 1 between the two states gives the sets of the patterns above.
    for (const auto& k : set_cases) {
        discrete(rows_of(k.pattern));
        bool done = false;
        test::run_handler(cmd_costs, "0 = 0/1 1;", &done);
        ASSERT_TRUE(done);
        test::run_handler(cmd_ccode, "( 0;", &done);
        ASSERT_TRUE(done);
        int t = trees(T1);
        EXPECT_EQ(marks(3, t), k.code3) << k.pattern;
        ASSERT_TRUE(charcodes[0].sankoff && !charcodes[0].fit_flags[0]) << k.pattern;
        EXPECT_EQ(marks(1, t), k.code1) << k.pattern;
        EXPECT_EQ(marks(2, t), k.code2) << k.pattern;
    }
}

TEST_F(Collapse, SetRulesOnContinuousCharacters) {
    // Continuous characters never enter the field block. The same patterns as intervals:
    // c1 (C D E) gets [0,1] below a parent [0,0], its preliminary interval [1,1]; c2 (D E)
    // [1,1] below [0,0]. A missing value ("?") is the whole range, so c3 is left out.
    for (const auto& k : set_cases) {
        if (std::string(k.pattern).find('?') != std::string::npos) continue;
        continuous(rows_of(k.pattern));
        ASSERT_TRUE(charcodes[0].continuous);
        int t = trees(T1);
        EXPECT_EQ(marks(3, t), k.code3) << k.pattern;
        EXPECT_EQ(marks(1, t), k.code1) << k.pattern;
        EXPECT_EQ(marks(2, t), k.code2) << k.pattern;
    }
}

TEST_F(Collapse, ChildrenOfTheRootAreAlwaysSupported) {
    // ((A B) (C (D E))): (A B) is 6, (C D E) 7, (D E) 8; nothing varies inside (A B) or
    // between (C D E) and the root, yet both hang from the root.
    discrete(rows_of("00011"));
    int t = trees("((A B) (C (D E)));");
    ASSERT_EQ(tree_vec(t), vec({6, 6, 7, 8, 8, 9, 5, 5, 7}));
    EXPECT_EQ(marks(3, t), vec({1, 1, 1, 1}));
    EXPECT_EQ(marks(2, t), vec({1, 1, 1, 1}));
}

TEST_F(Collapse, ExcludedTaxa) {
    const uint8_t e_out[5] = {0, 0, 0, 0, 1};
    // c2 on T1 supports (D E); with E excluded (D E) holds one included taxon and is not
    // supported by itself, and (C D) says nothing either.
    discrete(rows_of("00011"));
    int t = trees(T1);
    EXPECT_EQ(marks(3, t, e_out), vec({1, 1, 0, 0}));
    EXPECT_EQ(marks(2, t, e_out), vec({1, 1, 0, 0}));
    // (A (B ((C D) E))) with c4 00111: (C D) is 7, ((C D) E) 8. All of (C D E) have 1, so
    // (C D) has the same sets as ((C D) E) and only the larger group is supported. With E
    // excluded, ((C D) E) holds one included child: (C D) is compared past it with
    // (B C D E) and is supported, and ((C D) E) takes the support of its child.
    discrete(rows_of("00111"));
    t = trees("(A (B ((C D) E)));");
    ASSERT_EQ(tree_vec(t), vec({5, 6, 7, 7, 8, 9, 5, 8, 6}));
    EXPECT_EQ(marks(3, t), vec({1, 1, 0, 1}));
    EXPECT_EQ(marks(3, t, e_out), vec({1, 1, 1, 1}));
    // A null list and a list that excludes nothing agree.
    const uint8_t none_out[5] = {0, 0, 0, 0, 0};
    EXPECT_EQ(marks(3, t, none_out), marks(3, t));
}

TEST_F(Collapse, MarkUnsupportedNodesInverts) {
    discrete(rows_of("00101"));
    int t = trees(T1);
    prepare_optimization();
    vec m(static_cast<size_t>(nodz), -1);
    set_collapse_rule(3);
    mark_unsupported_nodes(mem_tree[t], m.data());
    EXPECT_EQ(vec(m.begin() + nt, m.begin() + 9), vec({0, 0, 1, 1}));
    // Every node supported: 0 everywhere, the root included; the taxa are not touched.
    set_collapse_rule(0);
    mark_unsupported_nodes(mem_tree[t], m.data());
    EXPECT_EQ(m, vec({-1, -1, -1, -1, -1, 0, 0, 0, 0}));
}

TEST_F(Collapse, RulesByCode) {
    const collapse_rule_fn routines[7] = {collapse_rule_none, collapse_rule1, collapse_rule_amb,
                                          collapse_rule3,     collapse_rule4, collapse_rule_spr,
                                          collapse_rule_tbr};
    for (int code = 0; code < 7; ++code) {
        set_collapse_rule(code);
        EXPECT_EQ(mark_supported, routines[code]) << code;
        EXPECT_EQ(get_collapse_rule(), code);
        EXPECT_EQ(get_collapse_rule_plus(), code + 100);
    }
    set_collapse_rule(2);
    set_collapse_rule(7);
    set_collapse_rule(-1);
    EXPECT_EQ(get_collapse_rule(), 2);
    // A routine that is none of the seven.
    mark_supported = [](int32_t*, int32_t*, const uint8_t*) {};
    EXPECT_EQ(get_collapse_rule(), 6);
    EXPECT_EQ(get_collapse_rule_plus(), 0);
    test::capture out;
    EXPECT_EQ(show_collapse_rule(), 0);
    EXPECT_EQ(out.text(), "");
}

TEST_F(Collapse, RefusedOptionsLeaveTheRuleInForce) {
    for (const char* text : {"rule 2;", "rule;", "zzz;", "7;"}) {
        set_collapse_rule(2);
        dacollrule = 2;
        bool done = true;
        test::run_handler(cmd_collapse, text, &done);
        EXPECT_FALSE(done) << text;
        EXPECT_EQ(mark_supported, collapse_rule_amb) << text;
        EXPECT_EQ(dacollrule, 2) << text;
    }
    // An accepted option records the rule's code.
    bool done = false;
    test::run_handler(cmd_collapse, "rule 3;", &done);
    EXPECT_TRUE(done);
    EXPECT_EQ(dacollrule, 1);
}

TEST_F(Collapse, ShortDescriptions) {
    struct {
        int code, autowt, searching;
        const char* text;
    } cases[] = {
        {0, 0, 0, "(not collapsing)"},
        {1, 0, 0, "(when max. branch length = 0 )"},
        {1, 1, 0, "(when anc. and desc. MP sets are equal)"},
        {2, 0, 0, "(when anc. and desc. MP sets are equal)"},
        {3, 0, 0, "(when min. branch length = 0)"},
        {3, 0, 1, "(when min. branch length = 0 - trees may become longer!)"},
        {4, 0, 0, "(with rule 4)"},
        {4, 1, 0, "(when min. branch length = 0)"},
        {4, 1, 1, "(when min. branch length = 0 - trees may become longer!)"},
        {5, 0, 0, "(with SPR)"},
        {6, 0, 0, "(with TBR)"},
    };
    for (const auto& k : cases) {
        set_collapse_rule(k.code);
        doautowt = k.autowt;
        doing_a_search = k.searching;
        test::capture out;
        show_collapse_rule();
        EXPECT_EQ(out.text(), k.text) << k.code;
    }
}

TEST_F(Collapse, RuleThreeUnderAutoWeightingIsAmb) {
    // On c3 only code 1 supports (D E); under auto-weighted optimization it marks as code 2,
    // after a warning given once.
    discrete(rows_of("0110?"));
    int t = trees(T1);
    doautowt = 1;
    std::string said;
    {
        test::capture out;
        EXPECT_EQ(marks(1, t), vec({1, 1, 0, 0}));
        EXPECT_EQ(marks(1, t), vec({1, 1, 0, 0}));
        said = out.text();
    }
    EXPECT_EQ(warned_collapse_for_sl, 1);
    const std::string warning_text = "Under auto-weighted optimization, \ncollapsing under "
                                     "\"rule 3\" defaults to \"amb\"\nand collapsing under "
                                     "\"rule 4\" defaults to \"rule 1\"";
    size_t at = said.find(warning_text);
    EXPECT_NE(at, std::string::npos) << said;
    EXPECT_EQ(said.find(warning_text, at + 1), std::string::npos) << said;
    // Rule 4 works as rule code 3 then, writing marks and storing nothing; its own warning
    // differs from rule 1's in its blanks.
    warned_collapse_for_sl = 0;
    int before = trees_in_mem;
    {
        test::capture out;
        EXPECT_EQ(marks(4, t), vec({1, 1, 0, 0}));
        said = out.text();
    }
    EXPECT_EQ(trees_in_mem, before);
    EXPECT_NE(said.find("Under auto-weighted optimization,\ncollapsing under\"rule 3\" "
                        "defaults to \"amb\"\nand collapsing under \"rule 4\" defaults to "
                        "\"rule 1\""),
              std::string::npos)
        << said;
}

TEST_F(Collapse, RuleFourWithOneCandidateCollapsesTheTreeItself) {
    // c1 on T1: (D E) has its parent's sets and goes at once; in (A (B (C D E))) the branch
    // of (C D E) is ambiguous, the only candidate, and is collapsed too.
    discrete(rows_of("00101"));
    int t = trees(T1);
    prepare_optimization();
    set_collapse_rule(4);
    int before = trees_in_mem;
    collapse_rule4(mem_tree[t], nullptr, nullptr);
    EXPECT_EQ(trees_in_mem, before);
    EXPECT_EQ(tree_vec(t), vec({5, 6, 6, 6, 6, 7, 5}));  // (A (B C D E))
    EXPECT_EQ(mark_supported, collapse_rule4);
}

namespace {

// Six taxa A..F. By hand on (A (C (D (E (B F))))), 3 steps: (D (E (B F))) has its parent's
// sets and is collapsed; in (A (C D (E (B F)))) both (E (B F)) and (B F) are ambiguously
// supported. Collapsing either alone keeps 3 steps and leaves the other supported;
// collapsing both costs 4. So the tree keeps the first collapse and two copies are stored.
const char* const SIX = "2 6\nA 00\nB 01\nC 10\nD 10\nE 1?\nF 11\n;";
const char* const SIX_TREE = "(A (C (D (E (B F)))));";
const vec SIX_KEPT = {6, 7, 9, 9, 8, 7, 10, 8, 9, 6};  // (A (C D (E (B F))))
const vec SIX_COPY1 = {6, 7, 8, 8, 7, 7, 9, 8, 6};     // (A (C D (B E F)))
const vec SIX_COPY2 = {6, 7, 8, 8, 8, 7, 9, 8, 6};     // (A (C D E (B F)))

}  // namespace

TEST_F(Collapse, RuleFourStoresTheResolutionsWithoutAmbiguity) {
    discrete(SIX);
    int t = trees(SIX_TREE);
    put_tree_in_group(t, 3);
    prepare_optimization();
    set_collapse_rule(4);
    bool done = false;
    framed([&] { collapse_rule4(mem_tree[t], nullptr, nullptr); }, &done);
    ASSERT_TRUE(done);
    ASSERT_EQ(trees_in_mem, t + 3);
    EXPECT_EQ(tree_vec(t), SIX_KEPT);
    EXPECT_EQ(tree_vec(t + 1), SIX_COPY1);
    EXPECT_EQ(tree_vec(t + 2), SIX_COPY2);
    // The copies take the groups of the tree they come from.
    EXPECT_TRUE(tree_in_group(t + 1, 3));
    EXPECT_TRUE(tree_in_group(t + 2, 3));
    EXPECT_FALSE(tree_in_group(t + 1, 0));
    for (int s = t; s < t + 3; ++s)
        EXPECT_EQ(static_cast<int>(full_tree_score(mem_tree[s])), 3) << s;
    EXPECT_EQ(mark_supported, collapse_rule4);
}

TEST_F(Collapse, RuleFourWithTheBufferFull) {
    discrete(SIX);
    ASSERT_EQ(set_tree_space(2, 2), 1);
    int t = trees(SIX_TREE);
    prepare_optimization();
    set_collapse_rule(4);
    bool done = true;
    std::string said = framed([&] { collapse_rule4(mem_tree[t], nullptr, nullptr); }, &done);
    EXPECT_FALSE(done);
    EXPECT_NE(said.find("Tree buffer is full - 2 trees in memory"), std::string::npos) << said;
    // The copy stored before the error stays, and the rule in force is rule 4 again.
    EXPECT_EQ(trees_in_mem, 2);
    EXPECT_EQ(tree_vec(1), SIX_COPY1);
    EXPECT_EQ(mark_supported, collapse_rule4);
}

TEST_F(Collapse, RuleFourRefusesTreesPastItsBound) {
    // Blocks (B (C (D E))) under one node, one character per block with C and E in state 1:
    // each block leaves one ambiguously supported branch, so 21 blocks pass the bound.
    const int blocks = rule4_max_candidates + 1, taxa = 1 + 4 * blocks;
    std::string rows = std::to_string(blocks) + " " + std::to_string(taxa) + "\nO ";
    rows += std::string(static_cast<size_t>(blocks), '0') + "\n";
    std::string tree = "(O (";
    for (int b = 0; b < blocks; ++b) {
        for (int k = 0; k < 4; ++k) {
            std::string name = std::string(1, static_cast<char>('B' + k)) + std::to_string(b);
            std::string row(static_cast<size_t>(blocks), '0');
            if (k == 1 || k == 3) row[static_cast<size_t>(b)] = '1';
            rows += name + " " + row + "\n";
        }
        std::string n = std::to_string(b);
        tree += "(B" + n + " (C" + n + " (D" + n + " E" + n + ")))";
    }
    tree += "));";
    discrete(rows + ";");
    ASSERT_EQ(nt, taxa);
    int t = trees(tree.c_str());
    vec was = tree_vec(t);
    prepare_optimization();
    set_collapse_rule(4);
    bool done = true;
    std::string said = framed([&] { collapse_rule4(mem_tree[t], nullptr, nullptr); }, &done);
    EXPECT_FALSE(done);
    EXPECT_NE(said.find("Rule 4 can expand at most 20 ambiguously supported branches of a "
                        "tree (this tree has 21); collapse under another rule"),
              std::string::npos)
        << said;
    EXPECT_EQ(tree_vec(t), was);
    EXPECT_EQ(trees_in_mem, t + 1);
    EXPECT_EQ(mark_supported, collapse_rule4);
}

TEST_F(Collapse, SwappingRulesNeedTheSearchSetUp) {
    discrete(rows_of("00011"));
    int t = trees(T1);
    vec m(static_cast<size_t>(nodz), 0);
    for (int code : {5, 6}) {
        set_collapse_rule(code);
        bool done = true;
        std::string said = framed([&] { mark_supported(mem_tree[t], m.data(), nullptr); }, &done);
        EXPECT_FALSE(done);
        EXPECT_NE(said.find("Internal error: called swap-collapsing without having assigned "
                            "memory!"),
                  std::string::npos)
            << said;
    }
    bool done = true;
    std::string said = framed([&] { swap_collapse_bremer(mem_tree[t], nullptr, 0); }, &done);
    EXPECT_FALSE(done);
    EXPECT_NE(said.find("Internal error: called swap-collapsing"), std::string::npos) << said;
}
