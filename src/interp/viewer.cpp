// The text viewer: draws a window of the display buffer as plain lines on the screen and acts
// on single keys. Terminal modes and keys go through terminal.h; it never touches the
// terminal library itself and never changes the buffer.
#include "interp/viewer.h"
#include "interp/display_buffer.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "interp/terminal.h"
#include <climits>
#include <cstdio>
#include <cstring>

namespace zem {

// Runs a loop of drawing and key reading over the text buffer until a leaving key or the end of
// input. Each turn builds one frame as a string, writes it, reads a key and changes the position
// that the next turn draws. The position is two shared numbers: scrollpos, the negated index of
// the top line, and viewer_shift, the columns hidden at the left. Code here that changes scrollpos
// calls set_view_window(0) afterwards, because drawing and the shift limits work on the rows in
// gil. The search text outlives one session.
int viewer_shift = 0;

constexpr int SEARCH_MAX = 25;
static char search_text[SEARCH_MAX + 1];
static int have_search = 0;
static int longest_line = 0; // of the window last drawn

static const char* const help_lines[] = {
    "\n\nText-viewer\n",
    "Use PG-UP, PG-DN, and ARROW KEYS; other options:\n\n\r",
    "    R/9     move right half a screen      L/8     move left half a screen\n\r",
    "     r      move right one line            l      move left one line\n\r",
    "     g      go to line                     :      search in text-buffer\n\r",
    "     e      go to end of buffer            h      go to beggining of buffer\n\r",
    "     p      advance one page               o      go back one page\n\r",
    "     +      advance one line               -      go back one line\n\r",
    "   ESC/q/z  exit text viewer\n",
};

// Leading white space of a stored line, blank runs counted in full.
static int line_indent(const char* stored) {
    int n = 0;
    for (const char* p = stored; *p; ++p) {
        // A packed run is the byte 1 followed by its length, so the bytes 1, 12 count as 12
        // columns. A 1 that ends the text has no length after it and stops the count.
        if (pressbuff && *p == 1 && p[1]) {
            n += static_cast<unsigned char>(*++p);
        } else if (*p == ' ' || *p == '\t') {
            ++n;
        } else {
            break;
        }
    }
    return n;
}

// Keeps the shift where the rows in gil still show text, and records the longest row for
// set_shift. With rows all indented by 20 and at most 60 long, a shift of 5 becomes 17, which
// leaves three blanks before the text, and a shift of 55 becomes 50, which leaves ten columns of
// the longest row.
int viewer_adjust_shift(int shift, int rows) {
    if (rows > GIL_ROWS) rows = GIL_ROWS;
    int longest = 0, indent = INT_MAX;
    for (int i = 0; i < rows; ++i) {
        int len = expanded_length(gil[i]);
        if (len > longest) longest = len;
        if (len >= shift) {
            int in = line_indent(gil[i]);
            if (in < indent) indent = in;
        }
    }
    longest_line = longest;
    if (shift < 0) shift = 0;
    // Only rows that reach the shift contribute an indent; if none does, it is still INT_MAX and
    // just the limit by length applies.
    if (indent != INT_MAX && shift < indent) shift = indent > 3 ? indent - 3 : 0;
    if (shift > longest - 10) shift = longest > 10 ? longest - 10 : 0;
    return shift;
}

// The shift counts expanded columns, so the line is unpacked before it is cut. A shift at or past
// the end gives an empty row, which also keeps substr from throwing.
std::string viewer_row(const char* stored, int shift, int width) {
    std::string line = expand_stored(stored);
    if (shift >= static_cast<int>(line.size()) || width <= 0) return "";
    std::string row = line.substr(static_cast<size_t>(shift), static_cast<size_t>(width));
    // Control bytes would move the cursor or change the terminal's state.
    for (char& c : row)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    return row;
}

// Looks from the top line of the window down to the last line, without wrapping round. A hit moves
// the window so that the match starts at its top left; a miss leaves the position as it was and
// returns 0.
int viewer_find(const char* text) {
    // The callers in this file pass search_text itself, and snprintf must not copy a buffer onto
    // itself.
    if (text != search_text) std::snprintf(search_text, sizeof search_text, "%s", text);
    have_search = search_text[0] != 0;
    if (!have_search) return 0;
    int lines = buffer_line_count();
    int top = -scrollpos;
    for (int l = top; l < lines; ++l) {
        const char* p = buffer_line(l);
        // On the top line the search begins one column right of the current shift, so a match
        // already at the left edge is passed over. Later lines are searched from column 0.
        int from = l == top ? viewer_shift + 1 : 0;
        int col = 0;
        while (*p) {
            if (col >= from && nocase_starts_with(p, search_text)) {
                scrollpos = -l;
                viewer_shift = col;
                set_view_window(0);
                return 1;
            }
            // col counts expanded columns while p walks stored bytes; that is why a hit can serve
            // as viewer_shift directly.
            if (pressbuff && *p == 1 && p[1]) {
                col += static_cast<unsigned char>(p[1]);
                p += 2;
            } else {
                ++col;
                ++p;
            }
        }
    }
    return 0;
}

// One key: a key a poll has already seen comes first, else one through the terminal.
static int viewer_key() {
    if (getkey_is_ready) return wait_key();
    set_stdin_nonblocking(0);
    screen_key_mode();
    return screen_get_key();
}

// Reads keys up to a line end, keeping at most `keep` characters. Keys are echoed here when
// the terminal does not echo them itself.
static int read_answer(char* buffer, int keep) {
    bool echo = screen_is_set_up() != 0;
    int n = 0;
    for (;;) {
        int c = viewer_key();
        // The end of input closes the answer just as a line end does, so the loop cannot wait
        // forever on a closed input.
        if (c < 0 || c == '\n' || c == '\r') break;
        if (c == 8 || c == 127 || (c > 255 && screen_key_kind(c) == term_key::backspace)) {
            if (n > 0) {
                --n;
                if (echo) term_write("\b \b");
            }
            continue;
        }
        // Control bytes and keypad codes are dropped; codes above 255 would not fit the char
        // buffer.
        if (c < 32 || c > 255) continue;
        if (n < keep) {
            buffer[n++] = static_cast<char>(c);
            if (echo) term_write(char_as_str(c));
        }
    }
    buffer[n] = 0;
    if (echo) term_write("\n\r");
    return n;
}

// A whole number at the start of an answer, with an optional leading "-" where allowed.
static bool answer_number(const char* text, bool signed_ok, long long* value) {
    bool minus = false;
    if (signed_ok && *text == '-') {
        minus = true;
        ++text;
    }
    if (*text < '0' || *text > '9') return false;
    // Reading stops once the value reaches 1000000000, so long input cannot overflow:
    // "12345678901" gives 1234567890. Text after the digits is ignored, and "12abc" gives 12.
    long long v = 0;
    while (*text >= '0' && *text <= '9' && v < 1000000000) v = v * 10 + (*text++ - '0');
    *value = minus ? -v : v;
    return true;
}

static void search_or_complain() {
    if (viewer_find(search_text)) return;
    // After a miss the window goes back to the first line, so a repeated search starts near the
    // top of the buffer.
    scrollpos = 0;
    set_view_window(0);
    std::snprintf(junkstr, sizeof junkstr,
                  "\a\rString \"%s\" not found (<enter> to continue)...                   \n\r",
                  search_text);
    term_write(junkstr);
    viewer_key();
    viewer_shift = 0;
}

static void ask_and_search() {
    term_write("\n\rEnter string to search: ");
    char answer[SEARCH_MAX + 1];
    int n = read_answer(answer, SEARCH_MAX);
    if (recall_commands) screen_clear();
    if (n == 0) return;
    std::memcpy(search_text, answer, static_cast<size_t>(n) + 1);
    have_search = 1;
    search_or_complain();
}

static void draw(const char* filename) {
    // The order matters: the size is measured before the window is set, and linsdone is read only
    // after that, so the shift is adjusted for the rows about to be drawn.
    if (screen_is_set_up()) screen_measure();
    set_view_window(0);
    int rows = linsdone;
    viewer_shift = viewer_adjust_shift(viewer_shift, rows);
    std::string frame;
    for (int i = 0; i < rows; ++i) {
        frame += viewer_row(gil[i], viewer_shift, screen_width - 1);
        frame += "\n\r";
    }
    // Short windows are padded to screen_size - 1 lines, which keeps the status on the bottom
    // line.
    for (int r = rows; r < screen_size - 1; ++r) frame += "\n\r";
    char status[256];
    if (filename)
        std::snprintf(status, sizeof status, "** FILE: %s **", filename);
    else
        std::snprintf(status, sizeof status, "** TXT BUFFER, lines %i-%i of %i (ESC to exit) **",
                      first_linout, last_linout, buffer_line_count());
    frame += status;
    for (int col = static_cast<int>(std::strlen(status)); col < screen_width - 1; ++col)
        frame += '*';
    term_write(frame.c_str());
}

// Puts line `top` (counted from the first line held) at the top of the window.
static void move_top_to(long long top) {
    int lines = buffer_line_count();
    // The lower limit is tested last, so an empty buffer gives 0 rather than -1. With 100 lines
    // held, a request for 150 becomes 99 and scrollpos -99.
    if (top > lines - 1) top = lines - 1;
    if (top < 0) top = 0;
    scrollpos = -static_cast<int>(top);
    set_view_window(0);
}

// The limit comes from the rows last drawn: with a longest row of 120 the shift stays within 0 to
// 110.
static void set_shift(long long shift) {
    long long most = longest_line > 10 ? longest_line - 10 : 0;
    if (shift > most) shift = most;
    if (shift < 0) shift = 0;
    viewer_shift = static_cast<int>(shift);
}

// Acts on one key; false when the key leaves the viewer.
static bool act_on_key(int key) {
    term_key kind = key > 255 ? screen_key_kind(key) : term_key::other;
    int top = -scrollpos;
    // One line less than the screen, because the status takes the last one.
    int page = screen_size - 1;
    char answer[64];
    long long n;
    if (key < 0 || key == 27 || key == 'q' || key == 'z') return false;
    if (kind == term_key::down || key == '+') {
        move_top_to(top + 1);
    } else if (kind == term_key::up || key == '-') {
        move_top_to(top - 1);
    } else if (kind == term_key::page_down || key == 'p') {
        move_top_to(top + page);
    } else if (kind == term_key::page_up || key == 'o') {
        move_top_to(top - page);
    } else if (kind == term_key::home || key == 'h') {
        move_top_to(0);
    } else if (kind == term_key::end || key == 'e') {
        move_top_to(buffer_line_count() - page);
    } else if (key == 8 || kind == term_key::backspace || kind == term_key::right) {
        if (viewer_shift < longest_line - 10) set_shift(viewer_shift + screen_width / 2);
    } else if (key == 9 || kind == term_key::left) {
        set_shift(viewer_shift - screen_width / 2);
    } else if (key == 'l') {
        if (viewer_shift < longest_line - 10) set_shift(viewer_shift + 1);
    } else if (key == 'r') {
        set_shift(viewer_shift - 1);
    } else if (key == '=') {
        term_write("\n\rLateral shift (screens): ");
        read_answer(answer, sizeof answer - 1);
        if (answer_number(answer, true, &n)) set_shift(viewer_shift + n * screen_width);
    } else if (key == 'g') {
        term_write("\n\rGo to line: ");
        read_answer(answer, sizeof answer - 1);
        if (answer_number(answer, false, &n)) move_top_to(n);
    } else if (key == ':') {
        ask_and_search();
    } else if (key == '&') {
        if (have_search)
            search_or_complain();
        else
            ask_and_search();
    } else if (key == '?') {
        for (const char* line : help_lines) term_write(line);
        viewer_key();
    } else if (key == '>') {
        ++screen_size;
    } else if (key == '<') {
        if (screen_size > 10) --screen_size;
    } else if (key == '/') {
        ++screen_width;
    } else if (key == '\\') {
        if (screen_width > 10) --screen_width;
    }
    return true;
}

void text_viewer(const char* search, const char* filename) {
    if (inbground || iamslave) return;
    int lines = buffer_line_count();
    if (lines == 0) {
        print_message("Text buffer is empty");
        return;
    }
    scrollpos = 0;
    viewer_shift = 0;
    if (auto_view && lines > screen_size + 1) scrollpos = -(lines - screen_size - 1);
    set_view_window(0);
    // ncurses waits this many milliseconds after an ESC byte to tell the key itself from the start
    // of a keypad sequence.
    screen_set_escdelay(50);
    if (search && *search) {
        std::snprintf(search_text, sizeof search_text, "%s", search);
        have_search = 1;
        search_or_complain();
    }
    for (;;) {
        draw(filename);
        int key = viewer_key();
        // act_on_key compares with lower-case letters only, so capitals are folded first.
        if (key >= 'A' && key <= 'Z') key += 'a' - 'A';
        // The terminal gets its line mode back between keys; viewer_key sets key mode again before
        // the next read through the terminal.
        if (!recall_commands) screen_end();
        term_write("\n\r");
        if (!act_on_key(key)) break;
    }
    screen_reset();
    if (recall_commands) term_write("\n\r");
    std::fflush(stderr);
}

} // namespace zem
