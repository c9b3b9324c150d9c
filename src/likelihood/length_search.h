// The search for the best branch lengths of one tree beyond the peak that the finishing sweeps
// climb from the passes' lengths, shared by "lik" and the Mk calculators. No output.
//
// The likelihood of a tree's lengths has many peaks on saturated data: branches at zero or so
// long that no signal crosses them here or there, whole regions of the tree fitted one way or
// another. Sweeps climb the peak they start on, so the search starts them again elsewhere and
// keeps the best peak: from hops (every length of the best so far moved by a random factor, a
// fifth of them made short), then from the best with one branch at a time set to zero, to
// saturation or to a middle length, round after round while a round finds a better peak. The
// hops draw from a generator of their own with a fixed seed, so that the search neither depends
// on nor changes the program's random state. The work is bounded, counted in characters times
// nodes swept, so that large data sets (where competing peaks are rare) pay little.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace zem {

constexpr int length_search_hops = 30;
constexpr int length_search_rounds = 3;
constexpr double length_search_work = 5e7;

// Ops gives:
//   int nodes;                     nodes in use (the length arrays' size)
//   double* len; double* keep;     the lengths in use and a store for the best
//   double longest;                the longest length a sweep gives
//   int root_right;                the root's second child
//   bool varies(int n);            a branch the search may change (the root's first child holds
//                                  the root's edge; the second child is never one)
//   bool is_root_edge(int n);      n is the root's first child
//   double sweep(double beat);     sweeps to a peak from len (may give up once it cannot come
//                                  below beat); returns minus the log-likelihood there
//   double work_done();            characters times nodes swept so far
// value is minus the log-likelihood at len, a peak; returns the best found, its lengths in len.
// order is scratch of nodes ints; tried counts the starts tried.
template <class Ops> double search_lengths(Ops& ops, double value, int* order, int* tried) {
    const size_t bytes = sizeof(double) * static_cast<size_t>(ops.nodes);
    std::memcpy(ops.keep, ops.len, bytes);
    const double gain = 1e-6;
    const double start_work = ops.work_done();
    auto in_budget = [&] { return ops.work_done() - start_work < length_search_work; };
    auto try_here = [&](double& best) {
        ++*tried;
        double v = ops.sweep(best);
        if (v < best - gain) {
            best = v;
            std::memcpy(ops.keep, ops.len, bytes);
            return true;
        }
        return false;
    };
    std::mt19937 gen(20261216u);
    std::normal_distribution<double> spread(0.0, 1.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int h = 0; h < length_search_hops && in_budget(); ++h) {
        std::memcpy(ops.len, ops.keep, bytes);
        for (int n = 0; n < ops.nodes; ++n) {
            if (!ops.varies(n)) continue;
            double t = ops.len[n] * std::exp(spread(gen));
            if (unit(gen) < 0.2) t = 0.01;
            ops.len[n] = std::min(std::max(t, 1e-4), 5.0);
        }
        try_here(value);
    }
    const double alternatives[3] = {0.0, ops.longest, 0.3};
    for (int round = 0; round < length_search_rounds && in_budget(); ++round) {
        int count = 0;
        for (int n = 0; n < ops.nodes; ++n)
            if (ops.varies(n)) order[count++] = n;
        // the shortest branches first: zero lengths are the commonest peaks
        std::sort(order, order + count, [&ops](int a, int b) {
            return ops.keep[a] < ops.keep[b] || (ops.keep[a] == ops.keep[b] && a < b);
        });
        bool better = false;
        for (int i = 0; i < count && in_budget(); ++i) {
            int n = order[i];
            for (double alt : alternatives) {
                double now = ops.keep[n] + (ops.is_root_edge(n) ? ops.keep[ops.root_right] : 0);
                if (std::fabs(alt - now) <= 0.2 * std::max(alt, now)) continue;
                std::memcpy(ops.len, ops.keep, bytes);
                ops.len[n] = alt;
                if (ops.is_root_edge(n)) ops.len[ops.root_right] = 0;
                if (try_here(value)) better = true;
                if (!in_budget()) break;
            }
        }
        if (!better) break;
    }
    std::memcpy(ops.len, ops.keep, bytes);
    return value;
}

}  // namespace zem
