// Conditions inside group definitions. Plan: states of nucleotide characters read in their
// own alphabet, with the matrix's cell width, missing and inapplicable sets and "?" put back
// after the condition and after its error; "?" standing for missing cells; continuous
// characters refused; a type word outside the table repeating the statement's last type;
// a range typed at the terminal, whose comma must not end the command; links and complexes.
#include "data/group_data.h"
#include "data/groups.h"
#include "links/links.h"
#include <vector>

using namespace zem;

namespace {

using V = std::vector<int>;

V members(const uint32_t* masks, int n, int g) {
    V in;
    for (int m = 0; m < n; ++m)
        if (masks[m] & (1u << g)) in.push_back(m);
    return in;
}

class Conditions : public test::group_data {};

const char* const mixed = "4 4\n"
                          "&[num]\nA 01\nB 10\nC 1?\nD 00\n"
                          "&[dna]\nA AC\nB G?\nC AA\nD [AG]T\n;";

}  // namespace

TEST_F(Conditions, NucleotideStatesInTheirOwnAlphabet) {
    read(mixed);
    uint32_t query = tmpmask['?'];
    std::string said = run(cmd_agroup, "=0 char 2 = A =1 char 3 = ? =2 char 2 = [AG] "
                                       "=3 char 2 > A =4 char 1 = ? ;");
    EXPECT_EQ(said.find("ERROR"), std::string::npos) << said;
    EXPECT_EQ(members(taxgroup, nt, 0), V({0, 2}));
    EXPECT_EQ(members(taxgroup, nt, 1), V({1}));
    EXPECT_EQ(members(taxgroup, nt, 2), V({3}));
    EXPECT_EQ(members(taxgroup, nt, 3), V({1, 3}));  // G and [AG] stand above A
    EXPECT_EQ(members(taxgroup, nt, 4), V({2}));
    EXPECT_EQ(celldim, 2);
    EXPECT_EQ(MISSING, 0xFFFFu);
    EXPECT_EQ(INAPPSET, 0x7FFFu);
    EXPECT_EQ(tmpmask['?'], query);
    run(cmd_agroup, "=5 char 2 = A ;");
    EXPECT_EQ(data_type, 2);  // the alphabet's kind stays for the next matrix
    EXPECT_EQ(run(cmd_agroup, "=5 char 2 = Z ;").rfind("ERROR: Unrecognized symbol: Z", 0), 0u);
    EXPECT_EQ(celldim, 2);
    EXPECT_EQ(MISSING, 0xFFFFu);
    EXPECT_EQ(INAPPSET, 0x7FFFu);
}

TEST_F(Conditions, ContinuousCharactersHaveNoStates) {
    read("2 4\nA 1.5 2\nB 2 3\nC 0.5 ?\nD 1 1\n;", 4, 8);
    EXPECT_EQ(run(cmd_agroup, "=0 char 1 = 1 ;"),
              "ERROR: Character 1 has no discrete states: \"char\" needs a discrete, nucleotide "
              "or protein character ");
    run(cmd_xgroup, "=0 type=cont =1 type=num =2 type=disc ;");
    EXPECT_EQ(members(chargroup, nc, 0), V({0, 1}));
    EXPECT_TRUE(members(chargroup, nc, 1).empty());
    EXPECT_TRUE(members(chargroup, nc, 2).empty());
}

TEST_F(Conditions, AnUnknownTypeWordRepeatsTheLastType) {
    read(mixed);
    charcodes[1].additive = 1;
    charcodes[3].sankoff = 1;
    run(cmd_xgroup, "=0 type=add =1 type=other =2 type=dna type=num =3 type=sank ;");
    EXPECT_EQ(members(chargroup, nc, 0), V({1}));
    EXPECT_EQ(members(chargroup, nc, 1), V({1}));
    EXPECT_EQ(members(chargroup, nc, 2), V({0, 1, 2, 3}));
    EXPECT_EQ(members(chargroup, nc, 3), V({3}));
    EXPECT_EQ(run(cmd_xgroup, "=0 type=other ;").rfind("ERROR: Unknown character type", 0), 0u);
}

TEST_F(Conditions, RangesTypedAtTheTerminalKeepTheirComma) {
    read(mixed);
    // the bottom level turns a comma into the end of the command unless quoting is on
    std::string said = run(cmd_xgroup, "=0 max (1,1) =1 min = 1 =2 max > 1 ;");
    EXPECT_EQ(said.find("ERROR"), std::string::npos) << said;
    // maxima 2 1 1 2, minima 1 1 1 2
    EXPECT_EQ(members(chargroup, nc, 0), V({1, 2}));
    EXPECT_EQ(members(chargroup, nc, 1), V({0, 1, 2}));
    EXPECT_EQ(members(chargroup, nc, 2), V({0, 3}));
    EXPECT_EQ(doing_quotes, 0);
}

TEST_F(Conditions, LinksAndComplexes) {
    xlinks_allowed = 2;
    read(mixed);
    bool ok;
    test::run_commands("xlinks 1:0 < 2 - >;", &ok);
    run(cmd_xgroup, "=0 links = 1 =1 links = 0 =2 complex = 0 ;");
    EXPECT_EQ(members(chargroup, nc, 0), V({1, 2}));
    EXPECT_TRUE(members(chargroup, nc, 1).empty());
    EXPECT_EQ(members(chargroup, nc, 2), V({1, 2}));
    EXPECT_EQ(run(cmd_xgroup, "=3 complex = 1 ;"), "ERROR: No complex 1 ");
    EXPECT_EQ(run(cmd_xgroup, "=3 links 1 ;"),
              "ERROR: String \"links\" must be followed by = symbol ");
    wipe_data();
    xlinks_allowed = 0;
}
