// The SPR distance ("sprdiff") against exact rooted SPR distances (tests/oracle/spr_exact.tsv,
// made by make_spr_oracle.py: DendroPy reads the trees, a breadth-first search over single
// moves). Plan: every oracle pair, plain, stratified ("x" and "+" passes), weighted and
// counting polytomies (binary trees: no polytomy moves): never below the exact distance, 0 for
// identical trees, 1 for a pruned and regrafted terminal, the similarity 1 - d / (taxa - 3),
// and never the internal error; pairs of 5 to 7 taxa against the least moves of the method
// itself (spr_reach.tsv); larger trees with one terminal moved give 1; the data set,
// the outgroup, the seed and the weighting switches are as before after the command, also
// when it stops with an error, and a search afterwards scores on the data set again.
#include "consensus/spr_distance.h"
#include "data/data.h"
#include "interp/startup.h"
#include "random_tree.h"
#include "search/spr_moves.h"
#include "test_support.h"
#include "trees/renumber.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <regex>

using namespace zem;

namespace {

std::string spr_source_dir() { return test::repo_dir(); }

struct spr_settings_guard {
    spr_settings_guard() { test::init(); }
    ~spr_settings_guard() {
        use_node_distances = 0;
        count_resolving_moves = 0;
        combined_est = 1;
        sprdiff_kkk = 0.1;
        forbid_time_viols = 0;
        bool ok;
        test::run_commands("keep 0;", &ok);
    }
};

// A data set of n taxa t0..t(n-1) with one binary character.
std::string spr_taxa(int n) {
    std::string text = "xread 'spr' 1 " + std::to_string(n) + "\n";
    for (int t = 0; t < n; ++t)
        text += "t" + std::to_string(t) + " " + std::to_string(t % 2) + "\n";
    return text + ";";
}

// The distance and similarity of the line "From tree J to tree K: D ... (similarity: S)".
struct spr_line {
    double distance = -1, similarity = -1;
};
spr_line spr_read_line(const std::string& out) {
    static const std::regex line("to tree [0-9]+: ([0-9.]+)[^\\n]*\\(similarity: ([0-9.]+)\\)");
    std::smatch m;
    spr_line r;
    if (std::regex_search(out, m, line)) {
        r.distance = std::stod(m[1]);
        r.similarity = std::stod(m[2]);
    }
    return r;
}

TEST(SprDistance, OracleExactDistances) {
    spr_settings_guard guard;
    const std::vector<std::vector<std::string>> rows =
        test::read_tsv(spr_source_dir() + "/tests/oracle/spr_exact.tsv");
    ASSERT_GT(rows.size(), 40u);
    // Settings, then the comparison's own options.
    const std::vector<std::pair<std::string, std::string>> forms = {{"", ""},
                                                                    {"", " 5 x 3"},
                                                                    {"", " 10 + 2"},
                                                                    {"sprdiff [ 0.1;", ""},
                                                                    {"sprdiff : polycount;", ""}};
    for (const auto& [setting, options] : forms) {
        for (size_t i = 1; i < rows.size(); ++i) {
            const std::vector<std::string>& r = rows[i];
            if (r.size() < 5) continue;
            const int n = std::stoi(r[0]);
            const int exact = std::stoi(r[4]);
            std::string source = r[2], target = r[3];
            std::replace(source.begin(), source.end(), ',', ' ');
            std::replace(target.begin(), target.end(), ',', ' ');
            SCOPED_TRACE(setting + options + " " + r[2] + " -> " + r[3]);
            bool ok;
            std::string out = test::run_commands(spr_taxa(n) + " sprdiff ] ; sprdiff : nopoly; " +
                                                     setting + " tread " + source + " * " + target +
                                                     "; sprdiff 0 1" + options + ";",
                                                 &ok);
            ASSERT_TRUE(ok) << out;
            EXPECT_EQ(out.find("internal error"), std::string::npos);
            const spr_line got = spr_read_line(out);
            ASSERT_GE(got.distance, 0) << out;
            if (setting.find('[') == std::string::npos) {
                EXPECT_GE(got.distance, exact);
                if (r[1] == "same") {
                    EXPECT_EQ(got.distance, 0);
                }
                if (r[1] == "moved") {
                    EXPECT_EQ(got.distance, 1);
                }
                EXPECT_EQ(rawnumber, static_cast<int>(got.distance));
            } else {
                // Weighted: no move weighs more than 1, and identical trees need none.
                EXPECT_LE(got.distance, rawnumber + 1e-9);
                EXPECT_GE(rawnumber, exact);
                if (r[1] == "same") {
                    EXPECT_EQ(got.distance, 0);
                }
            }
            EXPECT_NEAR(got.similarity, 1 - got.distance / (n - 3), 1e-4);
        }
    }
}

// The estimate against the least number of moves its own method can make (spr_reach.tsv, made
// by make_spr_reach_oracle.py: breadth-first searches over all SPR moves, and over the single
// best moves of a clip that lower the score and keep the groups both trees share), with the
// default settings: never below either; equal to the method's least where the exact distance
// needs a move that keeps the score or breaks a shared group; and equal to the exact distance
// on nearly all other pairs (the replications sample the moves at random: their plain moves
// alone missed one pair in six of seven taxa).
TEST(SprDistance, LeastMovesOfTheMethod) {
    spr_settings_guard guard;
    const std::vector<std::vector<std::string>> rows =
        test::read_tsv(spr_source_dir() + "/tests/oracle/spr_reach.tsv");
    ASSERT_GT(rows.size(), 150u);
    int reachable = 0, missed = 0, unreachable = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string>& r = rows[i];
        ASSERT_EQ(r.size(), 5u);
        const int n = std::stoi(r[0]), exact = std::stoi(r[3]), least = std::stoi(r[4]);
        std::string source = r[1], target = r[2];
        std::replace(source.begin(), source.end(), ',', ' ');
        std::replace(target.begin(), target.end(), ',', ' ');
        SCOPED_TRACE(r[1] + " -> " + r[2]);
        bool ok;
        const std::string out =
            test::run_commands(spr_taxa(n) + " sprdiff ] ; sprdiff : nopoly; tread " + source +
                                   " * " + target + "; rseed 1; sprdiff 0 1;",
                               &ok);
        ASSERT_TRUE(ok) << out;
        const double got = spr_read_line(out).distance;
        EXPECT_GE(got, exact);
        EXPECT_GE(got, least);
        if (least > exact) {
            ++unreachable;
            EXPECT_EQ(got, least);
        } else {
            ++reachable;
            if (got > exact) ++missed;
        }
    }
    EXPECT_EQ(unreachable, 12);
    EXPECT_LE(missed * 40, reachable) << missed << " of " << reachable;
}

// Trees of 8 to 100 taxa and the same tree with one terminal pruned and regrafted elsewhere:
// one move, whichever terminal and place, in both directions, with the default settings (a
// plain run may first meet a subtree whose move restores one group of the many the terminal
// restores at once, the stratified run takes the terminal first) and with every replication
// stratified from level 10 (the terminal's clip then takes its best destination, not the first
// one that saves more than the level).
TEST(SprDistance, OneTerminalMoved) {
    spr_settings_guard guard;
    std::mt19937 rng(5);
    for (int n : {8, 24, 40, 100}) {
        bool ok;
        test::run_commands(spr_taxa(n), &ok);
        for (int trial = 0; trial < 4; ++trial) {
            std::vector<int32_t> t = test::random_binary_tree(rng);
            std::vector<int32_t> u = t;
            // Prune terminal x (not t0, not a child of the root) and regraft it on a branch
            // that is neither its own nor its sister's.
            std::uniform_int_distribution<int> pick(1, n - 1);
            int x;
            do x = pick(rng);
            while (u[x] == n);
            const int a = u[x];
            int s = -1;
            for (int v = 0; v < 2 * n - 1; ++v)
                if (v != x && v != n && u[v] == a) s = v;
            u[s] = u[a];
            std::vector<int> places;
            for (int v = 1; v < 2 * n - 1; ++v)
                if (v != n && v != a && v != x && v != s) places.push_back(v);
            const int d = places[std::uniform_int_distribution<size_t>(0, places.size() - 1)(rng)];
            u[a] = u[d];
            u[d] = a;
            u[x] = a;
            canonical_renumber(u.data());
            test::run_commands("keep 0; hold 10;", &ok);
            append_tree(t.data());
            append_tree(u.data());
            for (const char* options : {"", " 10 x 10"}) {
                SCOPED_TRACE("taxa " + std::to_string(n) + ", terminal " + std::to_string(x) +
                             ", options" + options);
                std::string out = test::run_commands(
                    std::string("rseed ") + std::to_string(trial + 1) + "; sprdiff 0 1" + options +
                        "; sprdiff 1 0" + options + ";",
                    &ok);
                ASSERT_TRUE(ok) << out;
                const size_t second = out.find("From tree 1");
                EXPECT_EQ(spr_read_line(out.substr(0, second)).distance, 1) << out;
                EXPECT_EQ(spr_read_line(out.substr(second)).distance, 1) << out;
            }
        }
    }
}

// What the command changes is put back: the outgroup (after its warning), the seed, implied
// weighting, the data set and its packing (a tree scores as before), after a comparison and
// after one refused for a tree without taxon 0.
TEST(SprDistance, SettingsAndDataRestored) {
    spr_settings_guard guard;
    bool ok;
    std::string out = test::run_commands(
        "xread 'eight' 6 8\nA 000000\nB 001100\nC 001101\nD 110010\nE 110010\nF 111111\n"
        "G 111110\nH 010101\n; hold 10; tread (A ((B C) ((D E) ((F G) H)))) * "
        "(A (H ((B C) ((D E) (F G))))) * (B ((C D) (E (F (G H))))); outgroup 3; rseed 77;"
        "vodu = 3;",
        &ok);
    ASSERT_TRUE(ok) << out;
    const std::string before = test::run_commands("length 0 1;", &ok);
    const int nc_was = nc;
    char_code_rec* codes = charcodes;
    for (const char* command : {"sprdiff 0 1;", "sprdiff 0 2;", "sprdiff * 1 0;"}) {
        SCOPED_TRACE(command);
        out = test::run_commands(command, &ok);
        EXPECT_NE(out.find("To calculate SPR distances, taxon 0 (=A)\nwill be made outgroup "
                           "temporarily"),
                  std::string::npos)
            << out;
        if (std::string(command) == "sprdiff 0 2;") {
            EXPECT_NE(out.find("Trees to compare (0 and 2) must be rooted on current outgroup"),
                      std::string::npos)
                << out;
        } else {
            EXPECT_TRUE(ok) << out;
        }
        EXPECT_EQ(outgroup, 3);
        EXPECT_EQ(ranseed, 77);
        EXPECT_EQ(dovodu, 1);
        EXPECT_EQ(nc, nc_was);
        EXPECT_EQ(charcodes, codes);
        EXPECT_EQ(test::run_commands("length 0 1;", &ok), before);
    }
    test::run_commands("vodu -;", &ok);
}

}  // namespace
