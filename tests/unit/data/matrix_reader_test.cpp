// The native matrix reader. Plan: the reading tables for every cell width and data type, and
// the reverse table; the rows of block-format names found by exact match (hundreds of taxa in
// another order and with suffixes) and by "..." abbreviations; the question about similar
// names; the ";" left to the command loop; continuous values held and rescaled; a refused
// matrix leaves the loaded data set as it was.
#include "data/data.h"
#include "data/matrix_reader.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <string>

using namespace zem;

namespace {

class Reader : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        warning = 0;
        report_status = 0;
        mybeep = 0;
        if (datonlytag) wipe_data();
        test::discrete_cells();
        read_gaps_as_missing = 1;
    }
    void TearDown() override {
        if (datonlytag) wipe_data();
        celldim = 2;
        maxstate = 16;
        data_type = 1;
        inbground = 1;
    }
    static void read(const std::string& text) { test::xread(text); }
    // The text of the error a read ends with, or "" when it succeeded.
    static std::string refusal(const char* text) {
        test::set_input(text);
        test::capture out;
        inbground = 0;
        myecho = 0;
        int done = framed_call([](void*) { cmd_xread(); }, nullptr);
        inbground = 1;
        return done ? "" : out.text();
    }
};

struct symbol_case {
    int width, type;
    char symbol;
    uint32_t states;
};

TEST_F(Reader, ReadingTablesForEveryWidthAndType) {
    // clang-format off
    const symbol_case cases[] = {
        {1, 1, '7', 0x80},       {1, 1, '8', 0},          {1, 1, 'a', 0},
        {1, 1, '-', 0xFF},       {1, 1, '*', 0x7F},       {1, 1, '?', 0xFF},
        {1, 2, 'a', 1},          {1, 2, 'G', 2},          {1, 2, 'c', 4},
        {1, 2, 'u', 8},          {1, 2, '-', 16},         {1, 2, 'R', 3},
        {1, 2, 'y', 12},         {1, 2, 'N', 15},         {1, 2, 'X', 0},
        {1, 2, '*', 0x7F},       {1, 2, '3', 8},          {2, 1, 'F', 1u << 15},
        {2, 1, 'g', 0},          {2, 1, '*', 0x7FFF},     {2, 1, '9', 1u << 9},
        {2, 2, 'T', 8},          {2, 2, 'N', 0},          {2, 2, '*', 0},
        {2, 2, '-', 16},         {4, 1, 'V', 1u << 31},   {4, 1, 'w', 0},
        {4, 1, 'X', 0xFFFFFFFF}, {4, 1, '*', 0x7FFFFFFF}, {4, 4, 'A', 1},
        {4, 4, 'y', 1u << 19},   {4, 4, 'U', 1u << 20},   {4, 4, '-', 1u << 21},
        {4, 4, 'J', 0},          {4, 4, '*', 0x1FFFFF},   {4, 4, '5', 1u << 5},
        {4, 4, 'B', (1u << 2) | (1u << 11)},  {4, 4, 'Z', (1u << 3) | (1u << 13)},
        {4, 8, '-', 0xFFFFFFFF},
    };
    // clang-format on
    for (const symbol_case& c : cases) {
        celldim = c.width;
        data_type = c.type;
        init_state_masks();
        EXPECT_EQ(tmpmask[static_cast<unsigned char>(c.symbol)], c.states)
            << "width " << c.width << ", type " << c.type << ", '" << c.symbol << "'";
    }
}

TEST_F(Reader, ReverseTableTakesTheHighestCodeSoSmallLettersWin) {
    celldim = 4;
    data_type = 4;
    init_state_masks();
    EXPECT_EQ(anti_mask[0], 'a');
    EXPECT_EQ(anti_mask[20], 'u');
    EXPECT_EQ(anti_mask[21], '-');
    celldim = 1;
    data_type = 2;
    init_state_masks();
    EXPECT_EQ(anti_mask[3], 'u');  // "T" and "U" both read state 3
    EXPECT_EQ(MISSING, 0xFFu);
    EXPECT_EQ(INAPPSET, 0x7Fu);
}

TEST_F(Reader, BlockRowsAreFoundByTheirNamesWhateverTheOrder) {
    const int taxa = 200;  // the bottom input level holds at most 4,000 bytes
    std::string text = "2 " + std::to_string(taxa) + "\n&[num]\n";
    for (int t = 0; t < taxa; ++t)
        text += "t" + std::to_string(t) + " " + std::string(1, char('0' + t % 7)) + "\n";
    text += "&\n";
    for (int t = taxa - 1; t >= 0; --t) {
        text += "t" + std::to_string(t);
        if (t % 9 == 0) text += "____v";  // a suffix after four underscores: the same taxon
        text += " " + std::string(1, char('0' + t % 5)) + "\n";
    }
    text += ";";
    ASSERT_LT(text.size(), 4000u);
    read(text);
    ASSERT_EQ(nt, taxa);
    for (int t = 0; t < taxa; ++t) {
        EXPECT_EQ(std::string(taxname[t]), "t" + std::to_string(t));
        EXPECT_EQ(cell_at(t, 0), 1u << (t % 7)) << t;
        EXPECT_EQ(cell_at(t, 1), 1u << (t % 5)) << t;
    }
    EXPECT_EQ(charcodes[0].block, 1u);
    EXPECT_EQ(charcodes[1].block, 2u);
    EXPECT_EQ(nblocks, 2);
}

TEST_F(Reader, AbbreviatedNamesFillEveryTaxonTheyName) {
    read("2 5\n&\nHomo_sapiens 0\nHomo_erectus 1\nPan 0\nGorilla 1\nHomunculus 0\n"
         "&\nHomo_... 2\nGorilla 3\n;");
    EXPECT_EQ(cell_at(0, 1), 4u);
    EXPECT_EQ(cell_at(1, 1), 4u);
    EXPECT_EQ(cell_at(2, 1), MISSING);  // not listed in the second block
    EXPECT_EQ(cell_at(3, 1), 8u);
    EXPECT_EQ(cell_at(4, 1), MISSING);  // "Homunculus" does not begin with "Homo_"
}

TEST_F(Reader, MatchingBlocksTakeNamesThatDifferOnlyInCase) {
    read("2 5\n&\nAlpha 0\nBeta 1\nGamma 0\nDelta 1\n&[match]\nALPHA 1\nbeta 0\nOmega 1\n;");
    EXPECT_EQ(cell_at(0, 1), 2u);
    EXPECT_EQ(cell_at(1, 1), 1u);
    EXPECT_STREQ(taxname[4], "Omega");  // too different to be asked about: a new taxon
    EXPECT_EQ(loose_name_matching, 0);
    // Without "match" the same names are new taxa, and there is no room left for them.
    std::string text = refusal("2 4\n&\nAlpha 0\nBeta 1\nGamma 0\nDelta 1\n&\nALPHA 1\n;");
    EXPECT_NE(text.find("ALPHA? All taxon names already defined"), std::string::npos) << text;
}

TEST_F(Reader, ThePlainMatrixLeavesItsSemicolonUnread) {
    test::xread("3 4 A 012 B 1 2 0 C 2\n0 1 D 000 ;xread");
    EXPECT_EQ(read_nonblank(), ';');
    EXPECT_EQ(cell_at(2, 2), 2u);
}

TEST_F(Reader, ValuesBeyond65AreRescaledWithTheirShift) {
    celldim = 4;
    maxstate = 32;
    data_type = 8;
    read("2 4\n&[cont]\nA 100 1\nB 300 2\nC ? 3\nD 200-250 *\n;");
    ASSERT_NE(cont_scale_back, nullptr);
    EXPECT_DOUBLE_EQ(cont_scale_back[0], 65000.0 / 200000);
    EXPECT_DOUBLE_EQ(cont_scale_back[1], 100.0);
    EXPECT_DOUBLE_EQ(cont_scale_back[4], 1.0);  // the second character needed no rescaling
    EXPECT_EQ(matrix4[0][0], 0u);
    EXPECT_EQ(matrix4[1][0], 65000u | (65000u << 16));
    EXPECT_EQ(matrix4[2][0], 0xFFFF0000u);
    EXPECT_EQ(matrix4[3][0], 32500u | (48750u << 16));
    EXPECT_EQ(matrix4[3][1], 0xFFFE0000u);
    EXPECT_EQ(charcodes[0].additive, 1);
    EXPECT_EQ(charcodes[1].type, 8);
}

// What a refused read must leave as it was: the data set (dimensions, names, cells, records
// and where they lie), its locks, and the settings a read may change on its way.
struct loaded_state {
    int nt_, nc_, datatag_, datonlytag_, depth, data_type_, gaps, loose;
    double limit;
    char_code_rec* records;
    std::string names, cells, mask;
    loaded_state() {
        nt_ = nt;
        nc_ = nc;
        datatag_ = datatag;
        datonlytag_ = datonlytag;
        depth = ram_lock_depth();
        data_type_ = data_type;
        gaps = read_gaps_as_missing;
        loose = loose_name_matching;
        limit = name_match_limit;
        records = charcodes;
        for (int t = 0; t < nt; ++t) {
            names += std::string(taxname[t]) + " ";
            for (int c = 0; c < nc; ++c) cells += std::to_string(cell_at(t, c)) + " ";
        }
        for (int c = 0; c < nc; ++c) cells += std::to_string(charcodes[c].weight) + " ";
        mask.assign(reinterpret_cast<const char*>(tmpmask), sizeof tmpmask);
    }
    bool operator==(const loaded_state& o) const {
        return nt_ == o.nt_ && nc_ == o.nc_ && datatag_ == o.datatag_ &&
               datonlytag_ == o.datonlytag_ && depth == o.depth && data_type_ == o.data_type_ &&
               gaps == o.gaps && loose == o.loose && limit == o.limit && records == o.records &&
               names == o.names && cells == o.cells && mask == o.mask;
    }
};

// A refused matrix leaves the loaded data set as it was, whatever it changed while read: the
// data type and gaps of a header, similar-name matching, continuous values held for rescaling,
// or the checks of a generated matrix made before the old data could go. (Landmark blocks,
// whose commas the bottom input level would read as ";", are in the command tests.)
TEST_F(Reader, ARefusedMatrixLeavesTheLoadedDataSetAsItWas) {
    struct refused_case {
        const char* text;
        const char* message;
    } cases[] = {
        {"3 4\n&\nA 012\nB 12\n;", "Error reading block 1: too few chars. for B"},
        {"3 4\nA 012\nB 1%0\nC 201\nD 000\n;", "Found alien symbol for taxon 1 (B)"},
        {"2 4\n&[dna gaps match 0.5]\nA AC\nB A!\n;", "Found alien symbol for taxon 1 (B)"},
        {"2 4\n&[cont]\nA 1\n;", "To read data as continuous, must set nstates to 32"},
        {"/ 3 4 40", "With current settings, can have 16 states at the most"},
    };
    read("3 4\nA 012\nB 120\nC 201\nD 000\n;");
    ASSERT_NE(datatag, 0);
    loaded_state before;
    for (const refused_case& c : cases) {
        std::string text = refusal(c.text);
        EXPECT_NE(text.find(c.message), std::string::npos) << c.text << "\n" << text;
        EXPECT_TRUE(loaded_state() == before) << c.text;
        ram_reset_marks();
    }
    // The refused reads took nothing the next read cannot have.
    EXPECT_EQ(refusal("4 4\nA 0120\nB 1201\nC 2011\nD 0001\n;"), "");
    EXPECT_EQ(nc, 4);
    EXPECT_EQ(datonlytag, before.datonlytag_);
    // Continuous values held for rescaling, rescaled at the next header, then a refusal.
    wipe_data();
    celldim = 4;
    maxstate = 32;
    read("2 4\n&[cont]\nA 1 1\nB 3 2\nC ? 3\nD 2 *\n;");
    loaded_state continuous;
    std::string text = refusal("3 4\n&[cont]\nA 100 1\nB 300 2\n&[num]\nA 0\nB !\n;");
    EXPECT_NE(text.find("Found alien symbol for taxon 1 (B)"), std::string::npos) << text;
    EXPECT_TRUE(loaded_state() == continuous);
    EXPECT_EQ(cont_scale_back[0], 1.0);
    ram_reset_marks();
    // Without data loaded, a refused read leaves none.
    wipe_data();
    data_type = 1;
    EXPECT_NE(refusal("3 4\n&\nA 012\nB 12\n;"), "");
    EXPECT_EQ(datatag, 0);
    EXPECT_EQ(datonlytag, 0);
}

}  // namespace
