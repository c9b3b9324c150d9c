// The stack of input sources and the character reader behind gtch/ungtch. The bottom level
// is the standard input (its first line the command-line arguments) or a slave's
// instructions; upper levels are command files and stored instruction texts.
#pragma once
#include <cstddef>
#include <cstdio>

namespace zem {

constexpr int INPUT_TEXT_SIZE = 4128;  // text of one level, terminator included
constexpr int INPUT_BLOCK = 4096;      // bytes read from a file at a time
constexpr int INPUT_KEEP = 16;         // bytes of the block before kept ahead of the next
constexpr int MAX_RUN_ARGS = 32;
constexpr int ARGPOOL_SIZE = 2048;

struct input_source_rec {
    FILE* stream;
    int is_terminal;
    int eof;
    int run_file;
    int arg_count;
    char* resume_pos;
    char* args[MAX_RUN_ARGS + 1];
    // A few bytes of slack past the text: the refill writes "\n;" and a terminator at the
    // read position, which may stand at the text's last byte.
    char text[INPUT_TEXT_SIZE + 4];
    char name[160];
    int loop_level;
    int private_shift;
    int saved_addatvar;
    int var_top;
    char* heap_mark;
    int line_count;
    // The text read in place instead of `text` (a master's instructions opened by a goto, a
    // long script text), or none; every routine that prepares a record sets it.
    char* text_base;
    // The line of a NUL byte met in the block last read from the stream (0: none). The text
    // stops before it; the read that reaches that end fails instead of refilling.
    int nul_line;
    // A NEXUS file whose "begin zem;" block handed the rest of it over as commands: its "end;"
    // ends the block (and the file) instead of being the macro language's "end".
    int nexus_commands;
};

extern input_source_rec* procnest;  // maxnest + 1 records; record 0 is the bottom
extern input_source_rec* curproc;
extern int maxnest;
extern char argpool[ARGPOOL_SIZE];
extern char* argpool_top;

using gtch_fn = int (*)();
using ungtch_fn = char* (*)();
extern gtch_fn gtch;
extern ungtch_fn ungtch;

extern unsigned char parsing_args;
extern int reading_nexus_file, reading_literal_file, ignore_eof_msg;
extern char prompt_text[64];
extern int recall_commands, superecho, auto_view;
extern int macroswapping;
extern const char* input_from_master;  // a slave's instruction text

// Reading.
int getc_default();
char* ungetc_default();
char* next_input_line();
int reread_char();
void refill_input();
// A look-ahead at p, the current level's read position (or the macro reader's), that met the
// end of a block of a file: the next block is read (the last bytes before p kept before it)
// and its first character's place returned, where reading goes on. nullptr when p is no such
// end (a character stands there, or the text has nothing behind it).
char* read_ahead_of_block(char* p);
// Ends a background run whose commands are used up or were dropped by a stop: "Quitting
// ZEM..." in the log, status 1.
[[noreturn]] void quit_background_run();
// The error for a NUL byte at the given line of a text file (readers of their own files).
[[noreturn]] void nul_byte_error(const char* name, int line);
// Line ends: a carriage return that no line feed follows (the line end of files saved by old
// Mac programs) reads as a line feed wherever LF or CR LF is read. In a text of n bytes, whose
// next byte (EOF at the end of the input) is `next`:
void lone_cr_as_lf(char* text, size_t n, int next);
// getc, with a lone carriage return read as a line feed.
int getc_lf(FILE* f);

// Files read from outside. A name registered here is read from memory instead (the fuzzing
// harness registers its inputs so; nothing else does); every reader of a file opens it with
// open_read_stream, and a writer of a registered name gets a stream into memory.
void register_memory_input(const char* name, const void* bytes, size_t size);
void clear_memory_inputs();
int memory_input_count();
bool is_memory_file(const char* name);
FILE* open_read_stream(const char* name);                    // nullptr when it can't be opened
FILE* open_write_stream(const char* name, const char* mode);  // the same for writing
// What was written under a registered name since it was registered (empty when nothing).
const char* memory_output(const char* name, size_t* size);
// While set, the end of the process (as when the bottom level ends in the background) becomes
// an unwind that ends the command loop: the harness runs one input so, and goes on.
extern int confined_run;
extern int confined_run_ended;

// Levels.
int alloc_input_stack(int records);
void init_base_input();
void reset_base_input();
void open_input_file();
void open_master_text_input();
void push_input_source();
void push_input_source_at_resume();
void open_and_push_input();
void close_input_source();
// The current file's rest is (1) or is no longer (0) a NEXUS "begin zem;" block (see
// input_source_rec).
void mark_input_nexus_commands(int on);
int input_holds_nexus_commands();
void close_all_inputs();
void unexpected_eof();
void goto_last_return();

// Accessors of the current level.
int input_is_terminal();
int input_is_terminal_signed();
int input_depth();
char* input_name();
char* input_name_ptr();
char* input_text();
// Whether p is the first character of the current level's text (nothing read before it is
// kept: a refill replaced the previous block).
int at_input_text_start(const char* p);
// The text the current level reads: its own, or the text it reads in place.
const char* input_read_text();
void set_read_pos(char* p);
char* get_read_pos();
int bottom_ended();
int input_at_eof();
// 1 when the ";" just read is the one that the end of the current source put after its text
// (the text itself did not end the command there).
int ended_by_end_of_input();
// A text that must be closed (a quote, a comment) read up to the end of the file that holds
// it: an error naming the file ("File NAME ends inside WHAT"), never a read of the level
// below. Nothing at the bottom level, whose end ends the run.
void refuse_end_of_file_inside(const char* what);
int current_arg_count();
int input_arg_count();
char* input_arg(int i);
FILE* input_file();
int input_var_shift();
void set_input_var_shift(int n);
int input_var_top();
void set_input_var_top(int n);
void keep_input_var_top(int n);
void raise_input_var_top(int n);
void set_input_heap_mark(char* p);
char* parent_heap_mark();
void count_input_line();
int input_line_count();
void copy_input_name(char* buffer);
int input_is_data_file();
void set_prompt(const char* name);

// The "recurse" permission and the goto-on-error state (command files).
extern int recursion_permitted;
extern int recursion_instances;
extern long long error_goto_level;
extern int error_goto_pending;

}  // namespace zem
