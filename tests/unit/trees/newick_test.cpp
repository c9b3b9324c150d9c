// The labels of Newick trees as tree tags: ":" values, a leading "." given a "0", bracketed
// labels keeping "[" and their blanks, plain words, a tree without labels leaving the tags
// alone, and labels between single quotes.
#include "data/fasta.h"
#include "data/nstates.h"
#include "display/display.h"
#include "interp/args.h"
#include "interp/cmdfiles.h"
#include "test_support.h"
#include "trees/tree_tags.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <string>

using namespace zem;

namespace {

void run_with_file(const char* text, const char* command_before_name) {
    char path[] = "/tmp/zem_newick_XXXXXX";
    int fd = mkstemp(path);
    FILE* f = fdopen(fd, "w");
    std::fputs(text, f);
    std::fclose(f);
    std::string command = std::string(command_before_name) + path + " ;";
    test::set_input(command.c_str());
    cmd_procedure();
    std::remove(path);
}

// The tag of the node of the tag tree whose lowest terminal is t and which holds n terminals.
std::string tag_of_group(int t, int n) {
    for (int i = 0; i < nodz; ++i) {
        if (i != nt && i < nt && txtr[i] == 0) continue;
        int size = i < nt ? 1 : txtrsz[i];
        int low = i < nt ? i : lastax[i];
        if (low == t && size == n) return txtrmsg[i];
    }
    return "<none>";
}

TEST(NewickLabels, StoredAsTags) {
    test::capture out;
    test::set_input("dna ;");
    cmd_nstates();
    run_with_file(">a\nACGT\n>b\nACGA\n>c\nACTT\n>d\nAGGT\n>e\nTCGT\n", "& ");
    run_with_file("((1:0.1,2:.25)[node (one)],3:1,(4,5)x);\n", "[ ");
    EXPECT_EQ(txtdatin, 1);
    EXPECT_EQ(tag_of_group(0, 1), "0.1");
    EXPECT_EQ(tag_of_group(1, 1), "0.25");
    EXPECT_EQ(tag_of_group(0, 2), "[node (one)");
    EXPECT_EQ(tag_of_group(2, 1), "1");
    EXPECT_EQ(tag_of_group(3, 2), "x");
    EXPECT_EQ(trees_in_mem, 1);
    run_with_file("((1,2),3,(4,5));\n", "[ ");
    EXPECT_EQ(trees_in_mem, 2);
    EXPECT_EQ(tag_of_group(0, 2), "[node (one)");
    EXPECT_EQ(out.text().find("(stored tree-tags as well)"), out.text().rfind("(stored"));
    // quoted labels, as the writer quotes labels with blanks or punctuation
    run_with_file("((1,2)'52/48 it''s',3,(4,5)'a, b');\n", "[ ");
    EXPECT_EQ(tag_of_group(0, 2), "52/48 it's");
    EXPECT_EQ(tag_of_group(3, 2), "a, b");
}

}  // namespace
