// The commands of the display buffer and the screen: "view", "txtsize", "svtxt", "cls",
// "clbuffer" and "screen". They read their options through the argument readers and print
// through the output path; terminal work goes through terminal.h.
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/display_buffer.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/lineedit.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "interp/terminal.h"
#include "interp/run_state.h"
#include <cstdio>

namespace zem {

// Handlers that read their options from the input, where they have any, and act on state shared
// with the rest of the program: the buffer, pressbuff, silent, the log file and the screen size.
// Viewing a file goes through the buffer itself: the file is printed into it by the normal output
// path and the viewer then opens on the result, so the earlier text is lost.
constexpr int SEARCH_ARG_MAX = 25;

// Fills the emptied buffer with a file's bytes, as long as the text area has room.
static void load_file_into_buffer(FILE* f) {
    text_buffer_clear();
    unsigned char was_silent = silent;
    silent = 3;
    int c;
    // Room is tested before each read, so a file too large for the buffer is cut off without an
    // error. Zero bytes are dropped.
    while (buffer_room() > 2 && (c = getc_lf(f)) != EOF)
        if (c) print_strings(char_as_str(c));
    flush_output_line();
    silent = was_silent;
}

// view [+ | - | : text | file]
void cmd_view() {
    check_not_resampling();
    no_time_report();
    int c = peek_nonblank();
    if (c == '+') {
        gtch();
        auto_view = 1;
        // Bit 0 is kept and bit 1 set, so 0 becomes 2 and 1 becomes 3; "view -" clears bit 1
        // alone.
        silent = static_cast<unsigned char>((silent & 1) | 2);
        return;
    }
    if (c == '-') {
        gtch();
        auto_view = 0;
        silent &= static_cast<unsigned char>(~2u);
        return;
    }
    if (c == ':') {
        gtch();
        char text[SEARCH_ARG_MAX + 1];
        int n = 0;
        c = read_nonblank();
        // Characters after the 25th are read but dropped, so that reading still stops at the ';',
        // which is then put back to end the command.
        while (c != ';') {
            if (n < SEARCH_ARG_MAX) text[n++] = static_cast<char>(c);
            c = gtch();
        }
        ungtch();
        text[n] = 0;
        text_viewer(text, nullptr);
        return;
    }
    if (read_word() == 0) {
        text_viewer(nullptr, nullptr);
        return;
    }
    if (cmdname[0] == '.' && cmdname[1] == 0) return;
    FILE* f = open_read_stream(cmdname);
    // Raised before the buffer is cleared, so a name that cannot be opened costs no text.
    if (!f) error_exit("Can't open", cmdname);
    load_file_into_buffer(f);
    std::fclose(f);
    if (inbground) return;
    text_viewer(nullptr, cmdname);
}

static void report_buffer() {
    print_strings("Text buffer: ", int_to_str(buffer_size_kb()), " Kb (",
                  int_to_str(buffer_fill_percent()), "% of buffer in use",
                  pressbuff ? "; buffer is compressed)" : "; buffer is not compressed)");
    print_newline();
}

// txtsize [= | - | / | N]
void cmd_txtsize() {
    int c = peek_nonblank();
    if (c == '=' || c == '-') {
        int wanted = c == '=' ? 1 : 0;
        // When warnings ask for an answer, a "no" unwinds out of the command here, with mode and
        // text unchanged.
        if (wanted != (pressbuff ? 1 : 0)) warn_user("Changing buffer mode requires clearing it");
        unsigned char flag = pressbuff ? 1 : 0;
        read_switch(&flag, "Buffer compression");
        pressbuff = flag;
        // Stored lines are read back according to pressbuff, so lines kept under the other mode
        // cannot stay.
        text_buffer_clear();
        return;
    }
    if (c == '/') {
        gtch();
        buffer_text_size(0);
        return;
    }
    int kb = read_int_arg();
    if (kb >= 10) text_buffer_resize(kb, 1);
    report_buffer();
}

// svtxt [from [to]]
void cmd_svtxt() {
    if (logfile == stderr) error_exit("No log file open");
    int lines = buffer_line_count();
    int from = read_int_arg();
    if (from < 0) from = 0;
    int to = read_int_arg();
    if (to < 0) to = lines;
    // Both ends are inclusive and may equal the count: with 5 lines and no arguments, i runs from
    // 0 to 5.
    if (from > lines || to > lines)
        error_exit("Only", int_to_str(lines), "lines in display buffer");
    if (lines == 0) return;
    flush_log();
    for (int i = from; i <= to; ++i) {
        if (pressbuff) {
            std::string text = expand_stored(buffer_line(i));
            for (char& ch : text)
                if (static_cast<unsigned char>(ch) == 255) ch = ' ';
            std::fputs(text.c_str(), logfile);
        } else {
            std::fputs(buffer_line(i), logfile);
        }
        std::fputc('\n', logfile);
    }
    check_log_written();
    set_view_window(-WINBUFSIZ);
    if (report_status)
        print_message("Buffer: lines", int_to_str(from), "-", int_to_str(to), "saved to",
                      logfilename);
}

// cls
void cmd_cls() {
    if (!inbground) screen_clear();
    linsdone = 0;
    atx = 0;
    no_time_report();
}

// clbuffer [*]
void cmd_clbuffer() {
    if (peek_nonblank() == '*') {
        history_clear();
        return;
    }
    text_buffer_clear();
}

// screen [rows] [x columns]
void cmd_screen() {
    int rows = read_int_arg();
    // Values under 10 are raised to 10, and a negative result leaves the setting alone: 5 by 200
    // becomes 10 by 200.
    if (rows >= 0) screen_size = rows < 10 ? 10 : rows;
    if (next_is_char('x') || next_is_char('X')) {
        int cols = read_int_arg();
        if (cols >= 0) screen_width = cols < 10 ? 10 : cols;
    }
    print_message("Screen size is", int_to_str(screen_size), "x", int_to_str(screen_width));
}

} // namespace zem
