// The parenthetical tree reader, the tag store and group correspondences. Plan: a table of
// texts and the canonical vectors they read to (bushes, nesting, implied and excess closing
// parentheses, repair, multi-taxon items, copies of stored subtrees, absent taxa sent to the
// base); every refusal of the reader; tags placed on their nodes with the store's sizes, tags
// joined node by node on the tag tree and group by group on another tree, with and without a
// separator, and the limits of both; the tag tree re-rooted with its texts following their
// branches; correspondences between trees with and without excluded taxa.
#include "consensus/consensus.h"
#include "consensus/group_matches.h"
#include "data/data.h"
#include "data/matrix_reader.h"
#include "display/display.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "test_support.h"
#include "trees/tread.h"
#include "trees/tree_tags.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

using namespace zem;

namespace {

// Six taxa (the root is node 6, a tree has 11 entries); "Al..." names the first two.
const char* const matrix = "2 6\nAlpha 00\nAlnus 01\nBeta 10\nGamma 11\nDelta 00\nEpsilon 01\n;";

using vec = std::vector<int32_t>;

class Tread : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        warning = 0;
        report_status = 0;
        autotreegroups = 0;
        send_to_base = 0;
        cattags = 0;
        cattagseparator = 0;
        if (datonlytag) wipe_data();
        test::xread(matrix);
    }
    void TearDown() override {
        if (datonlytag) wipe_data();
        autotreegroups = 1;
        send_to_base = 0;
        cattags = 0;
        cattagseparator = 0;
        inbground = 1;
    }
    // Runs "tread" on the text; returns what it printed, errors included.
    static std::string tread(const std::string& text) {
        test::set_input(text.c_str());
        test::capture out;
        inbground = 0;
        myecho = 0;
        framed_call([](void*) { cmd_tread(); }, nullptr);
        inbground = 1;
        return out.text();
    }
    // Reads one tree and returns its vector (all 11 entries), or an empty vector on an error.
    static vec tree_of(const std::string& text) {
        int before = trees_in_mem;
        tread(text);
        if (trees_in_mem != before + 1) return {};
        const int32_t* t = mem_tree[trees_in_mem - 1];
        return vec(t, t + nodz);
    }
    static std::string tag(int node) { return txtrmsg[node]; }
};

}  // namespace

TEST_F(Tread, TextsReadToCanonicalVectors) {
    struct {
        const char* text;
        vec tree;
    } cases[] = {
        {"(Alpha Beta Gamma);", {6, 0, 6, 6, 0, 0, 7, 0, 0, 0, 0}},
        {"(Alpha (Beta Gamma));", {6, 0, 7, 7, 0, 0, 8, 6, 0, 0, 0}},
        // the node met first climbing from the lowest taxon takes the lowest number
        {"((Gamma Delta) (Alpha Beta));", {7, 0, 7, 8, 8, 0, 9, 6, 6, 0, 0}},
        {"(Alpha (Beta (Gamma Delta)));", {6, 0, 7, 8, 8, 0, 9, 6, 7, 0, 0}},
        // the first "(" may be left out, closing parentheses are implied
        {"Alpha Beta Gamma;", {6, 0, 6, 6, 0, 0, 7, 0, 0, 0, 0}},
        {"(Alpha (Beta Gamma;", {6, 0, 7, 7, 0, 0, 8, 6, 0, 0, 0}},
        // redundant parentheses are repaired away
        {"((Alpha Beta Gamma));", {6, 0, 6, 6, 0, 0, 7, 0, 0, 0, 0}},
        {"(((Alpha)) (Beta ((Gamma) Delta)));", {6, 0, 7, 8, 8, 0, 9, 6, 7, 0, 0}},
        // items after the root's ")" hang from the root
        {"(Alpha Beta) Gamma);", {6, 0, 6, 6, 0, 0, 7, 0, 0, 0, 0}},
        // numbers and names mix; a multi-taxon item skips taxa already placed
        {"(0 (2 3) 5);", {6, 0, 7, 7, 0, 6, 8, 6, 0, 0, 0}},
        {"(Alpha Beta (Al... Gamma));", {6, 7, 6, 7, 0, 0, 8, 6, 0, 0, 0}},
        {"(Beta {0} Gamma);", {0, 0, 6, 6, 0, 0, 7, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(tree_of(std::string(c.text)), c.tree) << c.text;
}

TEST_F(Tread, WarningsOnlyForRealExcess) {
    EXPECT_EQ(tread("(Alpha (Beta Gamma;").find("excess"), std::string::npos);
    std::string once = tread("((Alpha Beta Gamma));");
    size_t first = once.find("excess/unbalanced");
    ASSERT_NE(first, std::string::npos) << once;
    EXPECT_EQ(once.find("excess/unbalanced", first + 1), std::string::npos) << once;
    std::string late = tread("(Alpha Beta) Gamma)) Delta);");
    first = late.find("excess/unbalanced");
    ASSERT_NE(first, std::string::npos) << late;
    EXPECT_EQ(late.find("excess/unbalanced", first + 1), std::string::npos) << late;
    EXPECT_EQ(vec(mem_tree[trees_in_mem - 1], mem_tree[trees_in_mem - 1] + 5),
              (vec{6, 0, 6, 6, 6}));
}

TEST_F(Tread, AbsentTaxaSentToTheBase) {
    send_to_base = 1;
    // the tree read hangs below a new node; the taxa not named hang from the root
    EXPECT_EQ(tree_of("(Alpha (Beta Gamma));"), (vec{7, 6, 8, 8, 6, 6, 9, 6, 7, 0, 0}));
    EXPECT_EQ(tree_of("(Alpha Alnus (Beta Gamma) Delta Epsilon);"),
              (vec{6, 6, 7, 7, 6, 6, 8, 6, 0, 0, 0}));
}

TEST_F(Tread, CopiesOfStoredSubtrees) {
    ASSERT_EQ(tree_of("(Alpha (Beta (Gamma Delta)));"), (vec{6, 0, 7, 8, 8, 0, 9, 6, 7, 0, 0}));
    // node 8 is (Gamma Delta), node 7 (Beta (Gamma Delta))
    EXPECT_EQ(tree_of("(Epsilon +0 8 Alnus);"), (vec{0, 6, 0, 7, 7, 6, 8, 6, 0, 0, 0}));
    EXPECT_EQ(tree_of("(Alnus (+0 7 Epsilon));"), (vec{0, 6, 7, 9, 9, 8, 10, 8, 6, 7, 0}));
    // a taxon copied hangs from the current node
    EXPECT_EQ(tree_of("(Alnus +0 3 Epsilon);"), (vec{0, 6, 0, 6, 0, 6, 7, 0, 0, 0, 0}));
    // a single copied taxon is one terminal, not a tree
    EXPECT_EQ(tree_of("(+0 3);"), vec{});
}

TEST_F(Tread, GroupsTitlesAndCounts) {
    tree_of("(Alpha Beta);");
    std::string out = tread("=2 'two trees\r' (Alpha Beta)*(Alpha Delta)*;");
    EXPECT_NE(out.find("'two trees'"), std::string::npos) << out;
    EXPECT_NE(out.find("2 trees read (trees 1-2) \n"), std::string::npos) << out;
    ASSERT_EQ(trees_in_mem, 3);
    EXPECT_FALSE(tree_in_group(0, 2));
    EXPECT_TRUE(tree_in_group(1, 2));
    EXPECT_TRUE(tree_in_group(2, 2));
    EXPECT_TRUE(tree_group_defined(2));
    EXPECT_STREQ(treegroupname[2], input_name());
    // ">" adds to the group without taking the others out
    tread(">2 (Beta Gamma);");
    EXPECT_TRUE(tree_in_group(1, 2));
    EXPECT_TRUE(tree_in_group(3, 2));
    EXPECT_EQ(vec(anx, anx + nodz), vec(mem_tree[3], mem_tree[3] + nodz));
    EXPECT_NE(tread("=32 (Alpha Beta);").find("Can store trees only as groups 0-31"),
              std::string::npos);
    // a title and ";" read nothing
    EXPECT_EQ(tread("'nothing';").find("trees read"), std::string::npos);
    EXPECT_EQ(trees_in_mem, 4);
}

TEST_F(Tread, AutomaticGroupsNamedAfterTheInput) {
    autotreegroups = 1;
    nextautotreegroup = 31;
    tread("(Alpha Beta)*(Beta Gamma);");
    EXPECT_TRUE(tree_in_group(0, 31));
    EXPECT_TRUE(tree_in_group(1, 31));
    EXPECT_EQ(nextautotreegroup, 0);
    tread("'titled' (Alpha Gamma);");
    EXPECT_TRUE(tree_in_group(2, 0));
    EXPECT_FALSE(tree_in_group(2, 31));
    EXPECT_STREQ(treegroupname[0], input_name());
}

TEST_F(Tread, FullBufferGrowsByAHundred) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "(Alpha Beta)*";
    text += "(Gamma Delta);";
    tread(text);
    EXPECT_EQ(trees_in_mem, 101);
    EXPECT_EQ(maxtrees, 200);
}

TEST_F(Tread, Refusals) {
    tree_of("(Alpha (Beta (Gamma Delta)));");
    struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"(Alpha Beta Alpha);", "Taxon 0 repeated"},
        {"(Alpha);", "A parenthetical tree must contain two or more terminals"},
        {"(Alpha | Beta);", "Unexpected character '|' in parenthetical tree"},
        {"(Alpha Beta Omega);", "Unidentified taxon name: Omega"},
        {"(Alpha + Beta);", "Must give tree number"},
        {"(Alpha +7 1);", "Tree number 7 ?"},
        {"(Alpha +0 );", "Must give node number"},
        {"(Alpha +0 11);", "No node 11 in tree 0"},
        {"(Alpha +0 5);", "No node 5 in tree 0"},
        {"(Gamma +0 8);",
         "Can't insert node 8 of tree 0:\n   node 8 contains taxon Gamma, already placed )"},
        {"(Alpha (() Beta));", "Sorry, couldn't fix excess of opening parentheses!"},
        {"(Alpha=a ((Beta=b ) Gamma));", "Note: error seems to be around terminal 2 (Beta)\n"},
        {"(Alpha=a ((Beta=b ) Gamma));",
         "Sorry, for reading trees with tags, parentheses *must* be balanced"},
        {"[&;", "Give ASCII number for tag separator"},
        // a tag on a node beyond the tree's room is read and dropped; the tree is refused
        {"((((((Alpha Beta)=x Gamma;",
         "Sorry, for reading trees with tags, parentheses *must* be balanced"},
    };
    for (const auto& c : cases) {
        int before = trees_in_mem;
        std::string out = tread(c.text);
        EXPECT_NE(out.find(c.message), std::string::npos) << c.text << "\n" << out;
        EXPECT_EQ(trees_in_mem, before) << c.text;
    }
    // trees read before the refused one stay stored
    int before = trees_in_mem;
    EXPECT_NE(tread("(Alpha Beta)*(Alpha Alpha);").find("Taxon 0 repeated"), std::string::npos);
    EXPECT_EQ(trees_in_mem, before + 1);
    // room for node numbers: 3 x 11 below 33, the root takes 6
    std::string deep(27, '(');
    EXPECT_EQ(tread(deep + "Alpha Beta;").find("too many"), std::string::npos);
    std::string deeper(28, '(');
    EXPECT_NE(tread(deeper + "Alpha Beta;")
                  .find("Parenthetical tree contains too many opening parents ... can't read it"),
              std::string::npos);
    // a copy checks the room before every node it makes
    EXPECT_NE(tread(std::string(26, '(') + "+0 7;").find("too many opening parents"),
              std::string::npos);
    EXPECT_EQ(tread(std::string(25, '(') + "+0 7;").find("too many opening parents"),
              std::string::npos);
}

TEST_F(Tread, NeedsData) {
    wipe_data();
    datatag = 0;
    EXPECT_NE(tread("(Alpha Beta);").find("Must read data first"), std::string::npos);
}

TEST_F(Tread, TagsGoToTheirNodes) {
    std::string out = tread("(Alpha=a (Beta=b Gamma)=x )=r;");
    EXPECT_NE(out.find("1 trees read (trees 0-0)"), std::string::npos) << out;
    ASSERT_EQ(txtdatin, 1);
    EXPECT_EQ(vec(txtr, txtr + nodz), (vec{6, 0, 7, 7, 0, 0, 8, 6, 0, 0, 0}));
    EXPECT_EQ(tag(0), "a");
    EXPECT_EQ(tag(2), "b");
    EXPECT_EQ(tag(3), "");
    EXPECT_EQ(tag(7), "x");
    EXPECT_EQ(tag(6), "r");
    EXPECT_EQ(txtrsz[6], 3);
    EXPECT_EQ(txtrsz[7], 2);
    EXPECT_EQ(lastax[6], 0);
    EXPECT_EQ(lastax[7], 2);
    EXPECT_EQ(std::string(globaltitle), std::string("Tree-tags from ") + input_name());
    // the texts follow their nodes through the renumbering
    tread("((Gamma=g Delta)=gd (Alpha Beta=b )=ab );");
    EXPECT_EQ(tag(7), "ab");
    EXPECT_EQ(tag(8), "gd");
    EXPECT_EQ(tag(0), "");
    EXPECT_EQ(tag(2), "b");
    EXPECT_EQ(tag(3), "g");
}

TEST_F(Tread, TagTextEnds) {
    // ")" right after a tag is text; the end of a tree is not
    tread("(Alpha=a) Beta);");
    EXPECT_EQ(tag(0), "a)");
    tread("(Alpha=a Beta)=r;");
    EXPECT_EQ(tag(6), "r");
    EXPECT_EQ(trees_in_mem, 2);
    tread("(Alpha=a Beta)=r*(Alpha Beta=q );");
    EXPECT_EQ(trees_in_mem, 4);
    EXPECT_EQ(tag(2), "q");
    EXPECT_EQ(tag(6), "");
    std::string longest(maxtxtsz - 1, 'z');
    tread("(Alpha=" + longest + " Beta);");
    EXPECT_EQ(tag(0), longest);
    std::string out = tread("(Alpha=" + longest + "z Beta);");
    EXPECT_NE(out.find("Tag text too long (max. 127 characters)"), std::string::npos) << out;
    EXPECT_EQ(trees_in_mem, 5);
}

TEST_F(Tread, TagModeOption) {
    struct {
        const char* text;
        int add;
        int separator;
        const char* shown;
    } cases[] = {
        {"[&0;", 1, 1, "add"},   {"[/;", 1, '/', "add"},     {"[;", 1, 0, "add"},
        {"[&45;", 1, 45, "add"}, {"] ;", 0, 0, "don't add"},
    };
    for (const auto& c : cases) {
        std::string out = tread(c.text);
        EXPECT_EQ(cattags, c.add) << c.text;
        EXPECT_EQ(cattagseparator, c.separator) << c.text;
        EXPECT_NE(out.find(std::string("When reading tags from parenthetical trees, ") + c.shown +
                           " them to existing tags \n"),
                  std::string::npos)
            << out;
    }
    EXPECT_EQ(trees_in_mem, 0);
}

TEST_F(Tread, TagsJoinedOnTheSameTree) {
    tread("(Alpha=a (Beta=b Gamma)=x )=r;");
    tread("[/;");
    tread("(Alpha=c (Beta Gamma=d )=y );");
    EXPECT_EQ(tag(0), "a/c");
    EXPECT_EQ(tag(2), "b/");
    EXPECT_EQ(tag(3), "/d");
    EXPECT_EQ(tag(7), "x/y");
    EXPECT_EQ(tag(6), "r/");
    EXPECT_EQ(tag(1), "");  // Alnus is not in the tag tree
    tread("[&0;");
    tread("(Alpha=e (Beta Gamma));");
    EXPECT_EQ(tag(0), "a/ce");
    // a joined text must stay below the limit
    tread("]");
    tread("(Alpha=" + std::string(100, 'o') + " (Beta=b Gamma));");
    tread("[&0;");
    std::string out = tread("(Alpha=" + std::string(26, 'n') + " (Beta=b Gamma));");
    EXPECT_EQ(out.find("too long"), std::string::npos) << out;
    EXPECT_EQ(tag(0).size(), 126u);
    EXPECT_EQ(tag(2), "bb");
    tread("]");
    tread("(Alpha=" + std::string(100, 'o') + " (Beta=b Gamma));");
    tread("[&0;");
    out = tread("(Alpha=" + std::string(27, 'n') + " (Beta=c Gamma));");
    EXPECT_NE(out.find("Sorry, concatenated tags are too long (change max. with \"taxname+\")"),
              std::string::npos)
        << out;
    // the row that failed and those after it hold only the texts just read
    EXPECT_EQ(tag(0), std::string(27, 'n'));
    EXPECT_EQ(tag(2), "c");
}

TEST_F(Tread, TagsJoinedByGroupsOnAnotherTree) {
    tread("(Alpha=a ((Beta=b Gamma)=x Delta)=w )=r;");
    tread("[+;");
    // groups (Beta Gamma) and the root match; (Alpha Delta) has no match and its label is lost
    tread("((Alpha Delta)=ad (Gamma Beta=q )=y )=s;");
    ASSERT_EQ(vec(txtr, txtr + 9), (vec{6, 0, 7, 7, 8, 0, 9, 8, 6}));
    EXPECT_EQ(tag(0), "a+");
    EXPECT_EQ(tag(2), "b+q");
    EXPECT_EQ(tag(3), "+");
    EXPECT_EQ(tag(4), "+");
    EXPECT_EQ(tag(7), "x+y");
    EXPECT_EQ(tag(8), "w+");
    EXPECT_EQ(tag(6), "r+s");
    // unshared taxa are ignored: (Gamma Beta Epsilon) is (Beta Gamma), and so is
    // ((Beta Gamma) Delta) without Delta
    tread("(Alpha (Gamma Beta Epsilon)=z );");
    EXPECT_EQ(tag(7), "x+y+z");
    EXPECT_EQ(tag(8), "w++z");
    EXPECT_EQ(tag(6), "r+s+");
    EXPECT_EQ(tag(5), "");
}

TEST_F(Tread, RerootTagTree) {
    // ((Alpha Alnus)=u ((Beta Gamma)=v Delta)=w)=R: nodes u 7, v 8, w 9
    tread("((Alpha Alnus)=u ((Beta Gamma)=v Delta)=w )=R;");
    ASSERT_EQ(vec(txtr, txtr + 10), (vec{7, 7, 8, 8, 9, 0, 10, 6, 9, 6}));
    test::capture out;
    reroot_tag_tree(2);
    EXPECT_NE(out.text().find("Re-rooted tag-tree on Beta \n"), std::string::npos) << out.text();
    // (Beta (Gamma (Delta (Alpha Alnus)))): the branch of v is now above the node that holds
    // Delta, u stays with (Alpha Alnus), and the node beside Beta carries nothing
    ASSERT_EQ(vec(txtr, txtr + 10), (vec{7, 7, 6, 9, 8, 0, 10, 8, 9, 6}));
    EXPECT_EQ(tag(7), "u");
    EXPECT_EQ(tag(8), "v");
    EXPECT_EQ(tag(9), "");
    EXPECT_EQ(tag(6), "R");
    EXPECT_EQ(tag(2), "");
    EXPECT_EQ(txtrsz[8], 3);
    EXPECT_EQ(txtrsz[9], 4);
    EXPECT_EQ(lastax[8], 0);
    EXPECT_EQ(lastax[6], 0);
}

TEST_F(Tread, RerootTagTreeWithThreeRootChildren) {
    // root children Epsilon, (Alpha Alnus)=u 7 and ((Beta Gamma)=v 8 Delta)=w 9
    tread("((Alpha Alnus)=u ((Beta Gamma)=v Delta)=w Epsilon=e )=R;");
    test::capture out;
    reroot_tag_tree(8);
    EXPECT_NE(out.text().find("Re-rooted tag-tree on node 8 \n"), std::string::npos);
    // ((Beta Gamma) (Delta ((Alpha Alnus) Epsilon))): the old root stands as the node of
    // (Alpha Alnus) and Epsilon, and carries w, the branch it shares with Delta's node
    ASSERT_EQ(vec(txtr, txtr + nodz), (vec{7, 7, 10, 10, 9, 8, 11, 8, 9, 6, 6}));
    EXPECT_EQ(tag(7), "u");
    EXPECT_EQ(tag(8), "w");
    EXPECT_EQ(tag(9), "");
    EXPECT_EQ(tag(10), "v");
    EXPECT_EQ(tag(5), "e");
    EXPECT_EQ(tag(6), "R");
    EXPECT_EQ(txtrsz[8], 3);
    EXPECT_EQ(lastax[10], 2);
}

TEST_F(Tread, RerootTagTreeRefusals) {
    struct {
        int node;
        const char* message;
    } cases[] = {
        {2, "No tags to reroot... \n"},
    };
    for (const auto& c : cases) {
        test::capture out;
        reroot_tag_tree(c.node);
        EXPECT_EQ(out.text(), c.message);
    }
    tread("((Alpha Alnus)=u (Beta Gamma)=v )=R;");
    vec before(txtr, txtr + nodz);
    {
        test::capture out;
        reroot_tag_tree(4);
        EXPECT_EQ(out.text(), "Tag-tree does not include taxon Delta and can't be rerooted \n");
    }
    {
        test::capture out;
        reroot_tag_tree(9);
        EXPECT_EQ(out.text(), "Tag-tree does not have a node 9 and can't be rerooted \n");
    }
    {
        test::capture out;
        reroot_tag_tree(6);
        EXPECT_EQ(out.text(), "");
    }
    EXPECT_EQ(vec(txtr, txtr + nodz), before);
    // a taxon already beside the root: nothing moves, but its internal sister is emptied
    test::capture out;
    reroot_tag_tree(7);
    EXPECT_EQ(vec(txtr, txtr + nodz), before);
    EXPECT_EQ(tag(8), "");
    EXPECT_EQ(tag(7), "u");
}

TEST_F(Tread, GroupMatches) {
    tree_of("(Alpha (Alnus (Beta Gamma)) (Delta Epsilon));");
    tree_of("((Alpha Alnus) (Beta Gamma) (Delta Epsilon));");
    tree_of("(Alpha (Alnus (Beta Gamma)) Delta);");
    std::vector<int32_t> corr(static_cast<size_t>(nodz));
    // a tree against itself: every node is its own correspondent
    show_group_matches(mem_tree[0], mem_tree[0], corr.data(), nullptr, 0);
    for (int i = 0; i < mem_tree[0][nt]; ++i) EXPECT_EQ(corr[i], i) << i;
    {
        // drawn, every node carries its correspondent and none an "X"
        test::capture out;
        show_group_matches(mem_tree[0], mem_tree[0], corr.data(), nullptr, 1);
        for (int i = 0; i < mem_tree[0][nt]; ++i)
            EXPECT_EQ(std::string(nodmsg[i]), std::to_string(i));
        EXPECT_EQ(out.text().find('X'), std::string::npos) << out.text();
    }
    // tree 0: 7 (Alnus (Beta Gamma)), 8 (Beta Gamma), 9 (Delta Epsilon); tree 1: 7 (Alpha
    // Alnus), 8 (Beta Gamma), 9 (Delta Epsilon)
    show_group_matches(mem_tree[0], mem_tree[1], corr.data(), nullptr, 0);
    EXPECT_EQ(vec(corr.begin(), corr.begin() + 10), (vec{0, 1, 2, 3, 4, 5, 6, -1, 8, 9}));
    // Epsilon missing from tree 2: with it excluded, (Alnus (Beta Gamma)) and the root match
    std::vector<int8_t> excl(static_cast<size_t>(nt), 0);
    excl[5] = 1;
    show_group_matches(mem_tree[2], mem_tree[0], corr.data(), excl.data(), 0);
    EXPECT_EQ(vec(corr.begin(), corr.begin() + 10), (vec{0, 1, 2, 3, 4, -1, 6, 7, 8, 4}));
    // without the list the root and (Delta Epsilon) find nothing
    show_group_matches(mem_tree[2], mem_tree[0], corr.data(), nullptr, 0);
    EXPECT_EQ(vec(corr.begin(), corr.begin() + 10), (vec{0, 1, 2, 3, 4, -1, -1, 7, 8, -1}));
    test::capture out;
    show_group_matches(mem_tree[2], mem_tree[0], corr.data(), nullptr, 1);
    EXPECT_EQ(std::string(nodmsg[5]), "X");  // Epsilon is not in the source
    EXPECT_EQ(std::string(nodmsg[6]), "X");
    EXPECT_EQ(std::string(nodmsg[7]), "7");
    EXPECT_EQ(std::string(nodmsg[4]), "4");
}

TEST_F(Tread, TaxonExclusion) {
    tree_of("(Alpha Beta Gamma);");
    tree_of("(Alpha Alnus Beta Gamma Delta Epsilon);");
    std::vector<int8_t> excl = {0, -1, 0, 0, 0, 0};
    prepare_taxon_exclusion(nullptr, excl.data(), mem_tree, 2);
    EXPECT_EQ(excl, (std::vector<int8_t>{0, 2, 0, 0, 2, 2}));
    EXPECT_EQ(gs_alltaxa, 3);
    std::vector<int8_t> flags = {0, 1};

    excl = {1, 0, 0, 0, 0, 0};
    prepare_taxon_exclusion(flags.data(), excl.data(), mem_tree, 2);
    EXPECT_EQ(gs_alltaxa, 5);
    excl = {1, 1, 1, 1, 1, 0};
    test::set_input(";");
    test::capture out;
    inbground = 0;
    myecho = 0;
    struct call {
        int8_t* flags;
        int8_t* excl;
    } args{flags.data(), excl.data()};
    int done = framed_call(
        [](void* p) {
            auto* a = static_cast<call*>(p);
            prepare_taxon_exclusion(a->flags, a->excl, mem_tree, 2);
        },
        &args);
    inbground = 1;
    EXPECT_EQ(done, 0);
    EXPECT_NE(out.text().find("consensus of 1 taxa?"), std::string::npos) << out.text();
}
