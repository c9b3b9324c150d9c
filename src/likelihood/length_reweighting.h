// The last stage of the search for the best branch lengths (after length_search.h's climbs):
// climbs from the best peak on the data reweighted at random. No output.
//
// Every site pattern's weight is its count times a draw of the exponential distribution (mean
// 1), the sweeps climb from the best peak on that likelihood, then on the true one; a peak better
// than the best is kept and the next round starts from it. The reweighted likelihood has its
// peaks elsewhere, in every branch at once, and the climb back settles the regions of the tree
// afresh: on saturated data the best peak and a higher one differ in nearly every branch, where
// moves of single lengths, of groups of lengths and by common factors no longer reach. (Weights
// that shrink the fast patterns and are raised to the counts in steps, or leave them out and add
// them back, climb back to the peak they started from: its basin and the better ones keep apart
// under every such weighting.) The draws come from a generator of the stage's own with a fixed
// seed, and the work has a budget of its own, counted as the search's.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace zem {

// The stage's budget in characters times nodes swept, and its most rounds. A round climbs tens of
// sweeps: where the budget holds fewer than length_reweighting_sweeps sweeps (large data sets,
// whose lengths rarely have competing peaks) the stage is not run.
constexpr double length_reweighting_work = 1.25e7;
constexpr int length_reweighting_rounds = 16;
constexpr double length_reweighting_sweeps = 100;

// A draw of the exponential distribution of mean 1 from the generator's raw output (the same on
// every platform).
inline double exponential_draw(std::mt19937& draw) {
    return -std::log((static_cast<double>(draw()) + 0.5) / 4294967296.0);
}

// Ops as for search_lengths (len, keep, nodes, sweep, work_done, sweep_work: the work of one
// sweep), and where the calculator can weigh its site patterns:
//   int patterns();                       the site patterns
//   void weigh_patterns(const double* f); every pattern's weight its count times f[k], in the
//                                         evaluation and in the sweeps (null: the counts again,
//                                         exactly)
// value is the best peak's, its lengths in ops.keep. Returns the best value, its lengths in
// ops.keep; tried counts the starts tried. Ops without the patterns' weights are left as they are.
template <class Ops> double climb_reweighted(Ops& ops, double value, int* tried) {
    if constexpr (!requires { ops.weigh_patterns(nullptr); }) {
        return value;
    } else {
        const int patterns = ops.patterns();
        if (patterns < 2 || length_reweighting_work < length_reweighting_sweeps * ops.sweep_work)
            return value;
        const size_t bytes = sizeof(double) * static_cast<size_t>(ops.nodes);
        std::vector<double> factor(static_cast<size_t>(patterns));
        std::mt19937 draw(5u);
        const double from = ops.work_done();
        for (int round = 0;
             round < length_reweighting_rounds && ops.work_done() - from < length_reweighting_work;
             ++round) {
            std::memcpy(ops.len, ops.keep, bytes);
            for (double& f : factor) f = exponential_draw(draw);
            ops.weigh_patterns(factor.data());
            ops.sweep(HUGE_VAL);
            ops.weigh_patterns(nullptr);
            ++*tried;
            const double v = ops.sweep(value);
            if (v < value - 1e-6) {
                value = v;
                std::memcpy(ops.keep, ops.len, bytes);
            }
        }
        return value;
    }
}

}  // namespace zem
