// A late stage of the search for the best branch lengths (length_search.h): a walk between basins
// by regional restarts. No output.
//
// On saturated data the best peak and a higher one may differ in a whole half of the tree: from
// the best peak of such a tree, carrying over the lengths of one clade of the higher peak climbs
// back to the best unless the clade holds about half the branches. So a step of the walk keeps
// one part of the tree at the current peak and starts the other afresh: a clade holding a quarter
// to three quarters of the nodes (or all the tree outside it), its lengths set to the parsimony
// lengths each moved by a random factor of 1/3 to 3, settled by gentle sweeps and climbed. The
// peak reached is taken where it is better, or with probability e^-(loss / T), so that the walk
// can cross a lower peak to another basin; the search keeps the best ever. (Taking the clades in
// turn with the parsimony lengths as they are, or moving the lengths of any clade or of a random
// fifth of the branches by random factors, reached no better peak on the saturated sets; nor did
// fusing the best distinct peaks the search had reached, a clade at a time.)
//
// The draws come from a generator of the stage's own with a fixed seed, and the work has a budget
// of its own, counted in characters times nodes swept as the search's.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace zem {

// The walk's budget in characters times nodes swept: at most length_walk_work, and at most the
// share length_walk_share of the work the search spent before it (small data sets pay little).
// Its most steps and its temperature.
constexpr double length_walk_work = 6e6;
constexpr double length_walk_share = 1.0 / 7;
constexpr int length_walk_steps = 40;
constexpr double length_walk_temperature = 2.0;

// The walk from the best peak (its lengths in ops.keep, value at), on the budget given. Ops as
// for search_lengths (nodes, len, keep, root, root_left, root_right, parent, varies, is_tip,
// parsimony_start, work_done); settle() moves len gently towards a peak; climb() climbs from len,
// the search's best and its lengths (ops.keep) kept as the search keeps them, and returns the value
// reached.
template <class Ops, class Settle, class Climb>
void walk_basins(Ops& ops, double at, double budget, Settle settle, Climb climb) {
    const size_t bytes = sizeof(double) * static_cast<size_t>(ops.nodes);
    const size_t nodes = static_cast<size_t>(ops.nodes);
    // the clades of the inner nodes that hold a quarter to three quarters of the nodes, each with
    // its stem (the root's two children share the root's edge, held by the first): their sizes
    // from one pass up the tree, their members marked when a step draws them
    std::vector<std::vector<int>> kids(nodes);
    for (int n = 0; n < ops.nodes; ++n)
        if (n != ops.root && ops.parent(n) >= 0) kids[static_cast<size_t>(ops.parent(n))].push_back(n);
    std::vector<int> order{ops.root}, size(nodes, 1);
    for (size_t i = 0; i < order.size(); ++i)
        for (int k : kids[static_cast<size_t>(order[i])]) order.push_back(k);
    for (size_t i = order.size(); i-- > 1;)
        size[static_cast<size_t>(ops.parent(order[i]))] += size[static_cast<size_t>(order[i])];
    std::vector<int> halves;
    for (int v = 0; v < ops.nodes; ++v) {
        if (ops.is_tip(v) || v == ops.root || ops.parent(v) < 0) continue;
        const size_t members = static_cast<size_t>(size[static_cast<size_t>(v)]) +
                               (v == ops.root_left || v == ops.root_right);
        if (members * 4 >= nodes && members * 4 <= 3 * nodes) halves.push_back(v);
    }
    if (halves.empty()) return;
    ops.parsimony_start();
    const std::vector<double> parsimony(ops.len, ops.len + ops.nodes);
    std::vector<double> here(ops.keep, ops.keep + ops.nodes);
    std::vector<char> in(nodes);
    std::mt19937 draw(20261221u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double from = ops.work_done();
    for (int step = 0; step < length_walk_steps && ops.work_done() - from < budget; ++step) {
        std::memcpy(ops.len, here.data(), bytes);
        const int top = halves[draw() % halves.size()];
        const char inside = draw() % 2;
        std::fill(in.begin(), in.end(), 0);
        std::vector<int> below{top};
        while (!below.empty()) {
            const int n = below.back();
            below.pop_back();
            in[static_cast<size_t>(n)] = 1;
            for (int k : kids[static_cast<size_t>(n)]) below.push_back(k);
        }
        if (top == ops.root_right) in[static_cast<size_t>(ops.root_left)] = 1;
        if (top == ops.root_left) in[static_cast<size_t>(ops.root_right)] = 1;
        for (int n = 0; n < ops.nodes; ++n)
            if (ops.varies(n) && in[static_cast<size_t>(n)] == inside) {
                const double f = static_cast<double>(draw() % 3 + 1);
                ops.len[n] = draw() % 2 ? parsimony[n] * f : parsimony[n] / f;
            }
        settle();
        const double v = climb();
        if (v < at || unit(draw) < std::exp(-(v - at) / length_walk_temperature)) {
            at = v;
            here.assign(ops.len, ops.len + ops.nodes);
        }
    }
}

}  // namespace zem
