// Collapsing by swapping against brute force. Plan: on random binary trees of small matrices
// with many equally long trees, every SPR and every TBR neighbour is built on the unrooted
// tree and scored by full optimization; a group stays supported exactly when no neighbour of
// no greater length lacks it. Rules 5 and 6 (swap_collapse_tree with spr_swap and tbr_swap)
// must mark the same groups, leave the tree as it was and leave no swap-collapse state behind.
// Then the same with excluded taxa, judged on the trees with those taxa pruned.
#include "engine/packed_score_support.h"
#include "engine/collapse.h"
#include "search/collapse_swap.h"
#include "search/schsup/search_frame.h"
#include "search/schsup/store_trees.h"
#include "search/swappers.h"
#include "search/tree_moves.h"
#include "trees/renumber.h"
#include <algorithm>
#include <cmath>
#include <random>
#include <map>
#include <set>

using namespace zem;
using test::tree_vec;

namespace {

using test::unrooted_neighbours;

tree_vec canonical_copy(tree_vec t) {
    canonical_renumber(t.data());
    return t;
}

using taxon_set = uint64_t;

// The groups of a rooted vector (sets of terminals below each internal node other than the
// root, only the marked nodes when marks are given) with the taxa of drop removed; groups of
// fewer than 2 or more than all but one of the remaining taxa are left out.
std::set<taxon_set> groups(const tree_vec& t, taxon_set drop = 0,
                           const std::vector<int32_t>* marks = nullptr) {
    std::vector<taxon_set> below(static_cast<size_t>(nodz), 0);
    for (int x = 0; x < nt; ++x) {
        if (t[x] == 0 && x != 0) continue;
        if (drop >> x & 1) continue;
        for (int a = t[x]; a != nt; a = t[a]) below[static_cast<size_t>(a)] |= taxon_set{1} << x;
    }
    int left = 0;
    for (int x = 0; x < nt; ++x) left += !(drop >> x & 1);
    std::set<taxon_set> out;
    for (int v = nt + 1; v < nodz; ++v) {
        const int n = std::popcount(below[static_cast<size_t>(v)]);
        if ((!marks || (*marks)[static_cast<size_t>(v)]) && n >= 2 && n <= left - 2)
            out.insert(below[static_cast<size_t>(v)]);
    }
    return out;
}

// The groups of the tree that a rule keeps: those of the tree collapsed at the unmarked nodes.
std::set<taxon_set> kept_groups(const tree_vec& t, const std::vector<int32_t>& marks,
                                taxon_set drop = 0) {
    return groups(t, drop, &marks);
}

class SwapCollapse : public test::PackedScoreBase {
protected:
    void SetUp() override {
        PackedScoreBase::SetUp();
        reset();
    }
    void TearDown() override {
        reset();
        PackedScoreBase::TearDown();
    }
    static void reset() {
        suboptimal = 0;
        relative_suboptimal = 0;
        now_being_swapped = -1;
        randomize_clipping_sequence = 0;
        swapcollapse = 0;
        trees_in_mem = 0;
    }
    // A matrix whose characters are groups of a random tree with some states changed at
    // random, so that trees near that tree keep some groups and tie on others. Returns the
    // tree and a few trees one or two random moves away.
    static std::vector<tree_vec> structured_matrix(std::mt19937& rng, int taxa, int chars) {
        std::vector<std::string> cells(static_cast<size_t>(taxa), std::string(chars, '0'));
        discrete(test::rows_text(chars, cells));
        tree_vec truth = random_tree(rng);
        const std::set<taxon_set> truth_groups = groups(truth);
        std::vector<taxon_set> gs(truth_groups.begin(), truth_groups.end());
        for (int c = 0; c < chars; ++c) {
            taxon_set g = gs[rng() % gs.size()];
            for (int t = 0; t < taxa; ++t) {
                bool one = g >> t & 1;
                if (rng() % 100 < 12) one = !one;
                cells[static_cast<size_t>(t)][static_cast<size_t>(c)] = one ? '1' : '0';
            }
        }
        discrete(test::rows_text(chars, cells));
        std::vector<tree_vec> out{truth};
        for (int k = 0; k < 3; ++k) {
            std::vector<tree_vec> near = unrooted_neighbours(out.back(), k == 2);
            out.push_back(near[rng() % near.size()]);
        }
        return out;
    }
    // The groups of t that survive every neighbour of no greater length (pruned of drop).
    static std::set<taxon_set> brute_force(tree_vec t, bool tbr, taxon_set drop = 0) {
        prepare();
        const double len = full_tree_score(t.data());
        std::set<taxon_set> keep = groups(t, drop);
        for (tree_vec& n : unrooted_neighbours(t, tbr)) {
            if (full_tree_score(n.data()) > len) continue;
            std::set<taxon_set> has = groups(n, drop);
            for (auto it = keep.begin(); it != keep.end();)
                it = has.count(*it) ? std::next(it) : keep.erase(it);
        }
        return keep;
    }
};

TEST_F(SwapCollapse, NeighbourCountsAreTheKnownOnes) {
    discrete("1 7\nA 0\nB 0\nC 0\nD 1\nE 1\nF 1\nG 1\n;");
    std::mt19937 rng(2);
    tree_vec t = random_tree(rng);
    // Distinct SPR neighbours of an unrooted binary tree of n taxa: 2(n-3)(2n-7).
    std::set<tree_vec> spr, tbr;
    for (tree_vec& n : unrooted_neighbours(t, false))
        if (n != t) spr.insert(n);
    for (tree_vec& n : unrooted_neighbours(t, true))
        if (n != t) tbr.insert(n);
    EXPECT_EQ(spr.size(), 2u * 4u * 7u);
    EXPECT_GE(tbr.size(), spr.size());
}

TEST_F(SwapCollapse, RulesFiveAndSixMarkWhatNoEquallyShortMoveKeeps) {
    std::mt19937 rng(17);
    int collapsed = 0, kept = 0;
    for (int round = 0; round < 12; ++round) {
        std::vector<tree_vec> trees = structured_matrix(rng, 6 + round % 4, 6 + round % 5);
        std::vector<std::set<taxon_set>> want_spr, want_tbr;
        for (tree_vec& t : trees) {
            want_spr.push_back(brute_force(t, false));
            want_tbr.push_back(brute_force(t, true));
        }
        ASSERT_EQ(pack_for_search(), "");
        for (size_t i = 0; i < trees.size(); ++i) {
            for (int tbr = 0; tbr < 2; ++tbr) {
                SCOPED_TRACE("round " + std::to_string(round) + " tree " + std::to_string(i) +
                             (tbr ? " TBR" : " SPR"));
                tree_vec t = trees[i];
                std::vector<int32_t> marks(static_cast<size_t>(nodz), -1);
                std::string said = failure([&] {
                    swap_collapse_tree(tbr ? tbr_swap : spr_swap, t.data(), marks.data(), nullptr);
                });
                ASSERT_EQ(said, "");
                EXPECT_EQ(canonical_copy(t), trees[i]) << "the tree itself is not changed";
                const std::set<taxon_set>& want = tbr ? want_tbr[i] : want_spr[i];
                EXPECT_EQ(kept_groups(t, marks), want);
                const size_t all = groups(trees[i]).size();
                collapsed += static_cast<int>(all - want.size());
                kept += static_cast<int>(want.size());
                EXPECT_EQ(swapcollapse, 0);
                EXPECT_EQ(swapcollapse_suprt, nullptr);
            }
        }
        release_packing();
    }
    // The cases must show both outcomes.
    EXPECT_GT(collapsed, 10);
    EXPECT_GT(kept, 10);
}

TEST_F(SwapCollapse, ExcludedTaxaAreJudgedOnThePrunedTrees) {
    std::mt19937 rng(23);
    int differs = 0;
    for (int round = 0; round < 10; ++round) {
        std::vector<tree_vec> near = structured_matrix(rng, 7 + round % 3, 8);
        tree_vec t0 = near[round % near.size()];
        // One or two excluded taxa, never terminal 0.
        std::vector<uint8_t> excluded(static_cast<size_t>(nt), 0);
        taxon_set drop = 0;
        for (int k = 0; k < 1 + round % 2; ++k) {
            int x = 1 + static_cast<int>(rng() % static_cast<unsigned>(nt - 1));
            excluded[static_cast<size_t>(x)] = 1;
            drop |= taxon_set{1} << x;
        }
        const std::set<taxon_set> want = brute_force(t0, true, drop);
        differs += want != brute_force(t0, true);
        ASSERT_EQ(pack_for_search(), "");
        tree_vec t = t0;
        std::vector<int32_t> marks(static_cast<size_t>(nodz), -1);
        uint8_t* const list_was = swapcollapse_exlist;
        ASSERT_EQ(
            failure([&] { swap_collapse_tree(tbr_swap, t.data(), marks.data(), excluded.data()); }),
            "");
        EXPECT_EQ(kept_groups(t, marks, drop), want) << "round " << round;
        EXPECT_EQ(swapcollapse_exlist, list_was) << "the caller's list comes back";
        release_packing();
    }
    EXPECT_GT(differs, 0) << "the exclusions never mattered";
}

}  // namespace

namespace {

// Bremer supports by swapping: each group's value is the least length excess of a TBR
// neighbour within the suboptimal limit that lacks it (1e10 when none does).
TEST_F(SwapCollapse, BremerSupportsAreTheLeastExcessOfAMoveThatRemovesTheGroup) {
    std::mt19937 rng(31);
    int finite = 0, unreached = 0;
    for (int round = 0; round < 8; ++round) {
        std::vector<tree_vec> near = structured_matrix(rng, 7 + round % 3, 14);
        tree_vec t0 = near[0];
        suboptimal = 1;
        prepare();
        const double len = full_tree_score(t0.data());
        std::map<taxon_set, double> want;
        for (taxon_set g : groups(t0)) want[g] = 1e10;
        for (tree_vec& n : unrooted_neighbours(t0, true)) {
            const double excess = full_tree_score(n.data()) - len;
            if (excess > suboptimal) continue;
            std::set<taxon_set> has = groups(n);
            for (auto& [g, value] : want)
                if (!has.count(g)) value = std::min(value, excess);
        }
        ASSERT_EQ(pack_for_search(), "");
        tree_vec t = t0;
        std::vector<double> bremer(static_cast<size_t>(nodz) + 1, -1), rfd = bremer;
        global_bremer_value = bremer.data();
        global_RFD_value = rfd.data();
        ignorelong = 0;
        ASSERT_EQ(failure([&] { swap_collapse_bremer(t.data(), nullptr, 0); }), "");
        std::vector<taxon_set> below(static_cast<size_t>(nodz), 0);
        for (int x = 0; x < nt; ++x)
            for (int a = t[x]; a != nt; a = t[a])
                below[static_cast<size_t>(a)] |= taxon_set{1} << x;
        for (int v = nt + 1; v < nodz; ++v) {
            auto it = want.find(below[static_cast<size_t>(v)]);
            if (it == want.end()) continue;
            EXPECT_EQ(bremer[static_cast<size_t>(v)], it->second)
                << "round " << round << " node " << v;
            (it->second < 1e10 ? finite : unreached)++;
        }
        global_bremer_value = global_RFD_value = nullptr;
        release_packing();
        suboptimal = 0;
    }
    EXPECT_GT(finite, 10);
    EXPECT_GT(unreached, 0);
}

// Relative and combined supports by swapping, against every TBR neighbour of a locally
// shortest tree: a move's relative fit difference is (F - C) / F over the characters' steps (F
// those the neighbour has more, C fewer). Combined supports (ignorelong 2) take the least
// relative difference among the moves at the group's least excess; plain relative ones
// (ignorelong 0) lie between the least over every move that breaks the group and that one.
TEST_F(SwapCollapse, RelativeAndCombinedSupportsFromTheMovesThatBreakAGroup) {
    std::mt19937 rng(41);
    int combined = 0, relative = 0, between = 0;
    for (int round = 0; round < 8; ++round) {
        std::vector<tree_vec> near = structured_matrix(rng, 7 + round % 3, 14);
        suboptimal = 2;
        relative_suboptimal = 1;
        prepare();
        auto steps_of = [](tree_vec& t, std::vector<double>& s) {
            const double len = full_tree_score(t.data());
            s.resize(static_cast<size_t>(nc));
            for (int c = 0; c < nc; ++c) s[static_cast<size_t>(c)] = charcodes[c].score;
            return len;
        };
        // A tree no TBR move shortens.
        tree_vec t0 = near[0];
        std::vector<double> s0, sn;
        double len = steps_of(t0, s0);
        for (bool better = true; better;) {
            better = false;
            for (tree_vec& n : unrooted_neighbours(t0, true))
                if (steps_of(n, sn) < len) {
                    t0 = canonical_copy(n);
                    len = steps_of(t0, s0);
                    better = true;
                    break;
                }
        }
        struct want_rec {
            double least = 1e10, rel_at_least = 1e10, rel_any = 1e10;
        };
        std::map<taxon_set, want_rec> want;
        for (taxon_set g : groups(t0)) want[g] = want_rec{};
        for (tree_vec& n : unrooted_neighbours(t0, true)) {
            const double d = steps_of(n, sn) - len;
            if (d > suboptimal) continue;
            double more = 0, fewer = 0;
            for (int c = 0; c < nc; ++c) {
                const double x =
                    charcodes[c].weight * (sn[static_cast<size_t>(c)] - s0[static_cast<size_t>(c)]);
                (x > 0 ? more : fewer) += std::fabs(x);
            }
            const double rel = more > fewer ? (more - fewer) / more : 0.0;
            std::set<taxon_set> has = groups(n);
            for (auto& [g, w] : want) {
                if (has.count(g)) continue;
                w.rel_any = std::min(w.rel_any, rel);
                if (d < w.least) {
                    w.least = d;
                    w.rel_at_least = rel;
                } else if (d == w.least) {
                    w.rel_at_least = std::min(w.rel_at_least, rel);
                }
            }
        }
        ASSERT_EQ(pack_for_search(), "");
        for (int mode : {0, 2}) {
            ignorelong = mode;
            use_alt_combrem = round % 2;
            bremer_combine_prob = 0.36;
            bremer_combine_ultrafactor = 1.0;
            tree_vec t = t0;
            std::vector<double> bremer(static_cast<size_t>(nodz) + 1, -1), rfd = bremer;
            global_bremer_value = bremer.data();
            global_RFD_value = rfd.data();
            ASSERT_EQ(failure([&] { swap_collapse_bremer(t.data(), nullptr, mode ? 2 : 1); }), "");
            std::vector<taxon_set> below(static_cast<size_t>(nodz), 0);
            for (int x = 0; x < nt; ++x)
                for (int a = t[x]; a != nt; a = t[a])
                    below[static_cast<size_t>(a)] |= taxon_set{1} << x;
            for (int v = nt + 1; v < nodz; ++v) {
                auto it = want.find(below[static_cast<size_t>(v)]);
                if (it == want.end() || t[v] == nt) continue;
                const want_rec& w = it->second;
                const double got = rfd[static_cast<size_t>(v)];
                SCOPED_TRACE("round " + std::to_string(round) + " node " + std::to_string(v));
                if (w.least == 1e10) {
                    EXPECT_EQ(got, 1e10);
                    continue;
                }
                if (mode == 0) {
                    EXPECT_GE(got, w.rel_any - 1e-12);
                    EXPECT_LE(got, w.rel_at_least + 1e-12);
                    ++relative;
                    continue;
                }
                double s = 0;
                if (w.least > 0 && w.rel_at_least > 0) {
                    const double r = w.rel_at_least * (1 - 0.36);
                    s = use_alt_combrem ? 1 - std::pow(1 - r, w.least) : std::pow(r, 1 / w.least);
                }
                EXPECT_NEAR(got, std::min(s, 1.0), 1e-12);
                between += s > 0 && s < 1;
                EXPECT_EQ(bremer[static_cast<size_t>(v)], got) << "both arrays hold it";
                ++combined;
            }
            global_bremer_value = global_RFD_value = nullptr;
        }
        ignorelong = 0;
        use_alt_combrem = 0;
        release_packing();
        suboptimal = 0;
        relative_suboptimal = 0;
    }
    EXPECT_GT(combined, 10);
    EXPECT_GT(between, 5) << "combined supports strictly between 0 and 1";
    EXPECT_GT(relative, 10);
}

}  // namespace
