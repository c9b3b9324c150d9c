// The pieces of alignment along a tree on a small 2-D matrix and its tree: the terminals below
// a node (breadth-first), the length of a configuration on a tree (the landmark score, with
// the positions it leaves at every node), and the searches at one node, which shorten its
// local length, put the node on the Fermat points, and leave an optimum untouched.
#include "interp/arena.h"
#include "landmarks/align.h"
#include "landmarks/landmarks.h"
#include "test_support.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>

namespace zem {
namespace {

const char* const lm_tree_matrix = "xread 1 5\n&[landmark 2D]\n"
                                   "A 0,0 1,0 1,1\n"
                                   "B 0.2,0 1.1,0.1 1,1.2\n"
                                   "C 0,0.3 1,0 1.2,1\n"
                                   "D 0.5,0 1,0.5 0,1\n"
                                   "E 0,0 2,0 2,2\n;\n"
                                   "tread ((A B) (C (D E)));\n";

class AlignTree : public ::testing::Test {
protected:
    char* mark = nullptr;
    void SetUp() override {
        bool ok = false;
        std::string out = test::run_text_as_file(lm_tree_matrix, &ok);
        ASSERT_TRUE(ok) << out;
        ASSERT_EQ(trees_in_mem, 1);
        mark = ram_low_mark();
        fermat_scale = 1.0;
        lmalign_conf = gcurconf = global_conf = 0;
        lmalign_node_table(0, nodz, true);
        centerpts = ram_low_array_zero<double[3]>(static_cast<uint64_t>(nodz));
        bespoints = ram_low_array<double[3]>(3);
        two_land_matrix = ram_low_array_zero<double(*)[3]>(static_cast<uint64_t>(nodz));
        for (int e = 0; e < nodz; ++e) two_land_matrix[e] = ram_low_array<double[3]>(3);
    }
    void TearDown() override {
        centerpts = nullptr;
        tot_land_matrix = nullptr;
        two_land_matrix = nullptr;
        bespoints = nullptr;
        lmalign_node_pos = nullptr;
        ram_unlock(&opttag);  // the score of the tree prepared the optimization above the mark
        if (mark) ram_release_low(mark);
    }
    static double* pt(int node, int i) { return tot_land_matrix[node][i]; }
    static void set(int node, const double (*p)[2]) {
        for (int i = 0; i < 3; ++i)
            pt(node, i)[0] = p[i][0], pt(node, i)[1] = p[i][1], pt(node, i)[2] = 0;
    }
};

TEST_F(AlignTree, TerminalsBelowANodeBreadthFirst) {
    const int32_t* tree = mem_tree[0];
    postorder_nodes(nodlist, tree);
    int out[5];
    EXPECT_EQ(lmalign_terminal_descendants(3, out), 1);
    EXPECT_EQ(out[0], 3);
    int n = lmalign_terminal_descendants(nt, out);
    ASSERT_EQ(n, 5);
    // The root's children come first, then theirs: A and B sit one level above D and E.
    int depth[5];
    for (int t = 0; t < 5; ++t) {
        depth[t] = 0;
        for (int a = tree[t]; a != nt; a = tree[a]) ++depth[t];
    }
    for (int i = 1; i < n; ++i) EXPECT_LE(depth[out[i - 1]], depth[out[i]]);
    EXPECT_EQ(lmalign_terminal_descendants(tree[3], out), 2);
}

// The length from the working copies is the score of the configuration on the tree, and each
// evaluation leaves every point's position at every node.
TEST_F(AlignTree, TreeLengthIsTheLandmarkScoreWithPositions) {
    // The score scales each point by its factor; the alignment measures plain lengths.
    for (int p = 0; p < 3; ++p) landuserfactors[p] = 1;
    lm_seed_random(-1);
    double score = lm_tree_score(0);
    lmalign_node_pos = ram_low_array<double[3]>(static_cast<uint64_t>(nodz) * 3);
    lm_seed_random(-1);
    EXPECT_NEAR(lmalign_tree_length(0), score, 1e-9 * score);
    for (int t = 0; t < nt; ++t)
        for (int i = 0; i < 3; ++i) EXPECT_EQ(lmalign_node_pos[t * 3 + i][0], pt(t, i)[0]);
    for (int n = nt; n < mem_tree[0][nt]; ++n) EXPECT_GT(lmalign_node_pos[n * 3][0], -1e6) << n;
    // Moving a terminal changes the length; moving it back restores it.
    lmalign_shift_conf(3, 0, 0, 4);
    lm_seed_random(-1);
    EXPECT_GT(lmalign_tree_length(0), score + 1);
    lmalign_shift_conf(-3, 0, 0, 4);
    lm_seed_random(-1);
    EXPECT_NEAR(lmalign_tree_length(0), score, 1e-9 * score);
}

// At node N = nt+1 with children 0 and 1 and ancestor 2: a child shifted off a common shape
// is brought back along x (to within the tolerance of a 0.7 offset, 1.4 / 1000), the node
// sits on the Fermat points, and a second search finds nothing to do.
TEST_F(AlignTree, NodeShiftSearchShortensAndSettles) {
    const double shape[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    const double off[3][2] = {{0.7, 0}, {1.7, 0}, {0.7, 1}};
    set(0, off), set(1, shape), set(2, shape);
    int N = nt + 1;
    double f0 = lmalign_node_length(0, 1, 2, 0);
    EXPECT_NEAR(f0, 3 * 0.7, 1e-9);
    EXPECT_EQ(lmalign_node_shiftx_search(0, 0, 1, 2, N, 0, &f0), 1);
    EXPECT_LT(f0, 3 * 1.4e-3);
    EXPECT_DOUBLE_EQ(f0, lmalign_node_length(0, 1, 2, 0));
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(pt(0, i)[0], shape[i][0], 1.4e-3);
        EXPECT_NEAR(pt(N, i)[0], shape[i][0], 1.4e-3);
        EXPECT_NEAR(pt(N, i)[1], shape[i][1], 1e-9);
    }
    double before[3][3];
    for (int i = 0; i < 3; ++i)
        for (int d = 0; d < 3; ++d) before[i][d] = pt(0, i)[d];
    double f1 = f0;
    EXPECT_EQ(lmalign_node_shifty_search(0, 0, 1, 2, N, 0, &f1), 0);
    EXPECT_EQ(f1, f0);
    for (int i = 0; i < 3; ++i)
        for (int d = 0; d < 3; ++d) EXPECT_EQ(pt(0, i)[d], before[i][d]);
}

// Both children turned by 0.1 rad about their centres are turned back together, to within
// the search's tolerance of 2^-20 rad.
TEST_F(AlignTree, PairRotationSearchTurnsBothChildrenBack) {
    const double shape[3][2] = {{0, 0}, {2, 0}, {0, 1}};
    set(0, shape), set(1, shape), set(2, shape);
    lmalign_conf_center(0, 3);
    lmalign_conf_center(1, 3);
    lmalign_rotz_angle(0.1, 0);
    lmalign_rotz_angle(0.1, 1);
    int N = nt + 1;
    double L = lmalign_node_length(0, 1, 2, 0);
    EXPECT_GT(L, 0.1);
    EXPECT_EQ(lmalign_pair_rot_search(0, 1, 2, N, &L, 0, lmalign_rotate_z, 2), 1);
    EXPECT_LT(L, 1e-4);
    for (int k : {0, 1})
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(pt(k, i)[0], shape[i][0], 1e-5);
            EXPECT_NEAR(pt(k, i)[1], shape[i][1], 1e-5);
        }
}

// The node step never leaves the local length above where it started.
TEST_F(AlignTree, NodeStepNeverLengthens) {
    const double a[3][2] = {{0.3, 0.1}, {1.2, 0.2}, {0.1, 1.4}};
    const double b[3][2] = {{2, 2}, {3, 2.1}, {2.2, 3}};
    const double c[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    set(0, a), set(1, b), set(2, c);
    int N = nt + 1;
    lmalign_node_fermat(0, 1, 2, N, 0);
    double start = lmalign_node_length(0, 1, 2, 0);
    for (int level_set : {0, 3}) {
        ferm_azar = level_set, iter_trip = 4;
        double best = lmalign_tree_cycles(0, 1, 2, N, 0);
        EXPECT_LE(best, start);
        EXPECT_NEAR(best, lmalign_node_length(0, 1, 2, 0), 1e-9);
        start = best;
    }
}

}  // namespace
}  // namespace zem
