// Move evaluation of auto-weighted swapping, without and with ancestral states ("ancstates") on
// characters with and without a missing outgroup: for every clip of random trees, every reroot
// point of the clade (TBR) and every destination, the exact score the evaluation gives a
// candidate is the score of the moved tree scored whole, where the ancestral state binds the
// tree's root (never the clipped clade's root). Polymorphic terminals (T3 [23] of the additive
// character 3) must not let a clade join them at no cost in a state their parent excludes.
#include "data/data.h"
#include "engine/engine.h"
#include "engine/packed.h"
#include "random_tree.h"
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

// Eight taxa of tests/cmd/weights/_autowt_ancestral.dat: T0 (the outgroup) lacks characters
// 1, 4 and 8; with "ancstates", characters 0, 4, 9 and 12 take the outgroup's state as the
// ancestral one.
const char* const ancestral_moves_matrix =
    "nstates 16; xread\n16 8\n"
    "T0 1?[01]4?[01]20?1021031\nT1 122301[01]230?23?3?\nT2 111121002402340?\n"
    "T3 0?0[23]111312010020\nT4 1010311124121250\nT5 ?213[45]01?14?23100\n"
    "T6 0?3?110141100120\nT7 11314100[23]1103240\n;\n"
    "ccode + 3 8 13; costs 6 = 0/1 2 1/2 1 0/2 1 ; ccode ( 6;\n"
    "vodu + 3; hold 3000; collapse none;";

TEST_F(AutoWeighted, MoveScoresWithAndWithoutAncestralStatesAreWholeTreeScores) {
    for (const char* anc : {"", "ancstates 0 4 9 12;"}) {
        SCOPED_TRACE(anc);
        bool ok;
        std::string out = test::run_commands(std::string(ancestral_moves_matrix) + anc, &ok);
        ASSERT_TRUE(ok) << out;
        // Every candidate stays, to be compared with its whole score.
        SLERRMARGIN = 1e6;
        suboptimal = 1e6;
        std::mt19937 rng(17);
        int compared = 0;
        for (int round = 0; round < 8; ++round) {
            out = test::run_commands("keep 0;", &ok);
            ASSERT_TRUE(ok) << out;
            std::vector<int32_t> start = test::random_binary_tree(rng);
            append_tree(start.data());
            pack_data_and_trees();
            const std::vector<int32_t> t(mem_tree[0], mem_tree[0] + hinod);
            ensure_saved_moves(hinod);
            for (int x = 1; x < hinod; ++x) {
                if (x == ntax) continue;
                std::vector<int32_t> work = t;
                autowt_swap_vector = work.data();
                autowt_current = autowt_swap_setup_score(work.data());
                // The tree's own score is its whole score.
                ASSERT_NEAR(autowt_current, autowt_tree_score(t.data(), 1), 1e-9);
                autowt_current = autowt_swap_setup_score(work.data());
                autowt_margin = autowt_max_error = SLERRMARGIN;
                autowt_swap_bound = autowt_current + autowt_margin;
                suboptimal_limit = 1e10;
                const autowt_clip_lists lists = autowt_clip_and_list(work, x);
                const bool whole = lists.whole;
                const int o = lists.o;
                const std::vector<int32_t>& roots = lists.roots;
                const std::vector<int32_t>& dests = lists.dests;
                // Whole scores of every move, on the tree as it was (before the swap's set-up).
                std::vector<std::vector<double>> wholes(roots.size());
                for (size_t e = 0; e < roots.size(); ++e)
                    for (int d : dests)
                        wholes[e].push_back(autowt_whole_move_score(t, x, roots[e], d));
                work = t;
                autowt_swap_vector = work.data();
                autowt_current = autowt_swap_setup_score(work.data());
                if (!whole) autowt_clip(work.data(), x);
                for (size_t e = 0; e < roots.size(); ++e) {
                    std::vector<int32_t> before = work;
                    autowt_reroot_clip(work.data(), roots[e], x);
                    const double base = autowt_clip_base_score(o, x, static_cast<int>(e));
                    saved_move_rec* end = gooddest;
                    for (int d : dests) {
                        if (e == 0 && d == o) continue;
                        double est;
                        if (base >= autowt_swap_bound || !autowt_insert_bound(x, d, base, &est))
                            continue;
                        *end++ = saved_move_rec{est, {0, 0}, 0, 0, d};
                    }
                    if (end > gooddest) {
                        saved_move_rec* best = nullptr;
                        int dest = o;
                        autowt_exact_candidates(autowt_current, end, &best, roots[e], &dest);
                        for (saved_move_rec* m = gooddest; m < end; ++m) {
                            if (m->destination < 0 || (whole && e == 0)) continue;
                            const size_t i = static_cast<size_t>(
                                std::find(dests.begin(), dests.end(), m->destination) -
                                dests.begin());
                            EXPECT_NEAR(m->score, wholes[e][i], 1e-9)
                                << "round " << round << " clip " << x << " reroot " << roots[e]
                                << " to " << m->destination;
                            ++compared;
                        }
                    }
                    work = before;
                    autowt_swap_vector = work.data();
                }
                autowt_restore_chars();
                autowt_clip_node = autowt_clip_parent = -1;
            }
            end_search();
        }
        EXPECT_GT(compared, 150);
    }
}

}  // namespace
