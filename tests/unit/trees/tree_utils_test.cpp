// Tree utilities: terminal counts (the climb and the linear form above 10,000 taxa), child
// counts, internal descendants, the two breadth-first lists, taxa present, common ancestors,
// matching a group in another tree (worked cases, then random pairs against brute-force
// clusters), the binary form built taxon by taxon, the addition order and taxon groups below
// a node.
#include "trees/tree_utils.h"
#include "data/data.h"
#include "engine/engine.h"
#include "trees/tree_repr.h"
#include "tree_shapes.h"
#include <gtest/gtest.h>

using namespace zem;
using test::parse_tree;
using test::used;
using V = std::vector<int32_t>;

TEST(TerminalsBelow, CountsPresentTaxaAndOneForEveryTerminal) {
    test::tree_data data(6);
    // Numbers follow the closing parentheses: (0 1 5) is 7, (4) is 8 and (3 (4)) is 9, so the
    // expected vector reads six terminals, the root's 6, then 3, 1 and 2.
    V tree = parse_tree("((0 1 5) 2 (3 (4)))");  // (4) has a single child
    V counts(static_cast<size_t>(nodz), -9);
    terminals_below(tree.data(), counts.data());
    EXPECT_EQ(V(counts.begin(), counts.begin() + tree[nt]), (V{1, 1, 1, 1, 1, 1, 6, 3, 1, 2}));

    // Taxa 1, 3 and 4 are absent here: each still gets 1 in its own entry, yet none is added to
    // the root, whose count is 3.
    tree = parse_tree("((0 5) 2)");
    terminals_below(tree.data(), counts.data());
    EXPECT_EQ(V(counts.begin(), counts.begin() + tree[nt]), (V{1, 1, 1, 1, 1, 1, 3, 2}));
}

TEST(TerminalsBelow, LinearFormAboveTenThousandTaxaGivesTheSameCounts) {
    // The reference counts come from a climb written out here, because the cluster helpers keep
    // one bit per taxon in 64 bits and cannot hold this many.
    test::tree_data data(10001);
    test::tree_maker maker(31337);
    V tree = maker.make(5, 30);
    V counts(static_cast<size_t>(nodz), -9), climbed(static_cast<size_t>(nodz), 0);
    for (int t = 0; t < nt; ++t) {
        climbed[t] = 1;
        if (tree[t] == 0) continue;
        for (int a = tree[t];; a = tree[a]) {
            ++climbed[a];
            // The stop has to come after the root is counted and before the next step: tree[nt]
            // holds the node count, not an ancestor, so climbing on would index with it.
            if (a == nt) break;
        }
    }
    char* low = ram_low_mark();
    terminals_below(tree.data(), counts.data());
    EXPECT_EQ(ram_low_mark(), low);
    int n = tree[nt];
    EXPECT_EQ(V(counts.begin(), counts.begin() + n), V(climbed.begin(), climbed.begin() + n));
    // The buffer started at -9, so -1 beyond the node count shows that the routine itself fills
    // the unused tail.
    EXPECT_EQ(V(counts.begin() + n, counts.end()), V(static_cast<size_t>(nodz - n), -1));
}

TEST(ChildCounts, PolytomiesAndDescendants) {
    test::tree_data data(7);
    V tree = parse_tree("((0 1) 2 3 (4 (5 6)))");
    V counts(static_cast<size_t>(nodz), -9);
    children_count(tree.data(), counts.data());
    EXPECT_EQ(V(counts.begin() + nt, counts.begin() + tree[nt]), (V{4, 2, 2, 2}));
    // Only internal nodes receive a child count; a taxon's entry keeps whatever the caller had
    // there.
    EXPECT_EQ(counts[0], -9);
    // The node asked about is not counted: the root has 8, 9 and 10 below it, which makes 3, and a
    // terminal gives 0.
    EXPECT_EQ(count_internal_descendants(tree.data(), nt), 3);
    EXPECT_EQ(count_internal_descendants(tree.data(), 10), 1);  // (4 (5 6))
    EXPECT_EQ(count_internal_descendants(tree.data(), 9), 0);
    EXPECT_EQ(count_internal_descendants(tree.data(), 4), 0);
}

TEST(NodeLists, BreadthFirstInSiblingOrderOrByNumber) {
    test::tree_data data(7);
    V tree = parse_tree("((0 1) 2 3 (4 (5 6)))");  // (0 1)=8, (5 6)=9, (4 (5 6))=10
    V list(static_cast<size_t>(nodz), -9);
    // Passing nt as the third argument keeps terminals out of the list, while the 0 used further
    // down lets them in. The last argument is the starting node, which is listed first.
    int n = descendant_list(list.data(), tree.data(), nt, nt);
    V sibling_order(list.begin(), list.begin() + n);
    // Siblings go by decreasing highest taxon: 10 reaches taxon 6 and 8 only taxon 1, so 10
    // precedes 8, and 9 follows as the next level.
    EXPECT_EQ(sibling_order, (V{7, 10, 8, 9}));
    V form(static_cast<size_t>(nodz));
    ASSERT_EQ(postorder_nodes(form.data(), tree.data()), n);
    EXPECT_EQ(V(form.begin(), form.begin() + n), sibling_order);

    // Within a level this list goes by increasing number instead, so 8 now precedes 10, but 9
    // still comes last because it lies one level deeper.
    n = list_nodes_below(list.data(), tree.data(), nt, nt);
    EXPECT_EQ(V(list.begin(), list.begin() + n), (V{7, 8, 10, 9}));
    n = descendant_list(list.data(), tree.data(), 0, 10);
    EXPECT_EQ(V(list.begin(), list.begin() + n), (V{10, 9, 4, 6, 5}));
    n = list_nodes_below(list.data(), tree.data(), 0, 10);
    EXPECT_EQ(V(list.begin(), list.begin() + n), (V{10, 4, 9, 5, 6}));
    n = list_nodes_below(list.data(), tree.data(), 0, 3);
    EXPECT_EQ(V(list.begin(), list.begin() + n), (V{3}));

    data.resize(10);
    tree = parse_tree("((0 9)(5 (6 2)) 7 3)");
    EXPECT_EQ(count_tree_terminals(tree.data()), 7);
}

TEST(CommonAncestor, InTheBinaryForm) {
    test::tree_data data(5);
    V tree = parse_tree("((0 1)(2 (3 4)))");  // (0 1)=6, (3 4)=7, (2 (3 4))=8
    // common_ancestor takes no tree argument; it reads the ancestors from anx, so the vector must
    // be copied there first.
    std::copy(tree.begin(), tree.end(), anx);
    // A node counts as its own ancestor, so when one argument lies above the other the upper one
    // is returned, in either argument order.
    EXPECT_EQ(common_ancestor(3, 8), 8);
    EXPECT_EQ(common_ancestor(8, 3), 8);
    EXPECT_EQ(common_ancestor(7, 7), 7);
    EXPECT_EQ(common_ancestor(3, 2), 8);
    EXPECT_EQ(common_ancestor(0, 4), nt);
    EXPECT_EQ(common_ancestor(nt, 1), nt);
}

namespace {

// What a group of A is in B, from the clusters: B's node, 0 when it is compatible with every
// group of B without being one, -1 when some group of B overlaps it.
int brute_match(const V& b, uint64_t group) {
    std::vector<uint64_t> c = test::clusters_by_node(b);
    // Equality is tried over all nodes before any overlap is looked for, so an exact match wins. 0
    // cannot be mistaken for a match, since the nodes searched start at nt.
    for (int v = nt; v < b[nt]; ++v)
        if (c[v] == group) return v;
    // Two groups clash when they share taxa and neither contains the other: {4,5} against {3,4}
    // shares only 4, which gives -1, while {0,1} inside {0,1,2} does not clash.
    for (int v = nt; v < b[nt]; ++v)
        if ((c[v] & group) && (c[v] & group) != c[v] && (c[v] & group) != group) return -1;
    return 0;
}

}  // namespace

TEST(MatchingNode, WorkedCases) {
    test::tree_data data(6);
    V a = parse_tree("(((0 1) 2)(3 (4 5)))");  // (0 1)=7, ((0 1) 2)=8, (4 5)=9, (3 (4 5))=10
    V b = parse_tree("((0 1 2)((3 4) 5))");    // (0 1 2)=7, (3 4)=8, ((3 4) 5)=9
    EXPECT_EQ(matching_node_in_tree(a.data(), 8, b.data()), 7);   // present in both
    EXPECT_EQ(matching_node_in_tree(a.data(), 7, b.data()), 0);   // inside B's (0 1 2)
    EXPECT_EQ(matching_node_in_tree(a.data(), 9, b.data()), -1);  // B has (3 4)
    EXPECT_EQ(matching_node_in_tree(a.data(), 10, b.data()), 9);
    EXPECT_EQ(matching_node_in_tree(a.data(), nt, b.data()), nt);
    EXPECT_EQ(matching_node_in_tree(a.data(), 4, b.data()), 4);
    // a[nt] is the first number not in use in A, so 0 is also the answer for a node that does not
    // exist.
    EXPECT_EQ(matching_node_in_tree(a.data(), a[nt], b.data()), 0);
}

TEST(MatchingNode, RandomPairsAgainstClusters) {
    test::tree_data data(5);
    test::tree_maker maker(555);
    char* low = ram_low_mark();
    int seen[3] = {0, 0, 0};
    for (int round = 0; round < 300; ++round) {
        data.resize(5 + maker.below(30));
        // B may lack taxa; only groups of A whose taxa B holds are asked for
        V a = maker.make(0, 30), b = maker.make(round % 2 ? 15 : 0, 50);
        std::vector<uint64_t> c = test::clusters_by_node(a);
        uint64_t in_b = test::clusters_by_node(b)[nt];
        for (int n = nt; n < a[nt]; ++n) {
            if (c[n] & ~in_b) continue;
            int expected = brute_match(b, c[n]);
            ASSERT_EQ(matching_node_in_tree(a.data(), n, b.data()), expected)
                << "round " << round << " node " << n;
            // Maps -1, 0 and a match to slots 0, 1 and 2; the checks after the loop require each
            // outcome to have occurred, so the comparison cannot pass on one kind of case alone.
            ++seen[expected > 0 ? 2 : expected + 1];
        }
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
    EXPECT_EQ(ram_low_mark(), low);
}

TEST(BinaryForm, StartInsertAndClip) {
    test::tree_data data(5);
    // Builds (0 (1 2)) with 6 as the inner node. The node count, 7, is also the number the next
    // inserted node takes.
    start_three_taxon_tree(0, 1, 2);
    EXPECT_EQ(anx[nt], nt + 2);
    EXPECT_EQ(lef[nt], 0);
    EXPECT_EQ(rig[nt], 6);
    // In this form two sisters point at each other through sis, unlike the child lists of the
    // working form, which end in -1.
    EXPECT_EQ(sis[0], 6);
    EXPECT_EQ(sis[6], 0);
    EXPECT_EQ(sis[1], 2);

    // The return value is the node that was above the branch before the insertion. The new node 7
    // holds 1 and 3 and becomes rig of 6, while the untouched sister 2 becomes lef.
    EXPECT_EQ(insert_taxon_on_branch(3, 1), 6);  // node 7 takes 1's place under 6
    EXPECT_EQ(anx[nt], 8);
    EXPECT_EQ(anx[7], 6);
    EXPECT_EQ(anx[1], 7);
    EXPECT_EQ(anx[3], 7);
    EXPECT_EQ(lef[6], 2);
    EXPECT_EQ(rig[6], 7);
    EXPECT_EQ(sis[2], 7);
    EXPECT_EQ(sis[1], 3);
    EXPECT_EQ(insert_taxon_on_branch(4, 0), nt);  // node 8 above 0
    EXPECT_EQ(anx[nt], 9);

    // Taxon 4 was added after 3, so clipping 3 is refused and the node count stays at 9. Clips
    // must run in reverse order of insertion.
    EXPECT_NE(test::error_of([] { clip_last_taxon(3); }).find("Only can clip last taxon added"),
              std::string::npos);
    EXPECT_EQ(anx[nt], 9);
    clip_last_taxon(4);
    EXPECT_EQ(anx[nt], 8);
    EXPECT_EQ(anx[0], nt);
    EXPECT_EQ(lef[nt], 0);  // the clipped branch's sister is the ancestor's lef again
    EXPECT_EQ(rig[nt], 6);
    EXPECT_EQ(sis[0], 6);
    clip_last_taxon(3);
    EXPECT_EQ(anx[nt], 7);
    EXPECT_EQ(anx[1], 6);
    EXPECT_EQ(lef[6], 1);
    EXPECT_EQ(rig[6], 2);
    EXPECT_EQ(sis[1], 2);
    EXPECT_EQ(sis[2], 1);
}

TEST(AdditionOrder, ActiveTaxaFirst) {
    test::tree_data data(5);
    std::vector<uint8_t> active = {1, 0, 1, 0, 1};
    uint8_t* keep = taxact;
    taxact = active.data();
    active_first_order();
    taxact = keep;
    // Active taxa come in increasing order, then the inactive ones in decreasing order, hence 3
    // before 1.
    EXPECT_EQ(V(ladd, ladd + 5), (V{0, 2, 4, 3, 1}));
}

TEST(TaxonGroups, MaskAppliedBelowANode) {
    test::tree_data data(5);
    V tree = parse_tree("((0 1)(2 (3 4)))");  // (0 1)=6, (3 4)=7, (2 (3 4))=8
    int32_t* rows[] = {tree.data()};
    std::vector<uint32_t> groups(5, 0x3);
    // An identity table, so packed and unpacked node numbers coincide and the expected groups can
    // be read straight off the tree.
    std::vector<int> packed = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    int32_t** keep_trees = mem_tree;
    uint32_t* keep_groups = taxgroup;
    int* keep_back = backfrompack;
    mem_tree = rows;
    taxgroup = groups.data();
    backfrompack = packed.data();
    int32_t up_one[3] = {0, 3, 1};  // from 3 one step up: (3 4)
    // With a last argument of 1 the mask is OR-ed in, so 3 becomes 7 for taxa 3 and 4; the others
    // keep 3.
    apply_taxgroup_below(0, up_one, 0, 0x4, 1);
    EXPECT_EQ(groups, (std::vector<uint32_t>{3, 3, 3, 7, 7}));
    int32_t kind2[3] = {1, 3, 0};  // kind 2: one step plus one more: (2 (3 4))
    // With a last argument of 0 the groups are AND-ed with the mask: 3 and 7 both become 2 for
    // taxa 2, 3 and 4.
    apply_taxgroup_below(0, kind2, 2, 0x2, 0);
    EXPECT_EQ(groups, (std::vector<uint32_t>{3, 3, 2, 2, 2}));
    int32_t here[3] = {0, 1, 0};  // the terminal itself
    apply_taxgroup_below(0, here, 0, 0x8, 1);
    EXPECT_EQ(groups, (std::vector<uint32_t>{3, 11, 2, 2, 2}));
    // Kind 2 at an internal node, (3 4) one step above 3, depth 1: the clade two steps above
    // it, the whole tree.
    int32_t kind2_inner[3] = {1, 3, 1};
    apply_taxgroup_below(0, kind2_inner, 2, 0x10, 1);
    EXPECT_EQ(groups, (std::vector<uint32_t>{19, 27, 18, 18, 18}));
    // The globals point at locals of this test and must be put back before it returns. The checks
    // above are EXPECT, not ASSERT, so a failure still reaches these lines.
    mem_tree = keep_trees;
    taxgroup = keep_groups;
    backfrompack = keep_back;
}
