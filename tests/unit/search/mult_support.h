// Shared set-up of the "mult" and "bbreak" tests: the fixture base with the "mult" settings
// put in a known state and back, running commands as the command loop does, the best score
// printed and the matrices the searches run on. Holds no test of its own.
#pragma once
#include "engine/packed_score_support.h"
#include "search/mult.h"
#include "search/schsup/search_cmds.h"
#include "search/schsup/search_frame.h"
#include "trees/treebuf.h"
#include <cstdlib>
#include <string>
#include <vector>

namespace zem::test {

// Runs the commands one at a time, each followed by the clean-up the command loop does; an
// error inside a handler ends only its command, as at the prompt. ok is cleared when one of
// them failed; without ok, a failure fails the test (naming the first failing command).
inline std::string run_searches(const std::string& commands, bool* ok = nullptr) {
    bool all_ok = true;
    std::string out, failed;
    for (size_t from = 0, end; from < commands.size(); from = end + 1) {
        end = commands.find(';', from);
        if (end == std::string::npos) end = commands.size();
        std::string one = commands.substr(from, end - from);
        if (one.find_first_not_of(' ') == std::string::npos) continue;
        bool fine;
        out += run_commands(one + ";", &fine);
        end_search();
        if (!fine && all_ok) failed = one;
        all_ok = all_ok && fine;
    }
    if (ok)
        *ok = all_ok;
    else
        EXPECT_TRUE(all_ok) << commands << "\nfailed: " << failed << "\n" << out;
    return out;
}

// The score of the summary line that starts with label ("Best score: S.  N trees retained.",
// "Best score (TBR): S.  N trees found"), read after the ": " that follows the label; -1 if
// there is none, it reads "(none)" or the ".  " after the score is missing. The number after
// that ".  " goes to retained when given.
inline double printed_best(const std::string& out, const char* label, int* retained = nullptr) {
    size_t at = out.find(label);
    if (at == std::string::npos) return -1;
    at = out.find(": ", at);
    if (at == std::string::npos) return -1;
    std::string rest = out.substr(at + 2);
    size_t end = rest.find(".  ");
    if (end == std::string::npos || rest.compare(0, 6, "(none)") == 0) return -1;
    if (retained) *retained = std::atoi(rest.c_str() + end + 3);
    return std::atof(rest.substr(0, end).c_str());
}

// The trees in memory as they are kept, collapse marks and all.
inline std::vector<tree_vec> kept_trees() {
    std::vector<tree_vec> trees;
    for (int i = 0; i < trees_in_mem; ++i) trees.emplace_back(mem_tree[i], mem_tree[i] + nodz);
    return trees;
}

// A matrix of the oracle corpus under linear weights (concavity 0) or implied weights.
struct matrix_case {
    const char* name;
    double concavity;  // 0: linear weights
    double tolerance;  // of scores printed with decimals
};

// Discrete, Sankoff and continuous characters, linear and implied weights.
inline const matrix_case search_matrices[] = {
    {"asher_nonadditive", 0, 0},
    {"asher_nonadditive", 3, 1e-5},
    {"oleary_sankoff", 0, 0},
    {"mixed_continuous", 0, 1e-3},
};

// Real matrices with the "mult" settings the tests expect (ten replications of up to ten
// trees, swapped with TBR, no ratchet or drift, keeping only the best, no seed increment), put
// back afterwards: a "mult ... ratchet" run leaves the ratchet on for every later "mult".
class MultBase : public PackedScoreBase {
protected:
    void SetUp() override {
        PackedScoreBase::SetUp();
        mult_replications = 10;
        mult_hold = 10;
        mult_keepall = 0;
        mult_swapper = mult_swap::tbr;
        mult_ratchet_iters = mult_drift = 0;
        seed_increment = 0;
    }
    void TearDown() override {
        mult_keepall = 0;
        mult_swapper = mult_swap::tbr;
        mult_ratchet_iters = mult_drift = 0;
        seed_increment = 0;
        PackedScoreBase::TearDown();
    }
};

}  // namespace zem::test
