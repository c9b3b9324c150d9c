// The one output path: the pending output line, the number pool, the log buffer and the
// sink that copies each piece to the log, the display buffer and the screen (stderr).
// Nothing else in the program writes text for the user.
#pragma once
#include <cstdio>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace zem {

extern unsigned char silent;     // 1 no log, 2 no screen, 4 no display buffer
extern unsigned char tmpsilent;  // 2: straight to logfile; other non-zero: discard
extern FILE* logfile;            // stderr while no log is open
extern FILE* trulogfile;         // the real log while a writer borrows logfile
extern char logfilename[160];
extern int atx;                  // screen column of the next character
extern int linsdone;             // lines since the last page stop
extern unsigned char pausing;
extern char aprinbuf[2048];
extern char junkstr[10000];
extern char charvertbuf[2];
extern unsigned char literal_quotes, allow_ascii_conversions, quote_to_stderr;
extern int doing_quotes;
extern unsigned char report_status;
extern unsigned char mybeep;

constexpr int OUTLINE_SIZE = 2048;
constexpr int LOGBUF_SIZE = 2046;

inline const char* cstr_arg(const char* s) { return s; }
inline const char* cstr_arg(const std::string& s) { return s.c_str(); }

void print_strings_list(std::initializer_list<const char*> pieces);
void print_message_list(std::initializer_list<const char*> words);

// print_strings("a", b, ...): appends each piece that fits, then sends the line.
template <class... T> void print_strings(const T&... s) { print_strings_list({cstr_arg(s)...}); }
// print_message("a", b, ...): each word and a blank, then a line end, then sends.
template <class... T> void print_message(const T&... s) { print_message_list({cstr_arg(s)...}); }
// A size in bytes as megabytes: "N Mbytes" above a gigabyte, else with two decimals.
void print_mbytes(long long bytes);

void print_formatted(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void print_newline();
void print_newlines(int n);
void print_indent(int n);
void end_output_line();
void flush_output_line();
void flush_log();
// Checks the log stream after a direct write to it: a failed write closes the log, so that the
// message cannot meet the same fault, and ends the command with "Error writing file NAME".
void check_log_written();
void screen_output_on();
void ring_bell();
void output_sink();

// Appenders: never send; what does not fit is dropped.
void out_char(int c);
void out_printable(int c);
void out_nul();
void out_newline();
void out_blanks(int n);
void out_str(const char* s);
void out_word(const char* s);
// The pending line as it stands, and its length (used by the error exit and the echo).
const char* pending_line();
int pending_length();
void clear_pending_line();
int pending_ends_with_newline();

// Number texts: valid until the next print.
const char* int_to_str(long long v);
const char* int_to_str_width(int w, long long v);
const char* float_to_str(int w, int p, double x);
void reset_number_pool();
const char* char_as_str(int c);
int int_to_buf(long long v, char* buffer);

// Writers of files. file_write_failed flushes f and tells whether some write to it failed
// (as on a full disk); file_close_failed closes f and tells whether a write or the close
// failed; file_write_error ends the command with "Error writing file NAME".
bool file_write_failed(FILE* f);
bool file_close_failed(FILE* f);
[[noreturn]] void file_write_error(const char* name);
// Ends the command with the message and the file's name; in background with no log open the
// message is also written to the standard error stream.
[[noreturn]] void file_error(const char* what, const char* name);

// Common refusals.
void require_trees();
void require_data(const char* purpose);
int check_tree_in_buffer(int n);
[[noreturn]] void bad_option_char(int c);

// Commands of this file.
void cmd_silent();
void cmd_log();
void cmd_quote();
void cmd_lquote();

}  // namespace zem
