// iterrecs() of the script library against the exhaustive enumeration of
// tests/unit/state_assignments.h: on the matrix and trees of the macro iterator's oracle
// (non-additive, additive and step-matrix characters, polymorphic and missing cells, binary
// trees and polytomies), a script's callback sees every most parsimonious reconstruction once,
// with the least cost as its score, and is called as many times as the macro command
// "iterrecs" runs its body for the same tree and character.
#include "data/data.h"
#include "state_assignments.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zem {
namespace {

// What the script wrote for one tree and character.
struct walk_rec {
    std::vector<std::vector<int>> reconstructions;
    std::vector<double> scores;
    double bodies = -1;
};

TEST(XlibIterrecs, VisitsEveryMostParsimoniousReconstructionOnce) {
    char dir[] = "/tmp/xlib_recsXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string script = std::string(dir) + "/recs.c", shown = std::string(dir) + "/recs.txt";
    bool ok = false;
    test::run_commands("macro-;", &ok);
    test::read_matrix(test::recs_oracle_matrix());
    test::run_commands(test::recs_oracle_commands(), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(trees_in_mem, 4);
    // The script: each reconstruction as "R score values...", each walk opened by "W tree
    // char" and closed by the count of the macro command's bodies, "B count".
    std::ofstream(script)
        << "#include \"library_x.h\"\ndouble v[16]; FILE *f;\n"
           "int rec(double s) { int i; fprintf(f, \"R %.6f\", s);\n"
           "  for (i = 0; i < 15; i++) fprintf(f, \" %g\", v[i]); fprintf(f, \"\\n\"); return 1; }\n"
           "int main() { int t, c; f = fopen(\""
        << shown
        << "\", \"w\");\n"
           "  for (t = 0; t < 4; t++) for (c = 0; c < 5; c++) {\n"
           "    fprintf(f, \"W %d %d\\n\", t, c); iterrecs(v, \"rec\", t, c);\n"
           "    zem(\"set k 0; iterrecs %d %d q set k 'k'+1; endrecs\", t, c);\n"
           "    fprintf(f, \"B %g\\n\", xval(\"'k'\")); }\n"
           "  fclose(f); return 0; }\n";
    test::run_commands("macro=; var: k q[15]; runc " + script + ";", &ok);
    ASSERT_TRUE(ok);
    std::ifstream in(shown);
    std::vector<walk_rec> walks;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line.substr(2));
        if (line[0] == 'W') {
            walks.emplace_back();
        } else if (line[0] == 'B') {
            ASSERT_FALSE(walks.empty());
            fields >> walks.back().bodies;
        } else if (line[0] == 'R') {
            ASSERT_FALSE(walks.empty());
            double score;
            fields >> score;
            std::vector<int> values;
            double x;
            while (fields >> x) values.push_back(static_cast<int>(x));
            walks.back().scores.push_back(score);
            walks.back().reconstructions.push_back(values);
        }
    }
    const std::vector<test::recs_oracle_case> cases = test::recs_oracle_cases();
    ASSERT_EQ(walks.size(), 4 * cases.size());
    size_t w = 0;
    for (int tree = 0; tree < 4; ++tree) {
        for (const test::recs_oracle_case& rc : cases) {
            SCOPED_TRACE("tree " + std::to_string(tree) + " char " + std::to_string(rc.character));
            const walk_rec& walk = walks[w++];
            test::state_assignment_problem p;
            p.tree.assign(mem_tree[tree], mem_tree[tree] + nodz);
            for (int32_t& v : p.tree) v &= 0x7FFFFFFF;
            p.root = nt;
            p.states = rc.states;
            p.cost = rc.cost;
            for (int t = 0; t < nt; ++t) {
                const uint32_t cell = cell_at(t, rc.character);
                p.cells.push_back(cell == MISSING ? (1u << rc.states) - 1 : cell);
            }
            long long least = 0;
            auto expected = test::most_parsimonious_assignments(p, &least);
            const size_t nodes = static_cast<size_t>(p.tree[static_cast<size_t>(nt)]);
            std::vector<std::vector<int>> got;
            for (const auto& values : walk.reconstructions)
                got.emplace_back(values.begin(), values.begin() + static_cast<long>(nodes));
            for (auto& e : expected) e.resize(nodes);
            std::sort(got.begin(), got.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_TRUE(std::adjacent_find(got.begin(), got.end()) == got.end())
                << "a reconstruction repeated";
            EXPECT_EQ(got, expected);
            for (double s : walk.scores) EXPECT_EQ(s, static_cast<double>(least));
            EXPECT_EQ(walk.bodies, static_cast<double>(walk.reconstructions.size()));
        }
    }
    test::run_commands("macro-;", &ok);
    std::remove(script.c_str());
    std::remove(shown.c_str());
    rmdir(dir);
}

}  // namespace
}  // namespace zem
