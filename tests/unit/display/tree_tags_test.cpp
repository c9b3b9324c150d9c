// Tree tags collected from drawings. Plan: the separators of appended texts (slash, none, a
// chosen character, a backslash for multi-line tags, also before an empty tag); a text that
// would overflow a tag is refused and leaves it whole; the parenthetical form of the tag tree;
// the line-count tests of labels and tags; the title of the collected drawings grows up to its
// limit and then only notes that more were added.
#include "data/data.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "test_support.h"
#include "trees/tree_tags.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

using namespace zem;

namespace {

class TreeTags : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        warning = 0;
        report_status = 0;
        test::xread("1 4\nA 0\nB 0\nC 1\nD 1\n;");
    }
    void TearDown() override {
        new_line_for_tags = 0;
        cattagseparator = 0;
        store_treemsg = 0;
        if (datonlytag) wipe_data();
    }
    // ((A B) (C D)): root 4, (A B) 5, (C D) 6.
    static void set_tag_tree() {
        const int32_t tree[] = {5, 5, 6, 6, 7, 4, 4};
        for (int v = 0; v < 7; ++v) txtr[v] = tree[v];
        recompute_tag_sizes();
        txtdatin = 1;
    }
};

TEST_F(TreeTags, AppendedTextsTakeTheSeparatorInForce) {
    set_tag_tree();
    struct row {
        int separator;
        int multi_line;
        const char* expected;
    };
    const row rows[] = {{0, 0, "a/b"}, {1, 0, "ab"}, {'+', 0, "a+b"}, {0, 1, "a\\b"}};
    for (const row& r : rows) {
        cattagseparator = r.separator;
        new_line_for_tags = r.multi_line;
        std::strcpy(txtrmsg[5], "a");
        append_tag_text(5, "b");
        EXPECT_STREQ(txtrmsg[5], r.expected);
    }
    cattagseparator = 0;
    new_line_for_tags = 0;
    txtrmsg[2][0] = 0;
    append_tag_text(2, "x");
    EXPECT_STREQ(txtrmsg[2], "/x");
    append_tag_text(2, txtrmsg[2]);
    EXPECT_STREQ(txtrmsg[2], "/x");
}

TEST_F(TreeTags, AFullTagRefusesMoreText) {
    set_tag_tree();
    std::string full(static_cast<size_t>(maxtxtsz - 3), 'm');
    std::strcpy(txtrmsg[1], full.c_str());
    append_tag_text(1, "n");  // maxtxtsz - 1 characters: the most a tag holds
    EXPECT_EQ(std::strlen(txtrmsg[1]), static_cast<size_t>(maxtxtsz - 1));
    test::capture out;
    inbground = 0;  // the error unwinds to the frame instead of ending the process
    EXPECT_EQ(framed_call([](void*) { append_tag_text(1, "o"); }, nullptr), 0);
    inbground = 1;
    EXPECT_EQ(std::strlen(txtrmsg[1]), static_cast<size_t>(maxtxtsz - 1));
    EXPECT_NE(out.text().find("Cannot add more text to tree"), std::string::npos);
}

TEST_F(TreeTags, ParentheticalFormAndLineCounts) {
    set_tag_tree();
    {
        test::capture out;
        print_tag_tree(nt);
        end_output_line();
        EXPECT_EQ(out.text(), "((0 1 )(2 3 ))");
    }
    for (int v = 0; v < 7; ++v) std::strcpy(txtrmsg[v], "one\\two");
    new_line_for_tags = 0;
    EXPECT_EQ(tags_differ_in_line_count(txtr), 0);
    new_line_for_tags = 1;
    EXPECT_EQ(tags_differ_in_line_count(txtr), 0);
    std::strcpy(txtrmsg[5], "one");
    EXPECT_EQ(tags_differ_in_line_count(txtr), 1);
    clear_node_labels();
    EXPECT_EQ(labels_differ_in_line_count(txtr), 0);
    std::strcpy(nodmsg[2], "a\\b");
    EXPECT_EQ(labels_differ_in_line_count(txtr), 1);
}

TEST_F(TreeTags, CollectedTitlesStopShortOfTheTitleBuffer) {
    // Titles of 100 characters: four fit whole (403 characters), then each drawing adds
    // "/ (etc.)" while the title is shorter than 503 characters, and later ones add nothing.
    const int32_t tree[] = {5, 5, 6, 6, 7, 4, 4};
    clear_tree_tags();
    clear_node_labels();
    store_treemsg = 1;
    std::string title(100, 'T');
    std::snprintf(treetitle, sizeof treetitle, "%s", title.c_str());
    const size_t lengths[] = {100, 201, 302, 403, 411, 419};
    for (size_t length : lengths) {
        draw_tree(tree, nt);
        EXPECT_EQ(std::strlen(globaltitle), length);
    }
    for (int i = 0; i < 20; ++i) draw_tree(tree, nt);
    std::string all = globaltitle;
    EXPECT_EQ(all.size(), 507u);
    EXPECT_EQ(all.substr(0, 201), title + "/" + title);
    EXPECT_EQ(all.substr(all.size() - 16), "/ (etc.)/ (etc.)");
    // Every tag took one empty label per drawing, joined by the separator.
    EXPECT_EQ(std::strlen(txtrmsg[5]), 25u);
}

}  // namespace
