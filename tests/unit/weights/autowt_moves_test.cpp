// The three-tier move evaluation of auto-weighted swapping against whole-tree scoring: on small
// matrices with random trees, every clip of every node (with each of its reroot points) gets the
// best move the scoring of every candidate tree whole gives; the reroot points and destinations
// the lists hold; the margin, autotuning, cycle buffer and stored trees of autowt_swap; quick
// collapsing, which stores the same trees; and the drift's random acceptance.
#include "data/data.h"
#include "engine/engine.h"
#include "engine/packed.h"
#include "interp/arena.h"
#include "random_tree.h"
#include "search/schsup/progress_table.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/swappers.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include "weights/autowt.h"
#include "autowt_fixture.h"
#include "weights/autowt_internal.h"
#include "weights/weights.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace zem;

namespace {

class AutoWeightedMoves : public AutoWeighted {
protected:
    // Reads the matrix under "vodu + 3" and packs a random tree of it into mem_tree[0].
    std::vector<int32_t> packed_random_tree(std::mt19937& rng) {
        bool ok;
        std::string out = test::run_commands("keep 0;", &ok);
        EXPECT_TRUE(ok) << out;
        std::vector<int32_t> start = test::random_binary_tree(rng);
        append_tree(start.data());
        pack_data_and_trees();
        return std::vector<int32_t>(mem_tree[0], mem_tree[0] + hinod);
    }
};

const char* const seven_matrix =
    "nstates 16; xread\n6 7\nA 000000\nB 01?110\nC 1[01]1121\nD 11?1?2\nE 2012[12]0\n"
    "F 221021\nG 2?2120\n;\nccode + 1; vodu + 3; hold 3000; collapse none;";
const char* const moves_matrix =
    "nstates 16; xread\n6 8\nA 000000\nB 01?110\nC 1[01]1121\nD 11?1?2\nE 2012[12]0\n"
    "F 221021\nG 2?2120\nH ??0111\n;\nccode + 1; vodu + 3; hold 3000; collapse none;";

// For every clip and reroot point of random trees (TBR): with a margin wider than any error of
// the estimates, every candidate's exact score is its tree's whole score and the best move is
// the best of whole scoring; with the default margin a better move is found whenever one
// exists, and the best one nearly always.
TEST_F(AutoWeightedMoves, ThreeTiersPickTheBestMovesOfWholeScoring) {
    bool ok;
    std::string out = test::run_commands(moves_matrix, &ok);
    ASSERT_TRUE(ok) << out;
    std::mt19937 rng(38);
    int compared = 0, exact_compared = 0, missed = 0;
    for (double margin : {1e6, 0.5}) {
        SLERRMARGIN = margin;
        // With the huge margin every candidate stays, to be compared with its whole score.
        suboptimal = margin > 1 ? 1e6 : 0;
        for (int round = 0; round < 12; ++round) {
            std::vector<int32_t> t = packed_random_tree(rng);
            ensure_saved_moves(hinod);
            for (int x = 1; x < hinod; ++x) {
                if (x == ntax) continue;
                std::vector<int32_t> work = t;
                autowt_swap_vector = work.data();
                autowt_current = autowt_swap_setup_score(work.data());
                autowt_margin = SLERRMARGIN;
                autowt_max_error = SLERRMARGIN;
                autowt_swap_bound = autowt_current + autowt_margin;
                const autowt_clip_lists lists = autowt_clip_and_list(work, x);
                const bool whole = lists.whole;
                const int o = lists.o;
                const std::vector<int32_t>& roots = lists.roots;
                const std::vector<int32_t>& dests = lists.dests;
                // Whole scores of every move of every reroot point, on the tree as it was.
                std::vector<std::vector<double>> wholes(roots.size());
                for (size_t e = 0; e < roots.size(); ++e)
                    for (int d : dests) wholes[e].push_back(autowt_whole_move_score(t, x, roots[e], d));
                autowt_current = autowt_swap_setup_score(t.data());
                suboptimal_limit = 1e10;
                work = t;
                autowt_swap_vector = work.data();
                if (!whole) autowt_clip(work.data(), x);
                for (size_t e = 0; e < roots.size(); ++e) {
                    std::vector<int32_t> before = work;
                    autowt_reroot_clip(work.data(), roots[e], x);
                    const double base = autowt_clip_base_score(o, x, static_cast<int>(e));
                    double least = 1e30;
                    saved_move_rec* end = gooddest;
                    for (size_t i = 0; i < dests.size(); ++i) {
                        const int d = dests[i];
                        if (e == 0 && d == o) continue;
                        least = std::min(least, wholes[e][i]);
                        double est;
                        if (base >= autowt_swap_bound || !autowt_insert_bound(x, d, base, &est))
                            continue;
                        *end++ = saved_move_rec{est, {0, 0}, 0, 0, d};
                    }
                    if (least == 1e30) {
                        work = before;
                        continue;
                    }
                    saved_move_rec* best = nullptr;
                    int dest = o;
                    const double got =
                        end > gooddest
                            ? autowt_exact_candidates(autowt_current, end, &best, roots[e], &dest)
                            : autowt_current;
                    // A better move is found whenever one exists, and then the best one.
                    if (least < autowt_current - 1e-9) {
                        ASSERT_NE(best, nullptr) << "clip " << x << " entry " << e;
                        EXPECT_GE(got, least - 1e-9);
                        if (margin > 1)
                            EXPECT_NEAR(got, least, 1e-9) << "clip " << x << " entry " << e;
                        else
                            missed += got > least + 1e-9;
                        ++compared;
                    } else {
                        EXPECT_GE(got, autowt_current - 1e-9) << "clip " << x << " entry " << e;
                    }
                    if (margin > 1) {
                        for (saved_move_rec* m = gooddest; m < end; ++m) {
                            if (m->destination < 0) continue;
                            size_t i = static_cast<size_t>(
                                std::find(dests.begin(), dests.end(), m->destination) -
                                dests.begin());
                            EXPECT_NEAR(m->score, wholes[e][i], 1e-9)
                                << "clip " << x << " entry " << e << " to " << m->destination;
                            ++exact_compared;
                        }
                    }
                    work = before;
                }
                autowt_restore_chars();
                autowt_clip_node = autowt_clip_parent = -1;
            }
            end_search();
        }
    }
    EXPECT_GT(compared, 100);
    // The estimates are not strict bounds: the error margin lets a rare best move go, never
    // a gain.
    EXPECT_LE(missed * 50, compared);
    EXPECT_GT(exact_compared, 10);
}

// The lists on (A (B (C (D (E F))))): a terminal clade has one reroot point whatever maxtbr; the
// clade (D (E F)) under TBR has its present rooting and the two children of (E F); SPR lists the
// former sister's children but not the former sister, TBR lists it; the clade beside terminal 0
// has the single destination 0, and under SPR its one reroot point scores above the bound.
TEST_F(AutoWeightedMoves, RerootPointsAndDestinations) {
    bool ok;
    std::string out =
        test::run_commands("xread\n2 6\nA 00\nB 01\nC 11\nD 10\nE 11\nF 00\n;\nvodu + 3; hold 10; "
                           "tread (A (B (C (D (E F)))));",
                           &ok);
    ASSERT_TRUE(ok) << out;
    pack_data_and_trees();
    std::vector<int32_t> t(mem_tree[0], mem_tree[0] + hinod);
    autowt_swap_vector = t.data();
    autowt_current = autowt_swap_setup_score(t.data());
    autowt_swap_bound = autowt_current + SLERRMARGIN;
    const int D = 3, E = 4, ef = t[E], def = t[D], cdef = t[def];
    ASSERT_EQ(t[5], ef);
    ASSERT_EQ(t[ef], def);
    ASSERT_EQ(t[2], cdef);
    // A terminal clade.
    {
        std::vector<int32_t> w = t;
        const int o = autowt_clip(w.data(), E);
        EXPECT_EQ(o, 5);
        autowt_clip_form(nodlist, w.data(), E, ef);
        EXPECT_EQ(autowt_list_reroots(E, 1), 1);
        EXPECT_EQ(autowt_reroot_list[0], E);
    }
    // Three terminals: the present rooting and the children of (E F).
    std::vector<int32_t> w = t;
    const int o = autowt_clip(w.data(), def);
    EXPECT_EQ(o, 2);
    autowt_clip_form(nodlist, w.data(), def, cdef);
    const int n = autowt_list_reroots(def, 1);
    std::vector<int> roots(autowt_reroot_list, autowt_reroot_list + n);
    std::sort(roots.begin() + 1, roots.end());
    ASSERT_EQ(n, 3);
    EXPECT_TRUE(roots[0] == D || roots[0] == ef);
    if (roots[0] == D) {
        EXPECT_EQ(roots, (std::vector<int>{D, E, 5}));
    }
    EXPECT_EQ(autowt_list_reroots(def, 0), 1);
    const int spr = autowt_list_destinations(def, o, 0);
    std::vector<int> sd(autowt_dest_list, autowt_dest_list + spr);
    EXPECT_EQ(std::count(sd.begin(), sd.end(), o), 0);
    EXPECT_EQ(std::count(sd.begin(), sd.end(), 0), 0);
    EXPECT_EQ(std::count(sd.begin(), sd.end(), 1), 1);
    const int tbr = autowt_list_destinations(def, o, 1);
    std::vector<int> td(autowt_dest_list, autowt_dest_list + tbr);
    EXPECT_EQ(std::count(td.begin(), td.end(), o), 1);
    EXPECT_EQ(tbr, spr + 1);
    // Rerooting there and back gives the tree again.
    std::vector<int32_t> rerooted = w;
    autowt_reroot_clip(rerooted.data(), 5, def);
    EXPECT_NE(rerooted, w);
    autowt_reroot_clip(rerooted.data(), D, def);
    autowt_reroot_clip(rerooted.data(), ef, def);
    EXPECT_EQ(rerooted[D] & 0x7fffffff, def);
    autowt_clip_node = autowt_clip_parent = -1;
    // The clade beside terminal 0.
    const int all = t[1];
    ASSERT_EQ(all, ntax == 6 ? t[1] : -1);
    autowt_tree_form(nodlist, t.data());
    EXPECT_EQ(autowt_list_destinations(all, 0, 0), 1);
    EXPECT_EQ(autowt_dest_list[0], 0);
    EXPECT_EQ(autowt_list_reroots(all, 0), 1);
    EXPECT_GT(autowt_clip_base_score(0, all, 0), autowt_swap_bound);
    end_search();
}

// autowt_swap's settings: the negative mode and random clipping still reach the best tree of
// the matrix; mode 0 leaves suboptimal as it was; autotuning at level 2 leaves the error margin
// at the largest error of an estimate met; a cycle buffer changes nothing on a swap that only
// accepts gains; mode 1 stores trees that score what they are stored with.
TEST_F(AutoWeightedMoves, SwapModesMarginAndStoredTrees) {
    bool ok;
    std::string out =
        test::run_commands(std::string(seven_matrix) + "alltrees; sort; keep 1; scores;", &ok);
    ASSERT_TRUE(ok) << out;
    prepare_optimization();
    const double optimum = autowt_tree_score(mem_tree[0], 0);
    std::mt19937 rng(7);
    int stored = 0;
    for (int round = 0; round < 4; ++round) {
        std::vector<int32_t> t = packed_random_tree(rng);
        const double start = autowt_tree_score(t.data(), 1);
        randomize_clipping_sequence = round % 2;
        numbackbuf = round < 2 ? 0 : 1;
        suboptimal = 0.5;
        suboptimal_limit = 1e10;  // as a search command sets it before swapping
        std::vector<int32_t> a = t;
        double got = autowt_swap(a.data(), 0, -1, 1);
        EXPECT_LE(got, start + 1e-9);
        EXPECT_NEAR(autowt_tree_score(a.data(), 1), got, 1e-9)
            << "round " << round << " " << now_being_swapped << " " << trees_in_mem;
        got = autowt_swap(a.data(), 0, 0, 1);
        EXPECT_EQ(suboptimal, 0.5);
        EXPECT_NEAR(got, optimum, 1e-9) << "round " << round;
        randomize_clipping_sequence = 0;
        suboptimal = 0;
        // Autotuning.
        SLERRMARGIN = 0;
        slfwt_autotune = 2;
        std::vector<int32_t> b = t;
        autowt_swap(b.data(), 0, 0, 1);
        EXPECT_EQ(SLERRMARGIN, std::max(0.0, autowt_max_error));
        SLERRMARGIN = 0.5;
        slfwt_autotune = 1;
        // Stored trees.
        std::vector<int32_t> c = t;
        trees_in_mem = 0;
        suboptimal_limit = 1e10;
        const double best = autowt_swap(c.data(), 0, 1, 1);
        EXPECT_NEAR(best, optimum, 1e-9);
        std::vector<int32_t> check(static_cast<size_t>(hinod));
        stored += trees_in_mem;
        for (int i = 0; i < trees_in_mem; ++i) {
            for (int v = 0; v < hinod; ++v)
                check[static_cast<size_t>(v)] = mem_tree[i][v] & 0x7fffffff;
            check[static_cast<size_t>(ntax)] = hinod;
            // The stored form may be collapsed; "collapse none" keeps every node.
            EXPECT_NEAR(autowt_tree_score(check.data(), 1), treechk[i].score, 1e-9) << i;
        }
        numbackbuf = 0;
        end_search();
    }
    EXPECT_GT(stored, 4);
}

// The drift's acceptance: a candidate no worse than the current tree always stays, one far
// worse never does; a drifting phase of at most one accepted move makes at most one, and the
// tree stays within suboptimal of its start.
TEST_F(AutoWeightedMoves, DriftAcceptance) {
    autowt_drift_worse = 0;
    EXPECT_TRUE(autowt_drift_accepts(10, 10));
    EXPECT_TRUE(autowt_drift_accepts(9, 10));
    for (int i = 0; i < 200; ++i) EXPECT_FALSE(autowt_drift_accepts(1000, 10));
    int kept = 0;
    for (int i = 0; i < 400; ++i) kept += autowt_drift_accepts(10.001, 10);
    EXPECT_GT(kept, 300);
    bool ok;
    std::string out = test::run_commands(moves_matrix, &ok);
    ASSERT_TRUE(ok) << out;
    std::mt19937 rng(3);
    for (int round = 0; round < 4; ++round) {
        std::vector<int32_t> t = packed_random_tree(rng);
        const double start = autowt_tree_score(t.data(), 1);
        suboptimal = 1.5;
        const uint64_t moves = acceprearrangs;
        autowt_perturb_swap(t.data(), 1, 1, 0);
        EXPECT_LE(acceprearrangs - moves, 1u);
        EXPECT_LE(autowt_tree_score(t.data(), 1), start + 1.5 + 1e-9);
        EXPECT_EQ(suboptimal, 1.5);
        suboptimal = 0;
        end_search();
    }
}

}  // namespace

namespace {

// A matrix of binary characters, a fifth of the cells missing: with few characters for the
// taxa many groups are unsupported.
std::string sparse_matrix(int chars, int taxa) {
    std::mt19937 rng(11);
    std::string m = "xread\n" + std::to_string(chars) + " " + std::to_string(taxa) + "\n";
    for (int t = 0; t < taxa; ++t) {
        m += "T" + std::to_string(t) + " ";
        for (int c = 0; c < chars; ++c) {
            const unsigned v = rng() % 10;
            m += v < 3 ? '?' : (c % 3 == 0 ? v < 6 : (t * 7 + c) % 5 < 2) ? '1' : '0';
        }
        m += "\n";
    }
    return m + ";\nvodu + 3;";
}

// The trees stored by a search as their supported groups (each group the sorted taxa below a
// supported node, found as collapsing finds them), sorted; and the candidate trees it built.
struct stored_trees {
    std::vector<std::vector<std::vector<int>>> trees;
    std::vector<double> scores;
    uint64_t applied = 0;
};

stored_trees search_with(const std::string& matrix, const std::string& commands) {
    bool ok;
    std::string out = test::run_commands(matrix + commands, &ok);
    EXPECT_TRUE(ok) << out;
    stored_trees s;
    s.applied = acceprearrangs;  // counted by the last search
    std::vector<int32_t> t(static_cast<size_t>(hinod)), flags(static_cast<size_t>(hinod));
    for (int i = 0; i < trees_in_mem; ++i) {
        for (int v = 0; v < hinod; ++v) t[static_cast<size_t>(v)] = mem_tree[i][v] & 0x7fffffff;
        t[static_cast<size_t>(ntax)] = hinod;
        s.scores.push_back(autowt_tree_score(t.data(), 1));
        autowt_mark_supported_nodes(t.data(), flags.data());
        std::vector<std::vector<int>> groups;
        for (int n = ntax + 1; n < hinod; ++n) {
            if (!flags[static_cast<size_t>(n)]) continue;
            std::vector<int> below;
            for (int x = 0; x < ntax; ++x) {
                int a = x;
                while (a != n && a != ntax) a = t[static_cast<size_t>(a)];
                if (a == n) below.push_back(x);
            }
            groups.push_back(below);
        }
        std::sort(groups.begin(), groups.end());
        s.trees.push_back(groups);
    }
    std::sort(s.scores.begin(), s.scores.end());
    std::sort(s.trees.begin(), s.trees.end());
    return s;
}

// Quick collapsing passes over the moves that stay inside a collapsed polytomy of the tree being
// swapped: searches store the same trees with the same scores with and without it, and it skips
// some of the candidate trees the store hook would otherwise build.
TEST_F(AutoWeightedMoves, QuickCollapsingStoresTheSameTrees) {
    struct {
        int chars, taxa;
        const char* rule;
    } const cases[] = {{16, 14, "1"}, {12, 16, "3"}};
    uint64_t skipped = 0;
    for (const auto& k : cases) {
        const std::string matrix = sparse_matrix(k.chars, k.taxa);
        for (const char* search :
             {"mult = rep 2 hold 200;", "mult = rep 1 hold 1; bbreak = spr;"}) {
            const std::string common = std::string("hold 1000; collapse ") + k.rule + "; rseed 3; ";
            stored_trees slow = search_with(matrix, common + "qcollapse -; " + search);
            stored_trees fast = search_with(matrix, common + "qcollapse =; " + search);
            SCOPED_TRACE(std::string("rule ") + k.rule + ", " + search);
            ASSERT_LT(slow.trees.size(), 200u);  // no buffer filled: the order of storing is free
            EXPECT_EQ(slow.trees, fast.trees);
            EXPECT_EQ(slow.scores, fast.scores);
            EXPECT_LE(fast.applied, slow.applied);
            skipped += slow.applied - fast.applied;
        }
    }
    EXPECT_GT(skipped, 1000u);
}

// A matrix of multistate characters, non-additive and additive, with missing and polymorphic
// cells, for trees large enough that the enumeration has much to prune.
std::string multistate_matrix(std::mt19937& rng, int chars, int taxa) {
    std::string m =
        "nstates 16; xread\n" + std::to_string(chars) + " " + std::to_string(taxa) + "\n";
    for (int t = 0; t < taxa; ++t) {
        m += "T" + std::to_string(t);
        for (int c = 0; c < chars; ++c) {
            const int s = 2 + c % 3, a = static_cast<int>(rng() % static_cast<unsigned>(s));
            const unsigned roll = rng() % 12;
            if (roll == 0)
                m += " ?";
            else if (roll == 1)
                m += " [" + std::to_string(a) + std::to_string((a + 1) % s) + "]";
            else
                m += " " + std::to_string(t < s ? t : a);
        }
        m += "\n";
    }
    return m + ";\nccode + 1.4.7; vodu + 3; hold 10;";
}

// The bound on what the nodes not yet chosen must add prunes the enumeration without changing
// anything it finds: scores, steps, the sets of the best reconstructions and the least and
// greatest counts of every kind over them are those of the enumeration without it.
TEST_F(AutoWeightedMoves, RestBoundChangesNothingFound) {
    std::mt19937 rng(17);
    int64_t pruned[2] = {0, 0};
    for (int round = 0; round < 6; ++round) {
        const std::string matrix = multistate_matrix(rng, 10, 18 + 4 * round);
        bool ok;
        std::string out = test::run_commands(matrix, &ok);
        ASSERT_TRUE(ok) << out;
        std::vector<int32_t> t = packed_random_tree(rng);
        std::vector<std::vector<uint32_t>> sets[2];
        std::vector<std::vector<int32_t>> counts[2];
        std::vector<double> scores[2];
        std::vector<uint32_t> steps[2];
        for (int on = 0; on < 2; ++on) {
            autowt_rest_bound_on = on;
            const int64_t before = autowt_branches_pruned;
            scores[on].push_back(autowt_tree_score(t.data(), 1));
            pruned[on] += autowt_branches_pruned - before;
            for (int r = 0; r < autowt_nchars; ++r) {
                scores[on].push_back(mycharcodes[r].current_score);
                steps[on].push_back(charcodes[mycharcodes[r].character].scored_steps);
                sets[on].emplace_back(autowt_sets_work[r], autowt_sets_work[r] + autowt_nodes);
                counts[on].emplace_back(autowt_min_counts[r], autowt_min_counts[r] + 256);
                counts[on].emplace_back(autowt_max_counts[r], autowt_max_counts[r] + 256);
            }
        }
        autowt_rest_bound_on = 1;
        SCOPED_TRACE(matrix);
        EXPECT_EQ(scores[0], scores[1]);
        EXPECT_EQ(steps[0], steps[1]);
        EXPECT_EQ(sets[0], sets[1]);
        EXPECT_EQ(counts[0], counts[1]);
        end_search();
    }
    EXPECT_LT(pruned[1] * 2, pruned[0]);
}

}  // namespace
