// Recoded states and cost matrices of complexes. Plan: the stored oracle cases
// (tests/oracle/links_oracle.txt, made by make_links_oracle.py from the rules applied directly
// to every combination of member states) against the packing with the triangle check on; the
// evaluation of conditions without precedence; random complexes packed with and without the
// quick rule test and the memo of satisfied rules (same combinations in the same order), and
// counted without storing (same number).
#include "data/data.h"
#include "interp/arena.h"
#include "links/links.h"
#include "links/pack_work.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace zem;

namespace {

std::string links_oracle_path() { return test::repo_dir() + "/tests/oracle/links_oracle.txt"; }

// Row i of states and row i of costs describe the same recoded state, since the test compares them
// with member_states[i] and cost_rows[i]. Both lists therefore follow the packing's own order of
// states.
struct links_oracle_case {
    std::string name, commands;
    std::vector<std::vector<int>> states, costs;
};

// Extraction stops at the first token that is not an integer, so a blank line gives an empty row.
std::vector<int> int_row(const std::string& line) {
    std::istringstream in(line);
    std::vector<int> row;
    for (int v; in >> v;) row.push_back(v);
    return row;
}

// Reads by position: after a "case " line come the commands (text from column 9), the number of
// states n (from column 7), n state rows, a heading and n cost rows. Other lines between cases are
// skipped. A file that cannot be opened gives an empty list, which the caller's check of the size
// catches.
std::vector<links_oracle_case> read_links_oracle() {
    std::ifstream in(links_oracle_path());
    std::vector<links_oracle_case> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("case ", 0) != 0) continue;
        links_oracle_case c;
        c.name = line.substr(5);
        std::getline(in, line);
        c.commands = line.substr(9);
        std::getline(in, line);
        int n = std::stoi(line.substr(7));
        // k < n is tested before getline, so no line beyond the last row is consumed; the heading
        // of the costs is still there for the next read.
        for (int k = 0; k < n && std::getline(in, line); ++k) c.states.push_back(int_row(line));
        std::getline(in, line);  // costs
        for (int k = 0; k < n && std::getline(in, line); ++k) c.costs.push_back(int_row(line));
        cases.push_back(c);
    }
    return cases;
}

class Links : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        test::discrete_cells();
    }
    // Runs after a failed ASSERT too, so a test that stops halfway does not hand its switches or
    // its data to the next one. Data are wiped only if present: the conditions test reads none.
    void TearDown() override {
        use_rule_shortcuts = 1;
        compact_recoding = 1;
        if (datonlytag) wipe_data();
        xlinks_allowed = 0;
    }
    static std::string commands(const std::string& text) {
        bool ok;
        std::string out = test::run_commands(text, &ok);
        EXPECT_TRUE(ok) << out;
        return out;
    }
    // Packs as the optimization of trees does: the triangle is checked.
    static void pack() {
        // The random test packs the same data twice, so whatever an earlier packing left under
        // these tags is unlocked first.
        ram_unlock(&opttag);
        ram_unlock(&schtag);
        skip_trian_check = 0;
        // The packing alone: the fixtures' terminals need not obey the rules.
        pack_for_a_search = 0;
        inappnucs = 0;
        // The highest bit of a cell of celldim bytes: celldim 4 gives 1u << 31.
        inapstate_is = 1u << (8 * celldim - 1);
        must_chk_triang = 1;
        pack_complexes_driver();
    }
    // Copies the member states by value, so the rows outlive a later packing that rewrites xnuc.
    static std::vector<std::vector<int>> states_of(int k) {
        std::vector<std::vector<int>> rows;
        for (int s = 0; s < xnuc[k].num_states; ++s)
            rows.emplace_back(xnuc[k].member_states[s],
                              xnuc[k].member_states[s] + xnuc[k].num_members);
        return rows;
    }
};

TEST_F(Links, OracleStatesAndCosts) {
    std::vector<links_oracle_case> cases = read_links_oracle();
    // Without a fixed count, an absent or cut file would run fewer cases, or none, and still pass.
    ASSERT_EQ(cases.size(), 8u);
    for (const links_oracle_case& c : cases) {
        SCOPED_TRACE(c.name);
        commands(c.commands);
        pack();
        // Fatal, because the lines below index xnuc[0].
        ASSERT_EQ(inappnucs, 1);
        EXPECT_EQ(states_of(0), c.states);
        std::vector<std::vector<int>> costs;
        for (int s = 0; s < xnuc[0].num_states; ++s)
            costs.emplace_back(xnuc[0].cost_rows[s], xnuc[0].cost_rows[s] + xnuc[0].num_states);
        EXPECT_EQ(costs, c.costs);
        // The next case's commands must start with no data and default settings.
        wipe_data();
        xlinks_allowed = 0;
        compact_recoding = 1;
    }
}

TEST_F(Links, ConditionsEvaluateLeftToRight) {
    // Operators apply in the order read: (1|0&0) gives 1|0 = 1, then 1&0 = 0, where the precedence
    // of C would give 1. An operand left out, as in (0|), counts as false.
    const struct {
        const char* text;
        int want;
    } table[] = {
        {"(0&0|1)", 1},  // x & y | z with x, y false and z true
        {"(1|0&0)", 0},  // z | x & y
        {"((0|1)&1)", 1}, {"(1&(0|0))", 0}, {"(0|)", 0}, {"(1)", 1},
    };
    for (const auto& t : table) {
        const char* p = t.text;
        EXPECT_EQ(evaluate_condition(p), t.want) << t.text;
        // The call advances p, which must end past the closing parenthesis.
        EXPECT_EQ(*p, 0) << t.text;
    }
}

// Random rules over five characters of two or three states: the shortcuts and the counting
// pass change nothing.
TEST_F(Links, ShortcutsAndCountingKeepTheCombinations) {
    std::mt19937 gen(62);
    int packed = 0, states = 0;
    const char* const xread =
        "xlinks=4; xread 5 6 A 01201 B 1?011 C 12110 D 00221 E 1-102 F 21010;";
    for (int round = 0; round < 40; ++round) {
        std::uniform_int_distribution<int> ch(0, 4), st(0, 1), kind(0, 3), pen(1, 3);
        std::string rules = "xlinks ";
        for (int r = 0; r < 3; ++r) {
            int a = ch(gen), b = ch(gen), c = ch(gen);
            // A rule needs three different characters; other draws are dropped, so a round has
            // zero to three rules.
            if (a == b || b == c || a == c) continue;
            switch (kind(gen)) {
            case 0:
                rules += std::to_string(a) + ":" + std::to_string(st(gen)) + " <" +
                         std::to_string(b) + " -> ";
                break;
            case 1:
                rules += std::to_string(a) + ":" + std::to_string(st(gen)) + " <+" +
                         std::to_string(pen(gen)) + " " + std::to_string(b) + " " +
                         std::to_string(st(gen)) + " > ";
                break;
            case 2:
                rules += std::to_string(a) + ":" + std::to_string(st(gen)) + " & " +
                         std::to_string(c) + ":1 - <" + std::to_string(b) + " -> ";
                break;
            default:
                rules += std::to_string(a) + ":1 { " + std::to_string(b) + " 0 | " +
                         std::to_string(c) + " 1 } ";
                break;
            }
        }
        // All three draws were dropped, so nothing is left to pack.
        if (rules == "xlinks ") continue;
        SCOPED_TRACE(rules);
        bool ok;
        test::run_commands(xread + rules + ";", &ok);
        std::vector<std::vector<std::vector<std::vector<int>>>> runs;
        std::vector<int> counts;
        // The pass with shortcuts comes first, so runs[0] has them on and runs[1] off.
        for (int shortcuts = 1; shortcuts >= 0; --shortcuts) {
            use_rule_shortcuts = shortcuts;
            // A false result means the packing did not complete; the round is then left out of
            // packed and its results are not compared.
            ok = framed_call([](void*) { pack(); }, nullptr);
            if (!ok) break;
            std::vector<std::vector<std::vector<int>>> all;
            for (int k = 0; k < inappnucs; ++k) all.push_back(states_of(k));
            runs.push_back(all);
            // The counting pass follows the copy into runs, and only num_states is read after it.
            ram_unlock(&opttag);
            skip_the_storing = 1;
            pack_complexes();
            skip_the_storing = 0;
            for (int k = 0; k < inappnucs; ++k) counts.push_back(xnuc[k].num_states);
        }
        // The loop ends, or breaks, with the switch possibly at 0.
        use_rule_shortcuts = 1;
        if (ok) {
            ++packed;
            ASSERT_EQ(runs.size(), 2u);
            EXPECT_EQ(runs[0], runs[1]);
            size_t n = runs[0].size();
            for (size_t k = 0; k < n; ++k) {
                states += static_cast<int>(runs[0][k].size());
                EXPECT_EQ(counts[k], static_cast<int>(runs[0][k].size()));
                // counts holds both passes end to end: with n = 2 complexes, entries 0 and 1 come
                // from the pass with shortcuts, 2 and 3 from the one without.
                EXPECT_EQ(counts[n + k], static_cast<int>(runs[0][k].size()));
            }
        }
        wipe_data();
        xlinks_allowed = 0;
    }
    // At least 21 of the 40 rounds must pack, or the comparisons above would prove little.
    EXPECT_GT(packed, 20);
    EXPECT_GT(states, 200);
}

}  // namespace
