// The line editor of typed commands and the command history: a ring of the last 56 lines,
// recalled with the arrow keys and completed with Tab, kept between runs in ".zem_history" in
// the home directory. The editor draws on the standard error stream; keys come through the
// terminal layer.
#include "interp/lineedit.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/terminal.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace zem {

// Reads command lines key by key and keeps them for recall. line_editor loads the history at its
// first use, puts the terminal in key mode and hands each key code to line_editor_state::key until
// that reports a line end; accept then stores the line in the ring and copies it out. The editing
// state is made anew for each line, while cmd_history and its recall position last from one line
// to the next. An edit that changes the drawn text erases it first, while cursor and end still
// describe the screen, and redraws it afterwards.
history_ring_rec cmd_history{};

namespace {

constexpr int KEY_CODE_TAB = 9;
constexpr int KEY_CODE_ESC = 27;

// The history file: ".zem_history" in the home directory, which the environment gives (HOME,
// else the password database); "......" in the working directory when neither does.
std::string history_file_name() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    if (!home || !*home) return "......";
    return std::string(home) + "/.zem_history";
}

// Wraps a position that has run past either end of the ring. HISTORY_ENTRIES is added because the
// remainder of a negative number is negative: -1 gives -1, then 55.
int ring_pos(int p) { return ((p % HISTORY_ENTRIES) + HISTORY_ENTRIES) % HISTORY_ENTRIES; }

bool is_word_break(int c) {
    return c <= 32 || (c != 0 && std::strchr("@!&()*+,-./;<=>[]{}|", c) != nullptr);
}

void editor_write(const char* text) { std::fputs(text, stderr); }

}  // namespace

// ---- the ring ----

void history_load() {
    history_ring_rec& h = cmd_history;
    // Set before the file is opened, so that a missing or empty history is not looked for again at
    // the next line.
    h.loaded = 1;
    FILE* f = open_read_stream(history_file_name().c_str());
    if (!f) return;
    int count = 0;
    if (std::fscanf(f, "%i", &count) != 1) count = 0;
    // Skips the blank that history_save writes after the count; it would otherwise begin the first
    // entry.
    std::fgetc(f);
    if (count > HISTORY_ENTRIES) count = HISTORY_ENTRIES;
    if (count < 1) {
        std::fclose(f);
        return;
    }
    for (int i = 0; i < count; ++i) {
        char* e = h.entry[i];
        int n = 0, c;
        // A byte of 1 or 0 ends an entry. What exceeds 255 characters is read but dropped, so that
        // the next entry still begins in the right place. If the file ends early, the entries left
        // are empty strings that count all the same.
        while ((c = std::fgetc(f)) != EOF && c != 0 && c != 1)
            if (n < HISTORY_LINE - 1) e[n++] = static_cast<char>(c);
        e[n] = 0;
    }
    h.count = count;
    std::fclose(f);
}

void history_save() {
    const history_ring_rec& h = cmd_history;
    FILE* f = std::fopen(history_file_name().c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "%i ", h.count);
    // start can stand at 56 once history_store has replaced the last entry; ring_pos takes it back
    // to 0.
    for (int i = 0; i < h.count; ++i)
        std::fprintf(f, "%s%c", h.entry[ring_pos(h.start + i)], 1);
    std::fclose(f);
}

void history_clear() {
    gtch();
    history_ring_rec& h = cmd_history;
    if (h.count) warn_user("command buffer will be cleared");
    h.count = h.start = h.recall = 0;
}

void history_store(const char* line) {
    history_ring_rec& h = cmd_history;
    // An equal line (case counts) keeps its place; only recall moves, to just behind it, so that
    // the next Up shows this line.
    for (int i = 0; i < h.count; ++i)
        if (std::strcmp(h.entry[i], line) == 0) {
            h.recall = ring_pos(i + 1);
            return;
        }
    int at;
    if (h.count < HISTORY_ENTRIES) {
        at = h.count++;
    } else {
        // A full ring gives up its oldest line. With start at 0 the new line goes to 0, and start
        // and recall become 1; Up then shows 0, the newest, and after it 55, the one stored
        // before.
        at = ring_pos(h.start);
        h.start = ring_pos(h.start) + 1;
    }
    std::snprintf(h.entry[at], HISTORY_LINE, "%s", line);
    h.recall = ring_pos(at + 1);
}

// ---- the display ----

void line_editor_state::erase_line_display() const {
    int width = screen_width > 0 ? screen_width : 80;
    int plen = static_cast<int>(std::strlen(prompt));
    // Goes up one screen row at a time, which relies on a backspace at column 0 wrapping to the
    // row above. With a prompt of 5, the cursor at 170 and 80 columns, 175 / 80 gives 2 rows. The
    // count comes from the present cursor, so it must not be moved before the erasing.
    for (int rows = (plen + cursor) / width; rows > 0; --rows) editor_write("\r\b");
    editor_write("\r");
    editor_write(prompt);
    std::string blanks(static_cast<size_t>(end), ' ');
    editor_write(blanks.c_str());
    for (int rows = (plen + end) / width; rows > 0; --rows) editor_write("\r\b");
    editor_write("\r");
}

void line_editor_state::redraw_line() const {
    editor_write("\r");
    editor_write(prompt);
    std::fwrite(line, 1, static_cast<size_t>(end), stderr);
    for (int i = cursor; i < end; ++i) std::fputc('\b', stderr);
    std::fflush(stderr);
}

void line_editor_state::replace_line(const char* text, int at) {
    end = static_cast<int>(std::strlen(text));
    if (end > HISTORY_LINE - 1) end = HISTORY_LINE - 1;
    std::memmove(line, text, static_cast<size_t>(end));
    line[end] = 0;
    cursor = at < 0 || at > end ? end : at;
}

// ---- one key ----

void line_editor_state::complete() {
    history_ring_rec& h = cmd_history;
    // The first Tab of a series fixes the prefix to the text left of the cursor; further Tabs look
    // for the same prefix, although the line now holds the match found before.
    if (!completing) {
        std::memcpy(prefix, line, static_cast<size_t>(cursor));
        prefix[cursor] = 0;
        next_match = h.recall;
    }
    int from = next_match;
    // Goes backwards over each of the 56 positions once, so the search ends when nothing matches
    // and comes round to the same entry when it is the only match.
    for (int tried = 0; tried < HISTORY_ENTRIES; ++tried) {
        int p = ring_pos(from - tried);
        if (p >= h.count) continue;
        const char* e = h.entry[p];
        if (!*e || nocase_prefix_mismatch(prefix, e)) continue;
        int keep = static_cast<int>(std::strlen(prefix));
        erase_line_display();
        replace_line(e, keep);
        next_match = ring_pos(p - 1);
        completing = 1;
        return;
    }
    completing = 1;
}

int line_editor_state::key(int k) {
    history_ring_rec& h = cmd_history;
    if (k != KEY_CODE_TAB) completing = 0;
    if (k == '\n' || k == '\r') return 1;
    if (k == KEY_CODE_TAB) {
        if (cursor == 0) return 0;
        // A completed line was erased from the screen: it is drawn again at once.
        complete();
        redraw_line();
        return 0;
    }
    term_key kind = k > 255 ? screen_key_kind(k) : term_key::other;
    // A terminal whose Backspace sends DEL or ^H gets the same as the keypad code.
    if (k == 8 || k == 127) kind = term_key::backspace;
    switch (kind) {
    case term_key::backspace:
        if (cursor == 0) return 0;
        erase_line_display();
        std::memmove(line + cursor - 1, line + cursor, static_cast<size_t>(end - cursor) + 1);
        --cursor;
        --end;
        break;
    case term_key::del:
        if (cursor == end) return 0;
        erase_line_display();
        std::memmove(line + cursor, line + cursor + 1, static_cast<size_t>(end - cursor));
        --end;
        break;
    case term_key::left:
        if (cursor == 0) return 0;
        erase_line_display();
        --cursor;
        break;
    case term_key::right:
        if (cursor == end) return 0;
        // Printing the character under the cursor moves the screen's cursor on by one, so no
        // redraw is needed.
        std::fputc(line[cursor++], stderr);
        std::fflush(stderr);
        return 0;
    case term_key::home:
        erase_line_display();
        cursor = 0;
        break;
    case term_key::end:
        erase_line_display();
        cursor = end;
        break;
    case term_key::page_up:
        while (cursor > 0 && is_word_break(line[cursor - 1])) --cursor;
        while (cursor > 0 && !is_word_break(line[cursor - 1])) --cursor;
        break;
    case term_key::page_down:
        while (cursor < end && !is_word_break(line[cursor])) ++cursor;
        while (cursor < end && is_word_break(line[cursor])) ++cursor;
        break;
    case term_key::up:
    case term_key::down:
        if (!h.count) return 0;
        erase_line_display();
        // Both directions wrap around: with 3 lines held and recall at 0, Up goes to 2 and then to
        // 1, and Down goes from 2 to 0.
        if (kind == term_key::up)
            h.recall = h.recall <= 0 || h.recall > h.count ? h.count - 1 : h.recall - 1;
        else
            h.recall = h.recall >= h.count - 1 ? 0 : h.recall + 1;
        replace_line(h.entry[h.recall], -1);
        break;
    case term_key::resize:
        return 0;
    default:
        if (k == KEY_CODE_ESC) {
            erase_line_display();
            cursor = end = 0;
            line[0] = 0;
            editor_write("\r");
            editor_write(prompt);
            std::fflush(stderr);
            return 0;
        }
        // The last byte of the line is kept for the terminating zero, so a line of 255 characters
        // takes no more.
        if (k < 0 || k > 128 || end >= HISTORY_LINE - 1) return 0;
        std::memmove(line + cursor + 1, line + cursor, static_cast<size_t>(end - cursor) + 1);
        line[cursor++] = static_cast<char>(k);
        ++end;
        break;
    }
    redraw_line();
    return 0;
}

// The line is complete: stores it unless it is blank, and hands it back with its line end.
int line_editor_state::accept(char* out) {
    line[end] = 0;
    int blank = 1;
    for (int i = 0; i < end; ++i)
        if (static_cast<unsigned char>(line[i]) > 32) blank = 0;
    if (!blank) history_store(line);
    // The caller's buffer needs room for the text, the line feed and a zero: up to 257 bytes.
    std::memcpy(out, line, static_cast<size_t>(end));
    out[end] = '\n';
    out[end + 1] = 0;
    editor_write("\n\r");
    std::fflush(stderr);
    return end + 1;
}

int line_editor(char* buffer, int /*size*/, const char* prompt) {
    if (!cmd_history.loaded) history_load();
    screen_set_escdelay(50);
    screen_measure();
    screen_key_mode();
    line_editor_state ed;
    ed.prompt = prompt;
    editor_write("\r");
    editor_write(prompt);
    std::fflush(stderr);
    int k;
    // Leading white space is skipped; an empty line or a resize gives a fresh prompt line.
    for (;;) {
        k = screen_get_key();
        if (k < 0) return 0;
        if (k == ' ' || k == KEY_CODE_TAB) continue;
        if (k == '\n' || k == '\r' || (k > 255 && screen_key_kind(k) == term_key::resize)) {
            editor_write("\n\r");
            editor_write(prompt);
            std::fflush(stderr);
            continue;
        }
        break;
    }
    for (;;) {
        if (ed.key(k)) return ed.accept(buffer);
        k = screen_get_key();
        // The end of the input: what was typed is taken as the last line.
        if (k < 0) return ed.end ? ed.accept(buffer) : 0;
    }
}

}  // namespace zem
