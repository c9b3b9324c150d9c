// The macro language's own state, inside macro/: its settings, the macro block with its heap,
// the loop levels, the shared read pointer and the splice buffer, the literal-reading
// switches and the table of input files. The lowest layer: it calls nothing else of macro/.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace zem {

constexpr int STR_SPACE_SIZE = 8500;  // the splice buffer
constexpr int MAX_VAR_DIMS = 5;
constexpr int HIFILE_NAME_SIZE = 160;

// Settings that size the block when macros are switched on ("macro", "macfloat").
extern int Maxloop, Maxvars, macram, macprotmod, nofloats, maxhifiles;
extern int read_taxcharnames;
extern unsigned char disallow_double_slash;
extern int macroreport;
extern char float_format[16];
extern int macfloat_precision;
extern int32_t seed;  // the state of macro_random

// The block and its heap. The 16 bytes above macro_heap_end are never handed out.
extern char* macmemseg;
extern char* macro_heap_base;
extern char* macro_heap_top;
extern char* macro_heap_end;
extern char* macrostart_loseg;
extern char* ramnovarnames;

// Reading: the shared pointer, the start of the current input line (for error context).
extern char* macro_read_ptr;
extern char* bufstart;

// Loop levels, parallel arrays of Maxloop entries (loopname has one more).
extern int atloop, file_loop_base, macroswaploop;
extern char** loopname;
extern char** loopstart;
extern int32_t* loopend;
extern int32_t* loopinc;
extern int32_t* loopvalue;
extern char** loopreturn;
extern char** endis;

// The user variables' arrays, carved in the block (their use is macro_store's).
extern double* usvar;              // the cells as doubles, or none under nofloats
extern int32_t* iusvar;            // the cells as 32-bit integers under nofloats
extern char** usvarname;           // per variable its name in the heap, or none
extern unsigned char* varnumdims;  // under protection: dimensions of the array at a cell
extern uint32_t** vardimis;        // under protection: its five sizes
extern int32_t* defdvarnames;      // the named variables, in ascending order

// Input files opened for parsing (their commands come with "hifile").
struct macro_input_file_rec {
    char name[HIFILE_NAME_SIZE];
    int32_t order;
    int32_t lines;
    FILE* stream;
};
extern macro_input_file_rec* hifiles;
extern int numhifiles, acthifile, curhifile, setting_active, eat_terminating_char, curfileisdir;
// The file of the running "forfiles" pass (its directory first when the pattern had one,
// blanks as "^"), empty outside file loops; "$curfile" reads it.
extern std::string curfileis;

// Switches the expander reads.
extern int reading_sectsch_insts, reading_parallel_insts, reading_tbr_insts;
extern unsigned char scanning_loopname;
extern int doingif;
extern int retain_current_variables;
extern int pad_string_conversions;  // every dollar expansion ends with a blank
extern double last_exstatus;
// The open parentheses of the expression being read, and its end after one operand.
extern int pares, stop_on_balance;

// The splice buffer: the text of the last expansion, the byte after its NUL, where reading
// resumes after it, and the end of its leading part that is read literally (outside texts).
extern char str_space[STR_SPACE_SIZE];
extern char* splice_end;
extern char* splice_resume;
extern char* splice_literal_end;

// The heap: bump allocation in multiples of 8, released back to marks.
char* macro_heap_alloc(unsigned n);
void macro_heap_release(char* mark);
long long macro_heap_free_bytes();
char* macro_heap_mark();
void macro_heap_reset();
char** macro_heap_alloc_table(int rows, unsigned count, unsigned size);
void check_macro_ram_left(const char* p);
// The top moves to p rounded up to 8 (a text written at the top ends before p).
void macro_heap_set_top_after(char* p);
// Refuses a name or body copied at the heap top that reached its end.
[[noreturn]] void macro_ram_exhausted();

// The block: carved when macros are switched on, released when they are switched off.
// carve_macro_block prints nothing; it leaves the block unmade (and says why) on failure.
void carve_macro_block();
void free_macro_block();
void close_all_input_files();

int macro_random();
int get_file_loop_base();
void put_file_loop_base(int level);
int inside_loop();
void suspend_file_loop_base(int on);
void check_not_at_eof(int level, const char* context);
void set_literal_reading(int on);

// Status lines of "macro".
void report_macro_ram();
void report_macro_use();
// "Loop " and the levels with their values; forced prints it whatever macroreport says.
void print_loop_trace(int forced);
void trace_loop_if_reporting();

// Releases the storage of loop level L (its name and body) and makes the level below current.
void finish_loop_level(int level);

}  // namespace zem
