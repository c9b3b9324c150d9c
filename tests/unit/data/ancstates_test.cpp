// Ancestral states. Plan: only a change of the mark makes a character stale; every list, even
// one that changes nothing, releases the search locks and asks for new steps; an empty list
// lists instead.
#include "data/ancstates.h"
#include "data/data.h"
#include "data/matrix_reader.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <string>

using namespace zem;

namespace {

class Ancstates : public ::testing::Test {
protected:
    void SetUp() override {
        test::clear_data();
        test::discrete_cells();
        test::xread("3 4\nA 012\nB 012\nC 120\nD 201\n;");
    }
    void TearDown() override {
        if (datonlytag) wipe_data();
    }
    static std::string run(const char* text) {
        test::set_input(text);
        test::capture out;
        cmd_ancstates();
        return out.text();
    }
    static void clear_stale() {
        for (int c = 0; c < nc; ++c) charcodes[c].stale = 0;
    }
};

TEST_F(Ancstates, OnlyAChangeMakesStale) {
    run("0 1 ;");
    EXPECT_EQ(charcodes[0].ancestral, 1);
    EXPECT_EQ(charcodes[0].stale, 1);
    clear_stale();
    run("0 - 2 ;");  // 0 already marked, 2 not marked
    EXPECT_EQ(charcodes[0].stale, 0);
    EXPECT_EQ(charcodes[2].stale, 0);
    EXPECT_EQ(charcodes[2].ancestral, 0);
    run("- 1 ;");
    EXPECT_EQ(charcodes[1].ancestral, 0);
    EXPECT_EQ(charcodes[1].stale, 1);
    EXPECT_EQ(charcodes[0].ancestral, 1);
}

TEST_F(Ancstates, AnyListReleasesLocks) {
    run("0 ;");
    ccodetag = 1;
    ram_lock(&opttag);
    ram_lock(&schtag);
    clear_stale();
    run("0 ;");
    EXPECT_EQ(ccodetag, 0);
    EXPECT_EQ(schtag, 0);
    EXPECT_EQ(opttag, 0);
    // A listing is no change.
    ccodetag = 1;
    EXPECT_EQ(run(";"), "Ancstates \n +0      -1      -2     ; \n \n");
    EXPECT_EQ(ccodetag, 1);
}

}  // namespace
