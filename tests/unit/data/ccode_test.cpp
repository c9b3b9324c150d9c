// Character settings. Plan: the setters mark a character stale exactly when its additivity or
// Sankoff status changes; a statement that changes something releases the search locks and
// has the steps recomputed, a query leaves them; semi-additive costs and their refusal; the
// kept copy with its costs, and the user-prior warning that keeps costs out of it; statements
// read from the data file become the kept copy; group and complex selections (no command can
// define groups or complexes yet); the sector rule; characters handed over by a script;
// landmark characters; an error keeps earlier changes but skips the end of the statement;
// the listing under implied weighting; the small shared operations.
#include "data/ccode.h"
#include "cscript/cscript.h"
#include "data/data.h"
#include "data/matrix_reader.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "likelihood/likelihood.h"
#include "links/links.h"
#include "parallel/parallel.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

using namespace zem;

namespace {

class Ccode : public ::testing::Test {
protected:
    void SetUp() override {
        test::clear_data();
        test::discrete_cells();
        test::set_input("5 5\nA 01230\nB 12301\nC 23010\nD 30?01\nE 000-1\n;");
        test::capture out;
        cmd_xread();
        // Statements below are typed, not part of the data file, unless a test says so.
        std::strcpy(dataname, "elsewhere");
    }
    void TearDown() override {
        if (datonlytag) wipe_data();
        allow_sankoff = 1;
        use_empifreq = 0;
        slave_running_a_sector = 0;
        use_charlist_from_cscript = 0;
        charlist_from_cscript = nullptr;
        inappnucs = 0;
        isinnuc = nullptr;
        chargroup = nullptr;
        dovodu = 0;
        lik_approx_needs_check = 0;
    }
    // Runs one "ccode" statement (the text after the command word); the output, and whether
    // it ended without error.
    static std::string run(const char* text, bool* completed = nullptr) {
        test::set_input(text);
        test::capture out;
        inbground = 0;  // an error unwinds to the frame instead of ending the process
        myecho = 0;
        int done = framed_call([](void*) { cmd_ccode(); }, nullptr);
        inbground = 1;
        if (completed) *completed = done != 0;
        return out.text();
    }
    static std::string refusal(const char* text) {
        bool done = true;
        std::string out = run(text, &done);
        EXPECT_FALSE(done) << text;
        return out.substr(0, out.find('\n'));
    }
    static int32_t cost(int c, int i, int j) { return charcodes[c].costs[i * maxstate + j]; }
};

TEST_F(Ccode, SettersMarkStaleOnlyOnChange) {
    struct row {
        int additive, sankoff;  // before
        const char* call;
        int stale, additive_after, sankoff_after;
    } rows[] = {
        {0, 0, "additive", 1, 1, 0},    {1, 0, "additive", 0, 1, 0},
        {1, 1, "additive", 1, 1, 0},    {0, 0, "nonadditive", 0, 0, 0},
        {1, 0, "nonadditive", 1, 0, 0}, {0, 1, "nonadditive", 1, 0, 0},
        {0, 0, "sankoff", 1, 0, 1},     {1, 1, "sankoff", 0, 1, 1},
        {0, 1, "non-sankoff", 1, 0, 0}, {1, 0, "non-sankoff", 0, 1, 0},
    };
    for (const row& r : rows) {
        char_code_rec& cc = charcodes[0];
        cc.additive = static_cast<uint8_t>(r.additive);
        cc.sankoff = static_cast<uint8_t>(r.sankoff);
        cc.stale = 0;
        std::string call = r.call;
        if (call == "additive" || call == "nonadditive")
            set_char_additive(0, call == "additive");
        else
            set_char_sankoff(0, call == "sankoff");
        SCOPED_TRACE(std::string(r.call) + " from " + std::to_string(r.additive) +
                     std::to_string(r.sankoff));
        EXPECT_EQ(cc.stale, r.stale);
        EXPECT_EQ(cc.additive, r.additive_after);
        EXPECT_EQ(cc.sankoff, r.sankoff_after);
    }
}

TEST_F(Ccode, ChangeReleasesLocksAndRecomputesQueryDoesNot) {
    ram_lock(&opttag);
    ram_lock(&schtag);
    EXPECT_NE(run("+ ;"), "");  // a query
    EXPECT_NE(schtag, 0);
    EXPECT_NE(opttag, 0);
    EXPECT_EQ(charcodes[3].weight, 1u);
    // The "*" empties the weight slot: nothing changes, yet the statement counts as a change.
    EXPECT_EQ(run("/3 * 3 ;"), "");
    EXPECT_EQ(charcodes[3].weight, 1u);
    EXPECT_EQ(schtag, 0);
    EXPECT_EQ(opttag, 0);
    EXPECT_EQ(ccodetag, 1);  // recomputed at the end of the statement
    charcodes[0].stale = 0;
    run("+ 0 ;");
    EXPECT_EQ(charcodes[0].additive, 1);
    EXPECT_EQ(charcodes[0].stale, 0);  // marked, then brought up to date
    EXPECT_EQ(ccodetag, 1);
}

TEST_F(Ccode, SemiAdditiveCostsAndRefusal) {
    charcodes[0].additive = 1;
    run("~ 0 ;");
    const int32_t want[4][4] = {{0, 1, 2, 2}, {1, 0, 1, 2}, {2, 1, 0, 1}, {2, 2, 1, 0}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(cost(0, i, j), want[i][j]) << i << "," << j;
    EXPECT_EQ(charcodes[0].sankoff, 1);
    EXPECT_EQ(charcodes[0].additive, 1);  // "~" leaves the additivity alone
    allow_sankoff = 0;
    const char* disabled = "Sankoff characters have been disabled (use \"cost >;\" to enable) ";
    EXPECT_EQ(refusal("( 1 ;"), disabled);
    EXPECT_EQ(refusal("~ 1 ;"), disabled);
    EXPECT_EQ(run(") 0 ;"), "");  // turning Sankoff status off stays allowed
    EXPECT_EQ(charcodes[0].sankoff, 0);
}

TEST_F(Ccode, KeptCopyHoldsCostsUnlessUserPriors) {
    run("~ 0 /7 1 ] 2 ;");
    cmd_ckeep();
    charcodes[0].costs[1] = 9;
    charcodes[0].sankoff = 0;
    charcodes[1].weight = 1;
    charcodes[2].active = 1;
    run("! ;");
    EXPECT_EQ(cost(0, 0, 1), 1);
    EXPECT_EQ(charcodes[0].sankoff, 1);
    EXPECT_EQ(charcodes[1].weight, 7u);
    EXPECT_EQ(charcodes[2].active, 0);
    for (int c = 0; c < nc; ++c) EXPECT_EQ(charcodes[c].stale, 0);  // all recomputed
    EXPECT_EQ(ccodetag, 1);

    // With user state priors the costs are neither kept nor put back, and a warning says so.
    use_empifreq = 3;
    std::string said;
    {
        test::capture out;
        cmd_ckeep();
        said = out.text();
    }
    EXPECT_NE(said.find("With \"lset sprior user\", storing character setting will\nnot store "
                        "character-state transformation costs (if some costs\nare different "
                        "from 1, these will have to be defined separately).\nIf you wish to "
                        "store current set of costs, deactivate \n\"lset sprior user\" (e.g. "
                        "with \"lset sprior equal\")"),
              std::string::npos)
        << said;
    charcodes[0].costs[1] = 2;
    said = run("! ;");
    EXPECT_NE(said.find("not retrieve character-state"), std::string::npos) << said;
    EXPECT_EQ(cost(0, 0, 1), 2);
}

TEST_F(Ccode, StatementOfTheDataFileBecomesTheKeptCopy) {
    run("/5 1 ;");
    EXPECT_EQ(oldccodes[1].weight, 1u);
    std::strcpy(dataname, input_name());
    run("/6 1 ;");
    EXPECT_EQ(oldccodes[1].weight, 6u);
    run("/ ;");  // a query keeps nothing new
    charcodes[1].weight = 2;
    run("/ ;");
    EXPECT_EQ(oldccodes[1].weight, 6u);
}

TEST_F(Ccode, GroupSelections) {
    std::vector<uint32_t> groups(static_cast<size_t>(nc), 0);
    groups[0] = 1u << 3;
    groups[1] = 1u << 7;
    groups[2] = 1u << 1;
    groups[3] = 1u << 1 | 1u << 2;
    chargroup = groups.data();
    std::strcpy(chargroupname[3], "abc");
    std::strcpy(chargroupname[7], "ABD");
    std::strcpy(chargroupname[5], "g");  // no members
    run("+ {ab} ;");                     // one word, two groups
    for (int c = 0; c < nc; ++c) EXPECT_EQ(charcodes[c].additive, c < 2) << c;
    run("- {g} 4 ;");  // an empty selection changes nothing, the range after it does
    EXPECT_EQ(charcodes[0].additive, 1);
    EXPECT_EQ(charcodes[4].additive, 0);
    run("/4 { 1.2 } ;");
    for (int c = 0; c < nc; ++c) EXPECT_EQ(charcodes[c].weight, c == 2 || c == 3 ? 4u : 1u) << c;
    run("/3 {7 abc} ;");
    for (int c = 0; c < nc; ++c) EXPECT_EQ(charcodes[c].weight, c < 2 ? 3u : c < 4 ? 4u : 1u) << c;

    EXPECT_EQ(refusal("+ {zz} ;"), "No character group named zz ");
    EXPECT_EQ(refusal("+ {abc ;"), "Unexpected semicolon within brackets ");
    EXPECT_EQ(refusal("+ {} ;"), "Found allien character within brackets ");
    EXPECT_EQ(refusal("+ {32} ;"), "Error in scope: group 32 ? ");
}

TEST_F(Ccode, ComplexSelections) {
    EXPECT_EQ(refusal("+ ^0 ;"), "No character complexes defined ");
    std::vector<int32_t> complexes = {0, 0, 1, -1, 1};
    isinnuc = complexes.data();
    inappnucs = 2;
    run("+ ^1 ;");
    for (int c = 0; c < nc; ++c) EXPECT_EQ(charcodes[c].additive, c == 2 || c == 4) << c;
    run("/2 ^ 0 3 ;");  // one "^" takes one range; the 3 is a character
    for (int c = 0; c < nc; ++c) EXPECT_EQ(charcodes[c].weight, c == 2 || c == 4 ? 1u : 2u) << c;
    EXPECT_EQ(refusal("+ ^a ;"), "Expected a complex number after \"^\" symbol ");
    EXPECT_EQ(refusal("+ ^2 ;"), "Error in scope: character complex 2 ? ");
}

TEST_F(Ccode, SectorsKeepTheSankoffStatus) {
    charcodes[1].sankoff = 1;
    slave_running_a_sector = 1;
    const char* refused =
        "P-ZEM: when running sectors, the sankoff status of the characters cannot change ";
    EXPECT_EQ(refusal("( 0 ;"), refused);
    EXPECT_EQ(refusal(") 1 ;"), refused);
    bool done = false;
    std::string said = run("( 1 ) 0 * /2 1 ;", &done);
    EXPECT_TRUE(done) << said;
    EXPECT_EQ(charcodes[1].weight, 2u);
}

TEST_F(Ccode, ScriptListAndLandmarks) {
    charcodes[4].type = 16;  // a landmark configuration keeps its additivity when typed
    run("+ 4 ;");
    EXPECT_EQ(charcodes[4].additive, 0);
    unsigned char list[5] = {0, 1, 0, 0, 1};
    charlist_from_cscript = list;
    use_charlist_from_cscript = 1;
    charcodes[1].active = 0;
    lik_approx_needs_check = 0;
    EXPECT_EQ(run("+ [ ;"), "");  // the script's characters received it: not a query
    EXPECT_EQ(charcodes[1].additive, 1);
    EXPECT_EQ(charcodes[1].active, 1);
    EXPECT_EQ(charcodes[4].additive, 1);  // ... but not when a script hands it over
    EXPECT_EQ(charcodes[0].additive, 0);
    EXPECT_EQ(lik_approx_needs_check, 0);
    use_charlist_from_cscript = 0;
    run("] 2 ;");
    EXPECT_EQ(lik_approx_needs_check, 1);
}

TEST_F(Ccode, ErrorKeepsEarlierItemsAndSkipsTheEnd) {
    run("/1 0 ;");
    EXPECT_EQ(ccodetag, 1);
    ram_lock(&schtag);
    std::strcpy(dataname, input_name());
    EXPECT_EQ(refusal("+ 0 /0 1 ;"), "Error in ccode: can't give weight 0 ");
    EXPECT_EQ(charcodes[0].additive, 1);
    EXPECT_EQ(oldccodes[0].additive, 0);  // not kept
    EXPECT_NE(schtag, 0);                 // not released
    ram_unlock(&schtag);
}

TEST_F(Ccode, RefusalsOfModifiers) {
    struct row {
        const char* text;
        const char* message;
    } rows[] = {
        {"/1001 0 ;", "Error in ccode: can't give weight 1001 "},
        {"=101 0 ;", "Internal steps can be set to a maximum of 100 "},
        {"@1 0 ;", "Only valid blocks are 0 - 0 "},
        {"@ x ;", "Must give a block number ( 0 - 0 after @ "},
        {"+ x ;", "Error in ccode: illegal character found "},
        {"+ 5 ;", "Error in scope: character 5 ? "},
    };
    for (const row& r : rows) EXPECT_EQ(refusal(r.text), r.message) << r.text;
}

TEST_F(Ccode, ListingUnderImpliedWeighting) {
    charcodes[0].weight = 1000;
    charcodes[0].internal_steps = 100;
    charcodes[0].additive = 1;
    charcodes[1].sankoff = 1;
    charcodes[1].additive = 1;
    charcodes[2].active = 0;
    dovodu = 1;
    std::string text = run(";");
    EXPECT_EQ(text, "\nCcode  \n"
                    "   +[/1000=100 0        ([/1 =0  1        -]/1 =0  2     "
                    "   -[/1 =0  3        -[/1 =0  4      \n; \n")
        << text;
    // Read back, the listing sets every field again.
    charcodes[0].weight = charcodes[1].weight = 5;
    charcodes[0].internal_steps = 0;
    charcodes[1].sankoff = 0;
    test::set_input(text.substr(7).c_str());
    {
        test::capture out;
        framed_call([](void*) { cmd_ccode(); }, nullptr);
    }
    EXPECT_EQ(charcodes[0].weight, 1000u);
    EXPECT_EQ(charcodes[0].internal_steps, 100u);
    EXPECT_EQ(charcodes[1].sankoff, 1);
    EXPECT_EQ(charcodes[1].weight, 1u);
}

TEST_F(Ccode, SmallSharedOperations) {
    int a = 7, b = 3;
    order_pair(a, b);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 7);
    order_pair(a, b);
    EXPECT_EQ(a, 3);
    {
        test::capture out;
        out_str("pending");
        print_repeated(55, '-');
        EXPECT_EQ(out.text(), "pending\n" + std::string(54, '-') + "\n");
    }
    int was_trees = trees_in_mem, was_max = maxtrees;
    trees_in_mem = maxtrees = 3;
    test::capture out;
    inbground = 0;
    EXPECT_EQ(framed_call([](void*) { require_tree_space(); }, nullptr), 0);
    EXPECT_EQ(out.text().substr(0, 20), "Tree buffer is full ");
    trees_in_mem = 2;
    EXPECT_EQ(framed_call([](void*) { require_tree_space(); }, nullptr), 1);
    inbground = 1;
    trees_in_mem = was_trees;
    maxtrees = was_max;
}

}  // namespace
