// Plan: the merge of best sector trees into a base tree, on 8 taxa written as nested lists:
// a sector of the whole tree whose polytomy is a clade of the base (resolved as the base has
// it), a polytomy that is no clade of the base (kept), a merge repeated (no change), two
// disjoint sectors merged one after the other (each keeps its task's resolution), a border
// clade of three taxa, a sector tree with no sector or whose sector is no clade of the base
// (the base is kept), and clades of the same size but other taxa (never matched). Trees are
// compared by their clades, so the numbering of internal nodes does not matter.
#include "parallel/sector_merge.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <vector>

namespace {

using zem::merge_sector_tree;
constexpr int TAXA = 8;
using tree = std::vector<int32_t>;

// "((0,1),2,...)" to an ancestor vector: internal nodes numbered as they close, the root
// (the outer list) at TAXA holding the node count.
tree parse(const std::string& text) {
    tree anc(2 * TAXA - 1, 0);
    int next = TAXA + 1;
    size_t at = 0;
    // Returns the node the list at `at` becomes.
    auto list = [&](auto&& self, bool is_root) -> int {
        ++at;  // "("
        std::vector<int> kids;
        while (text[at] != ')') {
            if (text[at] == ',') {
                ++at;
            } else if (text[at] == '(') {
                kids.push_back(self(self, false));
            } else {
                kids.push_back(text[at] - '0');
                ++at;
            }
        }
        ++at;  // ")"
        const int me = is_root ? TAXA : next++;
        for (int k : kids) anc[static_cast<size_t>(k)] = me;
        return me;
    };
    list(list, true);
    anc[TAXA] = next;
    return anc;
}

// The clades of a tree: the sorted taxa below each internal node but the root.
std::set<std::vector<int>> clades(const tree& anc) {
    std::set<std::vector<int>> out;
    std::vector<std::vector<int>> below(anc.size());
    for (int t = 0; t < TAXA; ++t) {
        if (!anc[static_cast<size_t>(t)]) continue;
        for (int a = anc[static_cast<size_t>(t)]; a != TAXA; a = anc[static_cast<size_t>(a)])
            below[static_cast<size_t>(a)].push_back(t);
    }
    for (auto& b : below)
        if (!b.empty()) {
            std::sort(b.begin(), b.end());
            out.insert(b);
        }
    return out;
}

tree merged(const tree& base, const tree& sector) {
    tree out(2 * TAXA - 1, -1);
    merge_sector_tree(out.data(), base.data(), sector.data(), TAXA);
    return out;
}

const tree base = parse("((((0,1),2),3),(((4,5),6),7))");

TEST(SectorMerge, WholeTreeSectorTakesTheBaseResolutionOfItsPolytomies) {
    const tree out = merged(base, parse("((0,1,2,3),((4,5),(6,7)))"));
    EXPECT_EQ(clades(out), clades(parse("((((0,1),2),3),((4,5),(6,7)))")));
    EXPECT_EQ(out[TAXA], 2 * TAXA - 1);
}

TEST(SectorMerge, PolytomyThatIsNoCladeOfTheBaseStays) {
    // (Clades are matched by size above a representative taxon, 7 here.)
    const tree out = merged(base, parse("((4,6,7),(((0,1),2),(3,5)))"));
    EXPECT_EQ(clades(out), clades(parse("((4,6,7),(((0,1),2),(3,5)))")));
}

TEST(SectorMerge, RepeatedMergeChangesNothing) {
    const tree sector = parse("(4,5,6,7,((0,3),(1,2)))");
    const tree once = merged(base, sector);
    EXPECT_EQ(clades(merged(once, sector)), clades(once));
}

TEST(SectorMerge, DisjointSectorsKeepTheirTasksResolutions) {
    const tree first = merged(base, parse("(4,5,6,7,((0,3),(1,2)))"));
    const tree both = merged(first, parse("(0,1,2,3,(4,(5,(6,7))))"));
    EXPECT_EQ(clades(both), clades(parse("(((0,3),(1,2)),(4,(5,(6,7))))")));
}

TEST(SectorMerge, BorderCladeOfThreeTaxaKeepsTheBaseResolution) {
    // The sector above {0,1,2} (a border terminal of the task, sent back as a polytomy).
    const tree out = merged(base, parse("(4,5,6,7,(3,(0,1,2)))"));
    EXPECT_EQ(clades(out), clades(base));
    const tree moved = merged(parse("((((0,1),2),3),(4,5,6,7))"), parse("(4,5,6,7,((0,1,2),3))"));
    EXPECT_TRUE(clades(moved).count({0, 1}));
    EXPECT_TRUE(clades(moved).count({0, 1, 2}));
}

TEST(SectorMerge, SectorThatIsNoCladeOfTheBaseLeavesTheBase) {
    // {4,5,7} is no clade of the base: climbing from its representative (7) finds 4 taxa.
    const tree out = merged(base, parse("(0,1,2,3,6,((4,5),7))"));
    EXPECT_EQ(out, base);
}

TEST(SectorMerge, CladesOfTheSameSizeButOtherTaxaDoNotMatch) {
    // Climbing from 0 (or 5) finds a base clade of three taxa, {0,1,2} (or {4,5,6}): not the
    // polytomy's taxa, so it stays a polytomy and no taxon is lost or doubled.
    const tree poly = parse("((0,1,5),(2,(3,(4,(6,7)))))");
    EXPECT_EQ(clades(merged(base, poly)), clades(poly));
    // The sector {0,1,2,5} beside a base clade {0,1,2,3} of the same size: the base is kept.
    const tree sector = parse("(3,4,6,7,((0,1),(2,5)))");
    EXPECT_EQ(merged(base, sector), base);
}

TEST(SectorMerge, SectorWhoseTaxaClimbToTheRootLeavesTheBase) {
    // Climbing from {0,...,4}'s representative finds no clade of 5 taxa below the root: the
    // sector is no clade of the base, and merging it at the root would lose taxa 5 to 7.
    const tree out = merged(base, parse("(5,6,7,((0,1),(2,(3,4))))"));
    EXPECT_EQ(out, base);
    // A sector of all the taxa (the root has two children) still merges at the root.
    const tree whole = parse("((0,(1,(2,3))),((4,5),(6,7)))");
    EXPECT_EQ(clades(merged(base, whole)), clades(whole));
}

TEST(SectorMerge, TreeWithoutSectorLeavesTheBase) {
    const tree out = merged(base, parse("(0,1,2,3,4,5,6,7)"));
    EXPECT_EQ(out, base);
}

// The merges of tests/oracle/sector_merge.tsv, worked out from clade sets by DendroPy
// (make_sector_merge_oracle.py): each case's sector trees merged in turn into its base give a
// tree at a rooted Robinson-Foulds distance 0 from the stored one.
TEST(SectorMerge, AgreesWithTheDendroPyOracle) {
    const std::string path = zem::test::repo_dir() + "/tests/oracle/sector_merge.tsv";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cols;
        std::stringstream row(line);
        for (std::string c; std::getline(row, c, '\t');) cols.push_back(c);
        ASSERT_EQ(cols.size(), 4u) << line;
        tree current = parse(cols[1]);
        std::stringstream sectors(cols[2]);
        for (std::string s; sectors >> s;) current = merged(current, parse(s));
        const auto got = clades(current), want = clades(parse(cols[3]));
        std::vector<std::vector<int>> diff;
        std::set_symmetric_difference(got.begin(), got.end(), want.begin(), want.end(),
                                      std::back_inserter(diff));
        EXPECT_EQ(diff.size(), 0u) << cols[0];
        ++cases;
    }
    EXPECT_EQ(cases, 7);
}

}  // namespace
