// The character-name store on what the commands cannot show. Plan: the two moves the tree
// buffer makes keep every name readable, keep the arrays aligned, and leave a block array of
// the data file where it is; an error inside a naming statement or a renaming that was
// refused leaves no pointer into released memory; a refused renaming keeps every name.
#include "data/cnames.h"
#include "data/group_data.h"
#include "data/name_store.h"
#include <cstdint>
#include <string>

using namespace zem;

namespace {

class NameStore : public test::group_data {
protected:
    // Every name in the store as one text, to compare before and after a move.
    static std::string all_names() {
        std::string s;
        for (int i = 0; i < nc; ++i) {
            if (!charnames[i]) continue;
            s += std::to_string(i) + "=" + charnames[i];
            for (int j = 0; j < state_array_size(i) && statenames[i][j]; ++j)
                s += std::string(" ") + statenames[i][j];
            s += ';';
        }
        for (int b = 0; blockname && b <= nblocks; ++b)
            s += std::string("[") + (blockname[b] ? blockname[b] : "-") + "]";
        return s;
    }
    // What set_tree_space does around a resize, without the tree buffer itself.
    static void move_up_and_down(uint64_t distance) {
        ram_unlock(&cnamestag);
        hicname = shift_name_store_up(distance);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(charnames) % 8, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(statenames) % 8, 0u);
        hicname = shift_name_store_down(hicname);
        EXPECT_EQ(reinterpret_cast<char*>(charnames), ram_low_mark());
        ram_alloc_low(static_cast<uint64_t>(hicname - ram_low_mark()));
        ram_lock(&cnamestag);
    }
};

const char* const blocks3 = "4 4\n&[num /head]\nA 0\nB 1\nC 0\nD 1\n&[num /tail]\nA 01\nB 10\n"
                            "C 11\nD 00\n&[num]\nA 1\nB 0\nC 1\nD 0\n;";

}  // namespace

TEST_F(NameStore, MovesKeepEveryNameAndTheArraysAligned) {
    read(blocks3);
    run(cmd_cnames, "[1 front; [3 back; {0 jaw short long; @2 {1 spine absent present; ;");
    std::string before = all_names();
    ASSERT_EQ(before, "0=jaw short long;2=spine absent present;[all][front][-][back]");
    char* start = reinterpret_cast<char*>(charnames);
    move_up_and_down(13);  // an odd distance, as the tree buffer asks for
    EXPECT_EQ(reinterpret_cast<char*>(charnames), start);
    EXPECT_EQ(all_names(), before);
    EXPECT_EQ(run(cmd_cnames, "*"), "cnames \n[1 front; \n[3 back; \n{0 jaw short long; \n"
                                    "{2 spine absent present; \n; \n");
}

TEST_F(NameStore, ABlockArrayOfTheDataFileStaysWhereItIs) {
    read(blocks3);
    ASSERT_TRUE(have_block_names);
    run(cmd_cnames, "{0 jaw; @tail {+ spine; ;");
    char** data_blocks = blockname;
    ASSERT_NE(data_blocks, nullptr);
    std::string before = all_names();
    EXPECT_EQ(before, "0=jaw;1=spine;[all][head][tail][-]");
    move_up_and_down(4096);
    EXPECT_EQ(blockname, data_blocks);
    EXPECT_EQ(all_names(), before);
}

TEST_F(NameStore, AnErrorInANamingStatementLeavesNoNames) {
    read(blocks3);
    run(cmd_cnames, "[1 front; {0 jaw;");
    EXPECT_EQ(run(cmd_cnames, "{1 a; {9 b;"), "ERROR: No character number 9 ");
    EXPECT_EQ(charnames, nullptr);
    EXPECT_EQ(statenames, nullptr);
    EXPECT_EQ(blockname, nullptr);
    EXPECT_EQ(cnamestag, 0);
    EXPECT_EQ(run(cmd_cnames, ";"), "Character names undefined \n");
    EXPECT_EQ(run(cmd_cnames, "+0 x;"), "ERROR: Must name characters before renaming ");
}

TEST_F(NameStore, AnErrorKeepsTheBlockNamesOfTheDataFile) {
    read(blocks3);
    char** data_blocks = blockname;
    EXPECT_EQ(run(cmd_cnames, "{0 jaw; {1 w a b c d e f g h i j k l m n o p q;"),
              "ERROR: Cannot name more than 16 states with present settings ");
    EXPECT_EQ(charnames, nullptr);
    EXPECT_EQ(blockname, data_blocks);
    EXPECT_STREQ(blockname[2], "tail");
    // and a statement naming a block drops them at once, error or not
    EXPECT_EQ(run(cmd_cnames, "[1 x; [9 y;"), "ERROR: Can't name block 9 - only 3 blocks read! ");
    EXPECT_EQ(blockname, nullptr);
    EXPECT_EQ(have_block_names, 0);
}

TEST_F(NameStore, ARefusedRenamingKeepsEveryName) {
    read(blocks3);
    run(cmd_cnames, "[2 mid; {0 jaw short long; {1 spine;");
    std::string before = all_names();
    std::string states(17 * 2, ' ');
    for (int j = 0; j < 17; ++j) states[2 * j + 1] = static_cast<char>('a' + j);
    std::string text = "+1 w" + states + ";";
    EXPECT_EQ(run(cmd_cnames, text.c_str()),
              "ERROR: Cannot name more than 16 states with present settings ");
    ASSERT_NE(charnames, nullptr);
    EXPECT_EQ(all_names(), before);
    run(cmd_cnames, "+1 arm one two;");
    EXPECT_EQ(all_names(), "0=jaw short long;1=arm one two;[all][-][mid][-]");
}
