// The native matrix writer on small hand-made data sets. Plan: the nucleotide letters
// (alphabetically first, at every cell width); the continuous cell text in both scales; mode
// "*" with its header, block headers, rows and the closing statements; cell forms
// (polymorphisms, inapplicable, gaps, column width); mode "-" (inactive taxa, characters and
// runs, its own ccode) and "--"; mangling (repeatable, the same names in every block);
// mode "!" with taxon and character lists; rows far longer than the pending line; refusals.
#include "data/matrix_writer.h"
#include "data/data.h"
#include "data/matrix_reader.h"
#include "data/symbols.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "interp/tables.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace zem;

namespace {

using test::screen_muted;

// Drives the matrix writer on data sets assembled in memory and compares its captured text with
// exact expected output. The fixture owns the storage and points the program's global tables at
// it, so a test calls make first, then adjusts records and cells, and only then runs the writer.
// Both ways of running it feed the rest of the command as input; one returns the written text and
// the other the text of the error. Continuous cells are packed here with the low end of the range
// in the lower 16 bits and the high end in the upper 16.
uint32_t cont(uint32_t lo, uint32_t hi) { return lo | (hi << 16); }

// A data set built by hand: nt taxa named t0, t1, ... and nc characters, all discrete,
// active, weight 1, block 0, in cells of the width asked for.
class Writer : public ::testing::Test {
protected:
    void SetUp() override {
        test::init();
        ccodetag = 1;  // the state counts below stand as given
        datatag = 1;
        display_in_original_scale = 0;
        cont_scale_back = nullptr;
        cont_scale_back_chars = 0;
        table_precision = 3;
        num_continuous_chars = 0;
        charnames = nullptr;
        statenames = nullptr;
        // Mangling draws on this seed, so each test starts from the same one.
        ranseed = 1;
    }
    // The globals point into vectors that die with the fixture, so they are cleared before another
    // test can follow them. The reading tables are rebuilt last, once the default width and data
    // type are back.
    void TearDown() override {
        datatag = 0;
        ccodetag = 0;
        charcodes = nullptr;
        taxname = nullptr;
        taxact = nullptr;
        matrix1 = nullptr;
        matrix = nullptr;
        matrix4 = nullptr;
        cont_scale_back = nullptr;
        cont_scale_back_chars = 0;
        nt = nc = 0;
        data_type = 1;
        celldim = 2;
        init_state_masks();
    }
    // Can be called again within a test: every vector is refilled and the globals are pointed at
    // the new contents. The count of continuous characters is not touched, so a test that needs
    // one sets it after this call.
    void make(int width, int taxa, int chars) {
        celldim = width;
        maxstate = 8 * width;
        data_type = 1;
        // The tables and the missing code depend on the width and data type, so both must be set
        // before this.
        init_state_masks();
        nt = taxa;
        nc = chars;
        recs.assign(static_cast<size_t>(chars) + 1, char_code_rec{});
        for (auto& r : recs) {
            r.type = 1;
            r.active = 1;
            r.weight = 1;
            r.num_states = 2;
        }
        charcodes = recs.data();
        // Rows are made of 32-bit words whatever the width, so a row has room for cells of 1, 2 or
        // 4 bytes.
        rows.assign(static_cast<size_t>(taxa),
                    std::vector<uint32_t>(static_cast<size_t>(chars) + 1, 0));
        rowptr.clear();
        for (auto& r : rows) rowptr.push_back(reinterpret_cast<uint8_t*>(r.data()));
        // All three matrix pointers view the same rows; the cell width tells which view is
        // meaningful.
        matrix1 = rowptr.data();
        matrix = reinterpret_cast<uint16_t**>(rowptr.data());
        matrix4 = reinterpret_cast<uint32_t**>(rowptr.data());
        names.clear();
        namebufs.assign(static_cast<size_t>(taxa), std::string());
        for (int t = 0; t < taxa; ++t) namebufs[t] = "t" + std::to_string(t);
        // Name pointers are taken in a second pass, since assigning to a string can change where
        // its text lies.
        for (auto& n : namebufs) names.push_back(n.data());
        taxname = names.data();
        act.assign(static_cast<size_t>(taxa) + 1, 1);
        taxact = act.data();
        types_read = 1;
    }
    // Stores the low bytes of the value at the current width; the two-byte copy counts on a
    // little-endian machine. Higher bits are dropped, so 0xFF fills a one-byte cell but is not the
    // missing code of a wider one.
    void set(int t, int c, uint32_t v) {
        uint8_t* p = rowptr[t];
        if (celldim == 1)
            p[c] = static_cast<uint8_t>(v);
        else if (celldim == 2)
            std::memcpy(p + 2 * c, &v, 2);
        else
            std::memcpy(p + 4 * c, &v, 4);
    }
    void fill(uint32_t v) {
        for (int t = 0; t < nt; ++t)
            for (int c = 0; c < nc; ++c) set(t, c, v);
    }
    // Runs the writer on the text that follows the mode character.
    static std::string run(int mode, const char* rest) {
        test::set_input(rest);
        test::capture out;
        write_matrix(mode, nullptr);
        // The last line may still be pending, so it has to be flushed while the capture is in
        // place.
        flush_output_line();
        return out.text();
    }
    // The error a writer call ends with ("" when it returned).
    static std::string error_of(int mode, const char* rest) {
        // The writer runs inside a frame that an error ends early, giving 0. The text is kept only
        // in that case, so "" means the writer came back normally. The settings changed for the
        // call are restored on both paths.
        test::set_input(rest);
        inbground = 0;
        unsigned char keep_warning = warning, keep_echo = myecho;
        warning = 0;
        myecho = 0;
        // The callback is a lambda without captures, so the mode reaches it through a static
        // variable.
        static int m;
        m = mode;
        std::string text;
        int done;
        {
            screen_muted muted;
            test::capture out;
            done = framed_call([](void*) { write_matrix(m, nullptr); }, nullptr);
            // The text must be copied out before the capture goes out of scope.
            text = out.text();
        }
        inbground = 1;
        warning = keep_warning;
        myecho = keep_echo;
        return done ? "" : text;
    }

    std::vector<char_code_rec> recs;
    std::vector<std::vector<uint32_t>> rows;
    // Each entry points into a row above, so that vector must not be resized on its own.
    std::vector<uint8_t*> rowptr;
    std::vector<std::string> namebufs;
    std::vector<char*> names;
    std::vector<uint8_t> act;
};

TEST_F(Writer, NucleotideLettersAreTheAlphabeticallyFirstAtEveryWidth) {
    // The index is a set of bases with A = 1, G = 2, C = 4 and T = 8. Set 3 is A or G, written R,
    // and set 12 is C or T, written Y.
    const char* want = "?AGRCMSVTWKDYHBN";  // entry 0 is no base set
    for (int width : {1, 2, 4}) {
        make(width, 4, 1);
        build_dna_symbol_table();
        for (int set = 1; set < 16; ++set)
            EXPECT_EQ(antidnamask[set], want[set]) << "set " << set << " width " << width;
        EXPECT_EQ(celldim, width) << "the width in force comes back";
        EXPECT_EQ(MISSING, width == 1 ? 0xFFu : width == 2 ? 0xFFFFu : 0xFFFFFFFFu);
        EXPECT_EQ(data_type, 1);
        EXPECT_EQ(types_read, 1);
        // As a discrete symbol, A is state 10, which has no bit in an 8-bit cell and so reads as 0
        // at width 1.
        EXPECT_EQ(tmpmask[static_cast<int>('A')], width == 1 ? 0u : 1u << 10)
            << "the reading table is that of the data type in force";
    }
    EXPECT_EQ(std::string(dna_mask), "AGCT-");
    EXPECT_EQ(prot_mask[20], 'U');
}

// Stored values are in thousandths, so 1500 is shown as 1.500. In the original scale the value is
// divided by the factor and the shift is added: 1.5 / 2 + 10 = 10.75.
TEST_F(Writer, ContinuousCellTextInBothScales) {
    make(4, 4, 2);
    recs[0].continuous = recs[1].continuous = 1;
    struct Case {
        uint32_t cell;
        const char* want;
    } stored[] = {
        {cont(1500, 1500), "  1.500"},
        {cont(1500, 2250), "  1.500-2.250 "},
        {cont(12000, 65000), " 12.000-65.000"},
        {cont(0, 65535), "   ?   "},
        {0xFFFFFFFFu, "   ?    "},
    };
    char buf[WRITER_CELL_SIZE];
    for (const Case& k : stored) {
        cont_cell_text(0, k.cell, buf, sizeof buf);
        EXPECT_EQ(std::string(buf), k.want);
    }
    // Each character takes four numbers, the first being the factor and the second the shift.
    // Character 1 gets a tiny factor so that its values grow to about 300 digits.
    std::vector<double> back = {2.0, 10.0, 0.0, 0.0, 1e-300, 0.0, 0.0, 0.0};
    cont_scale_back = back.data();
    cont_scale_back_chars = static_cast<int>(back.size() / 4);
    display_in_original_scale = 1;
    table_precision = 2;
    Case original[] = {
        {cont(1500, 1500), "  10.75"},
        {cont(1000, 3000), "  10.50-11.50 "},
        {cont(0, 65535), "   ?  "},
        {0xFFFFFFFFu, "   ?    "},
    };
    for (const Case& k : original) {
        cont_cell_text(0, k.cell, buf, sizeof buf);
        EXPECT_EQ(std::string(buf), k.want);
    }
    // The longest values in the original scale fit the writer's cell buffer whole.
    table_precision = 10;
    cont_cell_text(1, cont(65000, 65000), buf, sizeof buf);
    std::string huge = buf;
    EXPECT_GT(huge.size(), 300u);
    EXPECT_EQ(huge.substr(huge.size() - 11), ".0000000000");
    // A range prints two such numbers, so the buffer must hold over 600 characters.
    cont_cell_text(1, cont(64000, 65000), buf, sizeof buf);
    std::string range = buf;
    EXPECT_GT(range.size(), 2 * 300u);
    EXPECT_EQ(range.substr(range.size() - 11), ".0000000000");
}

TEST_F(Writer, ModeStarWritesHeaderBlockAndRowsWithoutSemicolon) {
    make(1, 2, 3);
    // Bit s of a cell stands for state s, so 1, 2 and 4 are written 0, 1 and 2, and the full byte
    // 0xFF is written as a question mark.
    for (auto& r : recs) r.num_states = 3;
    set(0, 0, 1), set(0, 1, 2), set(0, 2, 4);
    set(1, 0, 4), set(1, 1, 0xFF), set(1, 2, 1);
    EXPECT_EQ(run('*', ";"), "nstates 8 ; \n"
                             "xread 'Data saved from ZEM' \n"
                             "3 2 \n"
                             "&[num] \n"
                             "t0               012 \n"
                             "t1               2?0 \n");
}

// The figure must exceed the largest state count: 7 gives 8, but 8 already gives 16, and 16 gives
// 32. For type 4 it is 32 even with 3 states.
TEST_F(Writer, StateCountsChooseTheNstatesFigure) {
    struct Case {
        int width, most, type;
        const char* want;
    } cases[] = {
        {1, 7, 1, "nstates 8 ; \n"},   {2, 8, 1, "nstates 16 ; \n"}, {2, 15, 1, "nstates 16 ; \n"},
        {4, 16, 1, "nstates 32 ; \n"}, {1, 5, 2, "nstates 8 ; \n"},  {4, 3, 4, "nstates 32 ; \n"},
    };
    for (const Case& k : cases) {
        make(k.width, 4, 2);
        // Only the second character gets the large count, so the writer has to look past the
        // first.
        recs[1].num_states = static_cast<uint32_t>(k.most);
        recs[0].type = recs[1].type = static_cast<uint8_t>(k.type);
        fill(1);
        std::string out = run('*', ";");
        EXPECT_EQ(out.substr(0, out.find('\n') + 1), k.want) << "states " << k.most;
    }
}

TEST_F(Writer, CellForms) {
    make(1, 4, 4);
    // The change of type after two characters splits the output into two blocks of rows, although
    // all records share block 0.
    recs[2].type = recs[3].type = 2;
    set(0, 0, 0x9), set(0, 1, 0x7F), set(0, 2, 0x3), set(0, 3, 0x10);
    set(1, 0, 0x1), set(1, 1, 0xFF), set(1, 2, 0xF), set(1, 3, 0x11);
    set(2, 0, 0x1), set(2, 1, 0x1), set(2, 2, 0x1), set(2, 3, 0xFF);
    set(3, 0, 0x1), set(3, 1, 0x1), set(3, 2, 0x8), set(3, 3, 0x7F);
    EXPECT_EQ(run('*', ";"), "nstates 8 ; \n"
                             "xread 'Data saved from ZEM' \n"
                             "4 4 \n"
                             "&[num] \n"
                             "t0               [03][-] \n"
                             "t1               0? \n"
                             "t2               00 \n"
                             "t3               00 \n"
                             "&[dna gaps] \n"
                             "t0               R- \n"
                             "t1               N[A-] \n"
                             "t2               A? \n"
                             "t3               T[-] \n");
}

TEST_F(Writer, ColumnWidthPadsEveryCellAndShowsMissingAsDash) {
    make(1, 4, 3);
    fill(1);
    set(0, 1, 0xFF);
    set(1, 2, 0x3);
    // Each cell takes five columns, brackets included, so [01] is padded by one blank before the
    // blank that ends the row.
    std::string out = run('*', "+5;");
    EXPECT_NE(out.find("t0               0    -    0     \n"), std::string::npos) << out;
    EXPECT_NE(out.find("t1               0    0    [01]  \n"), std::string::npos) << out;
}

TEST_F(Writer, ModeMinusWritesActiveTaxaAndCharactersAndSkipsEmptyRuns) {
    make(1, 5, 5);
    for (int c = 0; c < 5; ++c) recs[c].block = c < 2 ? 1 : 2;
    recs[2].type = recs[3].type = recs[4].type = 2;  // block 2: nucleotides
    // Only character 1 stays active, so the header gives 1 character and 3 taxa, and the
    // nucleotide run gets no block header at all.
    recs[0].active = 0;
    recs[2].active = recs[3].active = recs[4].active = 0;
    act[1] = act[3] = 0;
    // Taxa 0, 2 and 4 hold states 0, 2 and 1, so a skipped or shifted row would show.
    for (int t = 0; t < 5; ++t) set(t, 1, 1u << (t % 3));
    EXPECT_EQ(run('-', ";"), "nstates 8 ; \n"
                             "xread 'Data saved from ZEM' \n"
                             "1 3 \n"
                             "&[num] \n"
                             "t0               0 \n"
                             "t2               2 \n"
                             "t4               1 \n");
}

TEST_F(Writer, ClosingStatementsFollowOnlyAfterAStar) {
    make(1, 4, 7);
    fill(1);
    recs[1].additive = 1;
    recs[2].sankoff = 1;
    recs[3].weight = 12;
    recs[5].active = 0;
    std::string plain = run('-', ";");
    EXPECT_EQ(std::count(plain.begin(), plain.end(), ';'), 1) << "only the nstates line has one";
    // Mode "-" leaves out inactive character 5 and numbers what it writes from 0, so character 6
    // becomes 5 in the ccode. Mode "*" keeps all seven under their own numbers and marks number 5
    // with "]".
    std::string out = run('-', "*;");
    std::string tail = out.substr(out.find("t3 "));
    EXPECT_EQ(tail, "t3               000000 \n"
                    "; \n"
                    "ccode \n"
                    "-[/1  0    +[/1  1    ([/1  2    -[/12 3    -[/1  4     \n"
                    "-[/1  5     \n"
                    "; \n");
    std::string star = run('*', "*;");
    EXPECT_EQ(star.substr(star.find("t3 ")),
              "t3               0000000 \n"
              "; \n"
              "\nCcode  \n"
              "   -[/1  0        +[/1  1        ([/1  2        -[/12 3        -[/1  4      \n"
              "   -]/1  5        -[/1  6     ; \n");
}

TEST_F(Writer, DoubleMinusTurnsEveryCharacterDiscrete) {
    make(1, 4, 2);
    recs[0].type = recs[1].type = 2;
    types_read = 2;
    // The same cell is C as a nucleotide but state 2 as a discrete character, hence the rows of
    // 22.
    fill(0x4);
    std::string out = run('-', "-;");
    EXPECT_NE(out.find("&[num] \nt0               22 \n"), std::string::npos) << out;
    // The change is made in the records themselves, so it outlasts the call.
    EXPECT_EQ(recs[0].type, 1);
    EXPECT_EQ(types_read & 1, 1);
}

TEST_F(Writer, ManglingIsRepeatableAndNamesEveryBlockAlike) {
    make(1, 4, 6);
    // Two types in a single block give two headers, which lets the test compare the names under
    // each.
    recs[3].type = recs[4].type = recs[5].type = 2;  // one block, two runs
    for (int t = 0; t < 4; ++t)
        for (int c = 0; c < 6; ++c) set(t, c, 1u << (c % 3));
    std::string first = run('[', ";");
    std::string again = run('[', ";");
    EXPECT_EQ(first, again);
    // Two block headers, four rows each, the same names in both, none a taxon's own.
    size_t num = first.find("&[num] \n"), dna = first.find("&[dna] \n");
    ASSERT_NE(num, std::string::npos);
    ASSERT_NE(dna, std::string::npos);
    // Collects the name columns of the four rows below a header. Names are padded to 16 columns,
    // so the ten letters checked below are followed by six blanks.
    auto names_after = [&](size_t at) {
        std::vector<std::string> v;
        size_t p = first.find('\n', at) + 1;
        for (int i = 0; i < 4; ++i) {
            std::string line = first.substr(p, first.find('\n', p) - p);
            v.push_back(line.substr(0, 16));
            p = first.find('\n', p) + 1;
        }
        return v;
    };
    std::vector<std::string> a = names_after(num), b = names_after(dna);
    EXPECT_EQ(a, b);
    for (const std::string& n : a) {
        EXPECT_TRUE(n[0] >= 'A' && n[0] <= 'Z') << n;
        for (int i = 1; i < 10; ++i) EXPECT_TRUE(n[i] >= 'a' && n[i] <= 'z') << n;
        EXPECT_EQ(n.substr(10), "      ");
    }
    // The closing statements always follow, numbering the characters as written.
    EXPECT_NE(first.find("; \nccode \n-[/1  0    -[/1  1    -[/1  2    -[/1  3    -[/1  4     \n"
                         "-[/1  5     \n; \n"),
              std::string::npos)
        << first;
    // Another seed must change the output, or the repeatability above would prove nothing.
    ranseed = 7;
    EXPECT_NE(run('[', ";"), first);
}

TEST_F(Writer, ManglingRefusesSeveralBlocks) {
    make(1, 4, 2);
    // Both characters have the same type, so the block numbers alone cause the refusal.
    recs[0].block = 1;
    recs[1].block = 2;
    std::string err = error_of('[', ";");
    EXPECT_NE(err.find("Cannot mangle characters in different blocks"), std::string::npos) << err;
}

TEST_F(Writer, ModeBangWritesListedTaxaAndCharactersOnly) {
    make(1, 5, 4);
    for (int t = 0; t < 5; ++t)
        for (int c = 0; c < 4; ++c) set(t, c, 1u << ((t + c) % 4));
    // Taxa come before the slash and characters after it. The cell of taxon t and character c
    // holds state (t + c) % 4, so taxon 3 shows 3 and then 1.
    EXPECT_EQ(run('!', "1 3 / 0 2;"), "t1               13 \n"
                                      "t3               31 \n"
                                      " \n");
    std::string all = run('!', ";");
    EXPECT_EQ(all.substr(0, 23), "t0               0123 \n");
    // A row is 17 columns of name, 4 cells, a blank and a newline, 23 in all; the closing blank
    // line adds 2.
    EXPECT_EQ(all.size(), 5 * 23 + 2u);
}

TEST_F(Writer, TreeFormsNeedStoredTrees) {
    // No trees are stored, so even tree 0 is refused in both modes.
    make(1, 4, 2);
    std::string err = error_of('!', "(0) ;");
    EXPECT_NE(err.find("Tree number 0 ?"), std::string::npos) << err;
    err = error_of(':', "(0) ;");
    EXPECT_NE(err.find("Tree number 0 ?"), std::string::npos) << err;
}

TEST_F(Writer, RowsLongerThanThePendingLineAreWrittenWhole) {
    const int sites = 3000;
    make(1, 4, sites);
    for (auto& r : recs) r.type = 2;
    for (int t = 0; t < 4; ++t)
        for (int c = 0; c < sites; ++c) set(t, c, 1u << ((c + t) % 4));
    set(2, sites - 1, 0x5);
    std::string out = run('*', ";");
    std::string row2 = out.substr(out.find("t2 "));
    row2 = row2.substr(0, row2.find('\n') + 1);
    ASSERT_EQ(row2.size(), 17u + sites + 2);
    // Taxon 2 starts at bit 2, so its sites run C, T, A, G and repeat.
    EXPECT_EQ(row2.substr(17, 8), "CTAGCTAG");
    EXPECT_EQ(row2.substr(row2.size() - 4), "AM \n");
    // Continuous cells far wider than a line are whole too.
    make(4, 4, 400);
    num_continuous_chars = 400;
    for (auto& r : recs) r.continuous = 1, r.type = 8, r.num_states = 65000;
    fill(cont(1500, 2250));
    out = run('*', ";");
    std::string row0 = out.substr(out.find("t0 "));
    row0 = row0.substr(0, row0.find('\n') + 1);
    // Each range takes 14 columns, as in "  1.500-2.250 ", which makes the row 5619 characters
    // long.
    EXPECT_EQ(row0.size(), 17u + 400 * 14 + 2);
    EXPECT_EQ(out.substr(0, 33), "nstates cont; \nnstates 32 ; \nxrea");
}

TEST_F(Writer, NoCharactersWritesTheNamesAlone) {
    // Mode "-" still leaves out the inactive taxon here, so the header counts 3 and t2 is absent.
    // With no cells to line up, the names are written without padding or a block header.
    make(1, 4, 0);
    act[2] = 0;
    EXPECT_EQ(run('-', ";"), "nstates 8 ; \n"
                             "xread 'Data saved from ZEM' \n"
                             "0 3\n"
                             "t0\n"
                             "t1\n"
                             "t3\n");
}

TEST_F(Writer, RefusesWithoutData) {
    make(1, 4, 1);
    // The tables are all in place; clearing this tag alone must stop the writer.
    datatag = 0;
    std::string err = error_of('*', ";");
    EXPECT_NE(err.find("Must read data before saving"), std::string::npos) << err;
}

}  // namespace
