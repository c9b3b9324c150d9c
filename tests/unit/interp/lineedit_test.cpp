// The command history and the line editor without a terminal: the ring (storing, repeats, the
// wrap after 56 lines), the history file (its bytes, and malformed files loaded without
// overrun), and the editing keys acting on a line (ncurses key codes as the terminal gives
// them) and on the screen.
#include "interp/lineedit.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace zem;

namespace {

// Keys by their ncurses codes.
constexpr int K_DOWN = 258, K_UP = 259, K_LEFT = 260, K_RIGHT = 261, K_HOME = 262,
              K_BACKSPACE = 263, K_DC = 330, K_END = 360, K_NPAGE = 338, K_PPAGE = 339;

// A home directory of its own for each test, and an empty ring.
class History : public ::testing::Test {
protected:
    std::string home;
    void SetUp() override {
        char tmpl[] = "/tmp/zem_history_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home = tmpl;
        setenv("HOME", home.c_str(), 1);
        cmd_history = history_ring_rec{};
    }
    void TearDown() override {
        std::remove((home + "/.zem_history").c_str());
        rmdir(home.c_str());
    }
    std::string file_text() {
        std::ifstream in(home + "/.zem_history", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void write_file(const std::string& text) {
        std::ofstream out(home + "/.zem_history", std::ios::binary);
        out << text;
    }
};

std::string typed(line_editor_state& ed, std::initializer_list<int> keys) {
    for (int k : keys) ed.key(k);
    return std::string(ed.line, static_cast<size_t>(ed.end));
}

void type_text(line_editor_state& ed, const char* text) {
    for (const char* p = text; *p; ++p) ed.key(static_cast<unsigned char>(*p));
}

// What one key writes to the screen (the standard error stream), caught in a scratch file.
std::string screen_after_key(line_editor_state& ed, int k) {
    std::fflush(stderr);
    char name[] = "/tmp/zem_screen_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return "(no scratch file)";
    int saved = dup(2);
    dup2(fd, 2);
    ed.key(k);
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    close(fd);
    unlink(name);
    return s.str();
}

}  // namespace

TEST_F(History, SavingWritesTheCountAndEachEntryEndedByByte1) {
    for (const char* line : {"a", "b", "c"}) history_store(line);
    history_save();
    EXPECT_EQ(file_text(), std::string("3 a\1b\1c\1"));
    cmd_history = history_ring_rec{};
    history_load();
    ASSERT_EQ(cmd_history.count, 3);
    EXPECT_STREQ(cmd_history.entry[0], "a");
    EXPECT_STREQ(cmd_history.entry[2], "c");
    EXPECT_EQ(cmd_history.loaded, 1);
}

TEST_F(History, ARepeatedLineStoresNothingAndIsRecalledFirst) {
    for (const char* line : {"mult", "bbreak", "nelsen"}) history_store(line);
    history_store("mult");
    EXPECT_EQ(cmd_history.count, 3);
    EXPECT_EQ(cmd_history.recall, 1);
    line_editor_state ed;
    EXPECT_EQ(typed(ed, {K_UP}), "mult");
    // Case counts: "MULT" is another line.
    history_store("MULT");
    EXPECT_EQ(cmd_history.count, 4);
}

TEST_F(History, After57LinesTheRingKeepsTheLast56OldestFirst) {
    for (int i = 0; i < 57; ++i) history_store(("line " + std::to_string(i)).c_str());
    EXPECT_EQ(cmd_history.count, 56);
    EXPECT_EQ(cmd_history.start, 1);
    EXPECT_STREQ(cmd_history.entry[0], "line 56");
    history_save();
    std::string text = file_text();
    EXPECT_EQ(text.rfind("56 line 1\1line 2\1", 0), 0u) << text.substr(0, 40);
    EXPECT_NE(text.find("line 55\1line 56\1"), std::string::npos);
    EXPECT_EQ(text.find("line 0\1"), std::string::npos);
    // Up recalls the newest line first.
    line_editor_state ed;
    EXPECT_EQ(typed(ed, {K_UP}), "line 56");
    EXPECT_EQ(typed(ed, {K_UP}), "line 55");
    EXPECT_EQ(typed(ed, {K_DOWN}), "line 56");
}

TEST_F(History, MalformedFilesLoadWithoutOverrun) {
    struct file_case {
        const char* what;
        std::string text;
        int count;
        const char* first;
    };
    const file_case cases[] = {
        {"no file", "", 0, ""},
        {"no count", "mult\1bbreak\1", 0, ""},
        {"negative count", "-3 a\1b\1", 0, ""},
        {"count of 80", "80 " + std::string(80 * 2, '\1'), 56, ""},
        {"byte 0 inside", std::string("2 ab\0cd\1", 8), 2, "ab"},
        {"count above the entries", "5 x\1", 5, "x"},
        {"an entry over 255 characters", "1 " + std::string(300, 'q') + "\1", 1, nullptr},
    };
    for (const file_case& c : cases) {
        cmd_history = history_ring_rec{};
        if (c.text.empty())
            std::remove((home + "/.zem_history").c_str());
        else
            write_file(c.text);
        history_load();
        EXPECT_EQ(cmd_history.count, c.count) << c.what;
        EXPECT_EQ(cmd_history.loaded, 1) << c.what;
        if (c.first) {
            EXPECT_STREQ(cmd_history.entry[0], c.first) << c.what;
        } else {
            EXPECT_EQ(std::string(cmd_history.entry[0]), std::string(255, 'q')) << c.what;
        }
    }
    // With the count of 80, the 56 entries came from the file (empty ones here).
    write_file("80 " + [] {
        std::string s;
        for (int i = 0; i < 80; ++i) s += "e" + std::to_string(i) + "\1";
        return s;
    }());
    cmd_history = history_ring_rec{};
    history_load();
    EXPECT_EQ(cmd_history.count, 56);
    EXPECT_STREQ(cmd_history.entry[55], "e55");
}

TEST_F(History, EditingKeysActOnTheLine) {
    line_editor_state ed;
    type_text(ed, "abcd");
    EXPECT_EQ(typed(ed, {K_LEFT, K_LEFT, 'X'}), "abXcd");
    EXPECT_EQ(ed.cursor, 3);
    EXPECT_EQ(typed(ed, {K_BACKSPACE}), "abcd");
    EXPECT_EQ(typed(ed, {K_DC}), "abd");
    EXPECT_EQ(typed(ed, {K_HOME, 'Y'}), "Yabd");
    EXPECT_EQ(typed(ed, {K_END, 'Z'}), "YabdZ");
    EXPECT_EQ(typed(ed, {K_RIGHT, K_RIGHT}), "YabdZ");
    EXPECT_EQ(ed.cursor, 5);
    // A terminal whose Backspace sends DEL.
    EXPECT_EQ(typed(ed, {127}), "Yabd");
    // Nothing before the start, nothing past the end.
    EXPECT_EQ(typed(ed, {K_HOME, K_LEFT, K_BACKSPACE}), "Yabd");
    EXPECT_EQ(typed(ed, {K_END, K_DC}), "Yabd");
    // ESC empties the line; codes above 128 are ignored.
    EXPECT_EQ(typed(ed, {27}), "");
    EXPECT_EQ(typed(ed, {200, 'q'}), "q");
}

TEST_F(History, PageKeysMoveByWords) {
    line_editor_state ed;
    type_text(ed, "mult=replic 10;");
    typed(ed, {K_PPAGE});
    EXPECT_EQ(ed.cursor, 12);
    typed(ed, {K_PPAGE});
    EXPECT_EQ(ed.cursor, 5);
    typed(ed, {K_PPAGE});
    EXPECT_EQ(ed.cursor, 0);
    typed(ed, {K_NPAGE});
    EXPECT_EQ(ed.cursor, 5);
}

TEST_F(History, ALineHoldsAtMost255Characters) {
    line_editor_state ed;
    for (int i = 0; i < 300; ++i) ed.key('x');
    EXPECT_EQ(ed.end, 255);
    char out[HISTORY_LINE + 2];
    EXPECT_EQ(ed.accept(out), 256);
    EXPECT_EQ(out[255], '\n');
    EXPECT_EQ(cmd_history.count, 1);
}

TEST_F(History, ABlankLineIsReturnedButNotStored) {
    line_editor_state ed;
    type_text(ed, "   ");
    char out[HISTORY_LINE + 2];
    EXPECT_EQ(ed.accept(out), 4);
    EXPECT_STREQ(out, "   \n");
    EXPECT_EQ(cmd_history.count, 0);
}

TEST_F(History, TabCompletesFromTheNewestMatchingEntryIgnoringCase) {
    for (const char* line : {"mult=replic 5", "bbreak", "Mult=tbr", "nelsen"}) history_store(line);
    line_editor_state ed;
    type_text(ed, "MU");
    EXPECT_EQ(typed(ed, {9}), "Mult=tbr");
    EXPECT_EQ(ed.cursor, 2);
    // A further Tab goes back to the older match, then wraps to the newest again.
    EXPECT_EQ(typed(ed, {9}), "mult=replic 5");
    EXPECT_EQ(typed(ed, {9}), "Mult=tbr");
    // Any other key ends the completion; Tab at the start does nothing.
    line_editor_state fresh;
    EXPECT_EQ(typed(fresh, {9}), "");
    type_text(fresh, "zz");
    EXPECT_EQ(typed(fresh, {9}), "zz");
}

TEST_F(History, TabDrawsTheCompletedLineAtOnce) {
    history_store("quote Mu two;");
    line_editor_state ed;
    ed.prompt = "zem*>";
    type_text(ed, "QUOTE M");
    // The line typed is erased, and the completed one drawn after the prompt, the cursor taken
    // back to where the typed part ends.
    std::string shown = screen_after_key(ed, 9);
    std::string drawn = "\rzem*>quote Mu two;" + std::string(6, '\b');
    ASSERT_GE(shown.size(), drawn.size());
    EXPECT_EQ(shown.substr(shown.size() - drawn.size()), drawn);
    // No match: the line stays as typed, and is drawn as it was.
    line_editor_state other;
    other.prompt = "zem*>";
    type_text(other, "xy");
    EXPECT_EQ(screen_after_key(other, 9), "\rzem*>xy");
}
