// Implied-weighting reports against stored expected values. Plan: the matrices and trees of
// tests/oracle/fullopt_<case> (non-additive at two cell widths, DNA with IUPAC codes, additive
// characters with weights 2 and 3; binary trees, polytomies and a bush) are read with implied
// weighting on, under k = 3 and k = 10; for every tree, "fit" prints the tree's adjusted
// homoplasy and leaves each character's share in its record, and "scores *" prints the total
// fit of the characters whose minimum and maximum differ and leaves each character's fit in
// its record, as tests/oracle/iw_<case>.tsv says (made by tests/oracle/make_iw_oracle.R from
// phangorn's steps). Values are compared to 1e-6, the tables being printed with 10 decimals.
#include "data/data.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "interp/tables.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace zem;

namespace {

std::string source_dir() { return test::repo_dir(); }

// The values of the table printed under the title, one per tree ("--", a tree not scored,
// gives -1); empty when the title is not there.
std::vector<double> table_values(const std::string& printed, const std::string& title) {
    std::vector<double> values;
    std::istringstream in(printed);
    std::string line;
    while (std::getline(in, line) && line.rfind(title, 0) != 0) {
    }
    if (!in) return values;
    for (int skip = 0; skip < 3 && std::getline(in, line);) ++skip;  // blank, header, frame
    while (std::getline(in, line)) {
        std::istringstream cells(line);
        std::string cell;
        if (!(cells >> cell)) break;  // the blank line after the rows; cell is the row label
        while (cells >> cell) values.push_back(cell == "--" ? -1.0 : std::stod(cell));
    }
    return values;
}

struct expected_char {
    bool counted;      // its minimum and maximum differ: it enters the total fit
    double homoplasy;  // weight x h/(k+h) for the tree (char -1), h/(k+h) for a character
    double fit;        // weight x k/(k+h) over counted characters, k/(k+h) for a character
};

// expected[konk][tree][char]; char -1 is the tree.
using expectations = std::map<double, std::map<int, std::map<int, expected_char>>>;

expectations read_expected(const std::string& path) {
    expectations e;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);  // konk tree char counted homoplasy fit
    while (std::getline(in, line)) {
        std::istringstream f(line);
        double k, hom, fit;
        int tree, c, counted;
        if (f >> k >> tree >> c >> counted >> hom >> fit) e[k][tree][c] = {counted != 0, hom, fit};
    }
    return e;
}

constexpr double tolerance = 1e-6;

bool close_to(double a, double b) { return std::fabs(a - b) <= tolerance; }

const char* const oracle_cases[] = {
    "asher_nonadditive",  // 126 characters, 2-byte cells, up to 10 states
    "asher_wide_cells",   // the same matrix in 4-byte cells
    "zilla_nonadditive",  // 400 rbcL sites, 1-byte cells, IUPAC codes
    "asher_additive",     // additive, weights 2 and 3, polymorphic ranges
};

class ImpliedWeightsOracle : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { test::init(); }
    void TearDown() override {
        if (datonlytag) wipe_data();
        dovodu = 0;
        konk = 3.0;
        table_precision = 5;
    }
};

TEST_P(ImpliedWeightsOracle, FitAndTotalFitOfEveryTree) {
    std::string base = source_dir() + "/tests/oracle/";
    expectations expected = read_expected(base + "iw_" + GetParam() + ".tsv");
    ASSERT_EQ(expected.size(), 2u) << "iw_" << GetParam() << ".tsv";
    for (const auto& [k, trees] : expected) {
        SCOPED_TRACE("k " + std::to_string(k));
        // The data are read with implied weighting on.
        char vodu[40];
        std::snprintf(vodu, sizeof vodu, "vodu = %g; ", k);
        bool ok;
        std::string data = base + "fullopt_" + GetParam();
        std::string printed = test::run_commands(
            vodu + ("proc " + data + ".dat; proc [ " + data + ".tre; table /10;"), &ok);
        ASSERT_TRUE(ok && datonlytag && dovodu && konk == k) << printed;
        ASSERT_EQ(trees_in_mem, static_cast<int>(trees.size())) << printed;
        for (const auto& [t, chars] : trees) {
            SCOPED_TRACE("tree " + std::to_string(t));
            ASSERT_EQ(static_cast<int>(chars.size()), nc + 1);
            std::string tree = " " + std::to_string(t) + ";";

            printed = test::run_commands("fit" + tree, &ok);
            ASSERT_TRUE(ok) << printed;
            std::vector<double> v = table_values(printed, "Adjusted homoplasy");
            ASSERT_EQ(static_cast<int>(v.size()), trees_in_mem) << printed;
            EXPECT_NEAR(v[t], chars.at(-1).homoplasy, tolerance);
            int wrong = 0;
            for (int c = 0; c < nc; ++c)
                if (!close_to(charcodes[c].score, chars.at(c).homoplasy) && ++wrong <= 5)
                    ADD_FAILURE() << std::setprecision(10) << "character " << c << ": homoplasy "
                                  << charcodes[c].score << ", expected " << chars.at(c).homoplasy;
            EXPECT_EQ(wrong, 0);

            printed = test::run_commands("scores *" + tree, &ok);
            ASSERT_TRUE(ok) << printed;
            v = table_values(printed, "Total fit");
            ASSERT_EQ(static_cast<int>(v.size()), trees_in_mem) << printed;
            EXPECT_NEAR(v[t], chars.at(-1).fit, tolerance);
            wrong = 0;
            for (int c = 0; c < nc; ++c)
                if (!close_to(charcodes[c].score, chars.at(c).fit) && ++wrong <= 5)
                    ADD_FAILURE() << std::setprecision(10) << "character " << c << ": fit "
                                  << charcodes[c].score << ", expected " << chars.at(c).fit;
            EXPECT_EQ(wrong, 0);
        }
        if (datonlytag) wipe_data();
    }
}

INSTANTIATE_TEST_SUITE_P(Oracle, ImpliedWeightsOracle, ::testing::ValuesIn(oracle_cases),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
