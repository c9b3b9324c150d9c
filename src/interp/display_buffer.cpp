// The display text buffer: one text area used as a ring of zero-terminated lines and a line
// table pointing into it. Appending never allocates and never prints: it runs inside the
// output sink.
#include "interp/display_buffer.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "interp/terminal.h"
#include <cctype>
#include <cstring>
#include <memory>
#include <new>

namespace zem {

int pressbuff = 1;
int starlin = 0;
int atlin = 0;
int maxlines = 0;
int WINBUFSIZ = 0;
int scrollpos = 0;
int first_linout = 0, last_linout = 0;
char* gil[GIL_ROWS];

// Sizes whose offsets would not fit the 32-bit counts are refused like a failed allocation.
constexpr long long MAX_BUFFER_BYTES = 2000000000LL;
constexpr int MIN_BUFFER_BYTES = 50000;
constexpr int RUN_LIMIT = 125; // blanks in one compressed run

static std::unique_ptr<char[]> area_block;
static std::unique_ptr<char*[]> line_block;
static char* bgilspace = nullptr; // the text area
static char* gilend = nullptr;    // end of usable text
static char* xat = nullptr;       // write position
static char** gilspace = nullptr; // line i starts at gilspace[i]

// Run state of blank compression, kept across appends.
static int prvbuf = 0, spccnt = 0, markdspc = 0;
static int starbufis = 0; // the line the last wrap moved to the start of the area

// State of the append in progress.
static bool wrapped_at_start = false, wrapped_now = false;
static int starbufis_before = 0;

static void forget_run() { prvbuf = spccnt = markdspc = 0; }

void text_buffer_clear() {
    if (!bgilspace) return;
    xat = bgilspace;
    *xat = 0;
    gilspace[0] = bgilspace;
    starlin = atlin = 0;
    linsdone = first_linout = last_linout = 0;
    starbufis = scrollpos = WINBUFSIZ = 0;
    forget_run();
    wrapped_at_start = wrapped_now = false;
    starbufis_before = 0;
}

static void release_buffer() {
    area_block.reset();
    line_block.reset();
    bgilspace = gilend = xat = nullptr;
    gilspace = nullptr;
    maxlines = 0;
}

static void alloc_buffer(int kb, bool retry) {
    release_buffer();
    long long bytes = static_cast<long long>(kb) * 1000;
    if (bytes < MIN_BUFFER_BYTES) bytes = MIN_BUFFER_BYTES;
    if (bytes <= MAX_BUFFER_BYTES) {
        // The size plus 2, rounded up to the next multiple of 4 above it.
        long long area = (bytes + 2) / 4 * 4 + 4;
        area_block.reset(new (std::nothrow) char[static_cast<size_t>(area)]);
        line_block.reset(new (std::nothrow) char*[static_cast<size_t>(bytes / 10 + 2)]);
        if (area_block && line_block) {
            bgilspace = area_block.get();
            gilend = bgilspace + (area - 2);
            gilspace = line_block.get();
            maxlines = static_cast<int>(bytes / 10);
            text_buffer_clear();
            return;
        }
    }
    release_buffer();
    if (retry) error_exit("Can't allocate small buffer. Free memory and re-try.");
    print_strings("Not enough memory to allocate display buffer.\nWill attempt to allocate a "
                  "smaller buffer.");
    print_newline();
    alloc_buffer(50, true);
}

void text_buffer_alloc(int kb) { alloc_buffer(kb, false); }

void text_buffer_resize(int kb, int ask) {
    if (ask && buffer_line_count() > 0) warn_user("Resetting buffer size requires clearing it.");
    text_buffer_clear();
    alloc_buffer(kb, false);
}

// The open line is copied to the start of the area and writing goes on behind it. An open
// line that fills half the area on its own cannot make room that way: its text is dropped.
static void wrap_area() {
    char* line = gilspace[atlin];
    long len = xat - line;
    if (len > (gilend - bgilspace) / 2) {
        len = 0;
        forget_run();
    }
    std::memmove(bgilspace, line, static_cast<size_t>(len));
    gilspace[atlin] = bgilspace;
    xat = bgilspace + len;
    starbufis = atlin;
    wrapped_now = true;
}

static void store_byte(int b) {
    if (xat >= gilend) wrap_area();
    *xat++ = static_cast<char>(b);
}

static void append_char(int c);

// The line table is full: with lines dropped at the front it is shifted down (the end of the
// append still drops the lines it overwrote); otherwise the buffer starts again, holding only
// the note. Returns false when the line end is dropped.
static bool make_table_room() {
    if (starlin > 0) {
        int shift = starlin;
        std::memmove(gilspace, gilspace + shift,
                     sizeof(char*) * static_cast<size_t>(atlin - shift + 1));
        atlin -= shift;
        starbufis = starbufis > shift ? starbufis - shift : 0;
        starbufis_before = starbufis_before > shift ? starbufis_before - shift : 0;
        starlin = 0;
        return true;
    }
    text_buffer_clear();
    // The note cannot go through the output path: this runs inside the output sink.
    for (const char* p = "NOTE: wrapped lines before wrapping buffer contents! \n"; *p; ++p)
        append_char(static_cast<unsigned char>(*p));
    return false;
}

static void append_char(int c) {
    if (c == ' ' && pressbuff && !iamslave && prvbuf == ' ' && spccnt >= 1 && spccnt < RUN_LIMIT) {
        if (markdspc) {
            ++xat[-1];
        } else {
            xat[-1] = 1; // the first blank of the run becomes the marker
            store_byte(2);
            markdspc = 1;
        }
        ++spccnt;
        return;
    }
    if (c == '\n') {
        forget_run();
        prvbuf = c;
        if (atlin + 1 >= maxlines && !make_table_room()) return;
        store_byte(0);
        ++atlin;
        gilspace[atlin] = xat;
        return;
    }
    if (c == ' ') {
        spccnt = 1;
        markdspc = 0;
    } else {
        spccnt = markdspc = 0;
    }
    prvbuf = c;
    store_byte(c);
}

void buffer_append(const char* text) {
    if (!bgilspace || !text) return;
    wrapped_at_start = gilspace[starlin] != bgilspace;
    wrapped_now = false;
    starbufis_before = starbufis;
    for (const char* p = text; *p; ++p) append_char(static_cast<unsigned char>(*p));
    *xat = 0;
    if (wrapped_at_start || wrapped_now) {
        ++starlin;
        // Lines up to the one the previous wrap moved to the start are overwritten now.
        if (wrapped_now && starlin <= starbufis_before) starlin = starbufis_before + 1;
        // The first line still intact: one written since the last wrap, or one lying
        // beyond the write position.
        int k = starlin;
        while (k < atlin && k < starbufis && gilspace[k] <= xat) ++k;
        starlin = k < atlin ? k : atlin;
    }
    WINBUFSIZ = atlin - starlin;
}

const char* buffer_line(int i) {
    if (!bgilspace || i < 0 || starlin + i > atlin) return "";
    return gilspace[starlin + i];
}

int buffer_line_count() { return bgilspace ? atlin - starlin : 0; }

int buffer_size_kb() { return bgilspace ? static_cast<int>((gilend - bgilspace) / 1000) : 0; }

int buffer_room() { return bgilspace ? static_cast<int>(gilend - xat) : 0; }

static bool area_has_wrapped() { return starlin != 0 || gilspace[0] != bgilspace; }

int buffer_fill_percent() {
    if (!bgilspace) return 0;
    if (area_has_wrapped()) return 100;
    long long hundredth = (gilend - bgilspace) / 100;
    return static_cast<int>((xat - bgilspace) / (hundredth ? hundredth : 1));
}

long long buffer_text_size(int quiet) {
    if (!bgilspace) return 0;
    const char* end = area_has_wrapped() ? gilend : xat;
    long long raw = end - bgilspace, expanded = 0;
    for (const char* p = bgilspace; p < end; ++p) {
        if (pressbuff && *p == 1 && p + 1 < end) {
            expanded += static_cast<unsigned char>(*++p);
        } else {
            ++expanded;
        }
    }
    if (!quiet) {
        print_formatted("Buffer (%i Kb) occupies ca. %i Kbytes on disk",
                        static_cast<int>((raw + 500) / 1000),
                        static_cast<int>((expanded + 500) / 1000));
        print_newline();
    }
    return expanded;
}

int expanded_length(const char* text) {
    if (!pressbuff) return static_cast<int>(std::strlen(text));
    int n = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == 1 && p[1]) {
            n += static_cast<unsigned char>(*++p);
        } else {
            ++n;
        }
    }
    return n;
}

std::string expand_stored(const char* stored) {
    std::string out;
    for (const char* p = stored; *p; ++p) {
        if (pressbuff && *p == 1 && p[1]) {
            out.append(static_cast<unsigned char>(*++p), ' ');
        } else {
            out += *p;
        }
    }
    return out;
}

int lines_above_window() {
    int n = atlin - starlin - scrollpos;
    return n > 0 ? n : 0;
}

int scroll_percent() {
    int beyond = atlin - starlin - screen_size;
    if (beyond <= 0) return 0;
    int pct = static_cast<int>(-100LL * scrollpos / beyond);
    return pct > 100 ? 100 : pct;
}

int nocase_starts_with(const char* text, const char* prefix) {
    for (; *prefix; ++prefix, ++text)
        if (std::tolower(static_cast<unsigned char>(*prefix)) !=
            std::tolower(static_cast<unsigned char>(*text)))
            return 0;
    return 1;
}

void set_view_window(int delta) {
    if (!bgilspace) return;
    int lines = atlin - starlin;
    scrollpos += delta;
    if (scrollpos < -lines) scrollpos = -lines;
    if (scrollpos > 0) scrollpos = 0;
    int top = -scrollpos;
    int rows = screen_size - 1;
    if (rows > GIL_ROWS) rows = GIL_ROWS;
    int n = 0;
    while (n < rows && top + n < lines) {
        gil[n] = gilspace[starlin + top + n];
        ++n;
    }
    linsdone = n;
    first_linout = top;
    last_linout = n ? top + n - 1 : top;
}

void buffer_view_to_end() { set_view_window(-WINBUFSIZ); }

} // namespace zem
