// The display buffer: blank runs stored as marker and count and written out again; open lines
// that later appends continue; the ring, which after any number of laps holds only intact,
// consecutive lines; the full line table (shifted, or emptied with a note); the fill figure;
// and the viewer's window table, kept within the buffer and within its 150 rows.
#include "interp/display_buffer.h"
#include "interp/terminal.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <string>

using namespace zem;

namespace {

// A fresh buffer of the given size with compression on.
void fresh_buffer(int kb) {
    test::init();
    pressbuff = 1;
    text_buffer_alloc(kb);
}

std::string stored(int i) { return buffer_line(i); }

// The text of numbered line n: its number, then a filler whose length varies with n.
std::string numbered_line(int n, int base_length) {
    char head[32];
    std::snprintf(head, sizeof head, "L%d:", n);
    std::string text = head;
    int fill = base_length + n % 7;
    for (int i = 0; i < fill; ++i) text += static_cast<char>('a' + (n + i) % 26);
    return text;
}

// Every complete line held must be an intact numbered line, the numbers consecutive and
// ending with the last one written. A note line left by an emptied table may come first.
// With `ends_only`, only the oldest lines (where stale ones would show) and the newest.
void expect_intact(int last_written, int base_length, bool ends_only = false) {
    int count = buffer_line_count();
    int first = 0;
    if (count > 0 && stored(0).rfind("NOTE:", 0) == 0) first = 1;
    for (int i = first; i < count; ++i) {
        if (ends_only && i == first + 3 && count - 1 > i) i = count - 1;
        int expected_number = last_written - (count - 1 - i);
        ASSERT_EQ(expand_stored(buffer_line(i)), numbered_line(expected_number, base_length))
            << "line " << i << " of " << count;
    }
}

} // namespace

TEST(Compression, BlankRunsTakeAMarkerAndACount) {
    fresh_buffer(50);
    buffer_append("a          b\n"); // ten blanks
    EXPECT_EQ(stored(0), std::string("a\x01\x0a"
                                     "b"));
    EXPECT_EQ(expanded_length(buffer_line(0)), 12);
    EXPECT_EQ(expand_stored(buffer_line(0)), "a          b");

    buffer_append("x y\n"); // a single blank stays a blank
    EXPECT_EQ(stored(1), "x y");

    buffer_append((std::string(130, ' ') + "z\n").c_str()); // two runs: 125 and 5
    EXPECT_EQ(stored(2), std::string("\x01\x7d\x01\x05z"));
    EXPECT_EQ(expanded_length(buffer_line(2)), 131);
}

TEST(Compression, RunsAndLinesGoOnAcrossAppends) {
    fresh_buffer(50);
    buffer_append("ab ");
    EXPECT_EQ(buffer_line_count(), 0); // the line is still open
    EXPECT_EQ(stored(0), "ab ");
    buffer_append("  c");
    buffer_append("d\n");
    EXPECT_EQ(buffer_line_count(), 1);
    EXPECT_EQ(stored(0), std::string("ab\x01\x03"
                                     "cd"));
    buffer_append(" \n  \n"); // a line end ends a run
    EXPECT_EQ(stored(1), " ");
    EXPECT_EQ(stored(2), std::string("\x01\x02"));
}

TEST(Compression, OffStoresBlanksAsTheyAre) {
    fresh_buffer(50);
    pressbuff = 0;
    buffer_append("a    b\n");
    EXPECT_EQ(stored(0), "a    b");
    EXPECT_EQ(expanded_length("a\x01\x05"), 3); // the marker is a plain byte then
    pressbuff = 1;
    EXPECT_EQ(expanded_length("a\x01\x05"), 6);
}

TEST(Sizes, AreaLineTableAndTheSmallestBuffer) {
    fresh_buffer(200);
    EXPECT_EQ(buffer_size_kb(), 200);
    EXPECT_EQ(buffer_room(), 200002);
    EXPECT_EQ(maxlines, 20000);
    text_buffer_alloc(5); // below the minimum: 50 Kb
    EXPECT_EQ(buffer_size_kb(), 50);
    EXPECT_EQ(maxlines, 5000);
}

TEST(FillPercent, CountsBytesUntilTheAreaWraps) {
    fresh_buffer(50);
    EXPECT_EQ(buffer_fill_percent(), 0);
    std::string line(999, 'x');
    line += '\n';
    buffer_append(line.c_str()); // 1,000 bytes of 50,002
    EXPECT_EQ(buffer_fill_percent(), 2);
    for (int i = 0; i < 60; ++i) buffer_append(line.c_str());
    EXPECT_GT(starlin, 0);
    EXPECT_EQ(buffer_fill_percent(), 100);
}

TEST(TextSize, ExpandedBytesCountBlankRunsInFull) {
    fresh_buffer(50);
    buffer_append((std::string(100, ' ') + "x\n").c_str()); // stored as 1, 100, x, 0
    EXPECT_EQ(buffer_text_size(1), 102);
    test::capture out;
    buffer_text_size(0);
    EXPECT_EQ(out.text(), "Buffer (0 Kb) occupies ca. 0 Kbytes on disk \n");
}

// The ring over many laps, with lines of several lengths and pieces of one line, of several
// lines and of half lines: what is held is always intact, and once wrapped the area stays
// well used.
TEST(Ring, HeldLinesStayIntactOverManyLaps) {
    struct ring_case {
        int base_length;
        int lines_per_piece; // 0: each line in two halves
    };
    const ring_case cases[] = {{1, 1}, {9, 1}, {10, 7}, {57, 1}, {100, 3}, {997, 1}, {40, 0}};
    for (const ring_case& rc : cases) {
        SCOPED_TRACE("base length " + std::to_string(rc.base_length) + ", lines per piece " +
                     std::to_string(rc.lines_per_piece));
        fresh_buffer(50);
        int total = 160000 / (rc.base_length + 8); // three laps and more
        int written = -1;
        bool wrapped = false;
        for (int n = 0, appends = 1; n < total; ++appends) {
            bool full_check = appends % 53 == 0;
            if (rc.lines_per_piece == 0) {
                std::string text = numbered_line(n, rc.base_length);
                std::string head = text.substr(0, text.size() / 2);
                buffer_append(head.c_str());
                buffer_append((text.substr(head.size()) + "\n").c_str());
                written = n++;
            } else {
                std::string piece;
                for (int k = 0; k < rc.lines_per_piece && n < total; ++k, ++n) {
                    piece += numbered_line(n, rc.base_length) + "\n";
                    written = n;
                }
                buffer_append(piece.c_str());
            }
            ASSERT_LE(atlin, maxlines);
            ASSERT_NO_FATAL_FAILURE(expect_intact(written, rc.base_length, !full_check));
            if (starlin > 0) wrapped = true;
            if (full_check && wrapped && rc.lines_per_piece > 0 && rc.base_length > 9) {
                long long held = 0;
                for (int i = 0; i < buffer_line_count(); ++i)
                    held += static_cast<long long>(std::string(buffer_line(i)).size()) + 1;
                ASSERT_GT(held, 50000 / 3);
            }
        }
        EXPECT_TRUE(wrapped || rc.base_length < 10);
    }
}

TEST(Ring, TheOpenLineMovesToTheStartAndContinues) {
    fresh_buffer(50);
    std::string line(99, 'q');
    line += '\n';
    for (int i = 0; i < 499; ++i) buffer_append(line.c_str()); // 49,900 bytes
    EXPECT_EQ(starlin, 0);
    buffer_append("open line ");
    buffer_append(std::string(150, 'w').c_str()); // reaches the end of the area
    int count = buffer_line_count();
    EXPECT_GT(starlin, 0); // the first lines are dropped
    EXPECT_EQ(stored(count), "open line " + std::string(150, 'w'));
    buffer_append(" end\n");
    EXPECT_EQ(stored(buffer_line_count() - 1), "open line " + std::string(150, 'w') + " end");
}

TEST(Ring, OnceWrappedEveryAppendDropsTheOldestLine) {
    fresh_buffer(50);
    for (int i = 0; i < 600; ++i) buffer_append((numbered_line(i, 90) + "\n").c_str());
    ASSERT_GT(starlin, 0);
    int count = buffer_line_count();
    std::string oldest = stored(0);
    buffer_append("no line end");
    EXPECT_EQ(buffer_line_count(), count - 1);
    EXPECT_NE(stored(0), oldest);
    EXPECT_EQ(WINBUFSIZ, count - 1);
}

TEST(LineTable, TheLastEntryOfAnUnwrappedBufferEmptiesItWithANote) {
    fresh_buffer(50);
    for (int i = 0; i < 4999; ++i) buffer_append("x\n");
    EXPECT_EQ(buffer_line_count(), 4999);
    buffer_append("y\n"); // the 5,000th line end
    ASSERT_EQ(buffer_line_count(), 1);
    EXPECT_EQ(expand_stored(buffer_line(0)),
              "NOTE: wrapped lines before wrapping buffer contents! ");
    buffer_append("after\n");
    EXPECT_EQ(stored(1), "after");
}

TEST(LineTable, AFullTableOfAWrappedBufferIsShiftedDown) {
    fresh_buffer(50);
    // Lines of 12 bytes: the area wraps after about 4,200 lines, the table fills later.
    int n = 0;
    for (; n < 4600; ++n) buffer_append((numbered_line(n, 3) + "\n").c_str());
    ASSERT_GT(starlin, 0);
    for (; n < 9000; ++n) {
        buffer_append((numbered_line(n, 3) + "\n").c_str());
        ASSERT_LT(atlin, maxlines);
    }
    expect_intact(n - 1, 3);
    EXPECT_NE(stored(0).rfind("NOTE:", 0), 0u); // never emptied
    EXPECT_GT(buffer_line_count(), 3000);
}

TEST(Clear, EmptiesButKeepsTheSize) {
    fresh_buffer(60);
    buffer_append("one\ntwo\n");
    set_view_window(-1);
    text_buffer_clear();
    EXPECT_EQ(buffer_line_count(), 0);
    EXPECT_EQ(scrollpos, 0);
    EXPECT_EQ(WINBUFSIZ, 0);
    EXPECT_EQ(buffer_size_kb(), 60);
    EXPECT_EQ(buffer_room(), 60002);
}

TEST(ViewWindow, IsKeptWithinTheBufferAndFilledFromTheTopLine) {
    fresh_buffer(50);
    for (int i = 0; i < 30; ++i) buffer_append((numbered_line(i, 2) + "\n").c_str());
    int saved_size = screen_size;
    screen_size = 10;
    set_view_window(-5);
    EXPECT_EQ(scrollpos, -5);
    EXPECT_EQ(first_linout, 5);
    EXPECT_EQ(linsdone, 9);
    EXPECT_EQ(last_linout, 13);
    EXPECT_EQ(gil[0], buffer_line(5));
    EXPECT_EQ(gil[8], buffer_line(13));
    set_view_window(-23); // near the end: fewer lines than rows
    EXPECT_EQ(linsdone, 2);
    set_view_window(-1000);
    EXPECT_EQ(scrollpos, -30);
    EXPECT_EQ(linsdone, 0);
    set_view_window(1000);
    EXPECT_EQ(scrollpos, 0);
    buffer_view_to_end();
    EXPECT_EQ(scrollpos, -30);
    screen_size = saved_size;
}

TEST(ViewWindow, NeverTakesMoreRowsThanItsTableHolds) {
    fresh_buffer(50);
    for (int i = 0; i < 400; ++i) buffer_append("row\n");
    int saved_size = screen_size;
    screen_size = 1000;
    set_view_window(0);
    EXPECT_EQ(linsdone, GIL_ROWS);
    EXPECT_EQ(gil[GIL_ROWS - 1], buffer_line(GIL_ROWS - 1));
    screen_size = saved_size;
}

TEST(StartsWith, IgnoresCase) {
    EXPECT_EQ(nocase_starts_with("Hello world", "hELLo"), 1);
    EXPECT_EQ(nocase_starts_with("Hel", "hello"), 0);
    EXPECT_EQ(nocase_starts_with("anything", ""), 1);
}
