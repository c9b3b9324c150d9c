// Table printers. Plan: the compact integer grid in plain and line-drawing characters (rows by
// tens, a first row that starts before the first item, wide values, the marks, paired
// values); the compact fraction grid (widths, marks, decimals of character tables); the
// optional tables (labels by numbers, taxon, character and state names, blocks, hidden items,
// marks, paired values, fraction layouts); copying instead of printing and the refusals; the
// decimals format; the "tables" command's switches and precision.
#include "interp/tables.h"
#include "cscript/cscript.h"
#include "data/data.h"
#include "display/display.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/names.h"
#include "interp/startup.h"
#include "macro/macro.h"
#include "test_support.h"
#include "../macro/macro_support.h"
#include "weights/weights.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

using namespace zem;

namespace {

// The count becomes a size_t, so a negative n would turn into a huge length and the string
// constructor would throw. L and R therefore need a text no longer than their column: L("Alpha",
// 14) adds 9 blanks.
std::string sp(int n) { return std::string(static_cast<size_t>(n), ' '); }
// Text left- or right-aligned in n columns.
std::string L(const std::string& s, int n) { return s + sp(n - static_cast<int>(s.size())); }
std::string R(const std::string& s, int n) { return sp(n - static_cast<int>(s.size())) + s; }
// Takes a C string, so a repeated piece that is itself built up, such as a tee plus six
// horizontals, is passed with c_str(); the temporary lives until the end of the whole expression,
// which is long enough.
std::string rep(const char* s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// The horizontal and vertical bars as single bytes of the IBM PC line-drawing set, not UTF-8. Each
// counts as one column when the widths below are added up.
const char* const H = "\xC4";
const char* const V = "\xB3";

// The printers take their layout, labels, precision and destination from global variables, not
// from arguments. The fixture puts those globals in a known state before each test, and a test
// then changes just the ones it is about.
class Tables : public ::testing::Test {
protected:
    // init() runs first so that the settings after it win. With these values a table has plain
    // characters, number labels, five decimals and the title "T", which is why the expected texts
    // start with "T \n".
    void SetUp() override {
        test::init();
        linux_trees = 1;
        print_double_table = 0;
        ischartable = istaxtable = 0;
        // -1 means that no character's states are being tabulated; 0 would already select
        // character 0.
        islandtable = -1;
        table_precision = 5;
        dovodu = 0;
        usetaxnames = use_charnames = 0;
        taxname = charnames = nullptr;
        statenames = nullptr;
        charcodes = nullptr;
        nc = nt = 0;
        num_continuous_chars = 0;
        save_tablevals_to_cscript = write_tables_to_arrays = 0;
        std::strcpy(tabletitle, "T");
    }
    // Tests point the name, state and code tables at their own local arrays, which are gone when
    // the test body returns. The pointers and the counts are cleared here so that nothing later
    // reads through them.
    void TearDown() override {
        linux_trees = 1;
        ischartable = istaxtable = 0;
        taxname = charnames = nullptr;
        statenames = nullptr;
        charcodes = nullptr;
        nc = nt = 0;
        usetaxnames = use_charnames = 0;
        dovodu = 0;
        // The "tables" command swaps these two function pointers, so both go back to the compact
        // printers for the next test.
        printable = print_int_table;
        printable_floats = print_float_table;
    }
};

// Runs fn inside a recovery frame with the process kept alive; returns what was printed.
std::string text_of_error(void (*fn)(void*), void* ctx = nullptr) {
    // The capture is opened before the call so that the error message lands in it. With inbground
    // at 0 the error is reported and control comes back here; framed_call then returns 0, which
    // also proves that fn did not run to its end.
    test::capture out;
    inbground = 0;
    EXPECT_EQ(framed_call(fn, ctx), 0);
    // Set to 1 outright, not to a saved value, so the rest of the test runs with 1.
    inbground = 1;
    return out.text();
}

} // namespace

// 25 values make rows 0, 10 and 20. A cell is one blank plus six columns and the row label takes
// seven, so the line under the header is 7 + 10 * 7 = 77 blanks. The last row stops after item 24
// without padding.
TEST_F(Tables, PlainGridNumbersRowsByTensAndEndsTheLastRowShort) {
    std::vector<int32_t> v(25);
    for (int i = 0; i < 25; ++i) v[i] = i;
    test::capture out;
    // The printer may change breakable while it works, but the caller must find its old value
    // afterwards.
    int saved_breakable = breakable;
    EXPECT_EQ(print_int_table(0, 25, v.data()), 1);
    EXPECT_EQ(breakable, saved_breakable);
    // Each value equals its index, so this one string serves both as the header and as the cells
    // of row 0.
    const std::string digits =
        "      0      1      2      3      4      5      6      7      8      9";
    EXPECT_EQ(out.text(),
              "T \n"
              " \n" +
                  sp(7) + digits + " \n" + sp(77) + " \n      0" + digits +
                  " \n     10     10     11     12     13     14     15     16     17     18     19"
                  " \n     20     20     21     22     23     24"
                  " \n"
                  " \n");
}

// Unlike the plain grid, the frame has to close, so the last row is filled up: after 10 and 11
// come eight blank cells. Column heads are offsets from the row label, "+0" to "+9".
TEST_F(Tables, LineDrawingGridFramesTheCellsAndFillsTheLastRow) {
    linux_trees = 0;
    std::vector<int32_t> v(12);
    for (int i = 0; i < 12; ++i) v[i] = i;
    test::capture out;
    print_int_table(0, 12, v.data());
    std::string cells0;
    for (int i = 0; i < 10; ++i) cells0 += std::string(V) + "     " + std::to_string(i);
    std::string labels;
    for (int i = 0; i < 10; ++i) labels += std::string(V) + "    +" + std::to_string(i);
    // The top line has ten cells, hence nine tees, because it starts to the right of the label
    // column. The lower lines include that column, so they have eleven cells and ten crossings.
    EXPECT_EQ(out.text(), "T \n" + sp(7) + "\xDA" + rep(H, 6) +
                              rep((std::string("\xC2") + rep(H, 6)).c_str(), 9) + "\xBF\n" + sp(7) +
                              labels + V + "\n" + "\xDA" + rep(H, 6) +
                              rep((std::string("\xC5") + rep(H, 6)).c_str(), 10) + "\xB4\n" + V +
                              "     0" + cells0 + V + "\n" + V + "    10" + V + "    10" + V +
                              "    11" + rep((std::string(V) + sp(6)).c_str(), 8) + V + "\n" +
                              "\xC0" + rep(H, 6) +
                              rep((std::string("\xC1") + rep(H, 6)).c_str(), 10) + "\xD9" + " \n");
}

// The array is indexed by item number, not from the first item shown. Printing 13 to 19 starts at
// row 10, so the printer overwrites entries 10 to 12 of the caller's array with TABLE_EMPTY. A
// caller must own those entries and not need their values afterwards.
TEST_F(Tables, FirstRowStartsAtTheTenBelowAndBlanksTheCallersEntries) {
    // The filler 99 would show up in the row if the entries before the first item were not
    // blanked.
    std::vector<int32_t> v(20, 99);
    for (int i = 13; i < 20; ++i) v[i] = i;
    v[9] = 9;
    {
        test::capture out;
        print_int_table(13, 20, v.data());
        std::string text = out.text();
        // The 21 blanks are the three empty cells for 10, 11 and 12, seven columns each.
        EXPECT_NE(text.find(" \n     10" + sp(21) +
                            "     13     14     15     16     17     18     19"
                            " \n \n"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("\n     0"), std::string::npos);
    }
    // Blanking goes back only to the start of the row, so the entry just below it is untouched.
    EXPECT_EQ(v[9], 9);
    for (int i = 10; i < 13; ++i) EXPECT_EQ(v[i], TABLE_EMPTY);
    // With line-drawing characters the header closes with a vertical, not a right tee,
    // when the first row is not row 0.
    linux_trees = 0;
    test::capture out;
    print_int_table(13, 20, v.data());
    EXPECT_NE(out.text().find("\xC5" + rep(H, 6) + V + "\n" + V + "    10"), std::string::npos);
}

// One long value sets the width for the whole table: 1234567 has seven digits, so each cell grows
// from six columns to seven. Column heads and marks keep their place in the first six and the
// extra column follows them, so they look shifted left of the value.
TEST_F(Tables, WideValueWidensEveryCellAndShiftsMarksLeft) {
    std::vector<int32_t> v = {1234567, -1, -2};
    test::capture out;
    print_int_table(0, 3, v.data());
    EXPECT_EQ(out.text(), "T \n"
                          " \n" +
                              sp(7) + "      0 " + "      1 " + "      2 " + " \n" + sp(7) +
                              sp(24) +
                              " \n      0"
                              " 1234567"
                              " "
                              "    -- "
                              " "
                              "    Y  "
                              " \n"
                              " \n");
}

TEST_F(Tables, MarksOfTheCompactGrid) {
    std::vector<int32_t> v = {-1, -2, -3, -4, -5, -7, 5};
    test::capture out;
    print_int_table(0, 7, v.data());
    const std::string row = std::string(" \n      0") + " " + "    --" + " " + "    Y " + " " +
                            "    N " + " " + sp(6) + " " + "    X " + " " + "  ??? " + " " +
                            "     5" + " \n";
    EXPECT_NE(out.text().find(row), std::string::npos) << out.text();
}

// With print_double_table set, a cell holds two numbers: the low 16 bits print before the hyphen
// and the high 16 bits after it. An entry of -1 is still taken as a mark and not split. The flag
// lasts for one table, so a caller sets it before each print.
TEST_F(Tables, PairedValuesShareACellAndTheFlagIsCleared) {
    std::vector<int32_t> v = {3 | (12 << 16), -1};
    {
        test::capture out;
        print_double_table = 1;
        print_int_table(0, 2, v.data());
        EXPECT_NE(
            out.text().find(" \n      0" + std::string(" ") + "  3-12" + " " + "  --- " + " \n"),
            std::string::npos)
            << out.text();
        EXPECT_EQ(print_double_table, 0);
    }
    // Halves of 3 and 5 digits: w = 2 * (5 - 2).
    std::vector<int32_t> wide = {100 | (12345 << 16)};
    test::capture out;
    // Needed again because the first print cleared it. The longest half, 12345, gives an extra
    // width of 6, so a cell has 12 columns: 100 right-aligned in six, the hyphen, then five
    // digits.
    print_double_table = 1;
    print_int_table(0, 1, wide.data());
    EXPECT_EQ(out.text(), "T \n"
                          " \n" +
                              sp(7) + sp(6) + "0" + sp(6) + " \n" + sp(7) + sp(13) +
                              " \n      0"
                              " "
                              "   100-12345"
                              " \n"
                              " \n");
}

// At two decimals "1.50" fits the normal six columns, so the cells look like those of the integer
// grid. Marks use the same codes as there, given as -1.0, -2.0 and so on.
TEST_F(Tables, FractionGridWidensForLongTextsAndPadsMarks) {
    table_precision = 2;
    std::vector<double> v = {1.5, 0.25, -1.0};
    {
        test::capture out;
        print_float_table(0, 3, v.data());
        EXPECT_NE(out.text().find(" \n      0   1.50   0.25     -- \n \n"), std::string::npos)
            << out.text();
    }
    // "123.50000" is 9 long: content 10, extra width 4.
    table_precision = 5;
    std::vector<double> w = {123.5, -2.0};
    test::capture out;
    print_float_table(0, 2, w.data());
    // Each column is 11 wide, a blank plus 10, so two of them make the 22 blanks under the header.
    // The mark fills the usual six columns and the extra four follow it.
    EXPECT_EQ(out.text(), "T \n"
                          " \n" +
                              sp(7) + sp(6) + "0" + sp(4) + sp(6) + "1" + sp(4) + " \n" + sp(7) +
                              sp(22) +
                              " \n      0"
                              " "
                              " 123.50000"
                              " "
                              "    Y " +
                              sp(4) +
                              " \n"
                              " \n");
}

// The width is worked out from the text at full precision, while the decimals then depend on the
// kind of character. That is why "2.000" stands in a cell of eight.
TEST_F(Tables, CharacterTablesWithoutImpliedWeightsUseTheirOwnDecimals) {
    std::vector<char_code_rec> codes(3);
    codes[0].type = 1;
    codes[1].type = 16;
    codes[2].type = 1;
    charcodes = codes.data();
    nc = 3;
    ischartable = 1;
    std::vector<double> v = {2.0, 2.0, 2.0};
    // "2.00000" is 7 long: cells of 8. No continuous characters: 3 decimals but landmarks.
    auto grid_row = [&] {
        test::capture out;
        print_float_table(0, 3, v.data());
        std::string t = out.text();
        size_t at = t.find(" \n      0");
        // The search text is 9 characters long, and the three cells that follow take 9 each, a
        // blank plus 8, hence 27. The header cannot match, since 13 blanks come before its 0.
        return at == std::string::npos ? t : t.substr(at + 9, 27);
    };
    EXPECT_EQ(grid_row(), "    2.000  2.00000    2.000");
    // With one continuous character, item 0 keeps three decimals and item 2 becomes a whole
    // number. The landmark character in between keeps full precision in both cases.
    num_continuous_chars = 1;
    EXPECT_EQ(grid_row(), "    2.000  2.00000        2");
    // Implied weighting overrides the choice by character type: all three values print with
    // table_precision decimals.
    dovodu = 1;
    EXPECT_EQ(grid_row(), "  2.00000  2.00000  2.00000");
    // The optional table gives a discrete character of a data set without continuous
    // characters a whole number.
    dovodu = 0;
    num_continuous_chars = 0;
    test::capture out;
    print_float_table_full(0, 3, v.data());
    EXPECT_NE(out.text().find(" \n" + sp(13) + "2" + sp(7) + "2.00000" + sp(13) + "2 \n"),
              std::string::npos)
        << out.text();
}

// The optional layout has no row labels. It prints a line of item labels and below it a line of
// values, in columns of seven, with marks right-aligned like numbers.
TEST_F(Tables, OptionalIntegerTableLabelsShownItemsAndMarks) {
    std::vector<int32_t> v = {5, -3, 7};
    test::capture out;
    EXPECT_EQ(print_int_table_full(0, 3, v.data()), 1);
    EXPECT_EQ(out.text(), "T \n" + sp(47) +
                              " \n"
                              "      0      1      2 \n"
                              "      5      N      7 \n"
                              " \n"
                              " \n");
}

// Items with -1 and -4 are left out together with their labels, so items 2 and 13 are missing. A
// block counts shown items, not indexes: the first ten are 0, 1 and 3 to 10, and the eleventh, a
// mark, opens the next block.
TEST_F(Tables, OptionalTableBlocksOfTenSkipHiddenItemsAndOpenBeforeAMark) {
    std::vector<int32_t> v = {1, 2, -1, 4, 5, 6, 7, 8, 9, 10, 11, -3, 13, -4};
    test::capture out;
    print_int_table_full(0, 14, v.data());
    EXPECT_EQ(out.text(),
              "T \n" + sp(47) +
                  " \n"
                  "      0      1      3      4      5      6      7      8      9     10 \n"
                  "      1      2      4      5      6      7      8      9     10     11 \n"
                  " \n"
                  "     11     12 \n"
                  "      N     13 \n"
                  " \n"
                  " \n");
}

// A value of -5 prints as "X" in the compact grid but as blanks here. Its label stays, unlike the
// hidden -1 and -4, so the columns after it keep their place.
TEST_F(Tables, OptionalTableKeepsTheColumnOfAnXBlank) {
    std::vector<int32_t> v = {1, -5, 3};
    test::capture out;
    print_int_table_full(0, 3, v.data());
    EXPECT_NE(out.text().find("      0      1      2 \n      1" + sp(7) + "      3 \n"),
              std::string::npos)
        << out.text();
}

// Name labels switch the table to columns of 14, left-aligned after an indent of three, for values
// and marks as well. A name is cut to ten characters, so the second one ends at "Betamaxvid".
TEST_F(Tables, OptionalTablesLabelledByTaxonAndCharacterNames) {
    char a[] = "Alpha", b[] = "Betamaxvideotape";
    char* taxa[] = {a, b};
    taxname = taxa;
    istaxtable = 1;
    usetaxnames = 1;
    std::vector<int32_t> v = {3, -2};
    {
        test::capture out;
        print_int_table_full(0, 2, v.data());
        EXPECT_EQ(out.text(), "T \n" + sp(47) +
                                  " \n"
                                  "   " +
                                  L("Alpha", 14) + L("Betamaxvid", 14) + " \n" + "   " +
                                  L("3", 14) + L("Y", 14) + " \n" + " \n" + "   " + " \n");
    }
    // Taxon names come first; without them a character table uses character names, and a
    // character without a name its number.
    usetaxnames = 0;
    // The kind of table and the wish for names are separate settings. Character names need
    // ischartable, use_charnames and the charnames table together.
    istaxtable = 0;
    char wing[] = "wing";
    char* names[] = {wing, nullptr};
    charnames = names;
    nc = 2;
    ischartable = 1;
    use_charnames = 1;
    test::capture out;
    print_int_table_full(0, 2, v.data());
    EXPECT_NE(out.text().find("   " + L("wing", 14) + L("1", 14) + " \n"), std::string::npos)
        << out.text();
}

// Paired cells take 14 columns: six for the first number, the hyphen, then seven for the second.
// Labels are right-aligned in eight. Item 1 holds -1, so it disappears with its label instead of
// being printed as a pair.
TEST_F(Tables, OptionalTableOfPairedValues) {
    std::vector<int32_t> v = {3 | (12 << 16), -1, 7 | (9 << 16)};
    print_double_table = 1;
    test::capture out;
    print_int_table_full(0, 3, v.data());
    EXPECT_EQ(print_double_table, 0);
    EXPECT_EQ(out.text(), "T \n" + sp(47) + " \n" + R("0", 8) + sp(6) + R("2", 8) + sp(6) + " \n" +
                              R("3", 6) + "-" + L("12", 7) + R("7", 6) + "-" + L("9", 7) + " \n" +
                              " \n"
                              " \n");
}

// At precision 5 the columns are 14 wide and five go in a block, so item 5 opens a second one. At
// precision 3 they are 7 wide and ten fit, so the break comes before item 10.
TEST_F(Tables, OptionalFractionLayoutsFollowThePrecision) {
    std::vector<double> v = {0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    {
        test::capture out;
        // The end is exclusive: 6 prints items 0 to 5, although the array holds eleven.
        print_float_table_full(0, 6, v.data());
        EXPECT_EQ(out.text(), "T \n" + sp(47) + " \n" + sp(13) + "0" + sp(13) + "1" + sp(13) + "2" +
                                  sp(13) + "3" + sp(13) + "4 \n" + sp(7) + "0.50000" + sp(7) +
                                  "1.00000" + sp(7) + "2.00000" + sp(7) + "3.00000" + sp(7) +
                                  "4.00000 \n \n" + sp(13) + "5 \n" + sp(7) + "5.00000 \n \n \n");
    }
    {
        // Without names the marks stand right-aligned like the values.
        std::vector<double> m = {-3.0, 1.0};
        test::capture out;
        print_float_table_full(0, 2, m.data());
        EXPECT_NE(out.text().find(" \n" + R("N", 14) + R("1.00000", 14) + " \n"), std::string::npos)
            << out.text();
    }
    table_precision = 3;
    test::capture out;
    print_float_table_full(0, 11, v.data());
    EXPECT_EQ(out.text(),
              "T \n" + sp(47) +
                  " \n"
                  "      0      1      2      3      4      5      6      7      8      9 \n"
                  "  0.500  1.000  2.000  3.000  4.000  5.000  6.000  7.000  8.000  9.000 \n"
                  " \n"
                  "     10 \n"
                  " 10.000 \n"
                  " \n"
                  " \n");
}

TEST_F(Tables, OptionalFractionTableLabelledByStateNames) {
    char absent[] = "absent", present[] = "present";
    // The remaining 14 entries are null, and a state without a name is labelled by its number, as
    // state 2 is below. The length agrees with maxstate.
    char* states[16] = {absent, present};
    char** per_char[] = {states};
    char wing[] = "wing";
    char* names[] = {wing};
    charnames = names;
    statenames = per_char;
    use_charnames = 1;
    nc = 1;
    maxstate = 16;
    // Selects character 0, so the items of the table are its states and the labels come from
    // statenames[0].
    islandtable = 0;
    std::vector<double> v = {0.25, 0.5, 1.0};
    test::capture out;
    print_float_table_full(0, 3, v.data());
    EXPECT_EQ(out.text(), "T \n" + sp(47) +
                              " \n"
                              "   " +
                              L("absent", 14) + L("present", 14) + L("2", 14) + " \n" + "   " +
                              L("0.25000", 14) + L("0.50000", 14) + L("1.00000", 14) + " \n" +
                              " \n" + "   " + " \n");
    // The selection is used up by one table, so a caller sets islandtable again before printing
    // the next.
    EXPECT_EQ(islandtable, -1);
}

// Copying replaces printing in both layouts and for both number types: the printers still return
// 1, but the only output is the report, which gives the count and the title.
TEST_F(Tables, ValuesForArraysAreNotPrintedAndPairedTablesAreRefused) {
    std::vector<int32_t> v = {1, 2};
    std::vector<double> d = {1.0, 2.0};
    // The values go into the chosen user array; only the copy is reported.
    ASSERT_TRUE(test::run_commands("macro=; var: t[4];"));
    // The copy starts at the first cell of user variables, where the four cells of t, the only
    // variable declared, leave room for two values.
    array_for_tables_start = array_for_tables_shifted_start = 0;
    write_tables_to_arrays = 1;
    std::snprintf(tabletitle, sizeof tabletitle, "T");
    {
        test::capture out;
        EXPECT_EQ(print_int_table_full(0, 2, v.data()), 1);
        EXPECT_EQ(print_float_table(0, 2, d.data()), 1);
        EXPECT_EQ(out.text(), "Copied to array 2 values from table (\"T\")\n"
                              "Copied to array 2 values from table (\"T\")\n");
    }
    // A paired cell has two numbers and cannot go into one array cell, so the printer raises an
    // error. The lambda must not capture anything, or it would not convert to a plain function
    // pointer; hence the values are declared inside it.
    std::string text = text_of_error([](void*) {
        print_double_table = 1;
        int32_t values[2] = {1, 2};
        print_int_table(0, 2, values);
    });
    // Copying is switched off before the next refusal, which therefore comes from the paired flag
    // alone.
    write_tables_to_arrays = 0;
    ASSERT_TRUE(test::run_commands("macro-;"));
    EXPECT_NE(text.find("Sorry, cannot copy tables with double values to arrays"),
              std::string::npos);
    // The flag is cleared on the error path too, so a refused table does not make the next one
    // paired.
    EXPECT_EQ(print_double_table, 0);
    // Fractions cannot be packed in halves, so this printer refuses the flag whatever the
    // destination.
    text = text_of_error([](void*) {
        print_double_table = 1;
        double values[1] = {1.0};
        print_float_table_full(0, 1, values);
    });
    EXPECT_NE(text.find("Can't print double table with floats! - called by"), std::string::npos);
}

// The format is rebuilt from the number given: two digits as in 10 make it one character longer,
// and 0 is a valid precision that prints whole numbers.
TEST_F(Tables, PrecisionFormatGivesFixedPointWithNDecimals) {
    make_precision_format(3);
    EXPECT_STREQ(decimals_format, "%.3f");
    make_precision_format(10);
    EXPECT_STREQ(decimals_format, "%.10f");
    make_precision_format(0);
    EXPECT_STREQ(decimals_format, "%.0f");
}

// The rows run in order and build on each other. ";" is read while the tables are already on and
// leaves them on, so it switches on and does not toggle; "x" stands for any other character and
// leaves them off.
TEST_F(Tables, TablesCommandSwitchesLayoutsAndSetsThePrecision) {
    struct {
        const char* input;
        bool full;
        const char* report;
    } switches[] = {
        {"=;", true, "Optional tables is ON \n"},
        {";", true, "Optional tables is ON \n"},
        {"-;", false, "Optional tables is OFF \n"},
        {"x;", false, "Optional tables is OFF \n"},
    };
    for (const auto& s : switches) {
        test::set_input(s.input);
        test::capture out;
        cmd_tables();
        // Integer and fraction printers must change together, or one run would mix the two
        // layouts.
        EXPECT_EQ(printable == print_int_table_full, s.full) << s.input;
        EXPECT_EQ(printable_floats == print_float_table_full, s.full) << s.input;
        EXPECT_EQ(out.text(), s.report) << s.input;
    }
    test::set_input("/4;");
    cmd_tables();
    EXPECT_EQ(table_precision, 4);
    // The precision is stored as 4, but the shared decimals format follows it only under implied
    // weighting.
    EXPECT_STREQ(decimals_format, "%.0f"); // implied weighting is off
    dovodu = 1;
    // Blanks between the slash and the number are skipped.
    test::set_input("/ 7;");
    cmd_tables();
    EXPECT_EQ(table_precision, 7);
    EXPECT_STREQ(decimals_format, "%.7f");
    {
        // A slash without a number reports the precision and leaves it alone.
        test::set_input("/;");
        test::capture out;
        cmd_tables();
        EXPECT_EQ(out.text(), "Floating point precision is 7\n");
    }
    // An equals sign after the slash sets the precision to 0.
    test::set_input("/=;");
    cmd_tables();
    EXPECT_EQ(table_precision, 0);
    test::set_input("/11;");
    std::string text = text_of_error([](void*) { cmd_tables(); });
    EXPECT_NE(text.find("Can't set precision to 11 (maximum is 10)"), std::string::npos);
    // The limit is checked before anything is stored, so the 0 set just above is still there after
    // the error.
    EXPECT_EQ(table_precision, 0);
    // SetUp does not touch decimals_format, so the test puts it back to whole numbers itself.
    make_precision_format(0);
}
