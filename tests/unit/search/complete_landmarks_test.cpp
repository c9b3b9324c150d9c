// Putting taxa back into a partial tree with landmark characters. Plan: the 12 ape skulls of
// tests/data/lm_apes12.dat packed for a search; a tree pruned as a rebuild cycle prunes it (a
// terminal and an inner clade detached with their carried nodes), and a tree lacking taxa as a
// hybrid lacks them, are each prepared for insertions after two different Wagner builds have
// left working positions of their own: the positions the insertion estimates read are those of
// the partial tree, the same whatever was built before, and the pieces go back to the same
// places; under implied weighting the landmark minima are not lowered by the partial tree's
// smaller score.
#include "engine/packed_score_support.h"
#include "interp/arena.h"
#include "landmarks/landmarks.h"
#include "search/complete.h"
#include "search/wagner.h"
#include "search/working_tree.h"
#include "trees/prune.h"
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

using namespace zem;

namespace {

// The parameter: implied weighting on.
class CompleteLandmarks : public test::PackedScoreBase, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        PackedScoreBase::SetUp();
        bool ok;
        std::string printed = test::run_commands(std::string(GetParam() ? "vodu=; " : "") +
                                                     "proc " + test::packed_score_source_dir() +
                                                     "/tests/data/lm_apes12.dat; lmark threads 0;",
                                                 &ok);
        ASSERT_TRUE(ok && datonlytag) << printed;
        {
            // Memory used before may hold anything: here the search buffers start on NaNs, so
            // that a pass reading what no pass of its own wrote shows.
            char* const mark = ram_low_mark();
            const uint64_t n = std::min<uint64_t>(ram_free_bytes() / 2, uint64_t{64} << 20);
            std::memset(ram_alloc_low(n), 0xFF, n);
            ram_release_low(mark);
        }
        ASSERT_EQ(pack_for_search(), "");
        ASSERT_GT(actlandnc, 0);
    }

    // A Wagner build of its own seed: it leaves working positions of its own tree behind.
    static void build_before(uint32_t seed) {
        test::tree_vec w(static_cast<size_t>(hinod) + 1);
        wagner_tree(w.data(), seed);
    }

    // The working positions of the internal nodes present in tree (below its root entry, the
    // next free node; the root left out: the passes place it on a terminal).
    static std::vector<double> working_positions(const int32_t* tree) {
        std::vector<double> out;
        for (const land_point_rec* r = landlist; r < landlist + totpoints; ++r) {
            if (!r->workpos) continue;
            for (int v = ntax + 1; v < tree[ntax]; ++v)
                if (tree[v] != 0) out.insert(out.end(), r->workpos[v], r->workpos[v] + 2);
        }
        return out;
    }

    static std::vector<double> minima() {
        std::vector<double> out;
        for (const land_point_rec* r = landlist; r < landlist + totpoints; ++r)
            out.push_back(r->minimum);
        return out;
    }

    // Detaches c with its parent as a rebuild cycle does: the sister takes the parent's place,
    // the parent keeps c as its only child and loses its ancestor.
    static void detach(int32_t* tree, int c) {
        const int p = tree[c], s = lef[p] == c ? rig[p] : lef[p], g = tree[p];
        const int other = lef[g] == p ? rig[g] : lef[g];
        (lef[g] == p ? lef[g] : rig[g]) = s;
        sis[s] = other;
        sis[other] = s;
        tree[s] = g;
        lef[p] = rig[p] = c;
        tree[p] = 0;
    }

    // An inner node that is not the root nor a child of it, with at most 3 terminals.
    static int small_clade(const int32_t* tree) {
        for (int v = ntax + 1; v < hinod; ++v)
            if (tree[v] != ntax && tnodsize[v] <= 3) return v;
        return -1;
    }

    struct readded {
        std::vector<double> positions;
        test::tree_vec tree;
    };

    // The tree pruned of taxon 5 and of a small clade, prepared after a build of seed `before`
    // and then completed again.
    static readded rebuild_after(const test::tree_vec& start, uint32_t before) {
        build_before(before);
        test::tree_vec t = start;
        engine_tree = t.data();
        anc_to_lrs(t.data());
        make_nodlist(htulist);
        const int clade = small_clade(t.data());
        EXPECT_GE(clade, 0);
        int32_t list[2] = {5, clade};
        // The clade must not hold taxon 5.
        for (int v = t[5]; v != ntax; v = t[v])
            if (v == clade) list[1] = -1;
        for (int32_t c : list)
            if (c >= 0) detach(t.data(), c);
        readded out;
        score_tree_htu_order(t.data());
        out.positions = working_positions(t.data());
        ranseed = 7;
        rebuild_readd(t.data(), list, 2);
        out.tree = t;
        return out;
    }

    // The tree without taxa 3, 7 and 9, prepared after a build of seed `before`, then completed.
    static readded complete_after(const test::tree_vec& start, uint32_t before) {
        build_before(before);
        test::tree_vec t = start;
        std::vector<int8_t> remove(static_cast<size_t>(ntax), 0);
        remove[3] = remove[7] = remove[9] = 1;
        prune_tree_to_taxa(t.data(), remove.data());
        readded out;
        complete_tree_score(t.data());
        out.positions = working_positions(t.data());
        ranseed = 7;
        complete_trees(t.data());
        out.tree = t;
        return out;
    }
};

TEST_P(CompleteLandmarks, RebuildReaddsFromThePositionsOfThePrunedTree) {
    std::mt19937 rng(7101);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const test::tree_vec start = packed(random_tree(rng));
        const std::vector<double> kept_minima = minima();
        readded a = rebuild_after(start, 11 + round);
        readded b = rebuild_after(start, 901 + round);
        ASSERT_FALSE(a.positions.empty());
        EXPECT_EQ(a.positions, b.positions);
        EXPECT_EQ(a.tree, b.tree);
        EXPECT_EQ(minima(), kept_minima);
        // Every taxon is back.
        for (int t = 0; t < ntax; ++t) EXPECT_NE(a.tree[t], 0) << t;
    }
}

TEST_P(CompleteLandmarks, CompletionAddsFromThePositionsOfThePartialTree) {
    std::mt19937 rng(7102);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const test::tree_vec start = packed(random_tree(rng));
        const std::vector<double> kept_minima = minima();
        readded a = complete_after(start, 21 + round);
        readded b = complete_after(start, 801 + round);
        ASSERT_FALSE(a.positions.empty());
        EXPECT_EQ(a.positions, b.positions);
        EXPECT_EQ(a.tree, b.tree);
        EXPECT_EQ(minima(), kept_minima);
        for (int t = 0; t < ntax; ++t) EXPECT_NE(a.tree[t], 0) << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Weighting, CompleteLandmarks, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Implied" : "Equal";
                         });

}  // namespace
