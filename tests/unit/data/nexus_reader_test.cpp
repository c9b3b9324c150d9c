// What stays after a NEXUS file stops with an error: the matrix read before it and the
// settings earlier statements made; a "delete" that would leave fewer than four taxa gives
// every taxon back; a usertype that fails is not counted. And the tags a TREES block stores.
#include "data/nexus_reader.h"
#include "data/smatrix.h"
#include "display/display.h"
#include "interp/cmdfiles.h"
#include "test_support.h"
#include "trees/tree_tags.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace zem;

namespace {

// Reads the text as a NEXUS file through "procedure"; true when it ended without an error.
bool read_nexus_text(const std::string& text) {
    char path[] = "/tmp/zem_nexus_XXXXXX";
    int fd = mkstemp(path);
    FILE* f = fdopen(fd, "w");
    std::fputs(("#NEXUS\n" + text).c_str(), f);
    std::fclose(f);
    warning = 0;
    bool completed = false;
    std::string command = std::string(path) + " ;";
    test::run_handler(cmd_procedure, command.c_str(), &completed);
    std::remove(path);
    return completed;
}

const char* five_taxa = "begin data; dimensions ntax=5 nchar=3; format symbols=\"01\";\n"
                        "matrix a 010 b 011 c 110 d 111 e 001; end;\n";

TEST(NexusReader, DataAndEarlierSettingsStayWhenAStatementFails) {
    std::string text =
        std::string(five_taxa) + "begin paup; exclude 2; include d1/only; exclude 1; end;\n";
    EXPECT_FALSE(read_nexus_text(text));
    ASSERT_EQ(nt, 5);
    ASSERT_EQ(nc, 3);
    EXPECT_STREQ(taxname[4], "e");
    EXPECT_EQ(charcodes[0].active, 1);
    EXPECT_EQ(charcodes[1].active, 0);
}

TEST(NexusReader, FailedDeleteGivesEveryTaxonBack) {
    test::read_matrix("3 6 a 010 b 011 c 110 d 111 e 001 f 000 ;");
    EXPECT_FALSE(read_nexus_text("delete 5; delete 2-4;"));
    for (int t = 0; t < nt; ++t) EXPECT_EQ(taxact[t], 1) << t;
}

TEST(NexusReader, FailedUsertypeIsNotCounted) {
    EXPECT_TRUE(read_nexus_text(five_taxa));
    EXPECT_FALSE(read_nexus_text("begin assumptions; usertype ok = 2 0 1 . 1 1 . ;\n"
                                 "usertype bad = 2 0 1 . x 1 . ; end;"));
    EXPECT_EQ(nexus_usertype_count, 1);
    EXPECT_EQ(defstepmat[0], 1);
    EXPECT_STREQ(stepmatrixname[1], "bad");
    EXPECT_EQ(defstepmat[1], 0);
}

TEST(NexusReader, BranchLengthsBecomeTreeTags) {
    test::read_matrix("3 5 a 010 b 011 c 110 d 111 e 001 ;");
    int first = trees_in_mem;
    ASSERT_TRUE(read_nexus_text("begin trees; tree x = [&U] (a:.5,b:1,(c:2,(d,e)lab));\nend;"));
    EXPECT_EQ(trees_in_mem, first + 1);
    EXPECT_EQ(txtdatin, 1);
    EXPECT_STREQ(txtrmsg[0], "0.5");
    EXPECT_STREQ(txtrmsg[2], "2");
    EXPECT_STREQ(txtrmsg[3], "");
    EXPECT_EQ(std::strncmp(globaltitle, "Tree-tags from zem_nexus_", 25), 0) << globaltitle;
}

}  // namespace
