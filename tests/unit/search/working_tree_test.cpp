// The move primitives of the working tree. Plan: the exact arrays after a clip and a paste on a
// hand-worked tree; the root case (terminal 0 left alone, pasted back only at 0); every clip of
// random trees pasted back at the former sister gives the same rooted tree and consistent
// lef/rig/sis; re-rooting a clipped subtree, by hand and on random trees (same unrooted shape,
// the new top above p, nothing done for a terminal or a child of the top); depths and common
// ancestors against brute force; terminal counts, and the counts of taxa that are not floating,
// after random moves against a recount.
#include "packed_tree_data.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "search/wagner.h"
#include "search/working_tree.h"
#include <gtest/gtest.h>
#include <functional>
#include <random>
#include <set>

using namespace zem;
using test::packed_tree_data;
using test::parse_tree;
using V = std::vector<int32_t>;

namespace {

// A random binary tree of nt taxa, terminal 0 a child of the root, internal nodes numbered in
// order of creation.
V random_binary(std::mt19937& rng) {
    V t(static_cast<size_t>(nodz), 0);
    std::vector<int> placed{1};
    t[0] = t[1] = nt;
    int next = nt + 1;
    for (int x = 2; x < nt; ++x) {
        int v = placed[rng() % placed.size()];
        int u = next++;
        t[u] = t[v];
        t[v] = u;
        t[x] = u;
        placed.push_back(u);
        placed.push_back(x);
    }
    t[nt] = next;
    return t;
}

struct working : packed_tree_data {
    explicit working(int taxa) : packed_tree_data(taxa), depth_(static_cast<size_t>(nodz) + 1) {
        distoroot = depth_.data();
    }
    ~working() {
        distoroot = nullptr;
        engine_tree = nullptr;
    }
    void use(const V& tree) {
        load(tree);
        engine_tree = anx;
    }
    V anc() const { return V(anx, anx + nodz); }
    // Children of v in the order given.
    static void order(int v, int l, int r) {
        lef[v] = l;
        rig[v] = r;
        sis[l] = r;
        sis[r] = l;
    }
    std::vector<int32_t> depth_;
};

// The nodes reachable from v (v included).
std::vector<int> below(int v) {
    std::vector<int> out{v};
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] >= ntax) {
            out.push_back(lef[out[i]]);
            out.push_back(rig[out[i]]);
        }
    return out;
}

// lef/rig/sis agree with the ancestor vector over the nodes below top.
void expect_consistent(int top) {
    for (int v : below(top)) {
        if (v < ntax) continue;
        SCOPED_TRACE("node " + std::to_string(v));
        EXPECT_EQ(engine_tree[lef[v]], v);
        EXPECT_EQ(engine_tree[rig[v]], v);
        EXPECT_EQ(sis[lef[v]], rig[v]);
        EXPECT_EQ(sis[rig[v]], lef[v]);
    }
}

// Taxa below each node of the subtree at top, as bit sets.
uint64_t taxa_below(int v) {
    if (v < ntax) return uint64_t{1} << v;
    return taxa_below(lef[v]) | taxa_below(rig[v]);
}

// The unrooted splits of the subtree at top over its own taxa.
std::set<uint64_t> subtree_splits(int top) {
    const uint64_t all = taxa_below(top);
    const uint64_t low = all & (~all + 1);
    std::set<uint64_t> s;
    for (int v : below(top)) {
        if (v == top) continue;
        uint64_t c = taxa_below(v);
        uint64_t side = c & low ? all & ~c : c;
        if (std::popcount(side) >= 2 && std::popcount(all & ~side) >= 2) s.insert(side);
    }
    return s;
}

}  // namespace

// nt 5, root 5: (1 2) = 6, (3 4) = 7, ((1 2)(3 4)) = 8.
TEST(WorkingTree, ClipAndPasteSetTheArraysAsStated) {
    working d(5);
    d.use(parse_tree("(0 ((1 2)(3 4)))"));
    d.order(5, 0, 8);
    d.order(6, 1, 2);
    d.order(7, 3, 4);
    d.order(8, 6, 7);
    EXPECT_EQ(clip_node(1), 7);  // the sister of the former sister 2
    EXPECT_EQ(lef[8], 2);
    EXPECT_EQ(rig[8], 7);
    EXPECT_EQ(anx[2], 8);
    EXPECT_EQ(anx[7], 8);
    EXPECT_EQ(sis[2], 7);
    EXPECT_EQ(sis[7], 2);
    EXPECT_EQ(anx[1], 6);  // the carried node
    EXPECT_EQ(sis[1], 2);

    EXPECT_EQ(paste_node(1, 3), 7);
    EXPECT_EQ(d.anc(), V({5, 6, 8, 6, 7, 9, 7, 8, 5}));
    EXPECT_EQ(lef[6], 3);
    EXPECT_EQ(rig[6], 1);
    EXPECT_EQ(lef[7], 4);
    EXPECT_EQ(rig[7], 6);
    EXPECT_EQ(sis[4], 6);
    EXPECT_EQ(sis[6], 4);
    EXPECT_EQ(sis[1], 3);
    expect_consistent(ntax);
}

TEST(WorkingTree, ClipAtTheRootLeavesTerminalZeroAlone) {
    working d(5);
    d.use(parse_tree("(0 ((1 2)(3 4)))"));
    EXPECT_EQ(clip_node(8), 5);
    EXPECT_EQ(lef[5], 0);
    EXPECT_EQ(rig[5], 0);
    EXPECT_EQ(sis[0], 0);
    EXPECT_EQ(anx[8], 8);
    EXPECT_EQ(paste_node(8, 0), 5);
    EXPECT_EQ(lef[5], 0);
    EXPECT_EQ(rig[5], 8);
    EXPECT_EQ(anx[8], 5);
    EXPECT_EQ(sis[0], 8);
    EXPECT_EQ(sis[8], 0);
    expect_consistent(ntax);
}

TEST(WorkingTree, EveryClipPastedBackAtTheFormerSisterRestoresTheTree) {
    working d(12);
    std::mt19937 rng(3);
    for (int round = 0; round < 20; ++round) {
        const V tree = random_binary(rng);
        d.use(tree);
        const V sis_before(sis, sis + nodz);
        for (int x = 1; x < hinod; ++x) {
            if (x == ntax) continue;
            SCOPED_TRACE("clip " + std::to_string(x));
            const int s = sis[x], a = anx[x];
            const int g = a == ntax ? ntax : anx[a];
            const int r = clip_node(x);
            EXPECT_EQ(sis[x], s);
            if (a == ntax) {
                EXPECT_EQ(r, ntax);
                paste_node(x, 0);
            } else {
                EXPECT_EQ(anx[s], g);
                EXPECT_EQ(anx[x], a);
                EXPECT_EQ(paste_node(x, s), g);
            }
            EXPECT_EQ(d.anc(), tree);
            EXPECT_EQ(V(sis, sis + nodz), sis_before);
            expect_consistent(ntax);
            EXPECT_EQ(anx[0], ntax);
        }
    }
}

// nt 7, root 7: (1 2) = 8, ((1 2) 3) = 9, (((1 2) 3) 4) = 10, (5 6) = 11, (10 11) = 12.
TEST(WorkingTree, RerootClippedByHand) {
    working d(7);
    d.use(parse_tree("(0 ((((1 2) 3) 4)(5 6)))"));
    d.order(8, 1, 2);
    d.order(9, 8, 3);
    d.order(10, 9, 4);
    clip_node(10);
    reroot_clipped(1, 10);
    EXPECT_EQ(lef[10], 1);
    EXPECT_EQ(rig[10], 8);
    EXPECT_EQ(lef[8], 9);  // 8 takes its old parent where 1 was
    EXPECT_EQ(rig[8], 2);
    EXPECT_EQ(lef[9], 3);  // 9 closes the old top: its other child, then 10's other child
    EXPECT_EQ(rig[9], 4);
    EXPECT_EQ(anx[10], 12);  // the carried node stays
    EXPECT_EQ(sis[1], 8);
    EXPECT_EQ(sis[9], 2);
    EXPECT_EQ(sis[3], 4);
    expect_consistent(10);

    // p already a child of the top, or a clipped terminal: nothing changes.
    const V before = d.anc();
    const V l(lef, lef + nodz), r(rig, rig + nodz);
    reroot_clipped(8, 10);
    reroot_clipped(1, 10);
    EXPECT_EQ(d.anc(), before);
    d.use(parse_tree("(0 ((((1 2) 3) 4)(5 6)))"));
    clip_node(5);
    const V before2 = d.anc();
    reroot_clipped(5, 5);
    EXPECT_EQ(d.anc(), before2);
}

TEST(WorkingTree, RerootClippedKeepsTheUnrootedShape) {
    working d(14);
    std::mt19937 rng(11);
    int rerooted = 0;
    for (int round = 0; round < 40; ++round) {
        d.use(random_binary(rng));
        std::vector<int> tops;
        for (int v = ntax + 1; v < hinod; ++v) tops.push_back(v);
        const int x = tops[rng() % tops.size()];
        const int a = anx[x], s = sis[x];
        clip_node(x);
        const std::set<uint64_t> splits = subtree_splits(x);
        const std::vector<int> inside = below(x);
        const int p = inside[1 + rng() % (inside.size() - 1)];
        const uint64_t taxa = taxa_below(x);
        reroot_clipped(p, x);
        SCOPED_TRACE("clip " + std::to_string(x) + " reroot " + std::to_string(p));
        EXPECT_EQ(anx[p], x);
        EXPECT_EQ(anx[x], a == ntax ? x : a);
        EXPECT_EQ(taxa_below(x), taxa);
        EXPECT_EQ(subtree_splits(x), splits);
        expect_consistent(x);
        rerooted += lef[x] == p;
        paste_node(x, a == ntax ? 0 : s);
        expect_consistent(ntax);
        EXPECT_EQ(anx[0], ntax);
    }
    EXPECT_GT(rerooted, 0);
}

TEST(WorkingTree, DepthsAndCommonAncestors) {
    working d(10);
    std::mt19937 rng(5);
    for (int round = 0; round < 10; ++round) {
        d.use(random_binary(rng));
        compute_distoroot();
        auto path = [](int v) {
            std::vector<int> p{v};
            while (v != ntax) p.push_back(v = anx[v]);
            return p;
        };
        // nodlist is now the breadth-first queue of all non-root nodes.
        EXPECT_EQ(nodlist[0], lef[ntax]);
        EXPECT_EQ(nodlist[1], rig[ntax]);
        std::set<int> listed(nodlist, nodlist + hinod - 1);
        EXPECT_EQ(listed.size(), static_cast<size_t>(hinod - 1));
        for (int v = 0; v < hinod; ++v)
            EXPECT_EQ(distoroot[v], static_cast<int>(path(v).size()) - 1);
        for (int a = 0; a < hinod; ++a)
            for (int b = 0; b < hinod; ++b) {
                std::vector<int> pa = path(a), pb = path(b);
                std::set<int> sb(pb.begin(), pb.end());
                int expect = ntax;
                for (int v : pa)
                    if (sb.count(v)) {
                        expect = v;
                        break;
                    }
                ASSERT_EQ(common_ancestor_by_depth(a, b), expect) << a << " " << b;
            }
    }
}

// Under a constraint tree with floating taxa the counts of the taxa that are not floating are
// moved with the terminal counts; both must match a recount after every move.
TEST(WorkingTree, NodeSizesAfterMovesMatchARecount) {
    working d(16);
    std::mt19937 rng(9);
    d.use(random_binary(rng));
    V held(static_cast<size_t>(hinod), 0);  // 1 for a terminal in the constraint tree
    for (int t = 0; t < ntax; ++t) held[static_cast<size_t>(t)] = t % 3 != 1;
    std::function<int(int)> recount = [&](int v) {
        return v < ntax ? held[static_cast<size_t>(v)] : recount(lef[v]) + recount(rig[v]);
    };
    V counts(static_cast<size_t>(hinod), 0);
    for (int v = 0; v < hinod; ++v) counts[static_cast<size_t>(v)] = recount(v);
    float_nodsize = counts.data();
    is_float_constree = 1;
    for (int move = 0; move < 200; ++move) {
        int x;
        do x = 1 + static_cast<int>(rng() % (hinod - 1));
        while (x == ntax);
        const int from = sis[x];
        const bool at_root = anx[x] == ntax;
        clip_node(x);
        int to = 0;
        if (!at_root) {
            std::vector<int> rest = below(ntax);
            std::vector<int> targets;
            for (int v : rest)
                if (v != ntax && v != 0) targets.push_back(v);
            to = targets[rng() % targets.size()];
        }
        paste_node(x, to);
        update_nodesize_move(x, at_root ? ntax : from, to);
        SCOPED_TRACE("move " + std::to_string(move));
        expect_consistent(ntax);
        const V sizes(tnodsize, tnodsize + hinod);
        make_nodlist(nodlist);
        EXPECT_EQ(sizes, V(tnodsize, tnodsize + hinod));
        for (int v : below(ntax)) ASSERT_EQ(float_nodsize[v], recount(v)) << "node " << v;
        anc_to_lrs(anx);
        make_nodlist(nodlist);
    }
    is_float_constree = 0;
    float_nodsize = nullptr;
}

// The Wagner build's exchange of terminal 0 with another: labels 0 and r exchanged, then the
// tree re-rooted so that terminal 0 is the root's first child; the unrooted shape (with the
// labels exchanged) stays.
TEST(WorkingTree, RerootAtTerminalKeepsTheShapeWithTheLabelsExchanged) {
    working d(12);
    std::mt19937 rng(21);
    for (int round = 0; round < 10; ++round) {
        const V tree = random_binary(rng);
        for (int r = 0; r < ntax; ++r) {
            SCOPED_TRACE("round " + std::to_string(round) + " r " + std::to_string(r));
            d.use(tree);
            if (lef[ntax] != 0) d.order(ntax, 0, lef[ntax]);  // as during a build
            V relabeled = tree;
            std::swap(relabeled[0], relabeled[static_cast<size_t>(r)]);
            reroot_at_terminal(r);
            EXPECT_EQ(anx[0], ntax);
            EXPECT_EQ(lef[ntax], 0);
            EXPECT_EQ(anx[ntax], tree[static_cast<size_t>(ntax)]);
            expect_consistent(ntax);
            EXPECT_EQ(below(ntax).size(), static_cast<size_t>(hinod));
            EXPECT_EQ(test::unrooted_splits(d.anc()), test::unrooted_splits(relabeled));
        }
    }
}
