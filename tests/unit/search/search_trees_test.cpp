// Trees for searches on a six-taxon data set (A..F) with C as outgroup and E inactive: one
// tree and all trees into the packed numbering and back (outgroup at the packed root, the same
// groups, collapse marks turned into collapsed branches), the checks of stored trees before a
// search and their listing, the saved packed state, and end_search after a packed search.
#include "packed_tree_data.h"
#include "data/data.h"
#include "engine/collapse.h"
#include "engine/packed_constraints.h"
#include "engine/search_trees.h"
#include "interp/arena.h"
#include "search/constraint_state.h"
#include "search/schsup/search_tree_checks.h"
#include "trees/tread.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <set>

using namespace zem;
using V = std::vector<int32_t>;

namespace {

// Taxa below each node as bit sets, for n terminals and root n.
std::set<uint32_t> groups(const int32_t* tree, int n, const int* to_data = nullptr) {
    std::vector<uint32_t> c(static_cast<size_t>(tree[n]), 0);
    for (int t = 0; t < n; ++t) {
        if (tree[t] == 0) continue;
        uint32_t bit = 1u << (to_data ? to_data[t] : t);
        for (int a = t;; a = tree[a] & 0x7fffffff) {
            c[a] |= bit;
            if (a == n) break;
        }
    }
    return std::set<uint32_t>(c.begin() + n, c.end());
}

class SearchTrees : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        warning = 0;
        autotreegroups = 0;
        autocollapse_searches = 0;
        test::read_matrix("1 6\nA 0\nB 0\nC 1\nD 1\nE 0\nF 1\n;");
        ram_unlock(&opttag);
        keep_outgroup = outgroup;
        outgroup = 2;
        taxact[4] = 0;
        // The packed numbering: C first, then A, B, D, F; internal nt+i as ntax+i.
        ntax = 5;
        hinod = 9;
        goto_.assign(static_cast<size_t>(nodz) + 1, -1);
        back_.assign(static_cast<size_t>(nodz) + 1, 0);
        int order[] = {2, 0, 1, 3, 5};
        for (int p = 0; p < 5; ++p) goto_[order[p]] = p, back_[p] = order[p];
        for (int j = nt; j <= nodz; ++j) {
            goto_[j] = ntax + (j - nt);
            if (ntax + (j - nt) <= nodz) back_[ntax + (j - nt)] = j;
        }
        gotopack = goto_.data();
        backfrompack = back_.data();
        suprt_.assign(static_cast<size_t>(nodz), 0);
        nodsuprt = suprt_.data();
    }
    void TearDown() override {
        ntax = realntax = nt;
        hinod = 0;
        gotopack = backfrompack = nullptr;
        nodsuprt = nullptr;
        trees_are_packed = 0;
        autocollapse_searches = 0;
        outgroup = keep_outgroup;
        ram_unlock(&schtag);
        if (datonlytag) wipe_data();
    }
    static int trees(const char* text) {
        int first = trees_in_mem;
        bool done = false;
        std::string out = test::run_handler(cmd_tread, text, &done);
        EXPECT_TRUE(done) << out;
        return first;
    }
    static V stored(int t) { return V(mem_tree[t], mem_tree[t] + nodz); }
    std::vector<int> goto_, back_;
    V suprt_;
    int keep_outgroup = 0;
};

}  // namespace

TEST_F(SearchTrees, OneTreeIntoPackedNumberingAndBack) {
    int t = trees("(C ((A B) (D F)));");
    V before = stored(t);
    V tree = before;
    pack_one_tree(tree.data());
    EXPECT_EQ(tree[0], ntax) << "outgroup hangs from the packed root";
    EXPECT_EQ(tree[ntax], hinod);
    for (int p = 0; p < ntax; ++p) EXPECT_NE(tree[p], 0);
    EXPECT_EQ(groups(tree.data(), ntax, back_.data()), groups(before.data(), nt));
    unpack_one_tree(tree.data(), nullptr);
    EXPECT_EQ(V(tree.begin(), tree.begin() + nodz), before);
}

TEST_F(SearchTrees, UnpackCarriesMarksAndValues) {
    int t = trees("(C ((A B) (D F)));");
    V tree = stored(t);
    pack_one_tree(tree.data());
    V marks(static_cast<size_t>(nodz), 0);
    std::vector<double> in(static_cast<size_t>(hinod)), out(static_cast<size_t>(nodz), -1.0);
    for (int j = 0; j < hinod; ++j) {
        marks[j] = 100 + j;
        in[j] = 0.5 * j;
    }
    V copy = tree;
    unpack_one_tree(tree.data(), marks.data());
    for (int j = 0; j < hinod; ++j)
        if (j != ntax) {
            EXPECT_EQ(marks[back_[j]], 100 + j) << j;
        }
    unpack_tree_with_values(copy.data(), in.data(), out.data());
    EXPECT_EQ(copy, tree);
    for (int j = 0; j < hinod; ++j)
        if (j != ntax) {
            EXPECT_EQ(out[back_[j]], 0.5 * j) << j;
        }
}

// Stored trees rooted elsewhere and with a polytomy are rerooted on C and resolved; packing
// and unpacking all of them keeps their groups; a collapse mark collapses its branch when
// searches collapse.
TEST_F(SearchTrees, AllTreesPreparedPackedAndUnpacked) {
    int first = trees("(A (B (C (D F))))*(C (A B D F))*(C ((A B) (D F)));");
    std::string out;
    {
        test::capture log;
        prepare_trees_for_search();
        out = log.text();
    }
    EXPECT_NE(out.find("Pre-existing trees will be rooted on C (current outgroup)"),
              std::string::npos)
        << out;
    ASSERT_EQ(trees_in_mem, first + 3);
    std::vector<std::set<uint32_t>> want;
    for (int t = first; t < trees_in_mem; ++t) {
        EXPECT_EQ(mem_tree[t][2], nt) << t;
        EXPECT_EQ(mem_tree[t][nt], nt + 4) << "binary after resolution, tree " << t;
        want.push_back(groups(mem_tree[t], nt));
    }
    pack_trees();
    EXPECT_EQ(trees_are_packed, 1);
    for (int t = first; t < trees_in_mem; ++t) {
        EXPECT_EQ(mem_tree[t][0], ntax);
        EXPECT_EQ(groups(mem_tree[t], ntax, back_.data()), want[t - first]);
    }
    unpack_trees();
    EXPECT_EQ(trees_are_packed, 0);
    for (int t = first; t < trees_in_mem; ++t) {
        EXPECT_EQ(groups(mem_tree[t], nt), want[t - first]);
        EXPECT_EQ(mem_tree[t][4], 0);
    }
    V again = stored(first);
    unpack_trees();  // not packed: nothing changes
    EXPECT_EQ(stored(first), again);

    // The branch of (A B) marked in the packed tree is collapsed on the way back.
    int t = first + 2;
    V plain = stored(t);
    pack_trees();
    int ab = mem_tree[t][1];  // packed A is 1
    mem_tree[t][ab] |= static_cast<int32_t>(0x80000000u);
    autocollapse_searches = 1;
    unpack_trees();
    std::set<uint32_t> g = groups(mem_tree[t], nt);
    EXPECT_EQ(g.count((1u << 0) | (1u << 1)), 0u);
    EXPECT_EQ(g.count((1u << 3) | (1u << 5)), 1u);
    EXPECT_EQ(mem_tree[t][nt], nt + 3);
}

TEST_F(SearchTrees, TwelveTreesNotMatchingActiveTaxaAreListedAndRemoved) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += "(C (A (B (D (E F)))))*";
    text += "(C ((A B) (D F)));";
    int first = trees(text.c_str());
    ASSERT_EQ(first, 0);
    std::string out;
    {
        test::capture log;
        check_trees_active_taxa();
        out = log.text();
    }
    // The log ends every line with a blank.
    for (size_t at; (at = out.find(" \n")) != std::string::npos;) out.erase(at, 1);
    EXPECT_NE(out.find("\nSearches require that pre-existing trees match active taxa.\nThe "
                       "following trees don't match:\n   0,    1,    2,    3,    4,    5,    6, "
                       "   7,    8,    9,\n  10,   11\n\n\nWARNING:"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Trees not matching set of active taxa will be discarded"),
              std::string::npos);
    ASSERT_EQ(trees_in_mem, 1);
    EXPECT_EQ(mem_tree[0][4], 0);
}

TEST_F(SearchTrees, OutgroupRootingLeavesRootedTreesAloneAndRefusesMissingOutgroup) {
    int t = trees("(C ((A B) (D F)));");
    V before = stored(t);
    std::string out;
    {
        test::capture log;
        reroot_trees_outgroup();
        out = log.text();
    }
    EXPECT_EQ(stored(t), before);
    EXPECT_EQ(out.find("rooted on"), std::string::npos) << out;
    outgroup = 4;
    std::string err = test::error_of([] { reroot_trees_outgroup(); });
    EXPECT_NE(err.find("Tree 0 does not include current outgroup (E) and cannot be rerooted"),
              std::string::npos)
        << err;
}

TEST_F(SearchTrees, SavedPackedStateComesBackOnce) {
    nc2 = 3;
    char_cells = 7;
    node_cluster_rec records[1];
    clusmat = records;
    save_packed_state(0);
    nc2 = 9;
    char_cells = 1;
    ntax = 2;
    clusmat = nullptr;
    save_packed_state(1);
    EXPECT_EQ(nc2, 3);
    EXPECT_EQ(char_cells, 7);
    EXPECT_EQ(ntax, 5);
    EXPECT_EQ(clusmat, records);
    nc2 = 4;
    save_packed_state(1);  // nothing held any more
    EXPECT_EQ(nc2, 4);
    save_packed_state(0);
    save_packed_state(2);
    save_packed_state(2);
    nc2 = 6;
    save_packed_state(1);
    EXPECT_EQ(nc2, 6);
    nc2 = char_cells = 0;
    clusmat = nullptr;
}

// A sector points both tree constraints at its own; putting the state back returns the one in
// force to the saved one and the user's to what restoring the constraints goes back to: the
// same array, or the user's own when an imposed one (the consensus of two trees) was in force.
TEST_F(SearchTrees, SavedPackedStateKeepsTheUserConstraint) {
    int32_t user[9] = {}, imposed[9] = {}, sector[9] = {};
    hardconst = hardconstis = user;
    save_packed_state(0);
    hardconst = hardconstis = sector;
    save_packed_state(1);
    EXPECT_EQ(hardconst, user);
    EXPECT_EQ(hardconstis, user);
    hardconst = imposed;
    save_packed_state(0);
    hardconst = hardconstis = sector;
    save_packed_state(1);
    EXPECT_EQ(hardconst, imposed);
    EXPECT_EQ(hardconstis, user);
    hardconstis = nullptr;  // no user constraint under the imposed one
    save_packed_state(0);
    hardconst = hardconstis = sector;
    save_packed_state(1);
    EXPECT_EQ(hardconst, imposed);
    EXPECT_EQ(hardconstis, nullptr);
    hardconst = hardconstis = nullptr;
}

// After a search: the trees come back in full numbering, ntax and maxtrees are put back, swap
// collapsing is off, and the packing implicit enumeration left behind is released.
TEST_F(SearchTrees, EndSearchPutsBackWhatTheSearchChanged) {
    int t = trees("(C ((A B) (D F)))*(C (A (B (D F))));");
    V one = stored(t), two = stored(t + 1);
    int keep_max = maxtrees;
    ram_lock(&schtag);
    pack_trees();
    real_maxtrees = keep_max;
    maxtrees = 2;
    swapcollapse = 1;
    doing_a_search = 1;
    out_of_new_ienumcom = 1;
    end_search();
    EXPECT_EQ(doing_a_search, 0);
    EXPECT_EQ(trees_are_packed, 0);
    EXPECT_EQ(stored(t), one);
    EXPECT_EQ(stored(t + 1), two);
    EXPECT_EQ(ntax, realntax);
    EXPECT_EQ(maxtrees, keep_max);
    EXPECT_EQ(swapcollapse, 0);
    EXPECT_EQ(schtag, 0);
    EXPECT_EQ(out_of_new_ienumcom, 0);
}
