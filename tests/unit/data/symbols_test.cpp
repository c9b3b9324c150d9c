// State symbols and cell text. Plan: the three symbol tables (filled only for the kinds read,
// kept afterwards); state_text for discrete, nucleotide and protein cells, the missing and
// inapplicable cells, members of complexes and every continuous form (stored and original
// scale, with and without outing_data); the caller's buffer bounds; writestates with and
// without state names, its continuous forms and its refusal of landmarks; character names.
#include "data/symbols.h"
#include "data/data.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "interp/tables.h"
#include "links/links.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace zem;

namespace {

// A data set of a few characters and one taxon row, in the width asked for.
class Symbols : public ::testing::Test {
protected:
    // Points the globals straight at storage the fixture owns instead of reading a matrix, so a
    // test can set up cells and character records by hand.
    void SetUp() override {
        test::init();
        recs.assign(8, char_code_rec{});
        charcodes = recs.data();
        nc = 8;
        nt = 1;
        set_width(1);
        // The bits choose which symbol tables get filled, so they must be set before
        // init_state_symbols runs; with 1, 2 and 4 together, the discrete, nucleotide and protein
        // tables are all ready.
        types_read = 1 | 2 | 4;
        init_state_symbols();
        outing_data = 0;
        display_in_original_scale = 0;
        cont_scale_back = nullptr;
        cont_scale_back_chars = 0;
        inappnucs = 0;
        isinnuc = nullptr;
        use_charnames = 0;
        charnames = nullptr;
        statenames = nullptr;
        table_precision = 3;
    }
    // The globals point into vectors of the fixture or of a test body, so they are set to null
    // here lest a later test follow a dangling pointer.
    void TearDown() override {
        charcodes = nullptr;
        charnames = nullptr;
        statenames = nullptr;
        cont_scale_back = nullptr;
        cont_scale_back_chars = 0;
        isinnuc = nullptr;
        inappnucs = 0;
        matrix1 = nullptr;
        matrix = nullptr;
        matrix4 = nullptr;
        nc = nt = 0;
    }
    // Switches the cell width to 1, 2 or 4 bytes. It also zeroes the row, so call it before put;
    // cells stored earlier are lost.
    void set_width(int d) {
        celldim = d;
        MISSING = d == 1 ? 0xFFu : d == 2 ? 0xFFFFu : 0xFFFFFFFFu;
        // All bits but the top one: 0xFF gives 0x7F, 0xFFFF gives 0x7FFF.
        INAPPSET = MISSING >> 1;
        // 64 bytes are enough for the 8 characters at the widest cell, which take 32.
        row.assign(64, 0);
        rowp = row.data();
        // The three matrix pointers are views of the same one-row table, so whichever of them
        // matches celldim finds the bytes that put wrote.
        matrix1 = &rowp;
        matrix = reinterpret_cast<uint16_t**>(&rowp);
        matrix4 = reinterpret_cast<uint32_t**>(&rowp);
    }
    // Stores a cell in the current width. The two-byte copy takes the first bytes of v, which are
    // its low half on a little-endian machine.
    void put(int c, uint32_t v) {
        if (celldim == 1)
            row[c] = static_cast<uint8_t>(v);
        else if (celldim == 2)
            std::memcpy(row.data() + 2 * c, &v, 2);
        else
            std::memcpy(row.data() + 4 * c, &v, 4);
    }
    static std::string text(int c, uint32_t cell) {
        char buf[CONT_TEXT_MAX];
        state_text(c, cell, buf, sizeof buf);
        return buf;
    }
    // Runs a printing function with 0 as its second argument and flushes the pending line before
    // the capture is read, since these functions may leave a line unfinished.
    static std::string printed(void (*fn)(int, int), int c) {
        test::capture out;
        fn(c, 0);
        flush_output_line();
        return out.text();
    }
    // Marks a character as continuous. Its cells hold two 16-bit ends, so the tests using it also
    // set a width of 4.
    void make_continuous(int c) {
        recs[c].continuous = 1;
        recs[c].type = 8;
    }

    std::vector<char_code_rec> recs;
    std::vector<uint8_t> row;
    // This has to be a member and not a local of set_width, because the matrix globals keep its
    // address.
    uint8_t* rowp = nullptr;
};

using test::screen_muted;

// Packs a range into one cell, the lower end in the low 16 bits and the upper end in the high 16.
// Both must be at most 65535, or the lower end would spill into the upper. A single value is a
// range with equal ends.
uint32_t cont(uint32_t lo, uint32_t hi) { return lo | (hi << 16); }

// The index of a symbol is the number of its state bit. The discrete table is compared by an
// explicit length of 32, while the other two are read as terminated strings.
TEST_F(Symbols, TablesHoldTheSymbolsOfEachKind) {
    EXPECT_EQ(std::string(state_mask, 32), "0123456789ABCDEFGHIJKLMNOPQRSTUV");
    EXPECT_EQ(state_mask[10], 'A');
    EXPECT_EQ(std::string(dna_mask), "AGCT-");
    EXPECT_EQ(std::string(prot_mask), "ACDEFGHIKLMNPQRSTVWYU-");
}

// SetUp has already filled the tables, so they are cleared first; otherwise a table left alone
// could not be told from one filled again.
TEST_F(Symbols, OnlyTheKindsReadAreFilledAndTablesKeepTheirContents) {
    std::memset(state_mask, 0, sizeof state_mask);
    std::memset(dna_mask, 0, sizeof dna_mask);
    std::memset(prot_mask, 0, sizeof prot_mask);
    types_read = 2;
    init_state_symbols();
    EXPECT_EQ(state_mask[0], 0);
    EXPECT_EQ(prot_mask[0], 0);
    EXPECT_EQ(std::string(dna_mask), "AGCT-");
    // Nucleotides are absent from this second call, yet their table must survive it. Bit 8 must
    // not fill the discrete table either.
    types_read = 4 | 8;
    init_state_symbols();
    EXPECT_EQ(std::string(dna_mask), "AGCT-");
    EXPECT_EQ(prot_mask[20], 'U');
    EXPECT_EQ(state_mask[0], 0);
}

// The same bit reads differently by type: bit 11 is N for a protein character and B in the
// discrete table. In the nucleotide case 0x9, bits 0 and 3 give A and T.
TEST_F(Symbols, StateTextOfDiscreteNucleotideAndProteinCells) {
    recs[1].type = 2;
    recs[2].type = 4;
    recs[3].type = 16;  // any other type reads the discrete table
    struct Case {
        int width, c;
        uint32_t cell;
        const char* want;
    } cases[] = {
        {2, 0, (1u << 0) | (1u << 1) | (1u << 10), "01A"},
        {2, 0, (1u << 0) | (1u << 3), "03"},
        {1, 1, 0x3, "AG"},
        {1, 1, 0x9, "AT"},
        {1, 1, 0x10, "-"},  // the gap state, not the inapplicable cell
        {4, 2, 1u << 20, "U"},
        {4, 2, 1u << 21, "-"},
        {4, 2, (1u << 2) | (1u << 11), "DN"},
        {4, 3, 1u << 11, "B"},
        {4, 0, (1u << 30) | (1u << 0), "0U"},
        {1, 0, 0xFF, "?"},
        {2, 0, 0xFFFF, "?"},
        {4, 2, 0xFFFFFFFF, "?"},
        {1, 0, 0x7F, "-"},
        {2, 1, 0x7FFF, "-"},
        {4, 2, 0x7FFFFFFF, "-"},
    };
    for (const Case& k : cases) {
        // The width must be set before each case because it decides which cell counts as missing
        // or inapplicable: 0x7F is the gap cell in one byte but seven ordinary states in two.
        set_width(k.width);
        EXPECT_EQ(text(k.c, k.cell), k.want) << "cell " << k.cell << " width " << k.width;
    }
}

TEST_F(Symbols, StateThirtyOneIsTheLastSymbol) {
    set_width(4);
    // All but the top state is the inapplicable cell, so leave out state 0 to see the symbols.
    uint32_t cell = 0x7FFFFFFEu | 0x80000000u;
    EXPECT_EQ(text(0, cell), "123456789ABCDEFGHIJKLMNOPQRSTUV");
    EXPECT_EQ(text(0, 1u << 31), "V");
}

TEST_F(Symbols, ComplexMembersPutTheInapplicableTopBitFirst) {
    // An entry of -1 means that the character belongs to no complex; here character 0 alone is a
    // member, of complex 0.
    std::vector<int32_t> nuc(8, -1);
    nuc[0] = 0;
    isinnuc = nuc.data();
    inappnucs = 1;
    set_width(1);
    EXPECT_EQ(text(0, 0x80 | 0x1), "[-]0");
    EXPECT_EQ(text(0, 0x80), "[-]");
    EXPECT_EQ(text(1, 0x80 | 0x1), "07") << "not a member: the top bit is state 7";
    inappnucs = 0;
    EXPECT_EQ(text(0, 0x80 | 0x1), "07") << "no complexes in force";
}

// Stored values are thousandths, so 1500 reads 1.500, and the full range 0 to 65535 means missing.
// With outing_data set, a blank goes in front and the question mark is padded to six places, the
// width of " 1.500".
TEST_F(Symbols, ContinuousStateTextInTheStoredScale) {
    set_width(4);
    make_continuous(0);
    EXPECT_EQ(text(0, cont(1500, 1500)), "1.500");
    EXPECT_EQ(text(0, cont(1500, 2250)), "1.500-2.250");
    EXPECT_EQ(text(0, cont(0, 65535)), "?");
    outing_data = 1;
    EXPECT_EQ(text(0, cont(1500, 1500)), " 1.500");
    EXPECT_EQ(text(0, cont(1500, 2250)), " 1.500-2.250");
    EXPECT_EQ(text(0, cont(0, 65535)), "   ?  ");
    // This cell equals MISSING, so it gives the bare question mark even while outing_data asks for
    // padding.
    EXPECT_EQ(text(0, 0xFFFFFFFFu), "?") << "the all-states cell comes first";
}

TEST_F(Symbols, ContinuousStateTextInTheOriginalScale) {
    set_width(4);
    make_continuous(0);
    make_continuous(1);
    // Character 0: factor 2 and shift 10; character 1: the log form exp(v * 0.001 + 0).
    std::vector<double> back = {2.0, 10.0, 0.0, 0.0, 1.0, 0.0, 0.001, 0.0};
    cont_scale_back = back.data();
    // Each character takes four consecutive numbers, so the eight values above cover two
    // characters.
    cont_scale_back_chars = static_cast<int>(back.size() / 4);
    display_in_original_scale = 1;
    table_precision = 2;
    // The stored value is divided by the factor and then shifted: 1.5 / 2 + 10 = 10.75.
    EXPECT_EQ(text(0, cont(1500, 1500)), "10.75");
    EXPECT_EQ(text(0, cont(1000, 3000)), "10.50-11.50");
    // The log form works on the raw integer, not on thousandths: exp(1000 * 0.001) is 2.72, and
    // exp(0) is 1.00.
    EXPECT_EQ(text(1, cont(0, 1000)), "1.00-2.72");
    EXPECT_EQ(text(0, cont(0, 65535)), "?");
    outing_data = 1;
    EXPECT_EQ(text(0, cont(1500, 1500)), " 10.75");
    EXPECT_EQ(text(0, cont(1000, 3000)), " 10.50-11.50");
    EXPECT_EQ(text(0, cont(0, 65535)), "   ?  ");
    display_in_original_scale = 0;
    outing_data = 0;
    EXPECT_EQ(text(0, cont(1500, 1500)), "1.500") << "the switch off shows stored values";
}

TEST_F(Symbols, StateTextNeverWritesPastTheCallersBuffer) {
    set_width(4);
    make_continuous(1);
    // Dividing by 1e-300 makes the upper end 65 / 1e-300 = 6.5e301, a number of 302 digits before
    // the decimal point, to strain the buffer.
    std::vector<double> back = {1.0, 0.0, 0.0, 0.0, 1e-300, 0.0, 0.0, 0.0};
    cont_scale_back = back.data();
    cont_scale_back_chars = static_cast<int>(back.size() / 4);
    display_in_original_scale = 1;
    table_precision = 10;
    struct Case {
        int c;
        uint32_t cell;
    } cases[] = {{0, 0x7FFFFFFEu | 0x80000000u}, {1, cont(1, 65000)}, {0, 0xFFFFFFFFu}};
    for (const Case& k : cases) {
        for (size_t size : {1u, 2u, 5u, 12u}) {
            // The eight extra bytes are guards that must keep their filling. A size of 1 leaves
            // room for the terminator alone.
            std::vector<char> buf(size + 8, '#');
            state_text(k.c, k.cell, buf.data(), size);
            EXPECT_LT(std::strlen(buf.data()), size);
            for (size_t i = size; i < buf.size(); ++i) EXPECT_EQ(buf[i], '#') << "size " << size;
        }
    }
    // A huge original-scale range still fits the size the header promises.
    char big[CONT_TEXT_MAX];
    state_text(1, cont(1, 65000), big, sizeof big);
    EXPECT_NE(std::strchr(big, '-'), nullptr);
}

TEST_F(Symbols, WritestatesShowsCellsWithBlanksAroundMissingAndInapplicable) {
    set_width(2);
    put(0, 0xFFFF);
    put(1, 0x7FFF);
    put(2, (1u << 0) | (1u << 15));
    put(3, 1u << 12);
    EXPECT_EQ(printed(writestates, 0), " ? ");
    EXPECT_EQ(printed(writestates, 1), " - ");
    EXPECT_EQ(printed(writestates, 2), "0F");
    EXPECT_EQ(printed(writestates, 3), "C");
}

// Unlike discrete cells, a missing continuous cell is printed without blanks around the question
// mark.
TEST_F(Symbols, WritestatesOfContinuousCells) {
    set_width(4);
    make_continuous(0);
    make_continuous(1);
    make_continuous(2);
    put(0, cont(1500, 1500));
    put(1, cont(1500, 2250));
    put(2, cont(0, 65535));
    EXPECT_EQ(printed(writestates, 0), "1.500");
    EXPECT_EQ(printed(writestates, 1), "1.500-2.250");
    EXPECT_EQ(printed(writestates, 2), "?");
    // With one decimal, 1.5 / 2 + 10 = 10.75 rounds to 10.8 and 2.25 / 2 + 10 = 11.125 to 11.1.
    std::vector<double> back = {2.0, 10.0, 0.0, 0.0, 2.0, 10.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0};
    cont_scale_back = back.data();
    cont_scale_back_chars = static_cast<int>(back.size() / 4);
    display_in_original_scale = 1;
    table_precision = 1;
    EXPECT_EQ(printed(writestates, 0), "10.8");
    EXPECT_EQ(printed(writestates, 1), "10.8-11.1");
    EXPECT_EQ(printed(writestates, 2), "?");
}

TEST_F(Symbols, WritestatesJoinsStateNamesWithOr) {
    set_width(1);
    recs[0].num_states = 3;
    recs[1].num_states = 3;
    std::vector<char*> names0 = {const_cast<char*>("red"),
                                 const_cast<char*>("blue"),
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
    // State 1 has no name here, so its symbol stands in for it. Character 1 also lacks a character
    // name, which does not stop its state names from being used.
    std::vector<char*> names1 = {
        const_cast<char*>("small"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    std::vector<char**> states(8, nullptr);
    states[0] = names0.data();
    states[1] = names1.data();
    std::vector<char*> chars(8, nullptr);
    chars[0] = const_cast<char*>("colour");
    statenames = states.data();
    charnames = chars.data();
    use_charnames = 1;
    put(0, 0x3);
    put(1, 0x3);
    put(2, 0x3);
    EXPECT_EQ(printed(writestates, 0), "red, or blue");
    EXPECT_EQ(printed(writestates, 1), "small, or 1");
    EXPECT_EQ(printed(writestates, 2), "01") << "no name array: the symbol string";
    use_charnames = 0;
    EXPECT_EQ(printed(writestates, 0), "01") << "names not in use";
}

// The order depends on the form: as symbols the inapplicable mark comes before the states, but
// with state names in use it follows them.
TEST_F(Symbols, WritestatesNamesTheInapplicableStateOfAComplexLast) {
    set_width(1);
    std::vector<int32_t> nuc(8, -1);
    nuc[0] = 0;
    isinnuc = nuc.data();
    inappnucs = 1;
    recs[0].num_states = 2;
    put(0, 0x80 | 0x1);
    EXPECT_EQ(printed(writestates, 0), "[-]0");
    std::vector<char*> names0(8, nullptr);
    names0[0] = const_cast<char*>("absent");
    std::vector<char**> states(8, nullptr);
    states[0] = names0.data();
    std::vector<char*> chars(8, nullptr);
    statenames = states.data();
    charnames = chars.data();
    use_charnames = 1;
    EXPECT_EQ(printed(writestates, 0), "absent, or inapplic.");
}

// With inbground at 0 the error returns to framed_call, which then gives 0, instead of ending the
// process. The flags are put back before the message is checked, so a failed expectation cannot
// leave them changed.
TEST_F(Symbols, WritestatesRefusesLandmarks) {
    recs[4].type = 16;
    inbground = 0;
    unsigned char keep_warning = warning, keep_echo = myecho;
    warning = 0;
    myecho = 0;
    std::string got;
    {
        // The inner block ends the muting and the capture before the flags are restored, so the
        // text is copied to got while the capture still exists.
        screen_muted muted;
        test::capture out;
        int done = framed_call([](void*) { writestates(4, 0); }, nullptr);
        EXPECT_EQ(done, 0);
        got = out.text();
    }
    inbground = 1;
    warning = keep_warning;
    myecho = keep_echo;
    EXPECT_NE(got.find("OOps, internal error... called \"writestates\" for a landmark!"),
              std::string::npos)
        << got;
}

// A name is shown only when use_charnames is set and the character has an entry; otherwise the
// number is printed, also when charnames is null as at the start.
TEST_F(Symbols, CharacterNameOrNumber) {
    auto shown = [](int c) {
        test::capture out;
        print_char_name_or_number(c);
        flush_output_line();
        return out.text();
    };
    EXPECT_EQ(shown(7), "Char. 7");
    std::vector<char*> chars(8, nullptr);
    chars[7] = const_cast<char*>("wing_colour");
    charnames = chars.data();
    EXPECT_EQ(shown(7), "Char. 7") << "names not in use";
    use_charnames = 1;
    EXPECT_EQ(shown(7), "wing_colour (7)");
    EXPECT_EQ(shown(6), "Char. 6") << "a character without a name";
}

}  // namespace
