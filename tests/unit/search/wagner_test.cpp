// Wagner trees on the oracle matrices. Plan: for every matrix under equal weights, weight
// classes and implied weighting, trees built from several seeds (up/down and random insertion
// orders, with and without a random first taxon) hold every taxon, are binary with terminal 0
// the root's first child, leave state sets and step counters exactly as a full score of the tree
// leaves them, and have the build's own score equal to tree_score and to the full optimization
// of the unpacked tree; a seed gives the same tree and the draws of the generator follow the
// stated order; the three-taxon tree; the settings this version refuses; and a weak check that
// Wagner trees beat random trees on average. Builds with node clusters (divided at once, or
// after some taxa, into small clusters) and builds by selected or informative addition
// sequences leave the same sets and scores; every build takes a cheapest branch at every
// addition (under implied weighting one within 0.01 of it); no cluster outgrows its member list.
// The ranked scan of the clusters (cheapest union first) gives the trees of the scan it stands for:
// the plain build's and the clustered build's in its listed order.
#include "engine/packed_score_support.h"
#include "search/complete.h"
#include "search/node_clusters.h"
#include "search/wagner.h"
#include "mult_support.h"
#include "trees/prune.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <tuple>

using namespace zem;
using V = std::vector<int32_t>;

namespace {

struct scheme {
    const char* name;
    test::weighting w;
    double k;
};

const scheme schemes[] = {
    {"equal", test::weighting::equal, 0},
    {"classes", test::weighting::classes, 0},
    {"implied3", test::weighting::implied, 3},
};

const char* const matrices[] = {
    "asher_nonadditive", "asher_wide_cells", "zilla_nonadditive",
    "asher_additive",    "oleary_sankoff",   "dikow_cstree",
    "continuous",        "dikow_asymmetric", "mixed_continuous",
};

// Every value the passes leave in the state sets of the tree: packed rows (preliminary of all
// nodes, final and union of internal nodes, branch sets of all but the root), Sankoff cost rows
// and continuous intervals, and the step counters.
std::vector<int64_t> state_of_tree() {
    std::vector<int64_t> s;
    auto row = [&](const uint32_t* r, int n) { s.insert(s.end(), r, r + n); };
    for (int v = 0; v < hinod; ++v) {
        row(pem[v].set[0], char_cells);
        if (v >= ntax) {
            row(pem[v].set[1], char_cells);
            row(pem[v].set[2], char_cells);
        }
        if (v != ntax) row(pem[v].set[3], char_cells);
        for (int j = 0; j < num_cont; ++j) {
            s.push_back(contmat[v].set[0][j]);
            if (v >= ntax) s.push_back(contmat[v].set[1][j]);
            if (v != ntax) s.push_back(contmat[v].set[2][j]);
        }
        for (int slot = belowsan; slot < totnc && num_sankoff_chars; ++slot) {
            if (indcc[slot].character < 0) continue;
            const int k = sankoff_index_of_slot(slot), n = indcc[slot].states;
            if (v >= ntax) {
                s.insert(s.end(), wkcostmat[v].row[0][k], wkcostmat[v].row[0][k] + n);
                s.insert(s.end(), wkcostmat[v].row[1][k], wkcostmat[v].row[1][k] + n);
            }
            if (v != ntax) s.insert(s.end(), wkcostmat[v].row[2][k], wkcostmat[v].row[2][k] + n);
        }
    }
    if (dovodu) {
        for (int slot = 0; slot < totnc; ++slot) s.push_back(indcc[slot].steps);
        for (int j = 0; j < num_cont; ++j) s.push_back(contcodes[j].steps);
    }
    return s;
}

// All taxa present, every internal node with two children, the root's entry the node count and
// terminal 0 the root's first child.
void expect_wagner_shape(const V& t) {
    EXPECT_EQ(t[ntax], hinod);
    EXPECT_EQ(t[0], ntax);
    EXPECT_EQ(lef[ntax], 0);
    std::vector<int> children(static_cast<size_t>(hinod), 0);
    for (int v = 0; v < hinod; ++v) {
        if (v == ntax) continue;
        ASSERT_GE(t[v], ntax) << v;
        ASSERT_LT(t[v], hinod) << v;
        ++children[static_cast<size_t>(t[v])];
        int steps = 0, a = v;
        while (a != ntax && ++steps < hinod) a = t[a];
        EXPECT_EQ(a, ntax) << "node " << v << " does not reach the root";
    }
    for (int v = ntax; v < hinod; ++v) EXPECT_EQ(children[static_cast<size_t>(v)], 2) << v;
    for (int v = ntax; v < hinod; ++v) {
        EXPECT_EQ(t[lef[v]], v);
        EXPECT_EQ(t[rig[v]], v);
        EXPECT_EQ(sis[lef[v]], rig[v]);
    }
}

class WagnerBase : public test::PackedScoreBase {
protected:
    void SetUp() override {
        PackedScoreBase::SetUp();
        reset_settings();
    }
    void TearDown() override {
        reset_settings();
        PackedScoreBase::TearDown();
    }
    static void reset_settings() {
        xrandom_addseq = randomize_outgroup = 0;
        clustersize = 15;
        informative_addseqs = selected_addseqs = use_minimum_addseq = cluster_wagner = 0;
        wagner_ranked_taxa = 500;
        wagner_ranked_division = 64;
    }
    static V build(uint32_t seed) {
        V t(static_cast<size_t>(nodz), 0);
        wagner_tree(t.data(), seed);
        return t;
    }
    // Builds the tree of seed: every taxon in it, the observed data back in place, the state
    // sets as a full score leaves them, and the build's score (and fit) that of the tree.
    // Returns the full score.
    static double build_and_check(uint32_t seed, bool exact, V& tree) {
        std::vector<uint32_t*> data;
        for (int t = 0; t < ntax; ++t) data.push_back(pem[t].set[0]);
        tree = build(seed);
        expect_wagner_shape(tree);
        for (int t = 0; t < ntax; ++t) EXPECT_EQ(pem[t].set[0], data[t]) << "data of " << t;
        const std::vector<int64_t> left = state_of_tree();
        const double built = wagner_score;
        const double fit = dovodu ? implied_fit() : 0;
        const double full = tree_score_final(tree.data());
        EXPECT_TRUE(left == state_of_tree()) << "state sets differ from a full score";
        if (exact) {
            EXPECT_EQ(built, full);
        } else {
            EXPECT_NEAR(built, full, 1e-9);
        }
        if (dovodu) {
            EXPECT_NEAR(fit, full, 1e-9);
        }
        return full;
    }
    // Each taxon of added (in the order of its addition) went to a branch where it adds the
    // least to the tree of the taxa before it, tried by scoring every alternative in full: the
    // tree of those taxa is the finished tree with the later ones taken out in reverse order (an
    // addition never moves what is placed). Under implied weighting within 0.01 of the least.
    static void expect_cheapest_additions(V tree, const V& added, bool implied) {
        for (auto at = added.rbegin(); at != added.rend(); ++at) {
            const int t = *at, a = tree[t];
            SCOPED_TRACE("taxon " + std::to_string(t));
            V with = tree;
            // Take t out: its sister takes its parent's place.
            int sister = -1;
            for (int v = 0; v < hinod; ++v)
                if (v != t && v != ntax && tree[v] == a) sister = v;
            ASSERT_GE(sister, 0);
            tree[sister] = tree[a];
            tree[t] = 0;
            tree[a] = 0;
            const double before = tree_score_plain(tree.data());
            const double chosen = tree_score_plain(with.data()) - before;
            double least = 1e10;
            for (int b = 0; b < hinod; ++b) {
                if (b == ntax || b == t || b == a || (b < ntax && tree[b] == 0) ||
                    (b > ntax && tree[b] == 0))
                    continue;
                V other = tree;
                other[a] = other[b];
                other[b] = a;
                other[t] = a;
                least = std::min(least, tree_score_plain(other.data()) - before);
            }
            if (implied) {
                EXPECT_GE(chosen, least - 1e-9);
                EXPECT_LT(chosen, least + 0.01);
            } else {
                EXPECT_EQ(chosen, least);
            }
        }
    }
    // The order of the generator after its seeding: n draws skipped, the next one returned.
    static int draw_after(unsigned seed, int n) {
        std::srand(seed);
        for (int i = 0; i < n; ++i) std::rand();
        return std::rand();
    }
};

class WagnerTrees : public WagnerBase,
                    public ::testing::WithParamInterface<std::tuple<const char*, scheme>> {};

TEST_P(WagnerTrees, SetsAndScoresAreThoseOfAFullScore) {
    const auto& [matrix, s] = GetParam();
    ASSERT_EQ(read_oracle(matrix, s.k), "");
    set_weights(s.w);
    ASSERT_EQ(pack_for_search(), "");
    const bool exact = s.k == 0 && !true_num_cont;
    std::vector<V> trees;
    std::vector<double> scores;
    const uint32_t seeds[] = {1, 2, 77, 1234, 99991, 31337};
    for (int i = 0; i < 6; ++i) {
        xrandom_addseq = i % 2;
        randomize_outgroup = (i / 2) % 2 == 0;
        SCOPED_TRACE("seed " + std::to_string(seeds[i]) + " random insertion " +
                     std::to_string(xrandom_addseq) + " random first " +
                     std::to_string(randomize_outgroup));
        V tree;
        const double full = build_and_check(seeds[i], exact, tree);
        trees.push_back(tree);
        scores.push_back(full);
    }
    release_packing();
    std::vector<double> unpacked = full_scores(trees);
    for (size_t i = 0; i < trees.size(); ++i) EXPECT_NEAR(unpacked[i], scores[i], 1e-9) << i;
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<const char*, scheme>>& info) {
    return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Oracle, WagnerTrees,
                         ::testing::Combine(::testing::ValuesIn(matrices),
                                            ::testing::ValuesIn(schemes)),
                         case_name);

// Builds by chosen addition sequences (selected with each criterion, and informative ones in
// either insertion order), with the first taxon drawn too: every taxon in the tree, the data
// back in place, and the sets and score those of a full score; a seed gives its tree again.
TEST_P(WagnerTrees, ChosenSequencesLeaveTheSetsAndScoreOfAFullScore) {
    const auto& [matrix, s] = GetParam();
    ASSERT_EQ(read_oracle(matrix, s.k), "");
    set_weights(s.w);
    ASSERT_EQ(pack_for_search(), "");
    const bool exact = s.k == 0 && !true_num_cont;
    for (int how = 0; how < 5; ++how) {
        selected_addseqs = how < 3 ? 2 + how : 0;
        use_minimum_addseq = how < 3 ? how : 0;
        informative_addseqs = how < 3 ? 0 : 4;
        xrandom_addseq = how == 4;
        randomize_outgroup = how % 2;
        const uint32_t seed = 17 + 101 * static_cast<uint32_t>(how);
        SCOPED_TRACE("selected " + std::to_string(selected_addseqs) + " criterion " +
                     std::to_string(use_minimum_addseq) + " informative " +
                     std::to_string(informative_addseqs));
        V tree;
        build_and_check(seed, exact, tree);
        EXPECT_EQ(build(seed), tree);
    }
}

class WagnerDraws : public WagnerBase, public ::testing::WithParamInterface<const char*> {};

// The sequence takes ntax - 1 draws; then a random first taxon one draw (not with asymmetric
// costs); each addition one draw for the scanning order, and with random insertion one for the
// place of the new index and one per entry for the shuffle.
TEST_P(WagnerDraws, SeedsReproduceTreesAndDrawsFollowTheStatedOrder) {
    ASSERT_EQ(read_oracle(GetParam()), "");
    set_weights(test::weighting::equal);
    ASSERT_EQ(pack_for_search(), "");
    ranseed = 5;
    const int first = have_asymmetric ? 0 : 1;
    for (int random_first = 0; random_first < 2; ++random_first)
        for (int random_insertion = 0; random_insertion < 2; ++random_insertion) {
            SCOPED_TRACE("random first " + std::to_string(random_first) + " random insertion " +
                         std::to_string(random_insertion));
            randomize_outgroup = random_first;
            xrandom_addseq = random_insertion;
            int draws = ntax - 1 + random_first * first;
            for (int i = 3; i < ntax; ++i) draws += random_insertion ? 1 + 1 + (i - 1) : 1;
            V a = build(4242);
            const int next = std::rand();
            const V order(ladd, ladd + ntax);
            EXPECT_EQ(next, draw_after(4242, draws));
            EXPECT_EQ(ranseed, 5);
            EXPECT_EQ(order[0], 0);
            EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), static_cast<size_t>(ntax));
            V b = build(4242);
            EXPECT_EQ(a, b);
            EXPECT_EQ(V(ladd, ladd + ntax), order);
            // Seed -1 goes on from the generator as it stands.
            std::srand(8);
            V c = build(static_cast<uint32_t>(-1));
            std::srand(8);
            EXPECT_EQ(build(static_cast<uint32_t>(-1)), c);
            // Other seeds usually give other trees.
            std::set<V> distinct;
            for (uint32_t seed = 1; seed <= 6; ++seed) distinct.insert(build(seed));
            EXPECT_GE(distinct.size(), 2u);
        }
}

INSTANTIATE_TEST_SUITE_P(Oracle, WagnerDraws,
                         ::testing::Values("asher_nonadditive", "dikow_asymmetric"));

// The tree of the first k taxa of the sequence is the finished tree with the later taxa taken
// out in reverse order (an addition never moves what is placed). Each taxon must have gone to
// a branch where it adds the least length, tried by scoring every alternative in full.
TEST_F(WagnerBase, EveryAdditionTakesACheapestBranch) {
    // Under weight classes, and under implied weighting, where a branch less than 0.01 dearer
    // than the best so far replaces it.
    for (const bool implied : {false, true}) {
        SCOPED_TRACE(implied ? "implied weighting" : "weight classes");
        ASSERT_EQ(read_oracle("asher_nonadditive", implied ? 3 : 0), "");
        set_weights(implied ? test::weighting::implied : test::weighting::classes);
        clustersize = 4;
        ASSERT_EQ(pack_for_search(), "");
        ASSERT_EQ(dovodu != 0, implied);
        // Plain builds, builds with node clusters from the start or from the tenth taxon on, and
        // builds by addition sequences chosen for the largest difference, the closest and the
        // furthest taxa (every taxon goes to its own cheapest branch) and for informativeness.
        // The outgroup stays first: with a random first taxon the sequence left in ladd names taxa
        // by the labels of the build, in which that taxon and taxon 0 are exchanged.
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            cluster_wagner = seed <= 4 ? 0 : seed <= 8 ? 3 : seed <= 12 ? 10 : 0;
            xrandom_addseq = cluster_wagner ? 0 : seed % 2;
            selected_addseqs = seed > 12 && seed <= 18 ? 1 + static_cast<int>(seed % 4) : 0;
            use_minimum_addseq = static_cast<int>(seed % 3);
            informative_addseqs = seed > 18 ? 3 : 0;
            SCOPED_TRACE("seed " + std::to_string(seed));
            V tree = build(seed);
            expect_cheapest_additions(tree, V(ladd + 3, ladd + ntax), implied);
        }
        release_packing();
    }
}

// Completion of a random tree pruned of a third of its taxa, in the up/down and the random
// insertion orders, under weight classes and implied weighting: each absent taxon, in the
// order drawn from the seed setting, goes to a cheapest branch of the tree built so far.
TEST_F(WagnerBase, CompletionAddsEachTaxonAtACheapestBranch) {
    for (const bool implied : {false, true}) {
        SCOPED_TRACE(implied ? "implied weighting" : "weight classes");
        ASSERT_EQ(read_oracle("asher_nonadditive", implied ? 3 : 0), "");
        set_weights(implied ? test::weighting::implied : test::weighting::classes);
        std::mt19937 rng(23);
        std::vector<test::tree_vec> starts;
        for (int i = 0; i < 4; ++i) starts.push_back(random_tree(rng));
        ASSERT_EQ(pack_for_search(), "");
        for (int i = 0; i < 4; ++i) {
            xrandom_addseq = i % 2;
            SCOPED_TRACE("tree " + std::to_string(i));
            test::tree_vec p = packed(starts[static_cast<size_t>(i)]);
            V tree(p.begin(), p.end());
            std::vector<int8_t> remove(static_cast<size_t>(ntax), 0);
            for (int t = 1 + i; t < ntax; t += 3) remove[static_cast<size_t>(t)] = 1;
            prune_tree_to_taxa(tree.data(), remove.data());
            ranseed = 40 + i;
            complete_trees(tree.data());
            V added;
            for (int k = 1; k < ntax; ++k)
                if (remove[static_cast<size_t>(ladd[k])]) added.push_back(ladd[k]);
            ASSERT_EQ(added.size(),
                      static_cast<size_t>(std::count(remove.begin(), remove.end(), 1)));
            std::string order;
            for (int t : added) order += " " + std::to_string(t);
            SCOPED_TRACE("added" + order);
            expect_cheapest_additions(tree, added, implied);
        }
        release_packing();
    }
}

TEST_F(WagnerBase, ThreeTaxaGiveTheStartingTree) {
    discrete("2 4\nA 00\nB 10\nC 11\nD 11\n;");
    taxact[3] = 0;  // three active taxa
    changed();
    ASSERT_EQ(pack_for_search(), "");
    ASSERT_EQ(ntax, 3);
    V t = build(3);
    EXPECT_EQ(t[ntax], 5);
    EXPECT_EQ(t[0], 3);
    EXPECT_EQ(t[4], 3);
    EXPECT_EQ(t[ladd[1]], 4);
    EXPECT_EQ(t[ladd[2]], 4);
    EXPECT_EQ(lef[4], ladd[1]);
    EXPECT_EQ(rig[4], ladd[2]);
    const int next = std::rand();
    EXPECT_EQ(next, draw_after(3, 2));  // only the sequence was drawn
    EXPECT_EQ(wagner_score, 2.0);
    EXPECT_EQ(tree_score_final(t.data()), 2.0);
    taxact[3] = 1;
}

TEST_F(WagnerBase, SettingsNotAvailableAreRefused) {
    ASSERT_EQ(read_oracle("asher_nonadditive"), "");
    ASSERT_EQ(pack_for_search(), "");
    // Node clusters with a random insertion sequence, and selected sequences with clusters.
    cluster_wagner = 10;
    xrandom_addseq = 1;
    std::string m = failure([] { build(1); });
    EXPECT_EQ(
        m.substr(0, m.find_last_not_of(' ') + 1),
        "Sorry, wagner trees with node-clusters can't be done with random insertion sequence");
    xrandom_addseq = 0;
    selected_addseqs = 2;
    m = failure([] { build(1); });
    EXPECT_EQ(m.substr(0, m.find_last_not_of(' ') + 1),
              "Cannot use selected addseqs together with clusters");
    selected_addseqs = 0;
    // Node clusters from as many taxa as there are, or more: the plain build.
    cluster_wagner = 0;
    const V plain = build(1);
    for (int from : {ntax, ntax + 5}) {
        cluster_wagner = from;
        xrandom_addseq = 1;  // not refused: the plain build runs
        EXPECT_EQ(failure([] { build(1); }), "");
        xrandom_addseq = 0;
        EXPECT_EQ(build(1), plain);
    }
}

TEST_F(WagnerBase, WagnerTreesAreShorterThanRandomTreesOnAverage) {
    ASSERT_EQ(read_oracle("zilla_nonadditive"), "");
    set_weights(test::weighting::equal);
    std::mt19937 rng(4);
    std::vector<test::tree_vec> random;
    for (int i = 0; i < 5; ++i) random.push_back(random_tree(rng));
    ASSERT_EQ(pack_for_search(), "");
    double wagner = 0, other = 0;
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        build(seed);
        wagner += wagner_score;
    }
    for (test::tree_vec& t : random) {
        test::tree_vec p = packed(t);
        other += tree_score_plain(p.data());
    }
    EXPECT_LT(wagner, other);
}

// ---- Node clusters ------------------------------------------------------------------------

class WagnerClusterTrees : public WagnerBase,
                           public ::testing::WithParamInterface<std::tuple<const char*, scheme>> {};

// Divided into clusters of at most 11 nodes (size 4) at the start or after ten taxa: the tree,
// its sets and its score are as after a full score, and a seed gives the same tree again.
TEST_P(WagnerClusterTrees, SetsAndScoresAreThoseOfAFullScore) {
    const auto& [matrix, s] = GetParam();
    ASSERT_EQ(read_oracle(matrix, s.k), "");
    set_weights(s.w);
    clustersize = 4;
    ASSERT_EQ(pack_for_search(), "");
    const bool exact = s.k == 0 && !true_num_cont;
    for (int from : {3, 10}) {
        cluster_wagner = from;
        for (uint32_t seed : {1u, 77u, 31337u}) {
            randomize_outgroup = seed % 2;
            SCOPED_TRACE("clusters from " + std::to_string(from) + " taxa, seed " +
                         std::to_string(seed));
            V tree;
            build_and_check(seed, exact, tree);
            EXPECT_EQ(build(seed), tree);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Oracle, WagnerClusterTrees,
                         ::testing::Combine(::testing::ValuesIn(matrices),
                                            ::testing::ValuesIn(schemes)),
                         case_name);

// Forty copies of one taxon among twenty others: every copy joins the copies' clade, so the
// clusters there grow by two nodes per addition while the others stay as they are. The tree
// is divided again before a cluster could hold more nodes than its member list has room for
// (clustersize + 17), though few clusters are oversized and few taxa were added since the
// last division.
TEST_F(WagnerBase, NoClusterOutgrowsItsMemberList) {
    std::mt19937 rng(11);
    std::vector<std::string> rows(60);
    for (int t = 0; t < 60; ++t)
        for (int c = 0; c < 30; ++c) rows[t] += t >= 20 ? '2' : static_cast<char>('0' + rng() % 2);
    discrete(test::rows_text(30, rows));
    for (int size : {4, 8}) {
        clustersize = size;  // the member lists are sized when the data are packed
        ASSERT_EQ(pack_for_search(), "");
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            cluster_wagner = 20;
            SCOPED_TRACE("cluster size " + std::to_string(size) + ", seed " + std::to_string(seed));
            V tree = build(seed);
            expect_wagner_shape(tree);
            int largest = 0;
            for (int k = 0; k < numclusters; ++k) largest = std::max(largest, nodzin[k]);
            EXPECT_LE(largest, clustersize + 17);
            EXPECT_EQ(wagner_score, tree_score_final(tree.data()));
        }
        release_packing();
    }
}

// The ranked scan against the scans it stands for, on a simulated matrix of 300 taxa (the
// scaling benchmark's model), DNA with missing entries, morphology, and a binary matrix so
// small for its taxa that most branches tie: every build, plain (forward and backward scans
// as the seeds draw them) or with clusters from the tenth taxon, gives the same tree and score
// ranked as in the listed order, with small clusters re-divided often and with the usual size.
TEST_F(WagnerBase, RankedClusterScanKeepsEveryPlacement) {
    std::mt19937 rng(5);
    std::vector<std::string> tie_rows(150);
    for (std::string& row : tie_rows)
        for (int c = 0; c < 12; ++c) row += "01?"[rng() % 7 == 0 ? 2 : rng() % 2];
    const std::string ties = test::rows_text(12, tie_rows);
    const std::string simulated =
        "rseed 7; xread / 1000 300 4; rseed 7; randtrees 1; xread + 0 97 1000 4;";
    for (const char* source : {"simulated", "zilla_nonadditive", "asher_nonadditive", "ties"}) {
        const std::string name = source;
        if (name == "simulated") {
            test::run_searches(simulated);
            changed();
        } else if (name == "ties") {
            discrete(ties);
        } else {
            ASSERT_EQ(read_oracle(source), "");
        }
        for (int size : {4, 15}) {
            clustersize = size;
            ASSERT_EQ(pack_for_search(), "");
            for (uint32_t seed = 1; seed <= 6; ++seed) {
                SCOPED_TRACE(name + ", cluster size " + std::to_string(size) + ", seed " +
                             std::to_string(seed));
                randomize_outgroup = seed % 2;
                for (int clustered : {0, 10}) {
                    cluster_wagner = clustered;
                    wagner_ranked_taxa = 0;
                    const V listed = build(seed);
                    const double listed_score = wagner_score;
                    wagner_ranked_taxa = 3;
                    wagner_ranked_division = 10;
                    EXPECT_EQ(build(seed), listed) << "clusters from " << clustered;
                    EXPECT_EQ(wagner_score, listed_score);
                }
            }
            release_packing();
        }
    }
}

}  // namespace
