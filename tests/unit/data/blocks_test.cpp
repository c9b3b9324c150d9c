// Active blocks on what the commands cannot show. Plan: a refusal for fewer than four taxa
// makes every taxon active again but leaves the characters as it set them; inapplicable
// cells count as data for the active characters but not in the all-blocks mode; continuous
// cells count unless missing; the check of block numbers.
#include "data/blocks.h"
#include "data/group_data.h"
#include "trees/treebuf.h"
#include <string>

using namespace zem;

namespace {

class Blocks : public test::group_data {
protected:
    static std::string actives() {
        std::string a;
        for (int t = 0; t < nt; ++t) a += taxact[t] ? '1' : '.';
        a += ' ';
        for (int c = 0; c < nc; ++c) a += charcodes[c].active ? '1' : '.';
        return a;
    }
};

// Block 2 holds data for taxa A, B and C only; E has only inapplicable cells there.
const char* const sparse = "5 5\n"
                           "A 01 110\n"
                           "B 10 011\n"
                           "C 11 1?0\n"
                           "D 00 ???\n"
                           "E 01 ***\n"
                           ";";

}  // namespace

TEST_F(Blocks, FewerThanFourTaxaMakeEveryTaxonActiveAgain) {
    read(sparse);
    run(cmd_blocks, "0 2 ;");
    taxact[4] = 0;
    EXPECT_EQ(run(cmd_blocks, "=& 2 ;"), "ERROR: Specified blocks share less than four taxa ");
    // every taxon, even one inactive before; the characters of block 1 stay inactive
    EXPECT_EQ(actives(), "11111 ..111");
}

TEST_F(Blocks, InapplicableCellsAreDataOnlyForTheActiveCharacters) {
    read(sparse);
    run(cmd_blocks, "0 2 ;");
    std::string said = run(cmd_blocks, "= 2 ;");
    EXPECT_EQ(said, "Active blocks:  \n    2  \nActive blocks set - outgroup is A \n");
    EXPECT_EQ(actives(), "111.1 ..111");
}

TEST_F(Blocks, MissingContinuousValuesAreNoData) {
    read("3 5\nA 1 2 0\nB ? ? 1\nC 2 ? 0\nD 0.5 1 1\nE 3 3 0\n;", 4, 8);
    run(cmd_blocks, "0 2 ;");
    outgroup = 1;
    std::string said = run(cmd_blocks, "= 1 ;");
    EXPECT_EQ(actives(), "1.111 11.");
    // the outgroup had no data left: the first active taxon takes its place
    EXPECT_EQ(outgroup, 0);
    EXPECT_NE(said.find("outgroup is A \n"), std::string::npos) << said;
}

TEST_F(Blocks, BlockNumbersAreChecked) {
    read(sparse);
    run(cmd_blocks, "0 2 ;");
    EXPECT_EQ(run([] { check_block_number(2); }, ";"), "");
    EXPECT_EQ(run([] { check_block_number(3); }, ";"),
              "ERROR: No block 3 (only blocks 0 - 2 exist) ");
}
