// The parenthetical writers of exported files. Plan: names that the readers would split
// (quotes, parentheses, commas, colons, blanks, brackets, a leading digit) are quoted with a
// quote doubled; trees are written by number or by name with terminals before inner children;
// the tag tree is written with its tags as comments, labels or branch lengths; and random trees
// written with odd names, or by number, read back through the Newick reader as the same trees.
#include "data/data.h"
#include "data/matrix_reader.h"
#include "display/display.h"
#include "interp/cmdfiles.h"
#include "interp/names.h"
#include "test_support.h"
#include "tree_shapes.h"
#include "trees/newick_write.h"
#include "trees/tree_tags.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>

using namespace zem;

namespace {

TEST(QuotedName, PlainWordsOrQuotes) {
    struct {
        const char* name;
        const char* want;
    } cases[] = {
        {"Homo_sapiens", "Homo_sapiens"},
        {"S._alpinus", "S._alpinus"},
        {"x?@y", "x?@y"},
        {"it's", "'it''s'"},
        {"''", "''''''"},
        {"x(y)z", "'x(y)z'"},
        {"a,b", "'a,b'"},
        {"c:d", "'c:d'"},
        {"a b", "'a b'"},
        {"[e]", "'[e]'"},
        {"a;b", "'a;b'"},
        {"a=b*c", "'a=b*c'"},
        {"9lives", "'9lives'"},
        {"l9ves", "l9ves"},
        {"caf\xc3\xa9", "'caf\xc3\xa9'"},
        {"", "''"},
    };
    for (auto& c : cases) EXPECT_EQ(quoted_name(c.name), c.want) << c.name;
}

TEST(PathBasename, AfterTheLastSlash) {
    EXPECT_STREQ(path_basename("trees.tre"), "trees.tre");
    EXPECT_STREQ(path_basename("a/b/trees.tre"), "trees.tre");
    EXPECT_STREQ(path_basename("/trees.tre"), "trees.tre");
    EXPECT_STREQ(path_basename("dir/"), "");
}

// Taxa with names every reader would split on (read from a file: at the bottom input level a
// comma would end the command).
const char* const odd_matrix =
    "1 8\nit's 0\nx(y)z 1\na,b 0\nc:d 1\n9lives 0\nHomo_sapiens 1\nq''q 0\nplain 1\n;\n";

void read_matrix_file() {
    cmd_procedure();
    cmd_xread();
}

// Runs "procedure" (with xread, for the matrix) on a temporary file holding the text, named after
// the command's options.
std::string run_on_file(const std::string& text, const char* options, bool matrix = false) {
    char path[] = "/tmp/zem_newick_write_XXXXXX";
    int fd = mkstemp(path);
    FILE* f = fdopen(fd, "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    std::string command = std::string(options) + path + " ;";
    std::string out = test::run_handler(matrix ? read_matrix_file : cmd_procedure, command.c_str());
    std::remove(path);
    return out;
}

class NewickWrite : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        warning = 0;
        report_status = 0;
        autotreegroups = 0;
        if (datonlytag) wipe_data();
        data_type = 1;
        std::string out = run_on_file(odd_matrix, "", true);
        ASSERT_EQ(nt, 8) << out;
        file_ = std::tmpfile();
        nexusfile = file_;
        nex_tag_char = ' ';
    }
    void TearDown() override {
        usetaxnames = 0;
        max_namesize_on_output = 0;
        nexusfile = nullptr;
        std::fclose(file_);
        if (datonlytag) wipe_data();
        autotreegroups = 1;
    }
    // What the writers wrote since the last call.
    std::string written() {
        std::fflush(file_);
        std::string text;
        std::rewind(file_);
        for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_))
            text.push_back(static_cast<char>(c));
        std::fclose(file_);
        file_ = std::tmpfile();
        nexusfile = file_;
        return text;
    }
    // Reads the text as a Newick file; the tree added to the buffer.
    std::vector<int32_t> read_back(const std::string& text) {
        int before = trees_in_mem;
        std::string out = run_on_file(text, "[ ");
        EXPECT_EQ(trees_in_mem, before + 1) << text << "\n" << out;
        if (trees_in_mem != before + 1) return {};
        const int32_t* t = mem_tree[trees_in_mem - 1];
        return std::vector<int32_t>(t, t + nodz);
    }
    FILE* file_ = nullptr;
};

// Taxa 0 and 1 grouped, taxa 4 and 5 grouped inside the group of 3 and 6 (nodes 9, 10, 11).
const char* const shape = "((0 1) 2 (3 (4 5) 6) 7)";

TEST_F(NewickWrite, TerminalsBeforeInnerChildren) {
    std::vector<int32_t> tree = test::parse_tree(shape);
    ttosav = tree.data();
    write_tree(nt);
    EXPECT_EQ(written(), "(3,8,(1,2),(4,7,(5,6)))");
    usetaxnames = 1;
    write_tree(nt);
    EXPECT_EQ(written(),
              "('a,b' ,plain ,('it''s' ,'x(y)z' ),('c:d' ,'q''''q' ,('9lives' ,Homo_sapiens )))");
    write_tree(10);
    EXPECT_EQ(written(), "('9lives' ,Homo_sapiens )");
    max_namesize_on_output = 3;
    write_tree(nt);
    EXPECT_EQ(written(), "('a,b' ,pla ,('it''' ,'x(y' ),('c:d' ,'q''''' ,('9li' ,Hom )))");
}

// Tags where Newick carries them: a terminal's after its name as a comment (its label is its
// name), an inner node's as its label, quoted when it holds blanks or punctuation; with
// lengths asked (":"), the tags that are numbers as branch lengths and the root's left out. A
// tag of separators alone (joined summaries empty for a terminal) is written as no tag.
TEST_F(NewickWrite, TagTreeAsCommentsLabelsOrBranchLengths) {
    std::vector<int32_t> tree = test::parse_tree(shape);
    std::copy(tree.begin(), tree.end(), txtr);
    auto tag = [](int node, const char* text) {
        std::snprintf(txtrmsg[node], static_cast<size_t>(maxtxtsz), "%s", text);
    };
    tag(0, "0.5");
    tag(7, "x");
    tag(3, "/");
    tag(6, "a]b");
    tag(9, "77");
    tag(10, "[b c");  // a bracketed label as the reader keeps it
    tag(11, "52/48 it's");
    tag(nt, "r");
    usetaxnames = 1;
    write_tagged_tree(nt);
    EXPECT_EQ(written(), "('a,b',plain[x],('it''s'[0.5],'x(y)z')77,('c:d','q''''q'[a)b],"
                         "('9lives',Homo_sapiens)[b c])'52/48 it''s')r");
    usetaxnames = 0;
    write_tagged_tree(nt);
    EXPECT_EQ(written(), "(3,8[x],(1[0.5],2)77,(4,7[a)b],(5,6)[b c])'52/48 it''s')r");
    nex_tag_char = ':';
    tag(10, "0.125");
    tag(11, "-2.5e-1");
    write_tagged_tree(nt);
    EXPECT_EQ(written(), "(3,8[x],(1:0.5,2):77,(4,7[a)b],(5,6):0.125):-2.5e-1)");
    for (int i = 0; i < nodz; ++i) txtrmsg[i][0] = 0;
}

TEST_F(NewickWrite, RandomTreesReadBackTheSame) {
    test::tree_maker maker(7);
    for (int names = 0; names < 2; ++names) {
        usetaxnames = static_cast<unsigned char>(names);
        for (int k = 0; k < 10; ++k) {
            std::vector<int32_t> tree = maker.make(0, 30);
            ttosav = tree.data();
            write_tree(nt);
            std::string text = written() + ";\n";
            std::vector<int32_t> back = read_back(text);
            ASSERT_FALSE(back.empty());
            EXPECT_EQ(test::clusters(test::used(back)), test::clusters(test::used(tree))) << text;
        }
    }
}

}  // namespace
