// Linear assignment. Plan: the worked 3 x 3 case, dimensions 1 and 0; SciPy's optimal
// assignments of random integer matrices (tests/oracle/lap_cases.tsv, made by
// make_compare_oracle.py): total cost, row and column solutions, and the duals (every reduced
// cost non-negative, zero on the assignment) where the costs are small enough for exact ties;
// ties and equal rows; and the arena given back.
#include "interp/arena.h"
#include "likelihood/assignment.h"
#include "test_support.h"
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <vector>

using namespace zem;

namespace {

struct lap_result {
    int64_t total;
    std::vector<int> rowsol, colsol;
    std::vector<int64_t> u, v;
};

lap_result solve(const std::vector<std::vector<int64_t>>& cost) {
    test::init();
    int dim = static_cast<int>(cost.size());
    std::vector<const int64_t*> rows;
    for (const auto& r : cost) rows.push_back(r.data());
    lap_result out{0, std::vector<int>(cost.size()), std::vector<int>(cost.size()),
                   std::vector<int64_t>(cost.size()), std::vector<int64_t>(cost.size())};
    char* mark = ram_low_mark();
    out.total = linear_assignment(dim, rows.data(), out.rowsol.data(), out.colsol.data(),
                                  out.u.data(), out.v.data());
    EXPECT_EQ(ram_low_mark(), mark);
    return out;
}

// The solution is a permutation, its total is the sum of its cells and the duals certify it.
void check_solution(const std::vector<std::vector<int64_t>>& cost, const lap_result& r,
                    bool duals) {
    int dim = static_cast<int>(cost.size());
    int64_t sum = 0;
    std::vector<int> seen(static_cast<size_t>(dim), 0);
    for (int i = 0; i < dim; ++i) {
        int j = r.rowsol[i];
        ASSERT_GE(j, 0);
        ASSERT_LT(j, dim);
        EXPECT_EQ(r.colsol[j], i);
        ++seen[j];
        sum += cost[i][j];
        EXPECT_EQ(r.u[i], cost[i][j] - r.v[j]);
    }
    for (int s : seen) EXPECT_EQ(s, 1);
    EXPECT_EQ(r.total, sum);
    if (!duals) return;
    for (int i = 0; i < dim; ++i)
        for (int j = 0; j < dim; ++j) EXPECT_GE(cost[i][j] - r.u[i] - r.v[j], 0) << i << " " << j;
}

TEST(LinearAssignment, WorkedCaseAndSmallDimensions) {
    std::vector<std::vector<int64_t>> c = {{4, 1, 3}, {2, 0, 5}, {3, 2, 2}};
    lap_result r = solve(c);
    EXPECT_EQ(r.total, 5);
    EXPECT_EQ(r.rowsol, (std::vector<int>{1, 0, 2}));
    check_solution(c, r, true);
    lap_result one = solve({{7}});
    EXPECT_EQ(one.total, 7);
    EXPECT_EQ(one.rowsol[0], 0);
    EXPECT_EQ(solve({}).total, 0);
}

TEST(LinearAssignment, SciPyOptimaOfRandomMatrices) {
    std::string dir = test::repo_dir() + "/tests/";
    std::ifstream in(dir + "oracle/lap_cases.tsv");
    ASSERT_TRUE(in.good());
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        std::stringstream head(line);
        std::string word;
        int dim;
        int64_t want;
        head >> word >> dim >> want;
        ASSERT_EQ(word, "case");
        std::vector<std::vector<int64_t>> cost(static_cast<size_t>(dim));
        int64_t largest = 0;
        for (auto& row : cost) {
            std::getline(in, line);
            std::stringstream s(line);
            int64_t x;
            while (s >> x) {
                row.push_back(x);
                largest = std::max(largest, x < 0 ? -x : x);
            }
        }
        std::vector<int> rowsol, colsol;
        for (auto* sol : {&rowsol, &colsol}) {
            std::getline(in, line);
            std::stringstream s(line);
            s >> word;
            int x;
            while (s >> x) sol->push_back(x);
        }
        SCOPED_TRACE("dimension " + std::to_string(dim));
        lap_result r = solve(cost);
        EXPECT_EQ(r.total, want);
        EXPECT_EQ(r.rowsol, rowsol);
        EXPECT_EQ(r.colsol, colsol);
        // Large costs treat near ties as ties, so only small ones certify exact duals.
        check_solution(cost, r, largest < 4194305);
        ++cases;
    }
    EXPECT_GE(cases, 8);
}

TEST(LinearAssignment, TiesAndEqualRowsStillOptimal) {
    std::mt19937 rng(35);
    for (int round = 0; round < 200; ++round) {
        int dim = 1 + static_cast<int>(rng() % 9);
        std::vector<std::vector<int64_t>> c(static_cast<size_t>(dim),
                                            std::vector<int64_t>(static_cast<size_t>(dim)));
        for (auto& row : c)
            for (auto& x : row) x = static_cast<int64_t>(rng() % 4);
        if (dim > 2) c[1] = c[0];
        lap_result r = solve(c);
        // Brute force over permutations.
        std::vector<int> p(static_cast<size_t>(dim));
        for (int i = 0; i < dim; ++i) p[i] = i;
        int64_t best = INT64_MAX;
        do {
            int64_t s = 0;
            for (int i = 0; i < dim; ++i) s += c[i][p[i]];
            best = std::min(best, s);
        } while (std::next_permutation(p.begin(), p.end()));
        EXPECT_EQ(r.total, best) << "round " << round;
        check_solution(c, r, true);
    }
}

}  // namespace
