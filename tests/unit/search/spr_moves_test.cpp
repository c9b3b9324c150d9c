// SPR moves between two trees, driven as the SPR distance drives them: the reference's groups
// (tree_groups_as_chars) read as a binary matrix and packed as a search packs it, the reference's
// score as the target, and the node-group map supplied by a stand-in of the comparison code
// (every move charged to the root, or under a consensus constraint to the consensus node above
// the move). Plan: a tree that lacks one group of the reference reaches it in exactly one move
// with any seed, and one SPR move away in one move with some seed of ten; trees several random
// moves away always end at the reference, in no fewer moves than the lower bound of the group
// steps and no more than the steps to lose; a seed repeats its moves; under the strict
// consensus of both trees as a tree constraint every move keeps the shared groups and is
// charged to the consensus node above it; a tree at the target is left alone; with a clip cost
// limit above every clip no move is made and the status reports the largest clip cost (counted
// by an independent Fitch count); moves shown are drawn and the one reaching the target is left
// out; with weights the shortest of equally good moves is taken at its weight; with continuous
// characters (tolerance 0) a move only as good as the old place is never applied.
#include "engine/packed_score_support.h"
#include "interp/arena.h"
#include "search/constraint_state.h"
#include "search/spr_moves.h"
#include "search/swappers.h"
#include "search/tree_moves.h"
#include "weights/fit_totals.h"
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

using namespace zem;
using test::tree_vec;

namespace {

using taxon_set = std::vector<int>;

// The terminals below every internal node but the root of a tree rooted on terminal 0, sorted.
std::map<int, taxon_set> spr_test_below(const int32_t* t, int n) {
    std::map<int, taxon_set> below;
    for (int x = 0; x < n; ++x)
        for (int a = t[x]; a != n; a = t[a]) below[a].push_back(x);
    for (auto& [node, taxa] : below) std::sort(taxa.begin(), taxa.end());
    return below;
}

// The groups of a tree.
std::set<taxon_set> spr_test_clusters(const tree_vec& t, int n) {
    std::set<taxon_set> out;
    for (auto& [node, taxa] : spr_test_below(t.data(), n)) out.insert(taxa);
    return out;
}

// Fitch steps of the binary characters (per taxon a string of '0'/'1') on the tree below top,
// node skip and its branch left out (its parent then passes on its other child's set).
int spr_test_fitch(const tree_vec& t, int n, int top, int skip,
                   const std::vector<std::string>& rows) {
    const int nodes = 2 * n - 1;
    std::vector<std::vector<int>> kids(static_cast<size_t>(nodes));
    for (int v = 0; v < nodes; ++v)
        if (v != n && v != skip) kids[static_cast<size_t>(t[static_cast<size_t>(v)])].push_back(v);
    int steps = 0;
    const size_t chars = rows[0].size();
    for (size_t c = 0; c < chars; ++c) {
        std::function<int(int)> set_of = [&](int v) -> int {
            if (v < n) return rows[static_cast<size_t>(v)][c] == '1' ? 2 : 1;
            int s = 3;
            for (int k : kids[static_cast<size_t>(v)]) {
                const int ks = set_of(k);
                if (s & ks)
                    s &= ks;
                else {
                    s |= ks;
                    ++steps;
                }
            }
            return s;
        };
        set_of(top);
    }
    return steps;
}

class SprMovesBase : public test::PackedScoreBase {
protected:
    void SetUp() override {
        PackedScoreBase::SetUp();
        suboptimal = relative_suboptimal = 0;
        group_of.clear();
    }
    void TearDown() override {
        spr_map_groups_to_tree = nullptr;
        spr_show_moves = nullptr;
        forbid_time_viols = 0;
        sprdiff_kkk = 0.1;
        bool ok;
        test::run_commands("constrain -;", &ok);
        PackedScoreBase::TearDown();
        // The packing's counts outlive the data: the continuous case must not leave scores
        // printed with decimals to the tests that follow.
        num_cont = true_num_cont = 0;
    }

    // Reads a matrix of the reference's groups in place of the data set (n taxa, taxon 0 the
    // outgroup); the rows are kept for the Fitch counts.
    void install_groups(const tree_vec& reference) {
        char* mark = ram_low_mark();
        tree_groups_as_chars(const_cast<int32_t*>(reference.data()), nullptr);
        rows.assign(static_cast<size_t>(nt), "");
        for (int t = 0; t < nt; ++t)
            for (int g = 0; g < group_nchars; ++g) {
                const uint32_t v = (group_rows[t][g / 16] >> (2 * (g % 16))) & 3u;
                rows[static_cast<size_t>(t)] += v == 2 ? '1' : '0';
            }
        group_count = group_nchars;
        ram_release_low(mark);
        read_rows();
    }
    void read_rows() { discrete(test::rows_text(static_cast<int>(rows[0].size()), rows)); }
    // n taxa and a random reference tree of them.
    tree_vec start(int n, std::mt19937& rng) {
        discrete(test::rows_text(1, std::vector<std::string>(static_cast<size_t>(n), "0")));
        return random_tree(rng);
    }
    // Packs the group matrix (with the constraint given as parenthetical text, if any) and
    // takes the reference's packed score as the target.
    void pack(const tree_vec& reference, const std::string& constraint = "") {
        if (!constraint.empty()) {
            bool ok;
            std::string out = test::run_commands("force = " + constraint + "; constrain =;", &ok);
            ASSERT_TRUE(ok) << out;
        }
        ASSERT_EQ(pack_for_search(), "");
        ASSERT_EQ(ntax, nt);
        for (int v = 0; v < nodz; ++v) ASSERT_EQ(gotopack[v], v);
        tree_vec r = packed(reference);
        target = static_cast<int>(tree_score_final(r.data()));
        ASSERT_EQ(target, group_count);
        moves_of.assign(static_cast<size_t>(hinod) + 1, 0);
        weights_of.assign(static_cast<size_t>(hinod) + 1, 0.0);
        node_group.assign(static_cast<size_t>(hinod) + 1, -1);
        node_group[static_cast<size_t>(ntax)] = ntax;
    }
    // A random reference of n taxa (drawn from rng), its groups installed and packed.
    tree_vec installed_reference(int n, std::mt19937& rng) {
        const tree_vec reference = start(n, rng);
        install_groups(reference);
        pack(reference);
        return reference;
    }
    double run(tree_vec& t, int seed, bool weighted = false, int min_clip = 0, int show = 0) {
        status = 0;
        return spr_moves_between(show, t.data(), seed, target, moves_of.data(),
                                 weighted ? weights_of.data() : nullptr, node_group.data(),
                                 min_clip, &status);
    }
    // Steps of the reference's groups on a tree (independent Fitch count).
    int group_steps(const tree_vec& t) const { return spr_test_fitch(t, nt, nt, -1, rows); }
    // The lower bound of the distance: the largest steps of one group, less one.
    int lower_bound(const tree_vec& t) const {
        int most = 0;
        for (size_t c = 0; c < rows[0].size(); ++c) {
            std::vector<std::string> one(rows.size());
            for (size_t r = 0; r < rows.size(); ++r) one[r] = rows[r].substr(c, 1);
            most = std::max(most, spr_test_fitch(t, nt, nt, -1, one));
        }
        return most - 1;
    }
    // A tree k random SPR moves from t.
    static tree_vec moved(tree_vec t, int k, std::mt19937& rng) {
        for (int i = 0; i < k; ++i) {
            std::vector<tree_vec> all = test::spr_neighbours(t, nt);
            t = all[std::uniform_int_distribution<size_t>(0, all.size() - 1)(rng)];
        }
        return t;
    }

public:
    std::vector<std::string> rows;
    int group_count = 0;
    int target = 0;
    int status = 0;
    std::vector<int> moves_of, node_group;
    std::vector<double> weights_of;
    // Under a consensus constraint: the consensus node of each group.
    std::map<taxon_set, int> group_of;
    static SprMovesBase* self;
};

SprMovesBase* SprMovesBase::self = nullptr;

// A tree that lacks exactly one group of the reference (one NNI away) scores one step above it,
// so any improving move reaches it: one move with every seed. A tree one SPR move away may lack
// several groups, and the first clip of the random order that improves need not be the one
// that moved: it ends at the reference in no more moves than the steps it lacks, the single
// move with some seeds. Every run ends with status -1, the moves charged to the root.
TEST_F(SprMovesBase, OneMoveFromTheReference) {
    for (int n : {6, 9, 14, 20}) {
        SCOPED_TRACE("taxa " + std::to_string(n));
        std::mt19937 rng(static_cast<unsigned>(n));
        const tree_vec reference = installed_reference(n, rng);
        const std::set<taxon_set> want = spr_test_clusters(reference, n);
        std::vector<tree_vec> neighbours = test::spr_neighbours(reference, n);
        std::shuffle(neighbours.begin(), neighbours.end(), rng);
        int nni = 0, far = 0, single = 0;
        for (const tree_vec& source : neighbours) {
            const int missing = group_steps(source) - target;
            if (missing == 0) continue;
            if (missing == 1 ? nni++ >= 4 : far++ >= 6) continue;
            SCOPED_TRACE("missing " + std::to_string(missing));
            int fewest = 1000;
            for (int seed = 1; seed <= (missing == 1 ? 3 : 10); ++seed) {
                tree_vec t = packed(source);
                std::fill(moves_of.begin(), moves_of.end(), 0);
                const double m = run(t, seed);
                EXPECT_EQ(spr_test_clusters(t, n), want);
                EXPECT_EQ(status, -1);
                EXPECT_EQ(moves_of[static_cast<size_t>(ntax)], static_cast<int>(m));
                EXPECT_GE(m, 1.0);
                EXPECT_LE(m, missing);
                if (missing == 1) {
                    EXPECT_EQ(m, 1.0);
                }
                fewest = std::min(fewest, static_cast<int>(m));
            }
            single += missing > 1 && fewest == 1;
        }
        EXPECT_GT(nni, 0);
        EXPECT_GT(far, 0);
        EXPECT_GT(single, 0);
    }
}

// Trees 1 to 6 random moves away: every run ends at the reference, with at least the lower
// bound of the group steps and, since every move lowers the steps, at most the steps to lose;
// the same seed gives the same moves, with and without weights (a weighted run makes moves of
// weight above 0 and at most 1 each).
TEST_F(SprMovesBase, RandomPairsEndAtTheReference) {
    for (int n : {8, 12, 25}) {
        std::mt19937 rng(static_cast<unsigned>(100 + n));
        const tree_vec reference = installed_reference(n, rng);
        const std::set<taxon_set> want = spr_test_clusters(reference, n);
        for (int k = 1; k <= 6; ++k) {
            SCOPED_TRACE("taxa " + std::to_string(n) + ", moves " + std::to_string(k));
            const tree_vec source = moved(reference, k, rng);
            const int steps = group_steps(source) - target;
            const int bound = lower_bound(source);
            for (int seed : {3, 77}) {
                for (bool weighted : {false, true}) {
                    tree_vec first = packed(source), again = first;
                    std::fill(moves_of.begin(), moves_of.end(), 0);
                    std::fill(weights_of.begin(), weights_of.end(), 0.0);
                    const double m = run(first, seed, weighted);
                    const int count = moves_of[static_cast<size_t>(ntax)];
                    const double weight = weights_of[static_cast<size_t>(ntax)];
                    EXPECT_EQ(spr_test_clusters(first, n), want);
                    EXPECT_GE(count, bound);
                    EXPECT_LE(count, steps);
                    if (steps > 0) {
                        EXPECT_EQ(status, -1);
                    }
                    if (weighted) {
                        EXPECT_NEAR(m, weight, 1e-12);
                        EXPECT_LE(m, count + 1e-12);
                        if (count > 0) {
                            EXPECT_GT(m, 0.0);
                        }
                    } else {
                        EXPECT_EQ(m, count);
                    }
                    std::fill(moves_of.begin(), moves_of.end(), 0);
                    const double m2 = run(again, seed, weighted);
                    EXPECT_EQ(m2, m);
                    EXPECT_EQ(moves_of[static_cast<size_t>(ntax)], count);
                }
            }
        }
    }
}

// The comparison code's map under a consensus constraint: each internal node whose group is a
// consensus group maps to that group's consensus node.
void spr_test_map_groups(int32_t* tree, const int32_t*) {
    SprMovesBase* f = SprMovesBase::self;
    // Every consensus group stays a group of the tree after each move.
    std::set<taxon_set> have;
    for (auto& [node, taxa] : spr_test_below(tree, ntax)) {
        have.insert(taxa);
        auto g = f->group_of.find(taxa);
        f->node_group[static_cast<size_t>(node)] = g == f->group_of.end() ? -1 : g->second;
    }
    for (auto& [taxa, node] : f->group_of)
        EXPECT_TRUE(have.count(taxa)) << "consensus group broken";
}

// The strict consensus as parenthetical text over taxon numbers.
std::string spr_test_newick(const std::set<taxon_set>& groups, int n) {
    std::function<std::string(const taxon_set&)> text = [&](const taxon_set& g) {
        std::vector<taxon_set> inner;
        for (const taxon_set& h : groups)
            if (h.size() < g.size() && std::includes(g.begin(), g.end(), h.begin(), h.end()))
                inner.push_back(h);
        std::string out = "(";
        std::set<int> covered;
        for (const taxon_set& h : inner) {
            bool maximal = true;
            for (const taxon_set& o : inner)
                if (o.size() > h.size() && std::includes(o.begin(), o.end(), h.begin(), h.end()))
                    maximal = false;
            if (!maximal) continue;
            out += text(h) + " ";
            covered.insert(h.begin(), h.end());
        }
        for (int t : g)
            if (!covered.count(t)) out += std::to_string(t) + " ";
        out.back() = ')';
        return out;
    };
    taxon_set all(static_cast<size_t>(n));
    for (int t = 0; t < n; ++t) all[static_cast<size_t>(t)] = t;
    return text(all);
}

// With the strict consensus of source and reference as the tree constraint (as the SPR distance
// runs), every move keeps the shared groups, reaches the reference, and each move is charged to
// the consensus node that holds it: the groups charged are consensus nodes, and the charges add
// up to the moves.
TEST_F(SprMovesBase, ConsensusConstraintKeepsSharedGroups) {
    self = this;
    for (int n : {10, 16}) {
        std::mt19937 rng(static_cast<unsigned>(7 * n));
        const tree_vec reference = start(n, rng);
        for (int k : {2, 4}) {
            SCOPED_TRACE("taxa " + std::to_string(n) + ", moves " + std::to_string(k));
            tree_vec source = moved(reference, k, rng);
            std::set<taxon_set> shared;
            const std::set<taxon_set> want = spr_test_clusters(reference, n);
            for (const taxon_set& g : spr_test_clusters(source, n))
                if (want.count(g)) shared.insert(g);
            install_groups(reference);
            pack(reference, spr_test_newick(shared, n) + ";");
            ASSERT_TRUE(use_treeconstraints);
            ASSERT_NE(nodeisfix, nullptr);
            // Consensus nodes are numbered from above the root.
            group_of.clear();
            int next = ntax + 1;
            for (const taxon_set& g : shared) group_of[g] = next++;
            spr_map_groups_to_tree = spr_test_map_groups;
            for (int seed : {1, 2, 3}) {
                tree_vec t = packed(source);
                std::fill(moves_of.begin(), moves_of.end(), 0);
                spr_test_map_groups(t.data(), nullptr);
                const double m = run(t, seed);
                EXPECT_EQ(spr_test_clusters(t, n), want);
                int charged = 0;
                for (size_t g = 0; g < moves_of.size(); ++g) {
                    if (!moves_of[g]) continue;
                    charged += moves_of[g];
                    bool known = static_cast<int>(g) == ntax;
                    for (auto& [taxa, node] : group_of) known |= node == static_cast<int>(g);
                    EXPECT_TRUE(known) << "charged to " << g;
                }
                EXPECT_EQ(charged, static_cast<int>(m));
                EXPECT_GE(m, lower_bound(source));
            }
            spr_map_groups_to_tree = nullptr;
            bool ok;
            test::run_commands("constrain -;", &ok);
        }
    }
}

// A tree at the target is left alone (0 moves, status untouched). At a local optimum short of
// the target every clip is tried once and nothing changes (status 1). With a clip cost limit
// above every clip no move is sought and the status is the largest clip cost, counted apart as
// steps(tree) - steps(tree without x) - steps(x's subtree).
TEST_F(SprMovesBase, NoMoveCases) {
    std::mt19937 rng(31);
    const int n = 11;
    const tree_vec reference = installed_reference(n, rng);
    tree_vec t = packed(reference);
    EXPECT_EQ(run(t, 5), 0.0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(t, packed(reference));

    const int reached = target;
    target = reached - 1;
    EXPECT_EQ(run(t, 5), 0.0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(t, packed(reference));
    target = reached;

    const tree_vec source = packed(moved(reference, 5, rng));
    int largest = 1;
    for (int x = 1; x < 2 * n - 1; ++x) {
        const int a = source[static_cast<size_t>(x)];
        if (x == n || a == n) continue;
        int s = -1;
        for (int v = 0; v < 2 * n - 1; ++v)
            if (v != x && v != n && source[static_cast<size_t>(v)] == a) s = v;
        if (source[static_cast<size_t>(a)] == n && s < n) continue;
        const int cost = spr_test_fitch(source, n, n, -1, rows) -
                         spr_test_fitch(source, n, n, x, rows) -
                         spr_test_fitch(source, n, x, -1, rows);
        largest = std::max(largest, cost);
    }
    ASSERT_GT(largest, 1);
    t = source;
    EXPECT_EQ(run(t, 9, false, 1000), 0.0);
    EXPECT_EQ(status, largest);
    EXPECT_EQ(t, source);
    // With a limit just below the largest, only clips that cost at least that much move, each
    // saving more than the limit.
    t = source;
    const int before = group_steps(t);
    const double m = run(t, 9, false, largest - 1);
    EXPECT_GE(m, 1.0);
    EXPECT_LE(group_steps(t), before - static_cast<int>(m) * largest);
}

// Showing the moves of a group: each is drawn (numbered from 1, the moved node and its
// destination) before it is applied; the one that would reach the target is drawn and left
// out, with the result 1.0.
struct spr_test_drawn {
    int move, x, d, group, length;
};
std::vector<spr_test_drawn> spr_test_drawings;
void spr_test_draw(int move, int x, int d, int group, int32_t*, const int32_t*, int length) {
    spr_test_drawings.push_back({move, x, d, group, length});
}

TEST_F(SprMovesBase, ShownMovesAreDrawnAndTheLastIsLeftOut) {
    std::mt19937 rng(12);
    const int n = 12;
    const tree_vec reference = installed_reference(n, rng);
    const std::set<taxon_set> want = spr_test_clusters(reference, n);
    spr_show_moves = spr_test_draw;
    const tree_vec source = packed(moved(reference, 4, rng));
    tree_vec plain = source;
    const double moves = run(plain, 4);
    ASSERT_GE(moves, 2.0);
    for (bool weighted : {false, true}) {
        spr_test_drawings.clear();
        tree_vec t = source;
        std::fill(moves_of.begin(), moves_of.end(), 0);
        EXPECT_EQ(run(t, 4, weighted, 0, ntax), 1.0);
        EXPECT_EQ(status, -1);
        ASSERT_EQ(spr_test_drawings.size(), static_cast<size_t>(moves));
        for (size_t i = 0; i < spr_test_drawings.size(); ++i) {
            EXPECT_EQ(spr_test_drawings[i].move, static_cast<int>(i) + 1);
            EXPECT_EQ(spr_test_drawings[i].group, ntax);
            if (weighted)
                EXPECT_GE(spr_test_drawings[i].length, 1);
            else
                EXPECT_EQ(spr_test_drawings[i].length, 0);
        }
        // The last move, applied by hand, gives the reference.
        EXPECT_NE(spr_test_clusters(t, n), want);
        const spr_test_drawn& last = spr_test_drawings.back();
        const int a = t[static_cast<size_t>(last.x)];
        for (int v = 0; v < 2 * n - 1; ++v)
            if (v != last.x && v != n && t[static_cast<size_t>(v)] == a)
                t[static_cast<size_t>(v)] = t[static_cast<size_t>(a)];
        t[static_cast<size_t>(a)] = t[static_cast<size_t>(last.d)];
        t[static_cast<size_t>(last.d)] = a;
        EXPECT_EQ(spr_test_clusters(t, n), want);
    }
}

// Taxon 1 gains one step beside (3 4) (character A) or beside (6 7) (character B); it has no
// state for the groups of the other taxa (three copies of C, two of D), which keep every other
// clip from improving. With weights, among the six equally good destinations the branch above
// (3 4), two nodes away, is taken every time at its weight; without weights the seeds spread
// over both sides.
const char* const spr_test_tie_rows[] = {"0000000", "11?????", "0011100", "1011111",
                                         "1011111", "0011111", "0111111", "0111111"};
std::string spr_test_ties() {
    return test::rows_text(7, {std::begin(spr_test_tie_rows), std::end(spr_test_tie_rows)});
}

TEST_F(SprMovesBase, WeightsTakeTheShortestOfEqualMoves) {
    discrete(spr_test_ties());
    const tree_vec source = tree("(T0 (T1 (T2 ((T3 T4) (T5 (T6 T7))))));");
    const tree_vec best = tree("(T0 (T2 ((T1 (T3 T4)) (T5 (T6 T7)))));");
    prepare();
    const int optimum = static_cast<int>(full_tree_score(const_cast<int32_t*>(best.data())));
    ASSERT_EQ(pack_for_search(), "");
    moves_of.assign(static_cast<size_t>(hinod) + 1, 0);
    weights_of.assign(static_cast<size_t>(hinod) + 1, 0.0);
    node_group.assign(static_cast<size_t>(hinod) + 1, 0);
    target = optimum;
    const std::set<taxon_set> with_a = spr_test_clusters(packed(best), nt);
    const double k = sprdiff_kkk, far = nt - 3;
    const double weight_two = (2 / (k + 2)) / (far / (k + far));
    bool b_side = false;
    for (int seed = 1; seed <= 12; ++seed) {
        tree_vec t = packed(source);
        EXPECT_NEAR(run(t, seed, true), weight_two, 1e-12);
        EXPECT_EQ(spr_test_clusters(t, nt), with_a);
        t = packed(source);
        EXPECT_EQ(run(t, seed), 1.0);
        std::set<taxon_set> c = spr_test_clusters(t, nt);
        b_side |= c.count({1, 6, 7}) > 0 || c.count({1, 6}) > 0 || c.count({1, 7}) > 0;
    }
    EXPECT_TRUE(b_side);
}

// With continuous characters the tolerance is 0 and a destination as good as the old place
// passes the bound; such a move does not lower the score and is never applied, with or without
// weights. At the optimum taxon 1 can go beside 3 or 4 at no cost: the call ends after one
// round of clips without a move and leaves the tree as it was.
TEST_F(SprMovesBase, EqualMovesAreNotAppliedWithContinuousCharacters) {
    bool ok;
    std::string out = test::run_commands(
        "nstates 32; xread 'ties' 8 8\n&[cont]\nT0 0\nT1 0\nT2 0\nT3 0\nT4 0\nT5 0\nT6 1\n"
        "T7 1\n&[num]\nT0 0000000\nT1 11?????\nT2 0011100\nT3 1011111\nT4 1011111\n"
        "T5 0011111\nT6 0111111\nT7 0111111\n;",
        &ok);
    ASSERT_TRUE(ok) << out;
    const tree_vec best = tree("(T0 (T2 ((T1 (T3 T4)) (T5 (T6 T7)))));");
    const tree_vec beside = tree("(T0 (T2 (((T1 T3) T4) (T5 (T6 T7)))));");
    prepare();
    const double optimum = full_tree_score(const_cast<int32_t*>(best.data()));
    ASSERT_EQ(full_tree_score(const_cast<int32_t*>(beside.data())), optimum);
    ASSERT_EQ(pack_for_search(), "");
    ASSERT_GT(num_cont, 0);
    moves_of.assign(static_cast<size_t>(hinod) + 1, 0);
    weights_of.assign(static_cast<size_t>(hinod) + 1, 0.0);
    node_group.assign(static_cast<size_t>(hinod) + 1, 0);
    target = static_cast<int>(std::lround(optimum)) - 1;
    for (bool weighted : {true, false})
        for (int seed = 1; seed <= 4; ++seed) {
            tree_vec t = packed(best);
            EXPECT_EQ(run(t, seed, weighted), 0.0);
            EXPECT_EQ(accept_tolerance, 0.0);
            EXPECT_EQ(status, 1);
            EXPECT_EQ(t, packed(best));
        }
}

// With moves onto the clip point's own ancestors forbidden, no move (drawn before it is made)
// takes a subtree onto the branch of an ancestor of its parent; without the rule some do.
int spr_test_ancestor_moves = 0;
void spr_test_draw_ancestor(int, int x, int d, int, int32_t* tree, const int32_t*, int) {
    for (int v = tree[tree[x]]; v != ntax; v = tree[v])
        if (v == d) ++spr_test_ancestor_moves;
}

TEST_F(SprMovesBase, ForbiddenAncestorMoves) {
    std::mt19937 rng(44);
    const int n = 12;
    const tree_vec reference = installed_reference(n, rng);
    spr_show_moves = spr_test_draw_ancestor;
    std::vector<tree_vec> sources;
    for (int i = 0; i < 12; ++i) sources.push_back(packed(moved(reference, 1 + i % 4, rng)));
    for (int forbid : {0, 1}) {
        forbid_time_viols = forbid;
        spr_test_ancestor_moves = 0;
        for (const tree_vec& source : sources)
            for (int seed = 1; seed <= 3; ++seed) {
                tree_vec t = source;
                const int steps = group_steps(t) - target;
                const double m = run(t, seed, forbid == 1 && seed == 1, 0, ntax);
                EXPECT_LE(m, std::max(steps, 1));
            }
        if (forbid)
            EXPECT_EQ(spr_test_ancestor_moves, 0);
        else
            EXPECT_GT(spr_test_ancestor_moves, 0);
    }
}

}  // namespace
