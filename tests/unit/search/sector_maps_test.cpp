// Sector extraction, border sets and reduced data. Plan: on real matrices (packed fields, wide
// fields) under equal and implied weights, random sectors of random trees (one hanging from
// the root, so the outer HTU is terminal 0 alone) are cut out with the private buffer: the
// maps give the whole tree back from the sector tree; a rearrangement of the sector changes
// the whole tree's score by what it changes the sector's; and a rejected sector, once the
// counters are restored and the top node recomputed, leaves every counter and every node's
// down-pass sets as they were; the tracking chart numbers the sector's nodes alone. Node removal
// from ancestor vectors: no flag, every flag.
#include "engine/packed_score_support.h"
#include "engine/scoring.h"
#include "engine/search_trees.h"
#include "interp/arena.h"
#include "search/sector_maps.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <random>

using namespace zem;

namespace {

class SectorMaps : public test::PackedScoreBase {
protected:
    void SetUp() override {
        PackedScoreBase::SetUp();
        use_sectsch_priv_buf = 1;
    }
    void TearDown() override {
        sectsch_tracking_chart = nullptr;
        is_tracked_sectsch = 0;
        PackedScoreBase::TearDown();
    }

    // A sector of about n terminals below top: the top node and internal nodes opened at
    // random, marks and waglist as the selection leaves them; the waglist length.
    static int select_sector(int top, int n, std::mt19937& rng) {
        for (int i = 0; i < hinod; ++i) deslist[i] = 1;
        std::vector<int> frontier{lef[top], rig[top]};
        while (static_cast<int>(frontier.size()) + 1 < n) {
            std::vector<size_t> open;
            for (size_t i = 0; i < frontier.size(); ++i)
                if (frontier[i] >= ntax) open.push_back(i);
            if (open.empty()) break;
            const size_t i = open[std::uniform_int_distribution<size_t>(0, open.size() - 1)(rng)];
            const int v = frontier[i];
            deslist[v] = 0;
            frontier[i] = lef[v];
            frontier.push_back(rig[v]);
        }
        for (int v : frontier) deslist[v] = 2;
        deslist[top] = 2;
        int len = 0;
        waglist[len++] = top;
        for (int i = 0; i < len; ++i)
            if (waglist[i] >= ntax) {
                waglist[len++] = lef[waglist[i]];
                waglist[len++] = rig[waglist[i]];
            }
        return len;
    }

    // The whole tree with the sector arranged as sector tree s (sector numbering).
    static test::tree_vec put_back(const test::tree_vec& s, int n, int whole_nodes) {
        test::tree_vec w(wholetree, wholetree + whole_nodes);
        for (int i = 1; i < 2 * n - 1; ++i) {
            if (i == n) continue;
            const int a = s[static_cast<size_t>(i)];
            w[static_cast<size_t>(sectonod[i])] = a == n ? zert_to : sectonod[a];
        }
        return w;
    }

    // Every row word of slot 0 of every node.
    static std::vector<uint32_t> down_sets(int nodes) {
        std::vector<uint32_t> out;
        for (int v = 0; v < nodes; ++v)
            out.insert(out.end(), pem[v].set[0], pem[v].set[0] + char_cells);
        return out;
    }

    // The tracking chart holds each sector node's number once (terminals at their taxon
    // numbers), -1 elsewhere: the top node, the root, nodes outside the sector.
    static void check_chart(const std::vector<int32_t>& chart, int n, int whole_taxa) {
        std::vector<int32_t> seen;
        for (int i = 0; i < nodz; ++i)
            if (chart[static_cast<size_t>(i)] != -1) seen.push_back(chart[static_cast<size_t>(i)]);
        std::sort(seen.begin(), seen.end());
        std::vector<int32_t> want;
        for (int i = 1; i < 2 * n - 1; ++i)
            if (i != n && i != n + 1) want.push_back(i);
        EXPECT_EQ(seen, want);
        for (int i = 1; i < n; ++i) {
            if (sectonod[i] < whole_taxa) {
                EXPECT_EQ(chart[static_cast<size_t>(backfrompack[sectonod[i]])], i);
            }
        }
        EXPECT_EQ(chart[static_cast<size_t>(nt)], -1);
    }

    static std::vector<int32_t> counters() {
        std::vector<int32_t> c;
        for (int s = 0; s < non_sankoff_chars; ++s) c.push_back(indcc[s].steps);
        return c;
    }

    void check_sectors(const char* matrix, double k, unsigned seed) {
        SCOPED_TRACE(std::string(matrix) + " k " + std::to_string(k) + " seed " +
                     std::to_string(seed));
        ASSERT_EQ(read_oracle(matrix, k), "");
        if (k == 0) set_weights(test::weighting::equal);
        ASSERT_EQ(pack_for_search(), "");
        ASSERT_GT(sectsch_priv_bufsize, 4);
        std::mt19937 rng(seed);
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            test::tree_vec p = packed(random_tree(rng));
            const double w0 = tree_score(p.data(), 1);
            for (int i = 0; i < hinod; ++i) anx[i] = p[static_cast<size_t>(i)];
            anc_to_lrs(anx);
            const int whole_nodes = hinod, whole_taxa = ntax;
            const std::vector<int32_t> before = counters();
            const std::vector<uint32_t> sets = down_sets(hinod);

            // Round 0: the clade hanging from the root beside terminal 0.
            int top = lef[ntax] == 0 ? rig[ntax] : lef[ntax];
            while (round > 0) {
                top = std::uniform_int_distribution<int>(ntax + 1, hinod - 1)(rng);
                int below = 0;
                for (int v = 0; v < ntax; ++v)
                    for (int a = anx[v]; a != ntax; a = anx[a])
                        if (a == top) ++below;
                if (below >= 4) break;
            }
            const int want = std::min(sectsch_priv_bufsize, 4 + round);
            const int count = select_sector(top, want, rng);
            std::vector<int32_t> chart(static_cast<size_t>(nodz) + 1, 7);
            sectsch_tracking_chart = chart.data();
            is_tracked_sectsch = 1;
            ASSERT_EQ(sector_reduced_data(top, count), 1);
            const int n = ntax;
            check_chart(chart, n, whole_taxa);
            EXPECT_EQ(pem, sectsch_priv_buf);
            EXPECT_EQ(sectonod[0], top);
            EXPECT_EQ(sectonod[n + 1], top);
            EXPECT_EQ(nodtosect[top], n + 1);
            EXPECT_EQ(zert_to, p[static_cast<size_t>(top)]);
            EXPECT_EQ(below_was, top);
            test::tree_vec s0(sectree, sectree + 2 * n - 1);
            EXPECT_EQ(s0[0], n);
            EXPECT_EQ(s0[static_cast<size_t>(n + 1)], n);
            EXPECT_EQ(put_back(s0, n, whole_nodes), p);

            // A rearrangement: terminals of the sector exchanged.
            test::tree_vec s1 = s0;
            for (int t = 0; t < 3; ++t) {
                const int i = std::uniform_int_distribution<int>(1, n - 1)(rng);
                const int j = std::uniform_int_distribution<int>(1, n - 1)(rng);
                std::swap(s1[static_cast<size_t>(i)], s1[static_cast<size_t>(j)]);
            }
            const double a = tree_score(s0.data(), 1), b = tree_score(s1.data(), 1);
            const test::tree_vec w1 = put_back(s1, n, whole_nodes);

            // Rejected: the whole data back, the counters restored, the top node recomputed.
            save_packed_state(1);
            ASSERT_EQ(ntax, whole_taxa);
            restore_sector_counters();
            anc_to_lrs(anx);
            sector_node_step_counts(below_was, 0);
            EXPECT_EQ(counters(), before);
            EXPECT_EQ(down_sets(hinod), sets);

            test::tree_vec w1c = w1;
            EXPECT_NEAR(tree_score(w1c.data(), 1) - w0, b - a, 1e-9);
        }
    }
};

TEST_F(SectorMaps, SectorsScoreWithTheWholeTreeAndLeaveItIntactWhenRejected) {
    struct sector_case {
        const char* matrix;
        double k;
    };
    const sector_case cases[] = {{"asher_nonadditive", 0}, {"asher_nonadditive", 3},
                                 {"asher_wide_cells", 0},  {"asher_wide_cells", 7.5},
                                 {"zilla_nonadditive", 0}, {"zilla_nonadditive", 5}};
    unsigned seed = 11;
    for (const sector_case& c : cases) check_sectors(c.matrix, c.k, seed++);
}

TEST_F(SectorMaps, RemovingNodesFromAnAncestorVector) {
    ASSERT_EQ(read_oracle("asher_nonadditive"), "");
    const int was_ntax = ntax, was_hinod = hinod;
    ntax = 4;
    hinod = 7;
    // ((0,1),(2,3)) rooted at 4: nodes 5 (0,1) and 6 (2,3).
    std::vector<int32_t> none{5, 5, 6, 6, 7, 4, 4};
    std::vector<int32_t> flags(7, 0);
    renumber_tree_nodes(none.data(), flags.data());
    // First reached from terminal 3 backwards: (2,3) becomes 5, (0,1) 6.
    EXPECT_EQ(none, (std::vector<int32_t>{6, 6, 5, 5, 7, 4, 4}));
    std::vector<int32_t> all{5, 5, 6, 6, 7, 4, 4};
    std::vector<int32_t> every{0, 0, 0, 0, 1, 1, 1};
    renumber_tree_nodes(all.data(), every.data());
    EXPECT_EQ(std::vector<int32_t>(all.begin(), all.begin() + 5),
              (std::vector<int32_t>{4, 4, 4, 4, 5}));
    ntax = was_ntax;
    hinod = was_hinod;
}

}  // namespace
