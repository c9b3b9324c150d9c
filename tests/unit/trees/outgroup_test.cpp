// The commands "outgroup" and "reroot". Plan: a new outgroup lets go of the packed search data
// and points the ancestral states at its row, the same outgroup keeps them; an inactive taxon
// is refused; "reroot *" re-roots the stored tree and the tag tree alike, leaving the tag
// store's sizes and lowest taxa true to the re-rooted tag tree, on every node of the tree.
#include "data/data.h"
#include "data/matrix_reader.h"
#include "display/display.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "test_support.h"
#include "trees/outgroup.h"
#include "trees/tread.h"
#include "trees/tree_tags.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace zem;

namespace {

const char* const six_taxa = "2 6\nAlpha 00\nAlnus 01\nBeta 10\nGamma 11\nDelta 00\nEpsilon 01\n;";

using vec = std::vector<int32_t>;

class Outgroup : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        warning = 0;
        report_status = 0;
        autotreegroups = 0;
        if (datonlytag) wipe_data();
        test::xread(six_taxa);
    }
    void TearDown() override {
        if (datonlytag) wipe_data();
        autotreegroups = 1;
        inbground = 1;
    }
    // Runs a handler on the text; returns what it printed, errors included.
    static std::string run(void (*handler)(), const char* text) {
        test::set_input(text);
        test::capture out;
        inbground = 0;
        myecho = 0;
        framed_call([](void* h) { reinterpret_cast<void (*)()>(h)(); },
                    reinterpret_cast<void*>(handler));
        inbground = 1;
        return out.text();
    }
};

TEST_F(Outgroup, NewOutgroupReleasesSearchDataAndMovesAncestralStates) {
    ram_lock(&schtag);
    EXPECT_EQ(run(cmd_outgroup, "0;"), "Outgroup is taxon 0  -  Alpha \n");
    EXPECT_NE(schtag, 0) << "the same outgroup keeps the packed data";
    EXPECT_EQ(run(cmd_outgroup, "Gamma;"), "Outgroup is taxon 3  -  Gamma \n");
    EXPECT_EQ(schtag, 0);
    EXPECT_EQ(outgroup, 3);
    EXPECT_EQ(ancstates, matrix[3]);
    EXPECT_EQ(ancstates1, matrix1[3]);
    EXPECT_EQ(ancstates4, matrix4[3]);
}

TEST_F(Outgroup, InactiveTaxonRefused) {
    taxact[4] = 0;
    std::string out = run(cmd_outgroup, "Delta;");
    EXPECT_NE(out.find("Cannot use an inactive taxon as outgroup - Delta"), std::string::npos)
        << out;
    EXPECT_EQ(outgroup, 0);
    taxact[4] = 1;
}

TEST_F(Outgroup, TagTreeAndStoredTreeRerootedAlike) {
    const char* tree = "((Alpha Alnus)=u ((Beta Gamma)=v Delta)=w Epsilon=e )=R;";
    run(cmd_tread, tree);
    ASSERT_EQ(trees_in_mem, 1);
    int nodes = txtr[nt];
    for (int p = 0; p < nodes; ++p) {
        if (p == nt) continue;
        run(cmd_tread, tree);
        int last = trees_in_mem - 1;
        std::string text = "=" + std::to_string(p) + " * " + std::to_string(last) + ";";
        std::string out = run(cmd_reroot, text.c_str());
        ASSERT_NE(out.find("1 trees re-rooted on"), std::string::npos) << p << ": " << out;
        ASSERT_EQ(vec(txtr, txtr + nodz), vec(mem_tree[last], mem_tree[last] + nodz)) << p;
        // the store's sizes and lowest taxa belong to the re-rooted tag tree
        vec below(static_cast<size_t>(nodz));
        terminals_below(txtr, below.data());
        for (int v = 0; v < txtr[nt]; ++v) {
            EXPECT_EQ(txtrsz[v], below[static_cast<size_t>(v)]) << p << " node " << v;
            int lowest = -1;
            for (int t = 0; t < nt && lowest < 0; ++t)
                for (int a = t; lowest < 0; a = txtr[a]) {
                    if (a == v) lowest = t;
                    if (a == nt) break;
                }
            EXPECT_EQ(lastax[v], lowest) << p << " node " << v;
        }
        // every text survives the move: the four labels of internal branches and the root's
        std::string all;
        for (int v = nt; v < txtr[nt]; ++v) all += txtrmsg[v];
        EXPECT_NE(all.find('R'), std::string::npos) << p;
        EXPECT_EQ(std::string(txtrmsg[5]), "e") << p;
    }
}

}  // namespace
