// Sector extraction, border sets and reduced data. Plan: on real matrices (packed fields, wide
// fields) under equal and implied weights, random sectors of random trees (one hanging from
// the root, so the outer HTU is terminal 0 alone) are cut out with the private buffer: the
// maps give the whole tree back from the sector tree; a rearrangement of the sector changes
// the whole tree's score by what it changes the sector's; and a rejected sector, once the
// counters are restored and the top node recomputed, leaves every counter and every node's
// down-pass sets as they were; the tracking chart numbers the sector's nodes alone. Sectors
// searched on the whole tree: the constraint holds exactly the groups outside. A trivial share
// of a tree constraint, kept only for autoconstrained drifting; the half-taxa refusal under
// asymmetric costs. Node removal from ancestor vectors: no flag, every flag.
#include "engine/packed_constraints.h"
#include "engine/packed_score_support.h"
#include "engine/scoring.h"
#include "engine/search_trees.h"
#include "interp/arena.h"
#include "search/constraint_state.h"
#include "search/ratchet.h"
#include "search/sector_maps.h"
#include "search/sectors.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <algorithm>
#include <map>
#include <random>
#include <set>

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

// The clades of an ancestor vector over the packed taxa (the root's left out).
std::set<std::vector<int>> clades_of_vector(const int32_t* t) {
    std::map<int, std::vector<int>> below;
    for (int x = 0; x < ntax; ++x)
        for (int a = t[x]; a != ntax; a = t[a]) below[a].push_back(x);
    std::set<std::vector<int>> out;
    for (auto& [node, terminals] : below) out.insert(terminals);
    return out;
}

// Sectors searched on the whole tree (auto-weighting, landmarks): the set-up keeps the whole tree
// as the sector tree and makes a constraint of exactly the groups outside the sector (every
// group of the tree but the top node's and the sector's inner nodes'), counting the sector's
// terminals with the top node; a tree keeps that constraint exactly when it has all of those
// groups; re-insertion gives back the tree, the switches, the work arrays and the arena.
TEST_F(SectorMaps, SectorsOnTheWholeTreeFixEveryGroupOutside) {
    ASSERT_EQ(read_oracle("asher_nonadditive", 0), "");
    ASSERT_EQ(pack_for_search(), "");
    std::mt19937 rng(29);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        test::tree_vec p = packed(random_tree(rng));
        for (int i = 0; i < hinod; ++i) anx[i] = p[static_cast<size_t>(i)];
        anc_to_lrs(anx);
        int top = lef[ntax] == 0 ? rig[ntax] : lef[ntax];
        while (round > 0) {
            top = std::uniform_int_distribution<int>(ntax + 1, hinod - 1)(rng);
            int below = 0;
            for (int v = 0; v < ntax; ++v)
                for (int a = anx[v]; a != ntax; a = anx[a]) below += a == top;
            if (below >= 4) break;
        }
        const int count = select_sector(top, 4 + round, rng);
        int borders = 0;
        for (int i = 1; i < count; ++i) borders += deslist[waglist[i]] == 2;
        // The groups outside: every node but the top node and the sector's inner ones (0).
        std::set<std::vector<int>> outside;
        {
            test::tree_vec cut = p;
            std::vector<int32_t> drop(static_cast<size_t>(hinod) + 1, 0);
            drop[static_cast<size_t>(top)] = 1;
            for (int i = 0; i < count; ++i)
                if (deslist[waglist[i]] == 0) drop[static_cast<size_t>(waglist[i])] = 1;
            for (int a = ntax + 1; a < hinod; ++a)
                if (!drop[static_cast<size_t>(a)]) {
                    std::vector<int> g;
                    for (int x = 0; x < ntax; ++x)
                        for (int b = p[static_cast<size_t>(x)]; b != ntax; b = p[static_cast<size_t>(b)])
                            if (b == a) g.push_back(x);
                    outside.insert(g);
                }
        }
        int32_t* const arrays[] = {nodeisfix, constsz, wagsz, constlast, secconst, sectree};
        const int kept_use = use_constraints, kept_tree = use_treeconstraints;
        int32_t* const kept_hard = hardconst;
        char* const mark = ram_low_mark();
        ramwasat = mark;

        ASSERT_EQ(sector_hard_constraints(top, count), 1);
        EXPECT_EQ(ntax_for_sl_n_lands, borders + 1);
        EXPECT_EQ(below_was, top);
        EXPECT_TRUE(use_constraints && use_treeconstraints && sector_on_whole_tree);
        EXPECT_EQ(hardconstis, hardconst);
        EXPECT_EQ(clades_of_vector(hardconst), outside);
        EXPECT_EQ(test::tree_vec(sectree, sectree + hinod), p);
        EXPECT_TRUE(sector_hard_constraint_kept(p.data()));
        // Two terminals exchanged: kept exactly when every group outside is still a clade.
        for (int swap = 0; swap < 12; ++swap) {
            test::tree_vec m = p;
            const int a = std::uniform_int_distribution<int>(1, ntax - 1)(rng);
            const int b = std::uniform_int_distribution<int>(1, ntax - 1)(rng);
            std::swap(m[static_cast<size_t>(a)], m[static_cast<size_t>(b)]);
            const std::set<std::vector<int>> has = clades_of_vector(m.data());
            const bool all = std::includes(has.begin(), has.end(), outside.begin(), outside.end());
            EXPECT_EQ(sector_hard_constraint_kept(m.data()), all) << a << " " << b;
        }

        // The analysis leaves a tree in sectree; re-insertion takes it whole.
        test::tree_vec q = p;
        std::swap(q[1], q[2]);
        for (int i = 0; i < hinod; ++i) sectree[i] = q[static_cast<size_t>(i)];
        sector_hard_reinsert();
        EXPECT_EQ(test::tree_vec(anx, anx + hinod), q);
        EXPECT_FALSE(sector_on_whole_tree);
        EXPECT_EQ(use_constraints, kept_use);
        EXPECT_EQ(use_treeconstraints, kept_tree);
        EXPECT_EQ(hardconst, kept_hard);
        int32_t* const back[] = {nodeisfix, constsz, wagsz, constlast, secconst, sectree};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(back[i], arrays[i]) << i;
        EXPECT_EQ(ram_low_mark(), mark);
    }
    ramwasat = nullptr;
}

// Under a tree constraint, a sector in which no node is fixed gets a trivial share of it: the
// sector is searched without the constraint, unless it is large enough to be drifted and
// drifting honours hard constraints ("autoconst"), when the trivial share stays in force.
TEST_F(SectorMaps, ATrivialShareOfTheConstraintStaysOnlyForAutoconstrainedDrifting) {
    ASSERT_EQ(read_oracle("asher_nonadditive", 0), "");
    bool ok;
    const std::string printed = test::run_commands(
        "force = (0 1 2 3 (4 5 (6 7 8 9) 10 11 12 13 14 15) (16 17 18 19 20 21 22)); "
        "constrain =; tread (0 (1 (2 (3 ((4 (5 (((6 7) (8 9)) (10 (11 (12 (13 (14 15)))))))) "
        "((16 17) (18 (19 (20 (21 22))))))))));",
        &ok);
    ASSERT_TRUE(ok) << printed;
    const test::tree_vec user(mem_tree[0], mem_tree[0] + nodz);
    ASSERT_EQ(pack_for_search(), "");
    ASSERT_TRUE(use_treeconstraints);
    const test::tree_vec p = packed(user);
    struct drift_case {
        int autoconst, godrift;
        bool kept;
    };
    const drift_case cases[] = {{0, 3, false}, {2, 3, true}, {2, 50, false}};
    const int kept_autoconst = dfthard, kept_godrift = ssgotodrift;
    for (const drift_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.autoconst) + " " + std::to_string(c.godrift));
        for (int i = 0; i < hinod; ++i) anx[i] = p[static_cast<size_t>(i)];
        anc_to_lrs(anx);
        // The top node: the clade of taxa 10 to 15, whose inner nodes no group fixes.
        int top = -1;
        for (int v = ntax + 1; v < hinod && top < 0; ++v) {
            std::vector<int> taxa;
            for (int x = 0; x < ntax; ++x)
                for (int a = anx[x]; a != ntax; a = anx[a])
                    if (a == v) taxa.push_back(backfrompack[x]);
            std::sort(taxa.begin(), taxa.end());
            if (taxa == std::vector<int>{10, 11, 12, 13, 14, 15}) top = v;
        }
        ASSERT_GE(top, 0);
        std::mt19937 rng(5);
        const int count = select_sector(top, 5, rng);
        dfthard = c.autoconst;
        ssgotodrift = c.godrift;
        ASSERT_EQ(sector_reduced_data(top, count), 1);
        const int n = ntax;
        EXPECT_EQ(secconst[n], n + 1);  // the share is the root alone
        EXPECT_EQ(use_treeconstraints != 0, c.kept);
        if (c.kept) {
            EXPECT_EQ(hardconst, secconst);
        }
        save_packed_state(1);
        restore_sector_counters();
        EXPECT_TRUE(use_treeconstraints);
    }
    dfthard = kept_autoconst;
    ssgotodrift = kept_godrift;
    test::run_commands("constrain -; force -;", &ok);
}

// With asymmetric costs the sector tree must keep the whole tree's root: a sector of more than
// half the taxa is not analysed, built in the private buffer or in place (under implied
// weights the counters as they were), while one of half the taxa is.
TEST_F(SectorMaps, AsymmetricCostsRefuseSectorsOfMoreThanHalfTheTaxa) {
    for (double k : {0.0, 3.0}) {
        SCOPED_TRACE(k);
        // Packed fields beside one Sankoff character of asymmetric costs.
        ASSERT_EQ(read_oracle("asher_nonadditive", k), "");
        bool ok;
        const std::string printed =
            test::run_commands("ccode ( 0; costs 0 = 0>1 1 1>0 2 0>2 1 2>0 2 1>2 1 2>1 2;", &ok);
        ASSERT_TRUE(ok) << printed;
        ASSERT_EQ(pack_for_search(), "");
        ASSERT_TRUE(have_asymmetric);
        std::mt19937 rng(7);
        const test::tree_vec p = packed(random_tree(rng));
        for (const bool in_place : {false, true})
            for (const int extra : {0, 1}) {
                SCOPED_TRACE(std::to_string(in_place) + " " + std::to_string(extra));
                test::tree_vec w = p;
                tree_score(w.data(), 1);
                for (int i = 0; i < hinod; ++i) anx[i] = p[static_cast<size_t>(i)];
                anc_to_lrs(anx);
                const std::vector<int32_t> before = counters();
                const int whole_taxa = ntax;
                const int n = ntax / 2 + extra;
                const int top = lef[ntax] == 0 ? rig[ntax] : lef[ntax];
                const int count = select_sector(top, n, rng);
                expected_ntax = n;
                ASSERT_LE(ntax / 2, sectsch_priv_bufsize);
                const int r = in_place ? sector_in_place_data(top, count)
                                       : sector_reduced_data(top, count);
                EXPECT_EQ(r, extra ? 0 : 1);
                if (r) {
                    EXPECT_EQ(ntax, n);
                    save_packed_state(1);
                }
                EXPECT_EQ(ntax, whole_taxa);
                if (!r && !in_place) {
                    EXPECT_EQ(counters(), before);
                }
            }
    }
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
