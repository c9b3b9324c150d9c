// The search for the best branch lengths of one tree beyond the peak that the finishing sweeps
// climb from the passes' lengths, shared by "lik" and the Mk calculators. No output.
//
// The likelihood of a tree's lengths has many peaks on saturated data: branches at zero or so
// long that no signal crosses them here or there, whole regions of the tree fitted one way or
// another. Sweeps climb the peak they start on, so the search starts them again elsewhere and
// keeps the best peak. First from the parsimony lengths: where this climb and the one from the
// passes' lengths meet on one peak, no branch of it is saturated and the data hold many
// characters for every branch, that peak is the answer (such data have one), and the search
// ends there, at the cost of one climb. Otherwise it goes on from every length at 1.0, then at
// one of five values from short to long, from gentle climbs (sweeps that move each branch part
// of the way for a while) from the parsimony lengths moved by random factors, from hops (every
// length of the best so far moved by a random factor, a fifth of them made short, and in every
// other hop a tenth saturated), from the best with a saturated or zero length moved to a
// neighbouring branch, round after round while a round raises the peak by more than a
// thousandth, from the best with the branches about each saturated one set to a middle length,
// then from gentle climbs from the best moved by random factors, then again from the moves of
// extreme lengths while the peak rises, then from climbs that follow the peak of the parsimony
// lengths fitted with one common factor, then two, then branch by branch, and last from the
// same climbs from the best peak moved by random factors, with short, middle and long lengths
// fitted apart, then from the best on randomly reweighted site patterns (length_reweighting.h),
// then from restarts of one half of the tree in a walk between basins (length_walk.h), then from
// the best with two adjacent branches of middle length closed together; the best
// peak is then climbed on to a finer tolerance. A move of extreme lengths is not tried again from
// a best that has not risen since, nor any start twice. (Single branches set to zero, to
// saturation or to a middle length and swept again never reached a better peak than these on the
// saturated sets, at a fifth of the work: they are not tried.)
// The random factors and the hops draw from generators of their own with fixed seeds, so that the
// search neither depends on nor changes the program's random state. The work is bounded, counted in
// characters times nodes swept, so that large data sets (where competing peaks are rare) pay
// little.
#pragma once
#include "likelihood/length_reweighting.h"
#include "likelihood/length_walk.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <unordered_set>
#include <vector>

namespace zem {

// Sweeps from the lengths in ops.len until a sweep gains less than gain_min, or `most` sweeps;
// returns minus the log-likelihood reached, the vectors current for ops.len. On saturated data
// plain sweeps creep: lengths bound for zero or for saturation move a little in each, for
// hundreds of sweeps. So every two sweeps the path is extrapolated (the squared step of
// SQUAREM, on y = e^-(length / unit), which lies in [e^-(longest / unit), 1]), the point reached
// is swept once,
// and kept only where it beats the second sweep. Gives up early, returning where it stands,
// once the gains shrink so that a generous guess of what is left would not come below beat.
// Ops gives: int nodes; double* len; double longest; double unit; double* s0, *s1, *s2, *s3
// (scratch of nodes doubles each); double evaluate() (the vectors made current for len; minus the
// log-likelihood); double sweep_once() (one sweep from len with the vectors current, which it
// leaves current; minus the log-likelihood after it).
template <class Ops>
double sweep_until_still(Ops& ops, double value, double beat, double gain_min, int most,
                         long* sweeps) {
    const size_t bytes = sizeof(double) * static_cast<size_t>(ops.nodes);
    // y = e^(-length / unit): lengths in units of ops.unit, so that "lik" and "mklik" of four
    // states extrapolate alike
    const double per = 1.0 / ops.unit;
    const double y_min = std::exp(-ops.longest * per);
    double last = 0;
    int done = 0;
    // one sweep from the lengths in len, undone when it lost (rounding, or a likelihood the
    // vectors cannot hold: the lengths before it stand); store keeps those lengths
    auto sweep_kept = [&](double* store, double before) {
        std::memcpy(store, ops.len, bytes);
        const double after = ops.sweep_once();
        ++done;
        if (!(after <= before)) {
            std::memcpy(ops.len, store, bytes);
            value = ops.evaluate();
            return false;
        }
        value = after;
        return true;
    };
    while (done < most) {
        const double start = value;
        if (!sweep_kept(ops.s0, start)) break;
        const double v1 = value;
        if (start - v1 < gain_min) break;
        if (!sweep_kept(ops.s1, v1)) break;
        const double v2 = value;
        if (v1 - v2 < gain_min) break;
        std::memcpy(ops.s2, ops.len, bytes);
        // s0 <- y0, s1 <- r = y1 - y0, s3 <- q = y2 - 2 y1 + y0; the second sweep's lengths in s2
        double rr = 0, qq = 0;
        for (int n = 0; n < ops.nodes; ++n) {
            double e0 = std::exp(-ops.s0[n] * per), e1 = std::exp(-ops.s1[n] * per),
                   e2 = std::exp(-ops.s2[n] * per);
            ops.s0[n] = e0;
            ops.s1[n] = e1 - e0;
            ops.s3[n] = e2 - 2 * e1 + e0;
            rr += ops.s1[n] * ops.s1[n];
            qq += ops.s3[n] * ops.s3[n];
        }
        bool kept = false, moved = false;
        double alpha = qq > 0 ? -std::sqrt(rr / qq) : -1;
        for (int trial = 0; trial < 3 && alpha < -1.01 && done < most; ++trial) {
            moved = true;
            for (int n = 0; n < ops.nodes; ++n) {
                if (ops.s1[n] == 0 && ops.s3[n] == 0) {
                    ops.len[n] = ops.s2[n];  // a length no sweep moves stays as it is
                    continue;
                }
                double y = ops.s0[n] - 2 * alpha * ops.s1[n] + alpha * alpha * ops.s3[n];
                y = std::min(std::max(y, y_min), 1.0);
                ops.len[n] = y < 1 ? -std::log(y) * ops.unit : 0;
            }
            const double at = ops.evaluate();
            ++done;  // about a sweep's work
            if (at < v2) {
                value = ops.sweep_once();
                ++done;
                kept = true;
                break;
            }
            alpha = (alpha - 1) / 2;
        }
        // where no extrapolated point was tried, the vectors and value are still the second
        // sweep's
        if (!kept && moved) {
            std::memcpy(ops.len, ops.s2, bytes);
            value = ops.evaluate();
            ++done;
        }
        const double gain = start - value;
        if (!(gain >= gain_min)) break;
        if (last > 0) {
            double ratio = gain / last;
            double tail = ratio < 0.8 ? 2 * gain * ratio / (1 - ratio) : 50 * gain;
            if (value - tail > beat) break;
        }
        last = gain;
    }
    *sweeps += done;
    return value;
}

// A starting length from d changes in n characters of k states: the distance that corrects the
// share of changes for those that are hidden, x = 1 - p k / (k - 1) = e^-(t / scale) (scale
// (k - 1) / k on the Mk scale, 1 on that of "lik"), x kept within [0.05, 1 - 1 / (3 n)].
inline double parsimony_length(int d, int n, double k, double scale) {
    if (n <= 0) return 0.1;
    double p = d > 0 ? static_cast<double>(d) / n : 1.0 / (3.0 * n);
    double x = 1 - p * k / (k - 1);
    x = std::min(std::max(x, 0.05), 1 - 1.0 / (3.0 * n));
    return -scale * std::log(x);
}

// A length moved only part of the way from now to best: the share damp of the way on the scale
// y = e^-(length / unit) (damp 1: all the way).
inline double damped_length(double now, double best, double damp, double unit) {
    if (damp >= 1) return best;
    const double y0 = std::exp(-now / unit), y1 = std::exp(-best / unit);
    const double y = y0 + damp * (y1 - y0);
    return y < 1 ? -std::log(y) * unit : 0;
}

// The logarithm of a factor within [a, b] where at (of the logarithm) is least: golden section,
// eight steps after the first two points (at has a few wide basins, and the section settles in
// one of them; within [1/30, 30] the factor is then known to about 7 %, and the climbs that
// follow the fit need it no closer: fourteen steps reached the same peaks at 5 % more work).
template <class At> double golden_log_factor(At&& at, double a, double b) {
    const double phi = 0.5 * (std::sqrt(5.0) - 1);
    double c = b - phi * (b - a), d = a + phi * (b - a);
    double fc = at(c), fd = at(d);
    for (int i = 0; i < 8; ++i) {
        if (fc <= fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - phi * (b - a);
            fc = at(c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + phi * (b - a);
            fd = at(d);
        }
    }
    return fc <= fd ? c : d;
}

constexpr int length_search_rounds = 3;
// Two climbs whose peaks differ by less than this have met on one peak.
constexpr double length_search_agree = 1e-3;
// Data with at least this many characters for every branch may end the search there.
constexpr double length_search_rich = 4.0;
constexpr double length_search_work = 5e7;
// The gentle climbs: how many, how many damped sweeps each begins with, and the share of the
// way to its best length that such a sweep moves a branch.
constexpr int length_search_gentle_starts = 8;
constexpr int length_search_gentle_sweeps = 20;
constexpr double length_search_gentle_damp = 0.1;
// The search about saturated branches has a budget of its own, run after the rest.
constexpr double length_search_region_work = 1.25e7;
// The gentle climbs from the best peak, last of all: how many at most, and their budget.
constexpr int length_search_late_starts = 16;
constexpr double length_search_late_work = 1.25e7;
// The moves of extreme lengths run again, at most this many times, while the peak rises by more
// than length_search_again since they last began.
constexpr int length_search_again_rounds = 2;
constexpr double length_search_again = 0.01;
// The climbs that follow the peak from one common factor of the parsimony lengths: how many at
// most, and their budget.
constexpr int length_search_tempered_starts = 8;
constexpr double length_search_tempered_work = 1.25e7;
// The same climbs from the best peak in three groups, last of all: how many at most.
constexpr int length_search_grouped_starts = 4;
// The climbs on from the best peak at the end: how many at most, and the least gain of one that
// lets another follow.
constexpr int length_search_finish_climbs = 50;
constexpr double length_search_finish_gain = 1e-8;
// The climbs from the best peak with two adjacent branches closed: their budget, a share of the
// work the search spent before them.
constexpr double length_search_pairs_share = 0.02;

// Ops gives:
//   int nodes;                     nodes in use (the length arrays' size)
//   double* len; double* keep;     the lengths in use and a store for the best
//   double* passes;                a store for the passes' peak
//   double longest;                the longest length a sweep gives
//   int hops;                      how many hops the search makes at most
//   int root, root_left, root_right;  the root and its first and second child
//   int parent(int n), sister(int n);  the tree's links
//   bool varies(int n);            a branch the search may change (the root's first child holds
//                                  the root's edge; the second child is never one)
//   bool is_root_edge(int n);      n is the root's first child
//   double sweep(double beat);     sweeps to a peak from len (may give up once it cannot come
//                                  below beat); returns minus the log-likelihood there
//   double polish(double value);   from the peak in len, of that value (its vectors need not be
//                                  current), moves that single branches cannot make (or none);
//                                  returns the value reached, never above value, its lengths
//                                  in len
//   void gentle(int sweeps, double damp);  that many sweeps from len that move each branch the
//                                  share damp of the way to its best length (damped_length)
//   double work_done();            characters times nodes swept so far
// value is minus the log-likelihood at len, the peak the sweeps reached from the passes' lengths,
// which depend on the seed. The search itself starts from every free length at 1.0 and from the
// parsimony lengths, so that its result does not: the passes' peak is kept only where it is
// better than all the search found. Lengths are given in units of ops.unit (1: the Mk scale; the
// scale of "lik" is 4/3 of it), so that "lik" and "mklik" of four states start from the same
// lengths. Ops also gives: double* other (a store for the parsimony peak); double characters (the
// characters, weighted); void parsimony_start() (len from the parsimony changes).
// Returns the best value, its lengths in len; tried counts the starts tried.
template <class Ops> double search_lengths(Ops& ops, double value, int* tried) {
    const size_t bytes = sizeof(double) * static_cast<size_t>(ops.nodes);
    const double gain = 1e-6;
    const double u1 = ops.unit;
    auto even = [&](double u) {
        for (int n = 0; n < ops.nodes; ++n)
            if (ops.varies(n)) ops.len[n] = u * u1;
        if (ops.varies(ops.root_left)) ops.len[ops.root_right] = 0;
    };
    auto edge = [&](int n) {
        return ops.is_root_edge(n) ? ops.len[n] + ops.len[ops.root_right] : ops.len[n];
    };
    auto kind = [&](double t) { return t >= 0.125 * ops.longest ? 2 : (t <= 1e-6 * u1 ? 1 : 0); };
    // the peak the sweeps climb from the parsimony lengths, beside the passes' peak
    std::memcpy(ops.passes, ops.len, bytes);
    ops.parsimony_start();
    ++*tried;
    double from_parsimony = ops.sweep(HUGE_VAL);
    std::memcpy(ops.other, ops.len, bytes);
    double from_passes = value;
    // Where the data hold many characters for every branch, the climbs from the passes' and
    // the parsimony lengths meet on one peak and no branch of it is saturated, the peak is
    // taken, from the better of the two climbs moved on by the moves of several branches: the
    // lengths of such data have one peak. Saturated branches, or few characters for many
    // lengths, mark the data whose lengths have many, close in height and far apart, and only
    // there does the search go on.
    int branches = 0;
    for (int n = 0; n < ops.nodes; ++n) branches += ops.varies(n);
    auto saturated = [&](const double* len) {
        for (int n = 0; n < ops.nodes; ++n)
            if (ops.varies(n) &&
                kind(ops.is_root_edge(n) ? len[n] + len[ops.root_right] : len[n]) == 2)
                return true;
        return false;
    };
    if (ops.characters >= length_search_rich * branches && !saturated(ops.other) &&
        !saturated(ops.passes) && std::fabs(from_parsimony - from_passes) < length_search_agree) {
        const bool parsimony = from_parsimony <= from_passes;
        std::memcpy(ops.len, parsimony ? ops.other : ops.passes, bytes);
        return ops.polish(parsimony ? from_parsimony : from_passes);
    }
    // otherwise both peaks are moved on by the moves of several branches, and the search goes
    // on from other starts
    std::memcpy(ops.len, ops.passes, bytes);
    from_passes = ops.polish(from_passes);
    std::memcpy(ops.passes, ops.len, bytes);
    std::memcpy(ops.len, ops.other, bytes);
    from_parsimony = ops.polish(from_parsimony);
    std::memcpy(ops.other, ops.len, bytes);
    auto take_best = [&] {
        std::memcpy(ops.len, ops.keep, bytes);
        if (from_parsimony < value - gain) {
            std::memcpy(ops.len, ops.other, bytes);
            value = from_parsimony;
        }
        if (from_passes < value - gain) {
            std::memcpy(ops.len, ops.passes, bytes);
            value = from_passes;
        }
        return value;
    };
    even(1.0);
    value = ops.polish(ops.sweep(HUGE_VAL));
    std::memcpy(ops.keep, ops.len, bytes);
    const double start_work = ops.work_done();
    auto in_budget = [&] { return ops.work_done() - start_work < length_search_work; };
    // The starts climbed so far, by a hash of their lengths (FNV-1a). A climb is deterministic and
    // the best only falls, so a start met again (the regions about two neighbouring saturated
    // branches reset alike) cannot beat it: it is not climbed again.
    std::unordered_set<uint64_t> started;
    // (returns the value the climb reached, HUGE_VAL where the start was met before)
    auto try_here = [&](double& best) {
        uint64_t h = 1469598103934665603ull;
        for (int n = 0; n < ops.nodes; ++n) {
            uint64_t bits;
            std::memcpy(&bits, &ops.len[n], sizeof bits);
            h = (h ^ bits) * 1099511628211ull;
        }
        if (!started.insert(h).second) return HUGE_VAL;
        ++*tried;
        const double v = ops.sweep(best);
        if (v < best - gain) {
            best = v;
            std::memcpy(ops.keep, ops.len, bytes);
        }
        return v;
    };
    std::mt19937 gen(20261216u);
    std::normal_distribution<double> spread(0.0, 1.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (double u : {0.01, 0.1, 0.5, 2.0, 5.0}) {
        std::memcpy(ops.len, ops.keep, bytes);
        even(u);
        try_here(value);
    }
    // Gentle climbs from the parsimony lengths, each moved by a random factor of 1/3 to 3: a
    // sweep that sets every branch to its best length at once drives the lengths bound for
    // zero or saturation there early and settles the regions of the tree on the peak nearest
    // the start, where sweeps that move each branch a tenth of the way for a while let the
    // regions settle together, and reach higher peaks (tens of units on saturated data).
    std::mt19937 shift(20261218u);
    // a random factor of 1/3, 1/2, 1, 2 or 3
    auto random_factor = [](std::mt19937& draw) {
        const double f = static_cast<double>(draw() % 3 + 1);
        return draw() % 2 ? f : 1 / f;
    };
    for (int r = 0; r < length_search_gentle_starts && in_budget(); ++r) {
        ops.parsimony_start();
        for (int n = 0; n < ops.nodes; ++n)
            if (ops.varies(n)) ops.len[n] *= random_factor(shift);
        ops.gentle(length_search_gentle_sweeps, length_search_gentle_damp);
        try_here(value);
    }
    for (int h = 0; h < ops.hops && in_budget(); ++h) {
        std::memcpy(ops.len, ops.keep, bytes);
        for (int n = 0; n < ops.nodes; ++n) {
            if (!ops.varies(n)) continue;
            double t = ops.len[n] * std::exp(spread(gen));
            const double u = unit(gen);
            if (u < 0.2) t = 0.01 * u1;
            ops.len[n] = std::min(std::max(t, 1e-4 * u1), 5.0 * u1);
            // every other hop also saturates a tenth of the branches: a region of the tree cut
            // off is a peak that shrinking and stretching lengths rarely reach
            if (h % 2 && u >= 0.2 && u < 0.3) ops.len[n] = ops.longest;
        }
        try_here(value);
    }
    // Where a saturated branch cuts the tree, or a zero one joins two nodes, is a choice among
    // peaks that changes of one branch cannot make: the extreme length is moved to the sister
    // branch or to the branch above, round after round while a round finds a better peak.
    auto holder = [&](int n) { return n == ops.root_right ? ops.root_left : n; };
    auto set_edge = [&](int n, double t) {
        ops.len[n] = t;
        if (ops.is_root_edge(n)) ops.len[ops.root_right] = 0;
    };
    // The branch beside n on side 0 (its sister, taken once per pair: -1 where it comes first) or
    // side 1 (the branch above), where both may change; -1 where there is none.
    auto adjacent = [&](int n, int side) {
        const int a = ops.parent(n);
        if (a < 0 || a == ops.root) return -1;
        const int m = holder(side ? a : ops.sister(n));
        if (m == n || !ops.varies(m) || (side == 0 && m < n)) return -1;
        return m;
    };
    double since = value;
    // The value of the best peak when each move (branch n with its sister: 2 n, with the branch
    // above: 2 n + 1) was last tried: a move is not tried again from a best that has not risen by
    // more than length_search_agree since, as its climb would end where it did.
    std::vector<double> moved_from(2 * static_cast<size_t>(ops.nodes), HUGE_VAL);
    // budget() says whether the work allows another climb; rounds repeat while one raises the
    // peak by more than length_search_agree
    auto move_extremes = [&](auto budget) {
        for (int round = 0; round < length_search_rounds && budget(); ++round) {
            const double round_from = value;
            for (int n = 0; n < ops.nodes && budget(); ++n) {
                if (!ops.varies(n)) continue;
                for (int side = 0; side < 2 && budget(); ++side) {
                    const int m = adjacent(n, side);
                    if (m < 0) continue;
                    std::memcpy(ops.len, ops.keep, bytes);
                    double tn = edge(n), tm = edge(m);
                    if (kind(tn) == kind(tm)) continue;
                    double& from = moved_from[2 * static_cast<size_t>(n) + side];
                    if (from - value <= length_search_agree) continue;
                    from = value;
                    set_edge(n, tm);
                    set_edge(m, tn);
                    try_here(value);
                }
            }
            if (!(value < round_from - length_search_agree)) break;
        }
    };
    move_extremes(in_budget);
    // A saturated branch leaves its node with two branches that act as one, and the lengths
    // about it lie on a ridge that single branches, and the three at one node, cannot leave: a
    // better peak may need the saturated branch shortened while lengths two branches away are
    // traded. So the branches within two of a saturated one are set to 1.0 together and swept.
    auto present = [&](int n) {
        return n != ops.root && n != ops.root_right && ops.parent(n) >= 0;
    };
    auto upper = [&](int n) { return ops.is_root_edge(n) ? ops.root_right : ops.parent(n); };
    const double region_work = ops.work_done();
    auto region_budget = [&] { return ops.work_done() - region_work < length_search_region_work; };
    // the value of the best peak when the region about each branch was last reset, as above
    std::vector<double> reset_from(static_cast<size_t>(ops.nodes), HUGE_VAL);
    for (int round = 0; round < length_search_rounds && region_budget(); ++round) {
        const double round_from = value;
        for (int n = 0; n < ops.nodes && region_budget(); ++n) {
            if (!present(n)) continue;
            std::memcpy(ops.len, ops.keep, bytes);
            if (kind(edge(n)) != 2) continue;
            double& from = reset_from[static_cast<size_t>(n)];
            if (from - value <= length_search_agree) continue;
            from = value;
            int ends[64], count = 0;
            ends[count++] = n;
            ends[count++] = upper(n);
            for (int step = 0; step < 2; ++step) {
                const int had = count;
                for (int m = 0; m < ops.nodes; ++m) {
                    if (!present(m)) continue;
                    const int a = m, b = upper(m);
                    bool near = false;
                    for (int i = 0; i < had && !near; ++i) near = ends[i] == a || ends[i] == b;
                    if (!near) continue;
                    if (ops.varies(m)) set_edge(m, 1.0 * u1);
                    for (int v : {a, b})
                        if (count < 64 && std::find(ends, ends + count, v) == ends + count)
                            ends[count++] = v;
                }
            }
            try_here(value);
        }
        if (!(value < round_from - length_search_agree)) break;
    }
    // Last, gentle climbs from the best peak with every length moved by a random factor of 1/3
    // to 3 (short ones from 0.001, long ones from 3): near a good peak, regions of the tree
    // settle together on a better fit more often than from the parsimony lengths.
    const double late_work = ops.work_done();
    for (int r = 0;
         r < length_search_late_starts && ops.work_done() - late_work < length_search_late_work;
         ++r) {
        std::memcpy(ops.len, ops.keep, bytes);
        for (int n = 0; n < ops.nodes; ++n)
            if (ops.varies(n)) {
                const double f = static_cast<double>(shift() % 3 + 1);
                const double t = std::min(std::max(ops.len[n], 1e-3 * u1), 3.0 * u1);
                ops.len[n] = shift() % 2 ? t * f : t / f;
            }
        ops.gentle(length_search_gentle_sweeps, length_search_gentle_damp);
        try_here(value);
    }
    // The late climbs' better peak gives the moves of extreme lengths new ground: they run again,
    // each time on a budget of their own, while the peak rises by more than length_search_again
    // (on the saturated sets, a peak 25 units higher).
    for (int again = 0; again < length_search_again_rounds && value < since - length_search_again;
         ++again) {
        since = value;
        const double from = ops.work_done();
        move_extremes([&] { return ops.work_done() - from < length_search_region_work; });
    }
    // Continuation from the parsimony lengths: the lengths of a tree are first fitted with one
    // free factor (every length the parsimony length times it), whose likelihood has few peaks,
    // then with two (terminal and inner branches), and only then branch by branch, gently, so
    // that the climb follows the peak of the coarse fit rather than the nearest one. The first
    // start keeps the parsimony lengths as they are, the others move each by a random factor.
    // Each start is fitted with one factor for all its groups, then one for each group in turn;
    // grouping gives each branch its group, 1 to groups (0: none), from the starting lengths.
    auto continuation = [&](unsigned seed, int groups, bool from_best, int starts, auto grouping) {
        const double before = value;
        const double tempered_from = ops.work_done();
        std::mt19937 temper(seed);
        std::vector<double> base(static_cast<size_t>(ops.nodes));
        std::vector<int> group(static_cast<size_t>(ops.nodes));
        for (int r = 0; r < starts && ops.work_done() - tempered_from < length_search_tempered_work;
             ++r) {
            if (from_best)
                std::memcpy(ops.len, ops.keep, bytes);
            else
                ops.parsimony_start();
            for (int n = 0; n < ops.nodes; ++n)
                if ((r > 0 || from_best) && ops.varies(n)) ops.len[n] *= random_factor(temper);
            std::memcpy(base.data(), ops.len, bytes);
            grouping(base, group);
            std::vector<double> factor(static_cast<size_t>(groups) + 1, 1.0);
            // the best factor of the branches of the groups in mask (golden section on its
            // logarithm within 1/30 and 30), the others as they are
            auto fit = [&](int mask) {
                auto at = [&](double g) {
                    const double f = std::exp(g);
                    for (int n = 0; n < ops.nodes; ++n)
                        if (group[n])
                            ops.len[n] =
                                std::min(base[n] * ((mask >> group[n]) & 1 ? f : factor[group[n]]),
                                         ops.longest);
                    return ops.evaluate();
                };
                const double g = golden_log_factor(at, std::log(1.0 / 30), std::log(30.0));
                for (int k = 1; k <= groups; ++k)
                    if ((mask >> k) & 1) factor[k] = std::exp(g);
            };
            fit((1 << (groups + 1)) - 2);
            for (int k = 1; k <= groups; ++k) fit(1 << k);
            for (int n = 0; n < ops.nodes; ++n)
                if (group[n]) ops.len[n] = std::min(base[n] * factor[group[n]], ops.longest);
            ops.gentle(length_search_gentle_sweeps, length_search_gentle_damp);
            try_here(value);
        }
        // a higher peak gives the moves of extreme lengths new ground once more
        if (value < before - length_search_again) {
            const double from = ops.work_done();
            move_extremes([&] { return ops.work_done() - from < length_search_region_work; });
        }
    };
    // first the terminal and the inner branches as two groups
    continuation(20261219u, 2, false, length_search_tempered_starts,
                 [&](const std::vector<double>&, std::vector<int>& group) {
                     for (int n = 0; n < ops.nodes; ++n)
                         group[n] = ops.varies(n) ? (ops.is_tip(n) ? 1 : 2) : 0;
                 });
    // Last, the same from the best peak (fewer starts), every length moved by a random factor, in
    // three groups: the short, the middle and the long third of those lengths. The coarse fit
    // moves the many branches of each kind together, as the better peaks near the best one need
    // (on the saturated sets, a peak 1.2 units higher than any known before).
    auto thirds = [&](const std::vector<double>& base, std::vector<int>& group) {
        std::vector<double> sorted;
        for (int n = 0; n < ops.nodes; ++n)
            if (ops.varies(n)) sorted.push_back(base[n]);
        if (sorted.empty()) return;
        std::sort(sorted.begin(), sorted.end());
        const double low = sorted[sorted.size() / 3], high = sorted[2 * sorted.size() / 3];
        for (int n = 0; n < ops.nodes; ++n)
            group[n] = ops.varies(n) ? (base[n] < low ? 1 : base[n] < high ? 2 : 3) : 0;
    };
    continuation(20261220u, 3, true, length_search_grouped_starts, thirds);
    value = climb_reweighted(ops, value, tried);
    // the walk between basins, on at most a share of the work spent so far
    walk_basins(
        ops, value, std::min(length_walk_work, length_walk_share * (ops.work_done() - start_work)),
        [&] { ops.gentle(length_search_gentle_sweeps, length_search_gentle_damp); },
        [&] { return try_here(value); });
    std::memcpy(ops.len, ops.keep, bytes);
    value = ops.polish(value);
    std::memcpy(ops.keep, ops.len, bytes);
    value = take_best();
    // Two adjacent branches of middle length closed together join three nodes into one, and the
    // climb from there resolves the region afresh: a peak that no move of one branch, nor of the
    // three at one node, reaches (on the saturated sets, 0.11 units higher than any known before).
    // The pairs are taken in the order of the nodes, each climb given up once it cannot beat the
    // best, on a budget of a small share of the work spent so far.
    std::memcpy(ops.keep, ops.len, bytes);
    const double pairs_from = ops.work_done();
    const double pairs_work = length_search_pairs_share * (pairs_from - start_work);
    for (int n = 0; n < ops.nodes && ops.work_done() - pairs_from < pairs_work; ++n) {
        if (!ops.varies(n)) continue;
        for (int side = 0; side < 2 && ops.work_done() - pairs_from < pairs_work; ++side) {
            const int m = adjacent(n, side);
            if (m < 0) continue;
            std::memcpy(ops.len, ops.keep, bytes);
            if (kind(edge(n)) != 0 || kind(edge(m)) != 0) continue;
            set_edge(n, 0);
            set_edge(m, 0);
            try_here(value);
        }
    }
    std::memcpy(ops.len, ops.keep, bytes);
    // The climbs stop once a sweep gains less than a millionth, and on a ridge the best peak
    // still rises by a little with every sweep: it is climbed on while a fresh climb gains more
    // than length_search_finish_gain.
    std::memcpy(ops.keep, ops.len, bytes);
    for (int i = 0; i < length_search_finish_climbs; ++i) {
        const double v = ops.sweep(HUGE_VAL);
        if (!(v < value)) break;
        const bool more = v < value - length_search_finish_gain;
        value = v;
        std::memcpy(ops.keep, ops.len, bytes);
        if (!more) break;
    }
    std::memcpy(ops.len, ops.keep, bytes);
    return value;
}

}  // namespace zem
