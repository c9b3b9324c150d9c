// Text tree drawings. Plan: the worked drawings (numbered labels in plain characters, the
// same tree in line-drawing bytes, a shrunk group, the symmetric form, two terminals, a
// four-way polytomy, the narrow form, multi-line tags) each compared byte for byte; a label
// widens its own subtree's rows and nothing else; zooms to a label, to a terminal, to a number
// and to nothing; heavy-first order; names cut on output; a wrong node count; nothing printed
// while tags are being collected; "naked" and "lintrees".
#include "data/data.h"
#include "data/matrix_reader.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "test_support.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace zem;

namespace {

// The expected drawings are written with box glyphs; the program writes code page 437 bytes.
std::string cp437(const std::string& text) {
    static const std::pair<const char*, const char*> glyphs[] = {
        {"│", "\xB3"}, {"├", "\xC3"}, {"└", "\xC0"}, {"┌", "\xDA"},
        {"┤", "\xB4"}, {"─", "\xC4"}, {"┴", "\xC1"}, {"┼", "\xC5"}};
    std::string out = text;
    for (auto [glyph, byte] : glyphs)
        for (size_t at = out.find(glyph); at != std::string::npos; at = out.find(glyph, at))
            out.replace(at, std::strlen(glyph), byte);
    return out;
}

class Drawing : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        warning = 0;
        report_status = 0;
        saved_lines = linux_trees;
        saved_naked = nakedtree;
    }
    void TearDown() override {
        linux_trees = saved_lines;
        nakedtree = saved_naked;
        narrow_tree = dotruesymtrees = heavy_first = 0;
        new_line_for_tags = max_multline_tag_width = store_treemsg = 0;
        max_namesize_on_output = 0;
        start_zooming[0] = 0;
        have_some_shrinks = 0;
        if (datonlytag) wipe_data();
    }

    // A data set of n taxa named A, B, C, ... (or by the names given).
    static void load_taxa(int n, const std::vector<std::string>& names = {}) {
        std::string text = "1 " + std::to_string(n) + "\n";
        for (int t = 0; t < n; ++t)
            text +=
                (names.empty() ? std::string(1, static_cast<char>('A' + t)) : names[t]) + " 0\n";
        text += ";";
        test::xread(text);
    }

    // A tree written with taxon letters, e.g. "((A B) (C D))": the root is node nt and the
    // other internal nodes are numbered in the order their parentheses open.
    static std::vector<int32_t> tree_of(const char* text) {
        std::vector<int32_t> tree(static_cast<size_t>(nodz), 0);
        std::vector<int> open;
        int next = nt;
        for (const char* p = text; *p; ++p) {
            if (*p == '(') {
                int v = next++;
                if (!open.empty()) tree[v] = open.back();
                open.push_back(v);
            } else if (*p == ')') {
                open.pop_back();
            } else if (*p >= 'A' && *p <= 'Z') {
                tree[*p - 'A'] = open.back();
            }
        }
        tree[nt] = next;
        return tree;
    }

    static void label(int node, const char* text) { std::strcpy(nodmsg[node], text); }
    // A shrink group in a slot, defined and on, of the taxa whose bits are set.
    static shrink_group_rec& shrink_group(int slot, uint32_t taxa, const char* name) {
        shrink_group_rec& g = tshrink[slot];
        g.taxa[0] = taxa;
        std::strcpy(g.name, name);
        g.size = std::popcount(taxa);
        g.on = g.defined = 1;
        ++have_some_shrinks;
        return g;
    }
    static void label_internal_nodes_with_numbers() {
        for (int v = nt; v < nodz; ++v) std::snprintf(nodmsg[v], 16, "%i", v);
    }

    static std::string draw(const std::vector<int32_t>& tree, int node = -1) {
        std::snprintf(treetitle, sizeof treetitle, "Tree 0:");
        test::capture out;
        draw_tree(tree.data(), node < 0 ? nt : node);
        return out.text();
    }
    static std::string titled(const std::string& drawing) { return " \nTree 0: \n" + drawing; }

    unsigned char saved_lines = 1, saved_naked = 1;
};

TEST_F(Drawing, NumberedLabelsInPlainCharacters) {
    load_taxa(6);
    clear_node_labels();
    label_internal_nodes_with_numbers();
    EXPECT_EQ(draw(tree_of("((A B) (C (D (E F))))")), titled("        ,-- B\n"
                                                             "    ,--7--- A\n"
                                                             "|--6|   ,-- C\n"
                                                             "    `--8|   ,-- D\n"
                                                             "        `--9|    ,-- F\n"
                                                             "            `--10--- E\n"));
}

TEST_F(Drawing, BoxCharactersAndAShrunkGroup) {
    load_taxa(6);
    clear_node_labels();
    linux_trees = 0;
    auto tree = tree_of("((A B) (C (D (E F))))");
    const std::string full = titled(cp437("      ┌── B\n"
                                          "   ┌──┴── A\n"
                                          "├──┤  ┌── C\n"
                                          "   └──┤  ┌── D\n"
                                          "      └──┤  ┌── F\n"
                                          "         └──┴── E\n"));
    EXPECT_EQ(draw(tree), full);
    // The group {D, E, F} shrunk under the name Grp1 takes one row.
    shrink_group_rec& g = shrink_group(2, 1u << 3 | 1u << 4 | 1u << 5, "Grp1");
    EXPECT_EQ(draw(tree), titled(cp437("      ┌── B\n"
                                       "   ┌──┴── A\n"
                                       "├──┤  ┌── C\n"
                                       "   └──┴────>>> Grp1\n")));
    EXPECT_EQ(shrinkthenod[9], 2);
    // A group of every taxon would be the root's: the root never shows a group.
    shrink_group_rec& all = shrink_group(0, 0x3Fu, "All");
    EXPECT_EQ(draw(tree), titled(cp437("      ┌── B\n"
                                       "   ┌──┴── A\n"
                                       "├──┤  ┌── C\n"
                                       "   └──┴────>>> Grp1\n")));
    EXPECT_EQ(shrinkthenod[nt], -1);
    all.defined = all.on = 0;
    have_some_shrinks = 1;
    // Switched off, or of another size, the group is drawn in full.
    g.on = 0;
    EXPECT_EQ(draw(tree), full);
    g.on = 1;
    g.size = 4;
    EXPECT_EQ(draw(tree), full);
    EXPECT_EQ(shrinkthenod[9], -1);
}

TEST_F(Drawing, SymmetricAndNormalFormsOfTheSameTree) {
    load_taxa(4);
    clear_node_labels();
    auto tree = tree_of("((A B) (C D))");
    dotruesymtrees = 1;
    EXPECT_EQ(draw(tree), titled("       \n"
                                 "      ,-- D\n"
                                 "   ,--| \n"
                                 "   |  `-- C\n"
                                 "|--|   \n"
                                 "   |  ,-- B\n"
                                 "   `--| \n"
                                 "      `-- A\n"));
    dotruesymtrees = 0;
    EXPECT_EQ(draw(tree), titled("      ,-- D\n"
                                 "   ,----- C\n"
                                 "|--|  ,-- B\n"
                                 "   `----- A\n"));
}

TEST_F(Drawing, SymmetricFormWithLabelsAndAMiddleChild) {
    // Worked by hand from the half-line rules: the root's children are B, A and the group
    // (C D) labelled x; A is a middle child off the root's row, so its first half-line is a
    // vertical and its name follows on the second; C, the last child on its parent's row,
    // starts with a tee to the left.
    load_taxa(4);
    clear_node_labels();
    label(5, "x");
    dotruesymtrees = 1;
    EXPECT_EQ(draw(tree_of("(A B (C D))")), titled("    \n"
                                                   "   ,-- B\n"
                                                   "   | \n"
                                                   "   |-- A\n"
                                                   "|--|    \n"
                                                   "   |   ,-- D\n"
                                                   "   `--x| \n"
                                                   "       `-- C\n"));
}

TEST_F(Drawing, SmallTreesAndTheNarrowForm) {
    load_taxa(4);
    clear_node_labels();
    EXPECT_EQ(draw(tree_of("(A B)")), titled("   ,-- B\n"
                                             "|----- A\n"));
    EXPECT_EQ(draw(tree_of("(A B C D)")), titled("   ,-- D\n"
                                                 "   |-- C\n"
                                                 "|--+-- B\n"
                                                 "   `-- A\n"));
    load_taxa(6);
    clear_node_labels();
    linux_trees = 0;
    narrow_tree = 1;
    EXPECT_EQ(draw(tree_of("(A (B (C (D (E F)))))")), titled(cp437(" ┌─ A\n"
                                                                   "├┤┌─ B\n"
                                                                   " └┤┌─ C\n"
                                                                   "  └┤┌─ D\n"
                                                                   "   └┤┌─ F\n"
                                                                   "    └┴─ E\n")));
}

TEST_F(Drawing, ALabelWidensOnlyItsOwnSubtree) {
    // The group (A (B C)), drawn first, has its own row in the middle of its rows: its
    // label's width must reach the row of B below it too, and none of the rows of its
    // larger sister (D (E (F G))).
    load_taxa(7);
    clear_node_labels();
    auto tree = tree_of("((A (B C)) (D (E (F G))))");
    EXPECT_EQ(draw(tree), titled("      ,-- A\n"
                                 "   ,--|  ,-- C\n"
                                 "   |  `----- B\n"
                                 "|--|  ,-- D\n"
                                 "   `--|  ,-- E\n"
                                 "      `--|  ,-- G\n"
                                 "         `----- F\n"));
    label(8, "LONG");
    EXPECT_EQ(draw(tree), titled("          ,-- A\n"
                                 "   ,--LONG|  ,-- C\n"
                                 "   |      `----- B\n"
                                 "|--|  ,-- D\n"
                                 "   `--|  ,-- E\n"
                                 "      `--|  ,-- G\n"
                                 "         `----- F\n"));
}

TEST_F(Drawing, MultiLineTags) {
    load_taxa(4);
    clear_node_labels();
    linux_trees = 0;
    new_line_for_tags = 1;
    label(4, "root");
    label(5, "x\\yy\\zzz");
    label(6, "ab");
    EXPECT_EQ(draw(tree_of("(A (B (C D)))")), titled(cp437("       ┌── A\n"
                                                           "├──root┤     ┌── B\n"
                                                           "       └──x──┤    ┌── D\n"
                                                           "          yy └──ab┴── C\n"
                                                           "          zzz       \n")));
    EXPECT_EQ(count_tag_lines("x\\yy\\zzz"), 3);
    EXPECT_EQ(count_tag_lines(""), 1);
    EXPECT_EQ(count_tag_lines("ab\\  "), 1);
    EXPECT_EQ(count_tag_lines("ab\\ \\cd"), 3);
    EXPECT_EQ(tag_width("x\\yy\\zzz"), 3);
    EXPECT_EQ(tag_width("abcd"), 4);
}

TEST_F(Drawing, MultiLineTagsOfATerminal) {
    // A terminal whose first line fills its width gets one horizontal more; its second line
    // repeats the row.
    load_taxa(4);
    clear_node_labels();
    new_line_for_tags = 1;
    label(0, "p\\q");
    EXPECT_EQ(draw(tree_of("(A B C)")), titled("   ,-- C\n"
                                               "|--+-- B\n"
                                               "   `--p- A\n"
                                               "      q \n"));
    max_multline_tag_width = 1;
    label(1, "long");
    EXPECT_EQ(draw(tree_of("(A B C)")), titled("   ,-- C\n"
                                               "|--+--l- B\n"
                                               "   `--p- A\n"
                                               "      q \n"));
}

TEST_F(Drawing, MultiLineTagsBelowAFirstChild) {
    // The first child stays current until its subtree ends: a vertical below its corner,
    // a tee to the left on the root's row (the root has printed one line), and the root's
    // second line on the next row.
    load_taxa(8);
    clear_node_labels();
    new_line_for_tags = 1;
    label(8, "r\\s");
    EXPECT_EQ(draw(tree_of("((A (B (C D))) (E (F (G H))))")), titled("       ,-- E\n"
                                                                     "    ,--|  ,-- F\n"
                                                                     "    |  `--|  ,-- H\n"
                                                                     "|--r|     `----- G\n"
                                                                     "   s|  ,-- A\n"
                                                                     "    `--|  ,-- B\n"
                                                                     "       `--|  ,-- D\n"
                                                                     "          `----- C\n"));
}

TEST_F(Drawing, Zooms) {
    load_taxa(6);
    clear_node_labels();
    auto tree = tree_of("((A B) (C (D (E F))))");
    label(9, "Clade");
    std::strcpy(start_zooming, "clad");
    EXPECT_EQ(draw(tree), titled("        ,-- D\n"
                                 "|--Clade|  ,-- F\n"
                                 "        `----- E\n"));
    std::strcpy(start_zooming, "8");
    EXPECT_EQ(draw(tree), titled("   ,-- C\n"
                                 "|--|       ,-- D\n"
                                 "   `--Clade|  ,-- F\n"
                                 "           `----- E\n"));
    std::strcpy(start_zooming, "e");
    EXPECT_EQ(draw(tree), titled("|-- E\n"));
    // A zoom to a shrunk group draws its one row, in the symmetric form too.
    shrink_group_rec& g = shrink_group(0, 1u << 4 | 1u << 5, "EF");
    std::strcpy(start_zooming, "10");
    EXPECT_EQ(draw(tree), titled("|---->>> EF\n"));
    dotruesymtrees = 1;
    EXPECT_EQ(draw(tree), titled("|---->>> EF\n"));
    dotruesymtrees = 0;
    g.defined = g.on = 0;
    have_some_shrinks = 0;
    // Node 11 is not in the tree: the whole tree, silently.
    std::strcpy(start_zooming, "11");
    EXPECT_EQ(draw(tree).substr(0, 10), " \nTree 0: ");
    std::strcpy(start_zooming, "Nothing");
    std::string whole = draw(tree);
    EXPECT_EQ(whole.substr(0, whole.find("Tree 0:")),
              "N.B.: a zoom to branch labeled \"Nothing\" requested, but no\n"
              "      such branch exists; showing whole tree\n \n");
    EXPECT_NE(whole.find("|--|  ,-- C"), std::string::npos);
}

TEST_F(Drawing, HeavyFirstAndCountTerminals) {
    load_taxa(6);
    clear_node_labels();
    auto tree = tree_of("(A (B C) (D E F))");
    EXPECT_EQ(draw(tree), titled("   ,-- A\n"
                                 "   |  ,-- C\n"
                                 "|--+----- B\n"
                                 "   |  ,-- F\n"
                                 "   `--+-- E\n"
                                 "      `-- D\n"));
    heavy_first = 1;
    EXPECT_EQ(draw(tree), titled("      ,-- C\n"
                                 "   ,----- B\n"
                                 "   |-- A\n"
                                 "|--|  ,-- F\n"
                                 "   `--+-- E\n"
                                 "      `-- D\n"));
    // Without heavy_first the children lists are by increasing size, equal ones keeping the
    // order of their highest terminals; lineof holds each child's previous sister.
    heavy_first = 0;
    anc_to_lefsis(tree.data());
    count_terminals(tree.data());
    EXPECT_EQ(taxnum[6], 6);
    EXPECT_EQ(taxnum[7], 2);
    EXPECT_EQ(taxnum[8], 3);
    EXPECT_EQ(lef[6], 0);
    EXPECT_EQ(sis[0], 7);
    EXPECT_EQ(sis[7], 8);
    EXPECT_EQ(lineof[0], 6);
    EXPECT_EQ(lineof[7], 0);
    EXPECT_EQ(lineof[8], 7);
}

TEST_F(Drawing, RowsWiderThanAnOutputLine) {
    // A pectinate tree of 400 taxa with every internal node labelled: the deepest rows are
    // close to 2,800 characters, more than the output path holds in one line.
    std::vector<std::string> names;
    for (int t = 0; t < 400; ++t) names.push_back("t" + std::to_string(t));
    load_taxa(400, names);
    clear_node_labels();
    std::vector<int32_t> tree(static_cast<size_t>(nodz), 0);
    for (int t = 0; t < nt - 1; ++t) tree[t] = nt + t;  // t hangs from the t-th comb node
    tree[nt - 1] = 2 * nt - 2;
    for (int v = nt + 1; v < 2 * nt - 1; ++v) tree[v] = v - 1;
    tree[nt] = 2 * nt - 1;
    for (int v = nt; v < nodz; ++v) label(v, "abcd");
    std::string text = draw(tree);
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    EXPECT_EQ(lines, 402u);
    std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
    EXPECT_EQ(last, std::string(7 * 398, ' ') + "`--abcd--- t398\n");
}

TEST_F(Drawing, NamesCutOnOutput) {
    load_taxa(4, {"Homo_sapiens____Hominidae", "Pan@troglodytes", "C", "D"});
    clear_node_labels();
    max_namesize_on_output = 3;
    auto tree = tree_of("(A B)");
    EXPECT_EQ(draw(tree), titled("   ,-- Pan\n"
                                 "|----- Hom\n"));
    EXPECT_STREQ(taxname[0], "Homo_sapiens____Hominidae");
    EXPECT_STREQ(taxon_name_out(0), "Hom");
    max_namesize_on_output = -1;
    EXPECT_EQ(draw(tree), titled("   ,-- Pan \n"
                                 "|----- Homo_sapiens \n"));
    EXPECT_STREQ(taxon_name_out(0), "Homo_sapiens");
    EXPECT_STREQ(taxon_name_out(1), "Pan");
    max_namesize_on_output = 0;
    EXPECT_STREQ(taxon_name_out(1), "Pan@troglodytes");
}

TEST_F(Drawing, AWrongNodeCountEndsTheCommand) {
    load_taxa(4);
    clear_node_labels();
    auto tree = tree_of("(A (B C))");
    tree[4] = 5;  // node 5 is in use, but the count leaves it out
    std::snprintf(treetitle, sizeof treetitle, "T");
    test::capture out;
    int was_background = inbground;
    inbground = 0;
    int finished =
        framed_call([](void* t) { draw_tree(static_cast<int32_t*>(t), nt); }, tree.data());
    inbground = was_background;
    EXPECT_EQ(finished, 0);
    EXPECT_NE(out.text().find("\n\n\aCannot print message for node 5"), std::string::npos);
}

TEST_F(Drawing, NothingPrintedWhileTagsAreCollected) {
    load_taxa(4);
    clear_node_labels();
    store_treemsg = 1;
    EXPECT_EQ(draw(tree_of("(A (B C))")), "");
}

TEST_F(Drawing, EmptyTitle) {
    load_taxa(4);
    clear_node_labels();
    treetitle[0] = 0;
    test::capture out;
    auto tree = tree_of("(A B)");
    draw_tree(tree.data(), nt);
    EXPECT_EQ(out.text(), " \n \n   ,-- B\n|----- A\n");
}

TEST_F(Drawing, NakedAndLintreesSwitches) {
    struct Case {
        const char* input;
        void (*command)();
        const char* printed;
        int naked, narrow, lines;
    } cases[] = {
        {"= ;", cmd_naked, "Naked is ON \n", 1, 0, 1},
        {"- ;", cmd_naked, "Naked is OFF \n", 0, 0, 1},
        {"/ ;", cmd_naked, "", 0, 0, 1},
        {"] ;", cmd_naked, "Drawing trees in narrow format \n", 0, 1, 1},
        {"[ ;", cmd_naked, "Drawing trees in default (wide) format \n", 0, 0, 1},
        {"- ;", cmd_lintrees, "LINUX trees is OFF \n", 0, 0, 0},
        {"/ ;", cmd_lintrees, "", 0, 0, 0},
        {"= ;", cmd_lintrees, "LINUX trees is ON \n", 0, 0, 1},
    };
    report_status = 1;
    for (const Case& c : cases) {
        test::set_input(c.input);
        test::capture out;
        c.command();
        EXPECT_EQ(out.text(), c.printed) << c.input;
        EXPECT_EQ(nakedtree, c.naked) << c.input;
        EXPECT_EQ(narrow_tree, c.narrow) << c.input;
        EXPECT_EQ(linux_trees, c.lines) << c.input;
        EXPECT_EQ(peek_nonblank(), c.input[0] == '/' ? '/' : ';') << c.input;
    }
    report_status = 0;
}

}  // namespace
