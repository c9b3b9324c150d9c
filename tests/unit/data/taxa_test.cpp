// Taxa and character activity. Plan: a refused "taxcode" leaves every taxon active, a change
// releases the search lock and the optimization lock only under implied weighting, a script's
// taxon list takes its sign from the command; "xinact *" takes uninformative states out of
// observed cells only, skips additive characters and has the census recomputed;
// activate_one_character and restore_characters put back every flag and the arena.
#include "data/taxa.h"
#include "cscript/cscript.h"
#include "data/data.h"
#include "data/matrix_reader.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

using namespace zem;

namespace {

class Taxa : public ::testing::Test {
protected:
    void SetUp() override {
        test::clear_data();
        test::discrete_cells();
        // Character 0: state 2 appears once (in a polymorphic cell); character 1: state 2
        // once, alone; character 2: state 3 once, in an additive character (made so below).
        test::set_input("3 6\nA 000\nB 000\nC 111\nD 111\nE [12]23\nF ?-?\n;");
        test::capture out;
        cmd_xread();
        charcodes[2].additive = 1;
        outgroup = 0;
    }
    void TearDown() override {
        if (datonlytag) wipe_data();
        dovodu = 0;
        hidden_chars = 0;
        use_taxlist_from_cscript = 0;
        taxlist_from_cscript = nullptr;
    }
    static bool run(void (*cmd)(), const char* text, std::string* printed = nullptr) {
        test::set_input(text);
        test::capture out;
        inbground = 0;  // an error unwinds to the frame instead of ending the process
        myecho = 0;
        int done = framed_call([](void* f) { reinterpret_cast<void (*)()>(f)(); },
                               reinterpret_cast<void*>(cmd));
        inbground = 1;
        if (printed) *printed = out.text();
        return done != 0;
    }
    static int active_taxa() {
        int n = 0;
        for (int t = 0; t < nt; ++t) n += taxact[t];
        return n;
    }
};

TEST_F(Taxa, RefusalsLeaveEveryTaxonActive) {
    ASSERT_TRUE(run(cmd_taxcode, "- 4 ;"));
    EXPECT_EQ(active_taxa(), 5);
    std::string out;
    EXPECT_FALSE(run(cmd_taxcode, "- 1 2 ;", &out));
    EXPECT_NE(out.find("Cannot have less than 4 active taxa"), std::string::npos);
    EXPECT_EQ(active_taxa(), 6);
    ASSERT_TRUE(run(cmd_taxcode, "- 4 ;"));
    outgroup = 3;
    EXPECT_FALSE(run(cmd_taxcode, "- 3 ;", &out));
    EXPECT_NE(out.find("Cannot deactivate D (it is current outgroup)"), std::string::npos);
    EXPECT_EQ(active_taxa(), 6);
}

TEST_F(Taxa, ChangeReleasesLocks) {
    ram_lock(&opttag);
    ram_lock(&schtag);
    ASSERT_TRUE(run(cmd_taxcode, "+ 3 ;"));  // already active: still a change
    EXPECT_EQ(schtag, 0);
    EXPECT_NE(opttag, 0);  // kept without implied weighting or landmarks
    dovodu = 1;
    ram_lock(&schtag);
    ASSERT_TRUE(run(cmd_taxcode, "- 5 ;"));
    EXPECT_EQ(opttag, 0);
    EXPECT_EQ(schtag, 0);
    // A listing is no change.
    ram_lock(&schtag);
    ASSERT_TRUE(run(cmd_taxcode, ";"));
    EXPECT_NE(schtag, 0);
    ram_unlock(&schtag);
}

TEST_F(Taxa, ScriptListTakesItsSignFromTheCommand) {
    unsigned char list[6] = {0, 1, 0, 0, 1, 0};
    taxlist_from_cscript = list;
    use_taxlist_from_cscript = 1;
    ASSERT_TRUE(run(cmd_taxcode, "- ;"));
    EXPECT_EQ(taxact[1], 0);
    EXPECT_EQ(taxact[4], 0);
    EXPECT_EQ(active_taxa(), 4);
    ASSERT_TRUE(run(cmd_taxcode, "+ ;"));
    EXPECT_EQ(active_taxa(), 6);
}

TEST_F(Taxa, RemovingStatesKeepsUnobservedCellsAndAdditiveCharacters) {
    std::string out;
    ASSERT_TRUE(run(cmd_xinact, "* ;", &out));
    EXPECT_EQ(out, "Removed 2 uninformative states (from 2 chars.)\n");
    EXPECT_EQ(cell_at(4, 0), 2u);                   // [12] becomes 1
    EXPECT_EQ(cell_at(4, 1), MISSING);              // 2 alone becomes missing
    EXPECT_EQ(cell_at(5, 0), MISSING);              // missing untouched
    EXPECT_EQ(cell_at(5, 1) & INAPPSET, INAPPSET);  // a gap untouched
    EXPECT_EQ(cell_at(4, 2), 8u);                   // additive: state 3 kept
    // The census follows the cells.
    EXPECT_EQ(charcodes[0].states_present, 3u);
    EXPECT_EQ(charcodes[1].states_present, 3u);
    EXPECT_EQ(charcodes[0].active + charcodes[1].active, 2);
}

TEST_F(Taxa, DeactivatingCountsCharactersAlreadyInactive) {
    test::xread("2 4\nA 01\nB 01\nC 11\nD 11\n;");
    std::string out;
    ASSERT_TRUE(run(cmd_xinact, ";", &out));
    EXPECT_EQ(charcodes[0].active, 1);
    EXPECT_EQ(charcodes[1].active, 0);
    ASSERT_TRUE(run(cmd_xinact, ";", &out));
    EXPECT_EQ(out, "1 uninformative characters are inactive \n");
}

TEST_F(Taxa, HiddenCharactersComeBack) {
    charcodes[1].active = 0;
    char* low = ram_low_mark();
    activate_one_character(2);
    hidden_chars = 1;
    EXPECT_EQ(charcodes[0].active, 0);
    EXPECT_EQ(charcodes[2].active, 1);
    restore_characters();
    EXPECT_EQ(hidden_chars, 0);
    EXPECT_EQ(ram_low_mark(), low);
    EXPECT_EQ(charcodes[0].active, 1);
    EXPECT_EQ(charcodes[1].active, 0);
    EXPECT_EQ(charcodes[2].active, 1);
    // nc leaves none active; without hidden_chars nothing is put back.
    activate_one_character(nc);
    for (int c = 0; c < nc; ++c) EXPECT_EQ(charcodes[c].active, 0);
    restore_characters();
    EXPECT_EQ(charcodes[0].active, 0);
    hidden_chars = 1;
    restore_characters();
    EXPECT_EQ(charcodes[0].active, 1);
    EXPECT_EQ(charcodes[1].active, 0);
}

}  // namespace
