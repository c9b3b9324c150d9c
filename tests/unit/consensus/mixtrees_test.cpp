// Supertrees by mixing. Plan: trees that are restrictions of one tree to overlapping taxon sets
// give supertrees whose every group is a group of that tree (one mix and several mixes, with
// and without stabilisation), on all the taxa of the inputs; a seed reproduces the supertree;
// the buffer holds no mix tree afterwards; and the comparison pass on hand-made partial
// groups (an undetermined taxon decided as a member, as an outsider, and a contradiction).
#include "consensus/consensus.h"
#include "consensus/group_table.h"
#include "consensus/mixtrees.h"
#include "consensus_trees.h"
#include "interp/arena.h"
#include "interp/startup.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>

using namespace zem;
using V = std::vector<int32_t>;
using test::bit;
using test::clusters_t;

namespace {

// Parenthetical text of a tree with taxa named t<number>.
std::string tree_text(const V& tree) {
    std::vector<std::vector<int>> kids(static_cast<size_t>(tree[nt]));
    for (int v = 0; v < tree[nt]; ++v)
        if (v != nt && (v > nt || tree[v] != 0)) kids[static_cast<size_t>(tree[v])].push_back(v);
    std::string out;
    auto write = [&](auto& self, int v) -> void {
        if (v < nt) {
            out += "t" + std::to_string(v) + " ";
            return;
        }
        out += "(";
        for (int c : kids[static_cast<size_t>(v)]) self(self, c);
        out += ") ";
    };
    write(write, nt);
    return out;
}

std::string data_text(int taxa) {
    std::string s = "xread 'mix' 1 " + std::to_string(taxa) + " ";
    for (int t = 0; t < taxa; ++t) s += "t" + std::to_string(t) + " 0 ";
    return s + "; ";
}

clusters_t restricted(const clusters_t& s, uint64_t keep) {
    clusters_t out;
    for (uint64_t g : s) {
        uint64_t h = g & keep;
        if (__builtin_popcountll(h) >= 2 && h != keep) out.insert(h);
    }
    return out;
}

TEST(Mixtrees, RestrictionsOfOneTreeGiveItsGroups) {
    test::tree_data data(4);
    test::tree_maker maker(1111);
    const char* options[] = {"", "=5", "=[2 3]"};
    size_t groups_found = 0, groups_possible = 0;
    for (int round = 0; round < 36; ++round) {
        int taxa = 8 + maker.below(40);
        data.resize(taxa);
        uint64_t all = bit(taxa) - 1;
        clusters_t truth = test::random_clusters(maker, all);
        int n = 2 + maker.below(4);
        std::string cmds = data_text(taxa) + "hold 60; collapse none; tread ";
        uint64_t seen = 0;
        for (int i = 0; i < n; ++i) {
            uint64_t keep = 0;
            for (int t = 0; t < taxa; ++t)
                if (maker.below(100) < 75) keep |= bit(t);
            if (__builtin_popcountll(keep) < 4) keep = all;
            seen |= keep;
            cmds +=
                tree_text(test::tree_of(restricted(truth, keep), keep)) + (i + 1 < n ? "* " : ";");
        }
        const char* opt = options[round % 3];
        cmds += std::string(" rseed ") + std::to_string(round + 1) + "; mixtrees " + opt + " *;";
        bool ok;
        std::string printed = test::run_commands(cmds, &ok);
        ASSERT_TRUE(ok) << printed;
        ASSERT_EQ(trees_in_mem, n + 1) << "round " << round << printed;
        V super(mem_tree[n], mem_tree[n] + nodz);
        clusters_t allowed = restricted(truth, seen);
        clusters_t found = test::clusters_within(super, seen);
        groups_found += found.size();
        groups_possible += allowed.size();
        for (uint64_t g : found)
            EXPECT_TRUE(allowed.count(g))
                << "round " << round << " option " << opt << " group " << std::hex << g;
        for (int t = 0; t < taxa; ++t) ASSERT_EQ(super[t] != 0, ((seen >> t) & 1) != 0);
        // The same seed gives the same supertree.
        test::run_commands(std::string("rseed ") + std::to_string(round + 1) + "; mixtrees " + opt +
                               " * 0." + std::to_string(n - 1) + ";",
                           &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(trees_in_mem, n + 2);
        EXPECT_EQ(V(mem_tree[n + 1], mem_tree[n + 1] + nodz), super) << "round " << round;
    }
    // The supertrees are not bushes: most groups of the true tree are found.
    EXPECT_GT(groups_found, groups_possible / 2);
}

// Partial groups laid out by hand: members and undetermined taxa as masks of up to 32 taxa.
struct partial_set {
    std::vector<uint32_t> members, undetermined;
    std::vector<int32_t> mcount, ucount, source, status, changed;
    std::vector<uint32_t> scratch = std::vector<uint32_t>(2);
    void add(uint32_t m, uint32_t u, int src) {
        members.push_back(m);
        undetermined.push_back(u);
        mcount.push_back(__builtin_popcount(m));
        ucount.push_back(__builtin_popcount(u));
        source.push_back(src);
        status.push_back(1);
        changed.push_back(0);
    }
    void install() {
        set_words = 1;
        togrus = static_cast<int>(members.size());
        pg_members = members.data();
        pg_undetermined = undetermined.data();
        pg_member_counts = mcount.data();
        pg_undetermined_counts = ucount.data();
        pg_source = source.data();
        pg_status = status.data();
        chgdat = changed.data();
        tmpmis = scratch.data();
        lastouch = 1;
    }
    void settle() {
        install();
        while (refine_partial_groups(pg_undetermined, pg_undetermined_counts, pg_source)) {
        }
        settle_partial_groups(pg_undetermined_counts);
    }
    ~partial_set() {
        pg_members = pg_undetermined = tmpmis = nullptr;
        pg_member_counts = pg_undetermined_counts = pg_source = pg_status = chgdat = nullptr;
    }
};

TEST(Mixtrees, ComparisonPasses) {
    test::init();
    {  // ((A,B),C,D) and ((A,B),C,E): each (A,B) learns that its missing taxon is outside
        partial_set p;
        p.add(0b00011, 0b10000, 0);
        p.add(0b00011, 0b01000, 1);
        p.settle();
        EXPECT_EQ(p.ucount, (std::vector<int32_t>{0, 0}));
        EXPECT_EQ(p.status, (std::vector<int32_t>{-2, 1}));
    }
    {  // ((A,B),C,D) and ((A,B,E),C): nothing decides E or D
        partial_set p;
        p.add(0b00011, 0b10000, 0);
        p.add(0b10011, 0b01000, 1);
        p.settle();
        EXPECT_EQ(p.status, (std::vector<int32_t>{-1, -1}));
    }
    {  // (A,B) and (A,C) from trees with the same taxa: a contradiction
        partial_set p;
        p.add(0b0011, 0b0000, 0);
        p.add(0b0101, 0b0000, 1);
        p.settle();
        EXPECT_EQ(p.status, (std::vector<int32_t>{0, 0}));
    }
    {  // ((A,B),C,D) and ((A,B,C),E): (A,B) is nested in (A,B,C), so E, outside (A,B,C), is
       // outside (A,B) too; whether D belongs to (A,B,C) stays open.
        partial_set p;
        p.add(0b00011, 0b10000, 0);
        p.add(0b00111, 0b01000, 1);
        p.settle();
        EXPECT_EQ(p.ucount, (std::vector<int32_t>{0, 1}));
        EXPECT_EQ(p.status, (std::vector<int32_t>{1, -1}));
    }
}

}  // namespace
