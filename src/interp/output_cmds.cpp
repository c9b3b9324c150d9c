// The commands of the output path: "silent", "log", "quote" and "lquote".
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "interp/run_state.h"
#include <cctype>
#include <cstring>
#include <string>

namespace zem {

// silent [=|-] {file|all|console|buffer}...
void cmd_silent() {
    // With only ";" the settings stay as they are and the command goes straight to the report. The
    // ";" is put back for whoever reads next.
    int c = read_nonblank();
    if (c == ';') {
        ungtch();
    } else {
        if (c != '=' && c != '-') error_exit("Wrong argument for silent:", quote_char(c));
        // "=" silences the channels named after it and "-" opens them again. One sign holds for
        // all the words that follow.
        bool set = c == '=';
        while (read_word() > 0) {
            if (equal_nocase(cmdname, "file")) {
                silent = set ? (silent | 1) : (silent & ~1);
            } else if (equal_nocase(cmdname, "all")) {
                // Replaces the whole mask, while the other words change one bit and keep the rest.
                silent = set ? 7 : 0;
            } else if (equal_nocase(cmdname, "console")) {
                silent = set ? (silent | 2) : (silent & ~2);
            } else if (equal_nocase(cmdname, "buffer")) {
                silent = set ? (silent | 4) : (silent & ~4);
            } else {
                if (inbground) silent |= 2;
                error_exit("wrong argument for silent: ", cmdname);
            }
            // In background the screen bit is set again after each word, so "- all" or "- console"
            // can't open the screen there.
            if (inbground) silent |= 2;
        }
        if (inbground) silent |= 2;
    }
    if (ss_recurse_level && silent != 7) print_newline();
    if (!report_status) return;
    unsigned char was_silent = silent;
    int was_breakable = breakable;
    // The report has to show whatever was just silenced, so all channels are opened for it and the
    // user's mask is put back at the end. Clearing breakable keeps it from triggering the sink's
    // interrupt check on that account.
    silent = 0;
    breakable = 0;
    // The mask names what is off, and the text names what is left: "= file buffer" gives 1 + 4 =
    // 5, so only the console is reported.
    switch (was_silent) {
    case 0: print_strings("Output written to console, file, and buffer"); break;
    case 1: print_strings("Output written to ", "console", " and ", "text buffer"); break;
    case 2: print_strings("Output written to ", "file", " and ", "text buffer"); break;
    case 3: print_strings("Output written to ", "text buffer"); break;
    case 4: print_strings("Output written to ", "file", " and ", "console"); break;
    case 5: print_strings("Output written to ", "console"); break;
    case 6: print_strings("Output written to ", "file"); break;
    default: print_strings("No output "); break;
    }
    print_newline();
    silent = was_silent;
    breakable = was_breakable;
}

// Ends a log stream that is no longer `logfile`; a close that fails (the end of the log did
// not reach the file) fails the command, the message going to the log now in force.
static void end_log_stream(FILE* f, const std::string& name) {
    // stderr stands for "no log open", so there is nothing to end. stdout is only flushed and
    // checked, never closed, as the program may go on using it.
    if (f == stderr) return;
    if (f == stdout ? file_write_failed(f) : file_close_failed(f)) file_write_error(name.c_str());
}

static void log_name_too_long(int) {
    error_printf("Log file name too long (max.: %i characters)",
                 static_cast<int>(sizeof logfilename) - 1);
}

// log [/ | [+]name]
// A "/" alone closes the log; one that starts a name (an absolute path) is kept in front of
// the rest of the name.
void cmd_log() {
    int c = read_nonblank();
    int length;
    const char* mode = "w";
    if (c == '/') {
        if (slash_stands_alone(log_name_too_long)) {
            // The buffered text must be written while logfile still names this log, since
            // flush_log does nothing once it is stderr. Only then is logfile switched, so a
            // failing close is not reported to the stream being closed.
            flush_log();
            FILE* f = logfile;
            logfile = stderr;
            end_log_stream(f, logfilename);
            return;
        }
        // Here the slash began a path, and cmdname already holds the whole name.
        length = static_cast<int>(std::strlen(cmdname));
    } else {
        ungtch();
        // A leading "+" appends to an existing file, where the default mode empties it.
        if (next_is_char('+')) mode = "a+";
        length = read_word();
    }
    // Without a name the command only reports. Logging to stdout counts as no log file.
    if (length == 0) {
        if (logfile == stderr || logfile == stdout)
            print_message("No Log file open");
        else
            print_message("Log file:", logfilename);
        return;
    }
    // Tested before anything is opened, because the name is later copied into logfilename with
    // strcpy: 159 characters fit, 160 do not.
    if (std::strlen(cmdname) >= sizeof logfilename)
        error_printf("Log file name too long (max.: %i characters)",
                     static_cast<int>(sizeof logfilename) - 1);
    print_message("Log file:", cmdname);
    // The new file is opened before the old log closes: a name that cannot be opened is
    // reported on the log still open, instead of on none.
    FILE* f = stdout;
    if (std::strcmp(cmdname, "stdout") != 0) {
        f = std::fopen(cmdname, mode);
        if (!f) file_error("Cannot open file", cmdname);
    }
    FILE* old = logfile;
    // Copied before logfilename is overwritten, so that a failed close is reported under the old
    // file's name.
    std::string old_name = logfilename;
    logfile = f;
    std::strcpy(logfilename, cmdname);
    end_log_stream(old, old_name);
}

static void quote_append(int c) {
    out_char(c);
    // This copy goes directly to the stream, so it appears at once and whatever `silent` says.
    if (quote_to_stderr) std::fputc(c, stderr);
}

// quote [:] text ;    (".," stands for ";", "&N" for the character of code N)
void cmd_quote() {
    doing_quotes = 1;
    unsigned char was_silent = silent;
    if (peek_nonblank() == ':') {
        gtch();
        // A colon makes this one quote go to all channels; the mask saved above comes back at the
        // end.
        silent = 0;
    }
    for (;;) {
        int c = gtch();
        if (c == ';') break;
        if (c == '.') {
            // One character of lookahead: "a.,b" prints "a;b", while in "a.b" the "b" is put back
            // and read as ordinary text.
            int d = gtch();
            if (d == ',') {
                quote_append(';');
                continue;
            }
            ungtch();
            quote_append('.');
            continue;
        }
        if (c == '&' && allow_ascii_conversions) {
            int d = gtch();
            // The digit is only peeked at, because read_int_arg must read the number from its
            // first digit. Without a digit the "&" is plain text.
            ungtch();
            if (!std::isdigit(d)) {
                quote_append('&');
                continue;
            }
            int n = read_int_arg();
            if (n >= 2) {
                // Only the low byte is kept, so "&65" and "&321" both give "A".
                quote_append(n & 0xFF);
                continue;
            }
            // Codes 0 and 1 move the cursor instead of printing. The pending text is sent first,
            // so that it is on the screen and counted in atx before the cursor moves.
            flush_output_line();
            if (!(silent & 2) || quote_to_stderr) {
                if (n == 0) {
                    // Code 0 wipes the current line, one backspace, blank and backspace for each
                    // column in atx. Code 1 steps back one column and erases nothing.
                    for (int i = 0; i < atx; ++i) std::fputs("\b \b", stderr);
                    std::fputc('\r', stderr);
                    atx = 0;
                } else {
                    std::fputc('\b', stderr);
                    if (atx > 0) --atx;
                }
            }
            continue;
        }
        quote_append(c);
    }
    // Literal quotes get no line end, so several in a row can build up one screen line.
    if (literal_quotes)
        flush_output_line();
    else
        end_output_line();
    if (quote_to_stderr) {
        if (!literal_quotes) std::fputs("\n\r", stderr);
        std::fflush(stderr);
    }
    silent = was_silent;
    doing_quotes = 0;
}

static void report_state(const char* label, int on) {
    if (!report_status) return;
    // The label is sent without a line end, so the word after it lands on the same line. The label
    // must bring its own closing blank.
    print_strings(label);
    print_message(on ? "ON" : "OFF");
}

// lquote [=|-] [[|]] [>|<]
void cmd_lquote() {
    for (;;) {
        int c = read_nonblank();
        switch (c) {
        case '=':
        case '-':
            // Put back because read_switch reads the sign itself.
            ungtch();
            read_switch(&literal_quotes, "Literal quotes");
            continue;
        case '[':
        case ']':
            allow_ascii_conversions = c == '[';
            report_state("ASCII conversions is ", allow_ascii_conversions);
            continue;
        case '>':
        case '<':
            quote_to_stderr = c == '>';
            report_state("Quotes to stderr is ", quote_to_stderr);
            continue;
        default:
            // The first character that is no option ends the loop and is left for the next reader.
            ungtch();
            return;
        }
    }
}

}  // namespace zem
