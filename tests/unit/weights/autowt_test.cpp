// Auto-weighted optimization against brute force. Plan: random trees of 4 to 8 taxa and random
// characters of 2 and 3 states (non-additive, additive, step-matrices with and without the
// triangle inequality; polymorphic and missing cells) are scored in report mode; every
// assignment of states to the internal nodes (and of one state to each polymorphic terminal)
// is scored as the sum of cost(i,j) x W[n(i,j)]. The character's score is never below that
// minimum, and equals it when some best assignment has no kind of change more than twice.
// The printed mapping of a character gives, for every reconstruction, a score that its own
// change counts give again; change counts over the best reconstructions lie within the
// mapping's. The k = 3 weight table, the convexity refusal and the settings array close.
#include "data/data.h"
#include "engine/engine.h"
#include "engine/packed.h"
#include "search/schsup/search_frame.h"
#include "interp/arena.h"
#include "random_tree.h"
#include "search/schsup/progress_table.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include "weights/autowt.h"
#include "autowt_fixture.h"
#include "weights/weights.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace zem;

namespace {

double weight_of(int n, double k) { return n <= 2 ? n : 2 + (n - 2) * k / (k + n - 2); }

struct brute_min {
    double score;
    bool plain;  // some best assignment has no kind of change more than twice
};

// Every assignment of the internal nodes and the polymorphic terminals of tree, character c.
brute_min brute_force(const std::vector<int32_t>& tree, int c, int states,
                      const std::vector<int>& cost, double k) {
    std::vector<int> internal, varying;
    for (int v = nt; v < tree[nt]; ++v) internal.push_back(v);
    std::vector<uint32_t> cell(static_cast<size_t>(nt));
    for (int t = 0; t < nt; ++t) {
        uint32_t x = cell_at(t, c);
        bool missing = x == MISSING || x == charcodes[c].states_present;
        cell[static_cast<size_t>(t)] = missing ? 0 : x;
        if (!missing && std::popcount(x) > 1) varying.push_back(t);
    }
    std::vector<int> state(static_cast<size_t>(nodz), -1);
    for (int t = 0; t < nt; ++t)
        if (cell[static_cast<size_t>(t)] && std::popcount(cell[static_cast<size_t>(t)]) == 1)
            state[static_cast<size_t>(t)] = std::countr_zero(cell[static_cast<size_t>(t)]);
    std::vector<int> slots;  // nodes whose state is chosen, and how many choices each has
    for (int v : internal) slots.push_back(v);
    for (int t : varying) slots.push_back(t);
    brute_min best{1e30, false};
    std::vector<int> digit(slots.size(), 0);
    for (;;) {
        for (size_t i = 0; i < slots.size(); ++i) {
            int v = slots[i];
            if (v >= nt) {
                state[static_cast<size_t>(v)] = digit[i];
            } else {
                uint32_t x = cell[static_cast<size_t>(v)];
                for (int d = digit[i]; d > 0; --d) x &= x - 1;
                state[static_cast<size_t>(v)] = std::countr_zero(x);
            }
        }
        int counts[16][16] = {};
        for (int v = 0; v < tree[nt]; ++v) {
            if (v == nt || (v < nt && tree[static_cast<size_t>(v)] == 0)) continue;
            int i = state[static_cast<size_t>(tree[static_cast<size_t>(v)])];
            int j = state[static_cast<size_t>(v)];
            if (j >= 0 && i != j) ++counts[i][j];
        }
        double score = 0;
        int most = 0;
        for (int i = 0; i < states; ++i)
            for (int j = 0; j < states; ++j)
                if (counts[i][j]) {
                    score += cost[static_cast<size_t>(i * states + j)] * weight_of(counts[i][j], k);
                    most = std::max(most, counts[i][j]);
                }
        if (score < best.score - 1e-9) best = {score, most <= 2};
        else if (score < best.score + 1e-9 && most <= 2) best.plain = true;
        size_t i = 0;
        for (; i < slots.size(); ++i) {
            int v = slots[i];
            int choices = v >= nt ? states : std::popcount(cell[static_cast<size_t>(v)]);
            if (++digit[i] < choices) break;
            digit[i] = 0;
        }
        if (i == slots.size()) break;
    }
    return best;
}

enum char_kind { NONADDITIVE, ADDITIVE, STEP_MATRIX, STEP_MATRIX_NO_TRIANGLE };

struct random_case {
    std::string commands;
    std::vector<char_kind> kinds;
    std::vector<int> states;
    std::vector<std::vector<int>> costs;
};

random_case make_case(std::mt19937& rng, int taxa, int chars) {
    random_case rc;
    std::ostringstream m;
    m << "nstates 16; xread\n" << chars << " " << taxa << "\n";
    std::vector<std::string> rows(static_cast<size_t>(taxa));
    for (int c = 0; c < chars; ++c) {
        int s = 2 + static_cast<int>(rng() % 2);
        rc.states.push_back(s);
        rc.kinds.push_back(static_cast<char_kind>(rng() % 4));
        bool seen[3] = {};
        for (int t = 0; t < taxa; ++t) {
            int roll = static_cast<int>(rng() % 10);
            int a = static_cast<int>(rng() % static_cast<unsigned>(s));
            // Make sure every state appears, so that the number of states is s.
            if (t >= taxa - s && !seen[taxa - 1 - t]) {
                a = taxa - 1 - t;
                roll = 5;
            }
            std::string cell;
            if (roll == 0) {
                cell = "?";
            } else if (roll == 1) {
                int b = (a + 1) % s;
                cell = "[" + std::to_string(std::min(a, b)) + std::to_string(std::max(a, b)) + "]";
                seen[a] = seen[b] = true;
            } else {
                cell = std::to_string(a);
                seen[a] = true;
            }
            rows[static_cast<size_t>(t)] += " " + cell;
        }
    }
    for (int t = 0; t < taxa; ++t) m << "T" << t << rows[static_cast<size_t>(t)] << "\n";
    m << ";\n";
    for (int c = 0; c < chars; ++c) {
        int s = rc.states[static_cast<size_t>(c)];
        std::vector<int> cost(static_cast<size_t>(s * s), 0);
        for (int i = 0; i < s; ++i)
            for (int j = 0; j < s; ++j) cost[static_cast<size_t>(i * s + j)] = i != j;
        switch (rc.kinds[static_cast<size_t>(c)]) {
        case NONADDITIVE: break;
        case ADDITIVE:
            m << "ccode + " << c << ";\n";
            for (int i = 0; i < s; ++i)
                for (int j = 0; j < s; ++j) cost[static_cast<size_t>(i * s + j)] = std::abs(i - j);
            break;
        case STEP_MATRIX:
        case STEP_MATRIX_NO_TRIANGLE: {
            bool metric = rc.kinds[static_cast<size_t>(c)] == STEP_MATRIX;
            m << "costs " << c << " =";
            for (int i = 0; i < s; ++i)
                for (int j = i + 1; j < s; ++j) {
                    int v = metric ? 1 + static_cast<int>(rng() % 2) : 1 + static_cast<int>(rng() % 4);
                    cost[static_cast<size_t>(i * s + j)] = cost[static_cast<size_t>(j * s + i)] = v;
                    m << " " << i << "/" << j << " " << v;
                }
            m << "; ccode ( " << c << ";\n";
            break;
        }
        }
        rc.costs.push_back(cost);
    }
    rc.commands = m.str();
    return rc;
}

TEST_F(AutoWeighted, ScoresAgreeWithBruteForce) {
    std::mt19937 rng(20261213);
    int compared = 0, equal_checked = 0;
    for (int round = 0; round < 24; ++round) {
        const int taxa = 4 + round % 5, chars = 6;
        random_case rc = make_case(rng, taxa, chars);
        bool ok;
        std::string out = test::run_commands(rc.commands + "vodu + 3;", &ok);
        ASSERT_TRUE(ok && doautowt) << out;
        for (int c = 0; c < nc; ++c)
            ASSERT_EQ(static_cast<int>(charcodes[c].num_states), rc.states[static_cast<size_t>(c)])
                << rc.commands;
        for (int tr = 0; tr < 3; ++tr) {
            std::vector<int32_t> tree = test::random_binary_tree(rng);
            prepare_optimization();
            double total = autowt_tree_score(tree.data(), 0);
            double sum = 0;
            for (int c = 0; c < nc; ++c) {
                SCOPED_TRACE(rc.commands + "character " + std::to_string(c));
                int s = rc.states[static_cast<size_t>(c)];
                brute_min b = brute_force(tree, c, s, rc.costs[static_cast<size_t>(c)], 3.0);
                double got = charcodes[c].score;
                sum += got * charcodes[c].weight;
                EXPECT_GE(got, b.score - 1e-9);
                bool metric = rc.kinds[static_cast<size_t>(c)] != STEP_MATRIX_NO_TRIANGLE;
                if (b.plain && metric) {
                    EXPECT_NEAR(got, b.score, 1e-9);
                    ++equal_checked;
                }
                ++compared;
                // One character alone scores as within the tree.
                EXPECT_NEAR(autowt_char_score(tree.data(), c), got * charcodes[c].weight, 1e-9);
            }
            EXPECT_NEAR(total, sum, 1e-9);
        }
    }
    EXPECT_GT(equal_checked, compared / 2);
}

std::string source_dir() { return test::repo_dir(); }

// The plain lengths phangorn gives (tests/oracle/autowt_<case>.tsv, made by
// make_autowt_oracle.R): a character whose best auto-weighted reconstruction has no kind of
// change more than twice (by brute force) scores its plain length.
TEST_F(AutoWeighted, PlainLengthsFromPhangorn) {
    int checked = 0;
    for (int k = 1; k <= 4; ++k) {
        std::string base = source_dir() + "/tests/oracle/autowt_" + std::to_string(k);
        bool ok;
        std::string out =
            test::run_commands("proc " + base + ".dat; proc " + base + ".tre; vodu + 3;", &ok);
        ASSERT_TRUE(ok && trees_in_mem == 3) << out;
        std::vector<std::vector<std::string>> rows = test::read_tsv(base + ".tsv");
        ASSERT_EQ(static_cast<int>(rows.size()), 1 + 3 * nc);
        prepare_optimization();
        for (int t = 0; t < 3; ++t) {
            std::vector<int32_t> tree(mem_tree[t], mem_tree[t] + nodz);
            autowt_tree_score(tree.data(), 0);
            for (int c = 0; c < nc; ++c) {
                const std::vector<std::string>& r = rows[static_cast<size_t>(1 + t * nc + c)];
                ASSERT_EQ(std::stoi(r[0]), t);
                ASSERT_EQ(std::stoi(r[1]), c);
                int s = static_cast<int>(charcodes[c].num_states);
                std::vector<int> cost(static_cast<size_t>(s * s));
                for (int i = 0; i < s * s; ++i) cost[static_cast<size_t>(i)] = i / s != i % s;
                brute_min b = brute_force(tree, c, s, cost, 3.0);
                double score = charcodes[c].score;
                EXPECT_GE(score, b.score - 1e-9);
                if (!b.plain) continue;
                EXPECT_NEAR(score, std::stod(r[2]), 1e-9) << base << " tree " << t << " char " << c;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 100);
}

// The mapping prints every best reconstruction with its change counts and score; the score
// must be what the counts give with the weight table, and the transformation counts lie
// between the least and the greatest the mapping shows.
TEST_F(AutoWeighted, MappingScoresMatchTheirCountsAndCountsLieWithin) {
    std::mt19937 rng(77);
    const std::regex change(R"(^    (\w) -> (\w): (\d+) changes *$)");
    const std::regex score(R"(^    score: ([0-9.]+) \(steps: (\d+)\) *$)");
    int reconstructions = 0;
    for (int round = 0; round < 8; ++round) {
        random_case rc = make_case(rng, 5 + round % 4, 4);
        bool ok;
        std::string out = test::run_commands(rc.commands + "vodu + 3;", &ok);
        ASSERT_TRUE(ok) << out;
        std::vector<int32_t> tree = test::random_binary_tree(rng);
        append_tree(tree.data());
        prepare_optimization();
        for (int c = 0; c < nc; ++c) {
            SCOPED_TRACE(rc.commands + "character " + std::to_string(c));
            const int s = rc.states[static_cast<size_t>(c)];
            const std::vector<int>& cost = rc.costs[static_cast<size_t>(c)];
            std::string printed;
            {
                test::capture cap;
                EXPECT_EQ(autowt_map_char(trees_in_mem - 1, c), 1);
                printed = cap.text();
            }
            double best = charcodes[c].score;
            std::istringstream in(printed);
            std::string line;
            double from_counts = 0;
            int steps = 0, least01 = 1 << 30, most01 = -1, seen = 0;
            int count01 = 0;
            while (std::getline(in, line)) {
                std::smatch m;
                if (line.rfind("Character ", 0) == 0) {
                    from_counts = 0;
                    steps = 0;
                    count01 = 0;
                } else if (std::regex_match(line, m, change)) {
                    int i = std::stoi(m[1]), j = std::stoi(m[2]), n = std::stoi(m[3]);
                    from_counts += cost[static_cast<size_t>(i * s + j)] * weight_of(n, 3.0);
                    steps += cost[static_cast<size_t>(i * s + j)] * n;
                    if (i == 0 && j == 1) count01 = n;
                } else if (std::regex_match(line, m, score)) {
                    EXPECT_NEAR(std::stod(m[1]), from_counts, 1e-6) << printed;
                    EXPECT_EQ(std::stoi(m[2]), steps) << printed;
                    EXPECT_NEAR(std::stod(m[1]), best, 1e-6) << printed;
                    least01 = std::min(least01, count01);
                    most01 = std::max(most01, count01);
                    ++seen;
                }
            }
            reconstructions += seen;
            if (!seen) continue;
            EXPECT_NE(printed.find("Mapping of char. " + std::to_string(c) + ", rec. 0"),
                      std::string::npos);
            EXPECT_EQ(autowt_count_changes('+', c, 1, 2, tree.data()), most01);
            EXPECT_EQ(autowt_count_changes('-', c, 1, 2, tree.data()), least01);
        }
        wipe_data();
    }
    EXPECT_GT(reconstructions, 10);
}

TEST_F(AutoWeighted, WeightTableAndConvexity) {
    bool ok;
    std::string out = test::run_commands(
        "vodu = ; xread\n2 6\nA 00\nB 01\nC 10\nD 11\nE 01\nF 10\n;\ntread (A (B (C (D (E F)))));\nvodu + 3;", &ok);
    ASSERT_TRUE(ok) << out;
    prepare_optimization();
    const double expected[] = {0, 1, 2, 2.75, 3.2, 3.5};
    for (int n = 0; n < 6; ++n) EXPECT_NEAR(autowt_weight_table[n], expected[n], 1e-12) << n;
    for (int n = 0; n + 1 < autowt_nodes; ++n)
        EXPECT_NEAR(autowt_marginal[n], autowt_weight_table[n + 1] - autowt_weight_table[n], 1e-12);
    // The second step dearer than the first: refused, naming 1 and 0.
    out = test::run_commands("vodu [ 1 2 2 2 2 2 2 2 2 2 ; scores ;", &ok);
    EXPECT_NE(out.find("implied weight for 1\nextra transformations (2.00000) has been defined as "
                       "greater\nthan implied weight for 0 (1.00000)"),
              std::string::npos)
        << out;
    // A lineal function is accepted: every transformation within the function's range costs 1.
    out = test::run_commands("vodu [ 1 1 1 1 1 1 1 1 1 1 ; scores ;", &ok);
    EXPECT_TRUE(ok) << out;
    for (int n = 0; n < 4; ++n) EXPECT_NEAR(autowt_weight_table[n], n, 1e-12);
}

// Swapping on packed data: TBR from every tree of a small matrix reaches the best score of all
// its trees (found by "alltrees"), and every swapped tree scores in search mode what the report
// mode gives it. A perturbation phase limited to one accepted move changes the tree by at most
// one move and never worsens it by more than the tolerance; drifting accepts worse trees
// within suboptimal.
TEST_F(AutoWeighted, SwappingReachesTheOptimumAndPerturbationStaysWithinItsMargin) {
    const std::string data =
        "nstates 16; xread\n5 7\nA 00000\nB 01110\nC 1[01]121\nD 112?2\nE 2012[12]\n"
        "F 22102\nG 2?212\n;\nccode + 1; vodu + 3; hold 1000; collapse none;";
    bool ok;
    std::string out = test::run_commands(data + "alltrees; sort; keep 1; scores;", &ok);
    ASSERT_TRUE(ok) << out;
    prepare_optimization();
    const double optimum = autowt_tree_score(mem_tree[0], 0);
    std::mt19937 rng(5);
    for (int round = 0; round < 6; ++round) {
        out = test::run_commands("keep 0;", &ok);
        std::vector<int32_t> start = test::random_binary_tree(rng);
        append_tree(start.data());
        pack_data_and_trees();
        std::vector<int32_t> t(mem_tree[0], mem_tree[0] + hinod);
        const double before = autowt_tree_score(t.data(), 1);
        double after = autowt_swap(t.data(), 0, 0, 1);
        EXPECT_LE(after, before + 1e-9);
        EXPECT_NEAR(after, optimum, 1e-9) << "round " << round;
        EXPECT_NEAR(autowt_tree_score(t.data(), 1), after, 1e-9);

        std::vector<int32_t> p(mem_tree[0], mem_tree[0] + hinod);
        const uint64_t moves = acceprearrangs;
        autowt_perturb_swap(p.data(), 0, 1, 0);
        EXPECT_LE(acceprearrangs - moves, 1u);
        EXPECT_LE(autowt_tree_score(p.data(), 1), before + slfwt_tolerance + 1e-9);
        suboptimal = 2;
        autowt_perturb_swap(p.data(), 1, 3, 50);
        EXPECT_EQ(suboptimal, 2);
        suboptimal = 0;
        end_search();
    }
}

// The tables of move evaluation on (A (B (C D))) for a binary character 0 0 1 1 (one change
// 0>1 above the group CD, k = 3): branch sets, and insertion costs worked out by hand from the
// least and greatest counts; a record re-optimized for a clip gets its saved tables back.
TEST_F(AutoWeighted, InsertionTablesAndTheirRestoring) {
    bool ok;
    std::string out = test::run_commands(
        "xread\n1 4\nA 0\nB 0\nC 1\nD 1\n;\nvodu + 3; hold 10; tread (A (B (C D)));", &ok);
    ASSERT_TRUE(ok) << out;
    pack_data_and_trees();
    std::vector<int32_t> t(mem_tree[0], mem_tree[0] + hinod);
    ASSERT_EQ(autowt_nchars, 1);
    EXPECT_NEAR(autowt_swap_setup_score(t.data()), 1.0, 1e-12);
    const int cd = t[2], bcd = t[cd], root = ntax;
    ASSERT_EQ(t[3], cd);
    ASSERT_EQ(t[1], bcd);
    const double* ins = autowt_insert_cost[0];
    auto cost = [&](int n, int s) { return ins[n * 16 + s]; };
    EXPECT_EQ(cost(cd, 1), 0.0);
    EXPECT_NEAR(cost(cd, 0), 2.0, 1e-12);   // two 1s below, nothing saved above
    EXPECT_NEAR(cost(bcd, 1), 1.0, 1e-12);  // 1>0 to B and 0>1 above, less the 0>1 saved
    EXPECT_NEAR(cost(root, 1), 2.0, 1e-12);
    EXPECT_EQ(cost(root, 0), 0.0);
    EXPECT_EQ(autowt_branch_sets[cd][0], 3u);
    EXPECT_EQ(autowt_branch_sets[bcd][0], 1u);
    EXPECT_EQ(autowt_branch_sets[2][0], 2u);
    EXPECT_EQ(autowt_branch_sets[0][0], 1u);
    EXPECT_EQ(autowt_branch_sets[root][0], 1u);

    autowt_char_rec& rec = mycharcodes[0];
    rec.changed = 1;
    rec.current_score = 9;
    autowt_insert_cost[0][cd * 16] = 7;
    autowt_branch_sets[cd][0] = 1;
    autowt_max_counts[0][1] = 5;
    autowt_restore_chars();
    EXPECT_EQ(rec.changed, 0u);
    EXPECT_NEAR(rec.current_score, 1.0, 1e-12);
    EXPECT_NEAR(cost(cd, 0), 2.0, 1e-12);
    EXPECT_EQ(autowt_branch_sets[cd][0], 3u);
    EXPECT_EQ(autowt_max_counts[0][1], 1);
    end_search();
}

TEST_F(AutoWeighted, SettingsArrayRoundTripAndRefusals) {
    double a[SLFWT_SETTINGS];
    slfwt_settings_to_array(a);
    double b[SLFWT_SETTINGS];
    std::copy(a, a + SLFWT_SETTINGS, b);
    b[7] = 1e-10;
    b[8] = 5.0;
    b[11] = 0.25;
    ASSERT_EQ(slfwt_settings_from_array(b), 1);
    EXPECT_EQ(slfwt_tolerance, 1e-10);
    EXPECT_EQ(slfwt_maxtbr, 5);
    EXPECT_EQ(SLERRMARGIN, 0.25);
    // Refused arrays leave every setting as it was.
    const struct {
        int entry;
        double value;
    } bad[] = {{1, -1}, {3, 1e12}, {6, 2.5}, {0, 2}, {4, -0.0 - 1}, {9, 3}, {7, -1e-3},
               {11, NAN}, {10, INFINITY}, {12, 3e9}};
    for (const auto& x : bad) {
        double c[SLFWT_SETTINGS];
        std::copy(b, b + SLFWT_SETTINGS, c);
        c[x.entry] = x.value;
        EXPECT_EQ(slfwt_settings_from_array(c), 0) << x.entry;
        double now[SLFWT_SETTINGS];
        slfwt_settings_to_array(now);
        for (int i = 0; i < SLFWT_SETTINGS; ++i) EXPECT_EQ(now[i], b[i]) << x.entry << " " << i;
    }
    ASSERT_EQ(slfwt_settings_from_array(a), 1);
}

}  // namespace
