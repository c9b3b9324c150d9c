// The output path: pieces are appended to the pending line and the sink copies the line to
// the log buffer, the display buffer and the screen as `silent` allows. No print allocates.
#include "interp/output.h"
#include "interp/arena.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "interp/terminal.h"
#include "macro/macro_switches_state.h"
#include "trees/treebuf_state.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace zem {

// Text is gathered in one pending line by the appenders, and the print functions hand that line to
// the sink, then empty it. The sink copies it to the log buffer, the display buffer and the
// screen, as `silent`, `tmpsilent` and background mode allow. Log text waits in its own buffer
// until that fills or flush_log is called, and a failed log write closes the log before the error
// is raised. Number texts live in a small shared pool that the print functions rewind after
// sending, so a number must be made anew for each print.
unsigned char silent = 0;
unsigned char tmpsilent = 0;
FILE* logfile = stderr;
FILE* trulogfile = nullptr;
char logfilename[160] = "";
int atx = 0;
int linsdone = 0;
unsigned char pausing = 0;
char aprinbuf[2048];
char junkstr[10000];
char charvertbuf[2];
unsigned char literal_quotes = 0, allow_ascii_conversions = 0, quote_to_stderr = 0;
int doing_quotes = 0;
unsigned char report_status = 1;
unsigned char mybeep = 1;

// The pending line: 2,048 bytes of text plus slack for a character at position 2,048 and its
// terminator.
static char outline[OUTLINE_SIZE + 8];
// Index of the terminator in outline. Each appender keeps outline[outpos] zero, because the sink
// reads the line as a C string.
static int outpos = 0;

static char logbuf[LOGBUF_SIZE + 1];
static int logpos = 0;

static char number_pool[2048];
static int poolpos = 0;

const char* pending_line() { return outline; }
int pending_length() { return outpos; }
void clear_pending_line() {
    outpos = 0;
    outline[0] = 0;
}
int pending_ends_with_newline() { return outpos > 0 && outline[outpos - 1] == '\n'; }

void out_char(int c) {
    // Position 2,048 is still accepted, so a line filled to the brim can take one last character,
    // such as the line end.
    if (outpos > OUTLINE_SIZE) return;
    outline[outpos++] = static_cast<char>(c);
    outline[outpos] = 0;
}
void out_printable(int c) { out_char(c < 32 ? ' ' : c); }
void out_nul() { out_char(0); }
void out_newline() { out_char('\n'); }
void out_blanks(int n) {
    if (n < 1 || outpos > OUTLINE_SIZE - n) return;
    std::memset(outline + outpos, ' ', static_cast<size_t>(n));
    outpos += n;
    outline[outpos] = 0;
}
void out_str(const char* s) {
    int len = static_cast<int>(std::strlen(s));
    // A piece goes in whole or not at all: with 2,040 characters pending, a piece of 8 fits and
    // one of 9 is dropped.
    if (outpos > OUTLINE_SIZE - len) return;
    std::memcpy(outline + outpos, s, static_cast<size_t>(len) + 1);
    outpos += len;
}
void out_word(const char* s) {
    int len = static_cast<int>(std::strlen(s));
    if (outpos > OUTLINE_SIZE - len - 1) return;
    std::memcpy(outline + outpos, s, static_cast<size_t>(len));
    outpos += len;
    outline[outpos++] = ' ';
    outline[outpos] = 0;
}

bool file_write_failed(FILE* f) { return std::fflush(f) != 0 || std::ferror(f); }

bool file_close_failed(FILE* f) {
    // The error state is read before fclose, since the stream can't be asked afterwards. The close
    // below comes first in its expression, so it runs even when a write has already failed.
    bool failed = file_write_failed(f);
    return std::fclose(f) != 0 || failed;
}

void file_error(const char* what, const char* name) {
    // In background no text reaches the screen: with no log open either, the message would
    // be lost, so it goes to the standard error stream as well.
    if (inbground && logfile == stderr) std::fprintf(stderr, "%s %s\n", what, name);
    error_exit(what, name);
}

void file_write_error(const char* name) { file_error("Error writing file", name); }

void check_log_written() {
    // A writer that sends its file through the log channel (trulogfile holding the real log)
    // checks that file itself when it closes it.
    if (trulogfile || logfile == stderr || !file_write_failed(logfile)) return;
    // The name is copied and logfile set back to stderr before the error is raised, so that the
    // sink sees no log and doesn't write the message to the failed stream. Dropping the buffered
    // text keeps it out of a log opened later.
    std::string name = logfile == stdout ? "stdout" : logfilename;
    if (logfile != stdout) std::fclose(logfile);
    logfile = stderr;
    logpos = 0;
    file_write_error(name.c_str());
}

static void log_write_buffer() {
    logbuf[logpos] = 0;
    std::fwrite(logbuf, 1, static_cast<size_t>(logpos), logfile);
    // Emptied before the check, which may not return here.
    logpos = 0;
    check_log_written();
}

// Writes a text to the screen line by line, cutting each line at the width.
static void screen_write(const char* text) {
    char buf[2 * (OUTLINE_SIZE + 8) + 16];
    int n = 0;
    auto flush = [&] {
        if (n) std::fwrite(buf, 1, static_cast<size_t>(n), stderr);
        n = 0;
    };
    // Characters beyond screen_width - 1 columns are dropped rather than wrapped, and the column
    // count starts again at each newline. The log and the display buffer still get the full line.
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') {
            atx = 0;
            if (pausing) {
                ++linsdone;
                // With a screen_size of 24 the stop comes at the 22nd line end. What is gathered
                // so far is written first, so the user sees it before the check.
                if (linsdone >= screen_size - 2) {
                    linsdone = 0;
                    flush();
                    check_user_interrupt(0);
                }
            }
            buf[n++] = '\n';
            // While recall_commands is set, a newline needs an explicit carriage return to bring
            // the cursor to the first column.
            if (recall_commands) buf[n++] = '\r';
        } else if (atx < screen_width - 1) {
            buf[n++] = *p;
            ++atx;
        }
        if (n >= static_cast<int>(sizeof buf) - 4) flush();
    }
    flush();
    std::fflush(stderr);
}

void output_sink() {
    // Mode 2 bypasses the log buffer, the display buffer and the screen, and ignores `silent`.
    if (tmpsilent == 2) {
        std::fputs(outline, logfile);
        std::fflush(logfile);
        return;
    }
    if (tmpsilent) return;
    if (logfile != stderr && !(silent & 1)) {
        for (const char* p = outline; *p; ++p) {
            logbuf[logpos++] = *p;
            // Written as soon as it is full, which leaves logbuf's one extra byte for the
            // terminator.
            if (logpos == LOGBUF_SIZE) log_write_buffer();
        }
    }
    if (!(silent & 4)) buffer_append(outline);
    // Background mode keeps the screen quiet even when bit 2 of `silent` is clear. The log and the
    // display buffer have been served by then.
    if ((silent & 2) || inbground) return;
    if (breakable || iamslave) check_user_interrupt(1);
    screen_write(outline);
}

static void send_and_clear() {
    output_sink();
    clear_pending_line();
    // The numbers used in this print are already copied into the line, so their space can be used
    // again.
    reset_number_pool();
}

void print_strings_list(std::initializer_list<const char*> pieces) {
    for (const char* s : pieces)
        if (s) out_str(s);
    send_and_clear();
}

void print_mbytes(long long bytes) {
    char buf[64];
    // 1,500,000,000 bytes give "1500 Mbytes" and 2,500,000 give "2.50 Mbytes".
    if (bytes > 1000000000LL)
        std::snprintf(buf, sizeof buf, "%u Mbytes", (unsigned)(bytes / 1000000));
    else
        std::snprintf(buf, sizeof buf, "%.2f Mbytes", bytes / 1e6);
    print_strings(buf);
}

void print_message_list(std::initializer_list<const char*> words) {
    // In menus outside macros the words are dropped, but text that was already pending is still
    // ended and sent.
    if (!(menuing && !domacros))
        for (const char* s : words)
            if (s) out_word(s);
    if (outpos > 0) {
        if (outline[outpos - 1] != '\n') out_newline();
        output_sink();
        clear_pending_line();
    }
    reset_number_pool();
}

void print_formatted(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // Overwrites junkstr, so no argument may point into it. Text beyond its size is cut off.
    std::vsnprintf(junkstr, sizeof junkstr, fmt, ap);
    va_end(ap);
    print_strings(junkstr);
}

void print_newline() { print_strings(" \n"); }

void print_newlines(int n) {
    for (int i = 0; i < n; ++i) print_newline();
}

void print_indent(int n) {
    if (n <= 0) return;
    // Two blanks for each level, capped to leave room for the terminator in junkstr.
    int len = 2 * n < static_cast<int>(sizeof junkstr) - 1 ? 2 * n : static_cast<int>(sizeof junkstr) - 1;
    std::memset(junkstr, ' ', static_cast<size_t>(len));
    junkstr[len] = 0;
    print_strings(junkstr);
}

void end_output_line() {
    if (outpos > 0) {
        if (outline[outpos - 1] != '\n') out_newline();
        output_sink();
        clear_pending_line();
    }
    reset_number_pool();
}

void flush_output_line() {
    // Unlike end_output_line, this adds no line end, so the next print goes on in the same screen
    // line.
    if (outpos > 0) {
        output_sink();
        clear_pending_line();
    }
    reset_number_pool();
}

void flush_log() {
    if (logpos == 0 || logfile == stderr) return;
    log_write_buffer();
}

void screen_output_on() { silent &= static_cast<unsigned char>(~2u); }

void ring_bell() {
    if (mybeep) std::fputc(7, stderr);
}

void reset_number_pool() { poolpos = 0; }

// Places a text of the given length in the pool and returns where it went.
static char* pool_place(const char* text, int len) {
    // A text that would run past the end goes to the start instead, overwriting the oldest
    // numbers. A single print can therefore use many numbers, but not more than the pool holds.
    if (poolpos + len + 1 > static_cast<int>(sizeof number_pool)) poolpos = 0;
    char* at = number_pool + poolpos;
    std::memcpy(at, text, static_cast<size_t>(len) + 1);
    poolpos += len + 1;
    if (poolpos >= 2034) poolpos = 0;
    return at;
}

const char* int_to_str(long long v) {
    char tmp[32];
    int len = std::snprintf(tmp, sizeof tmp, "%lld", v);
    return pool_place(tmp, len);
}

const char* int_to_str_width(int w, long long v) {
    char tmp[64];
    int width = w < 0 ? -w : w;
    // The cap keeps padded text within tmp. A negative w aligns to the left: for 42, w = 6 gives
    // four blanks and "42", and w = -6 gives "42" and four blanks.
    if (width > 40) width = 40;
    int len = w < 0 ? std::snprintf(tmp, sizeof tmp, "%-*lld", width, v)
                    : std::snprintf(tmp, sizeof tmp, "%*lld", width, v);
    return pool_place(tmp, len);
}

const char* float_to_str(int w, int p, double x) {
    char fmt[32], tmp[512];
    // The format is built first: w = 8 and p = 3 make "%8.3f".
    std::snprintf(fmt, sizeof fmt, "%%%i.%if", w, p);
    int len = std::snprintf(tmp, sizeof tmp, fmt, x);
    // snprintf returns the length the full text would have had, so after a cut the length is set
    // to what tmp really holds.
    if (len >= static_cast<int>(sizeof tmp)) len = static_cast<int>(sizeof tmp) - 1;
    return pool_place(tmp, len);
}

const char* char_as_str(int c) {
    // One buffer serves every call, so two calls within one print would both show the later
    // character.
    charvertbuf[0] = static_cast<char>(c);
    charvertbuf[1] = 0;
    return charvertbuf;
}

int int_to_buf(long long v, char* buffer) {
    // The caller's buffer needs 21 bytes for the longest value: a sign, 19 digits and the
    // terminator.
    std::sprintf(buffer, "%lld", v);
    return 0;
}

void require_trees() {
    if (trees_in_mem == 0) error_exit("Tree(s) are required");
}

void require_data(const char* purpose) {
    if (datatag == 0) error_exit("Must read data before", purpose);
}

int check_tree_in_buffer(int n) {
    // Tree numbers count from 0: with 3 trees in memory, 0 to 2 pass and 3 is refused. The lower
    // end is not tested.
    if (n >= trees_in_mem)
        error_exit("No tree number", int_to_str(n), "- only", int_to_str(trees_in_mem),
                   "trees in mem");
    return trees_in_mem;
}

void bad_option_char(int c) { error_exit("Wrong argument for", current_command, ":", char_as_str(c)); }

}  // namespace zem
