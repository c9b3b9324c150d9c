// The stack of input sources and the default character reader. Levels are pushed by command
// files and stored texts and closed when used up; the bottom level is never closed.
#include "interp/input.h"
#include "interp/interp_rows.h"
#include "cscript/cscript_state.h"
#include "data/data_state.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/lineedit.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "interp/terminal.h"
#include "macro/macro_switches_state.h"
#include "parallel/parallel_state.h"
#include "interp/run_state.h"
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace zem {

input_source_rec* procnest = nullptr;
input_source_rec* curproc = nullptr;
int maxnest = 10;
char argpool[ARGPOOL_SIZE];
char* argpool_top = argpool;
gtch_fn gtch = getc_default;
ungtch_fn ungtch = ungetc_default;

unsigned char parsing_args = 0;
int reading_nexus_file = 0, reading_literal_file = 0, ignore_eof_msg = 0;
char prompt_text[64] = "zem*>";
int recall_commands = 1, superecho = 0, auto_view = 0;
int macroswapping = 0;
const char* input_from_master = nullptr;

int recursion_permitted = 0;
int recursion_instances = 0;
long long error_goto_level = -1;
int error_goto_pending = 0;

static char* read_pos = nullptr;

int confined_run = 0;
int confined_run_ended = 0;

namespace {

struct memory_file_rec {
    std::string name;
    std::string bytes;
    char* written = nullptr;  // open_memstream's buffer, owned here
    size_t written_size = 0;
};
std::vector<memory_file_rec> memory_files;

memory_file_rec* find_memory_file(const char* name) {
    for (auto& m : memory_files)
        if (m.name == name) return &m;
    return nullptr;
}

}  // namespace

void register_memory_input(const char* name, const void* bytes, size_t size) {
    memory_file_rec* m = find_memory_file(name);
    if (!m) m = &memory_files.emplace_back();
    m->name = name;
    m->bytes.assign(static_cast<const char*>(bytes), size);
}

void clear_memory_inputs() {
    for (auto& m : memory_files) std::free(m.written);
    memory_files.clear();
}

int memory_input_count() { return static_cast<int>(memory_files.size()); }

bool is_memory_file(const char* name) { return find_memory_file(name) != nullptr; }

FILE* open_read_stream(const char* name) {
    if (memory_file_rec* m = find_memory_file(name)) {
        // fmemopen refuses a buffer of size 0; an empty input reads as an empty stream.
        if (m->bytes.empty()) return std::fopen("/dev/null", "rb");
        return fmemopen(m->bytes.data(), m->bytes.size(), "rb");
    }
    // A confined run reaches no file but those it registered.
    if (confined_run) return nullptr;
    FILE* f = std::fopen(name, "rb");
    // A folder opens but reads as an empty file: it cannot be read.
    struct stat st;
    if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        errno = EISDIR;
        return nullptr;
    }
    return f;
}

FILE* open_write_stream(const char* name, const char* mode) {
    if (memory_file_rec* m = find_memory_file(name)) {
        std::free(m->written);
        m->written = nullptr;
        m->written_size = 0;
        return open_memstream(&m->written, &m->written_size);
    }
    if (confined_run) return nullptr;
    return std::fopen(name, mode);
}

const char* memory_output(const char* name, size_t* size) {
    memory_file_rec* m = find_memory_file(name);
    *size = m && m->written ? m->written_size : 0;
    return m && m->written ? m->written : "";
}

static bool in_own_text(const input_source_rec* r, const char* p) {
    auto at = reinterpret_cast<uintptr_t>(p), start = reinterpret_cast<uintptr_t>(r->text);
    return at >= start && at < start + sizeof r->text;
}

// The start of the text the current level reads: a slave's bottom level reads its master's
// instructions in place, and so may a level above it. Once such a text is used up, its
// closing "\n;" is read from the level's own text.
static char* text_start() {
    if (in_own_text(curproc, read_pos)) return curproc->text;
    if (curproc->text_base) return curproc->text_base;
    if (curproc == procnest && iamslave && input_from_master)
        return const_cast<char*>(input_from_master);
    return curproc->text;
}

int alloc_input_stack(int records) {
    procnest = new (std::nothrow) input_source_rec[static_cast<size_t>(records)]();
    if (!procnest) return 0;
    curproc = procnest;
    procnest[0].arg_count = 1;
    procnest[0].args[0] = dabinname;
    read_pos = procnest[0].text;
    return 1;
}

int getc_default() {
    unsigned char c = static_cast<unsigned char>(*read_pos);
    if (c == ',' && !doing_quotes && curproc == procnest) {
        *read_pos++ = ';';
        return ';';
    }
    if (c) {
        ++read_pos;
        if (c == '\n') ++curproc->line_count;
        return c;
    }
    while (curproc != procnest && curproc->eof) close_input_source();
    if (curproc->is_terminal) linsdone = 0;
    if (!*read_pos) refill_input();
    c = static_cast<unsigned char>(*read_pos++);
    if (c == '\n') ++curproc->line_count;
    return c;
}

char* ungetc_default() {
    char* start = text_start();
    if (read_pos > start) --read_pos;
    return start;
}

char* next_input_line() {
    while (curproc != procnest && curproc->eof) {
        close_input_source();
        if (reading_nexus_file) {
            reading_nexus_file = 0;
            return read_pos;
        }
    }
    if (!*read_pos) refill_input();
    return read_pos;
}

int reread_char() {
    ungetc_default();
    if (!*read_pos) {
        while (curproc != procnest && curproc->eof) close_input_source();
        if (!*read_pos) refill_input();
    }
    return static_cast<unsigned char>(*read_pos);
}

// Marks a level used up and leaves "\n;" at the read position, so that any command still
// reading is ended before the level closes. A text read in place (the master's instructions,
// a script's string) has no room after its terminator: the "\n;" goes to the level's own
// text, and reading goes on there.
static void mark_used_up(input_source_rec* r) {
    r->eof = 1;
    if (!in_own_text(r, read_pos)) read_pos = r->text;
    std::memcpy(read_pos, "\n;", 3);
}

// A NUL byte would end the text early and drop the rest of the block in silence: the text
// is cut there, and reaching the cut is an error naming the file and the line.
static void cut_at_nul(input_source_rec* r, size_t n, size_t from = 0) {
    const char* start = r->text + from;
    const char* nul = static_cast<const char*>(std::memchr(start, 0, n));
    if (!nul) return;
    int line = r->line_count;
    for (const char* p = start; p < nul; ++p) line += *p == '\n';
    r->nul_line = line;
}

void lone_cr_as_lf(char* text, size_t n, int next) {
    for (size_t i = 0; i < n; ++i)
        if (text[i] == '\r' && (i + 1 < n ? text[i + 1] : next) != '\n') text[i] = '\n';
}

static int peek_stream(FILE* f) {
    int c = std::getc(f);
    if (c != EOF) std::ungetc(c, f);
    return c;
}

int getc_lf(FILE* f) {
    int c = std::getc(f);
    return c == '\r' && peek_stream(f) != '\n' ? '\n' : c;
}

void nul_byte_error(const char* name, int line) {
    error_printf("NUL byte in input (line %i of %s)", line, name);
}

[[noreturn]] static void level_nul_error(input_source_rec* r) {
    int line = r->nul_line;
    r->nul_line = 0;
    nul_byte_error(r->name, line);
}

// One line typed at a terminal (its line end kept); 0 bytes at the end of the stream.
static size_t read_terminal_line(input_source_rec* r) {
    size_t n = 0;
    int ch;
    while (n < static_cast<size_t>(INPUT_BLOCK) && (ch = std::getc(r->stream)) != EOF) {
        r->text[n++] = static_cast<char>(ch);
        if (ch == '\n') break;
    }
    r->text[n] = 0;
    return n;
}

// One line from the line editor; with superecho the prompt and the line go to the log too.
static void read_edited_line(input_source_rec* r) {
    int echo_to_log = superecho && logfile && logfile != stderr;
    if (echo_to_log) {
        std::fputs(prompt_text, logfile);
        std::fflush(logfile);
    }
    int n = line_editor(r->text, INPUT_BLOCK, prompt_text);
    read_pos = r->text;
    if (n <= 0) {
        mark_used_up(r);
        std::fputs("\n\n", stderr);
        return;
    }
    if (echo_to_log) {
        std::fputs(r->text, logfile);
        std::fflush(logfile);
    }
    cut_at_nul(r, static_cast<size_t>(n));
}

void quit_background_run() {
    flush_log();
    if (logfile != stderr) {
        std::fputs("\nQuitting ZEM...\n", logfile);
        std::fflush(logfile);
    }
    end_process(1);
}

void refill_input() {
    input_source_rec* r = curproc;
    if (r->stream && r->nul_line) level_nul_error(r);
    if (!r->stream) {
        mark_used_up(r);
        if (r->is_terminal) std::fputs("\n\n", stderr);
        if (r != procnest) return;
    }
    if (r == procnest) {
        if (inbground) {
            if (!iamslave && execute_count >= 0 && run_execute_file()) return;
            quit_background_run();
        }
        parsing_args = 0;
        if (!r->stream) return;
    }
    if (r->is_terminal) {
        if (auto_view) {
            silent = static_cast<unsigned char>((silent & 1) | 2);
            text_viewer(nullptr, nullptr);
        }
        set_stdin_nonblocking(0);
        if (recall_commands && screen_is_set_up()) {
            read_edited_line(r);
            return;
        }
        // A plain line read: the prompt, then one line with its line end.
        std::fputc('\n', stderr);
        std::fputs(prompt_text, stderr);
        std::fflush(stderr);
        size_t n = read_terminal_line(r);
        read_pos = r->text;
        if (n > 0) {
            cut_at_nul(r, n);
        } else {
            mark_used_up(r);
            std::fputs("\n\n", stderr);
        }
        return;
    }
    // At the end of the file the "\n;" follows the text read so far, which stays whole.
    int next = std::getc(r->stream);
    if (next == EOF) {
        // A failed read is no end of the file: what it still held would be dropped unseen.
        // The level is used up all the same, so that a failing standard input ends the run.
        if (std::ferror(r->stream)) {
            read_pos = r->text;
            mark_used_up(r);
            file_error("Error reading file", r->name);
        }
        mark_used_up(r);
        return;
    }
    std::ungetc(next, r->stream);
    // The last bytes of the block read so far stay before the new one, so that a reader
    // that looked one character ahead across the edge can still step back over the edge.
    size_t keep = 0;
    if (r != procnest && in_own_text(r, read_pos) && read_pos > r->text) {
        keep = static_cast<size_t>(read_pos - r->text);
        if (keep > static_cast<size_t>(INPUT_KEEP)) keep = INPUT_KEEP;
        std::memmove(r->text, read_pos - keep, keep);
    }
    char* fresh = r->text + keep;
    size_t n = std::fread(fresh, 1, INPUT_BLOCK, r->stream);
    read_pos = fresh;
    if (n == 0) {
        *fresh = 0;
        mark_used_up(r);
        if (std::ferror(r->stream)) file_error("Error reading file", r->name);
        return;
    }
    fresh[n] = 0;
    lone_cr_as_lf(fresh, n, fresh[n - 1] == '\r' ? peek_stream(r->stream) : EOF);
    cut_at_nul(r, n, keep);
}

char* read_ahead_of_block(char* p) {
    if (*p) return nullptr;
    input_source_rec* r = curproc;
    // Only the end of a block read from a command file has more behind it; a text in memory,
    // a line typed and the bottom level end where they end.
    if (r == procnest || !in_own_text(r, p) || !r->stream || r->eof || r->nul_line) return nullptr;
    read_pos = p;
    refill_input();
    return read_pos;
}

void init_base_input() {
    curproc = procnest;
    input_source_rec* r = procnest;
    r->loop_level = -1;
    r->var_top = 0;
    r->args[0] = dabinname;
    r->args[1] = argpool_top;
    r->resume_pos = read_pos = r->text;
    r->eof = 0;
    r->nul_line = 0;
    r->nexus_commands = 0;
    r->line_count = 1;
    r->stream = stdin;
    r->is_terminal = isatty(fileno(stdin)) ? 1 : 0;
    std::strcpy(r->name, "Standard Input");
    if (iamslave) {
        r->stream = nullptr;
        r->is_terminal = 0;
        read_pos = r->resume_pos = const_cast<char*>(input_from_master ? input_from_master : "");
    } else {
        size_t need = 2;  // line end and terminator
        for (int i = 1; i < saved_argc; ++i) need += std::strlen(saved_argv[i]) + 1;
        if (need > INPUT_TEXT_SIZE) {
            std::fprintf(stderr, "Sorry, instructions are too long (%i bytes; max. is %i)\n",
                         static_cast<int>(need), INPUT_TEXT_SIZE);
            end_process(255);
        }
        char* p = r->text;
        for (int i = 1; i < saved_argc; ++i) {
            p = copy_str_end(saved_argv[i], p);
            *p++ = ' ';
        }
        *p++ = '\n';
        *p = 0;
        parsing_args = saved_argc > 1 ? 1 : 0;
    }
    interp_macro_calls.set_macro_read_pointer(read_pos);
}

void reset_base_input() {
    input_source_rec* r = procnest;
    r->stream = stdin;
    r->is_terminal = isatty(fileno(stdin)) ? 1 : 0;
    r->eof = 0;
    r->nul_line = 0;
    loop_running = 1;
}

void mark_input_nexus_commands(int on) { curproc->nexus_commands = on; }
int input_holds_nexus_commands() { return curproc->nexus_commands; }

void open_input_file() {
    if (curproc - procnest >= maxnest) error_exit("You can't nest ", int_to_str(maxnest), "files");
    if (std::strlen(cmdname) > 159) error_exit("File name too long (max.: 159 characters)");
    input_source_rec* next = curproc + 1;
    std::strcpy(next->name, cmdname);
    int permitted = recursion_permitted;
    recursion_permitted = 0;
    recursion_instances = 0;
    for (input_source_rec* r = procnest; r <= curproc; ++r) {
        if (compare_nocase(r->name, next->name) != 0) continue;
        if (!permitted) error_exit("File", next->name, "already in use");
        ++recursion_instances;
    }
    FILE* f = open_read_stream(next->name);
    if (!f) error_exit("Can't open", next->name);
    next->stream = f;
    next->is_terminal = isatty(fileno(f)) ? 1 : 0;
    next->eof = 0;
    next->nul_line = 0;
    next->run_file = 0;
    next->arg_count = 0;
    next->text[0] = 0;
    next->text_base = nullptr;
    next->nexus_commands = 0;
    next->resume_pos = next->text;
    next->args[0] = next->name;
    next->args[1] = argpool_top;
    if (macroswapping) ++macroswapping;
}

void open_master_text_input() {
    if (curproc - procnest >= maxnest) error_exit("You can't nest ", int_to_str(maxnest), "files");
    input_source_rec* next = curproc + 1;
    std::snprintf(next->name, sizeof next->name, "%s", cmdname);
    next->stream = nullptr;
    next->is_terminal = 0;
    next->eof = 0;
    next->arg_count = 0;
    next->resume_pos = const_cast<char*>(input_from_master ? input_from_master : "");
    next->text_base = next->resume_pos;
    next->nexus_commands = 0;
    next->args[0] = next->name;
    next->args[1] = argpool_top;
}

static void push_common(char* start, char* below_resume) {
    input_source_rec* next = curproc + 1;
    curproc->resume_pos = below_resume;
    read_pos = start;
    interp_macro_calls.set_macro_read_pointer(read_pos);
    next->loop_level = interp_macro_calls.get_loop_level();
    next->private_shift = 0;
    next->saved_addatvar = addatvar;
    curproc->heap_mark = interp_macro_calls.get_macro_heap_top();
    next->var_top = interp_macro_calls.get_highest_variable() + curproc->private_shift;
    addatvar = next->var_top;
    interp_macro_calls.set_file_loop_base(next->loop_level, next->var_top);
    next->line_count = 1;
    curproc = next;
    print_message("Reading from", next->name);
}

void push_input_source() {
    push_common(curproc[1].text, domacros ? interp_macro_calls.get_macro_read_pointer() : read_pos);
}

void push_input_source_at_resume() {
    push_common(curproc[1].resume_pos, interp_macro_calls.get_macro_read_pointer());
}

void open_and_push_input() {
    open_input_file();
    push_input_source();
}

void close_input_source() {
    if (curproc == procnest) {
        if (iamslave) goto_last_return();
        return;
    }
    long long depth = curproc - procnest;
    // A goto-on-error target belongs to the level that set it: closing this level drops a
    // target set here (or above, should one be left), never one of a level below, which
    // is still open and still reads the commands that will fail.
    if (error_goto_level >= depth) error_goto_level = -1;
    if (macroswapping) --macroswapping;
    if (curproc->stream) std::fclose(curproc->stream);
    curproc->stream = nullptr;
    argpool_top = curproc->args[1] ? curproc->args[1] : argpool_top;
    input_source_rec* closed = curproc;
    --curproc;
    read_pos = curproc->resume_pos;
    interp_macro_calls.set_macro_read_pointer(read_pos);
    interp_macro_calls.set_file_loop_base(curproc->loop_level, closed->saved_addatvar);
    interp_macro_calls.dename_file_variables(curproc->heap_mark);
    interp_macro_calls.set_highest_variable(curproc->var_top);
    if (!menuing && curproc->stream != stdin && !reading_literal_file && !running_cscript)
        print_message("Again reading from", curproc->name);
    if (curproc == procnest && !jaking) reset_progress_line();
}

void close_all_inputs() {
    if (error_goto_level >= 0 && error_goto_level <= curproc - procnest) {
        error_goto_pending = 1;
        error_goto_level = -1;
    }
    while (curproc != procnest) close_input_source();
    if (!iamslave) {
        procnest->text[0] = 0;
        read_pos = procnest->resume_pos = procnest->text;
        interp_macro_calls.set_macro_read_pointer(read_pos);
    } else if (!rewind_instructions) {
        goto_last_return();
    }
}

void unexpected_eof() {
    if (menuing) return;
    if (reading_literal_file && curproc->eof && !*read_pos) {
        close_input_source();
        reading_literal_file = 0;
        ungetc_default();
        return;
    }
    if (curproc->eof && !*read_pos && !ignore_eof_msg)
        error_exit("Unexpected end of file (possibly missing \"procedure/;\")");
}

void goto_last_return() {
    if (!input_from_master) return;
    char* text = const_cast<char*>(input_from_master);
    int len = static_cast<int>(std::strlen(text));
    char* found = text;
    for (int i = len - 1; i >= 1; --i) {
        if (std::strncmp(text + i, "return", 6) == 0) {
            found = text + i;
            break;
        }
    }
    read_pos = found;
    interp_macro_calls.set_macro_read_pointer(read_pos);
}

int input_is_terminal() { return iamslave ? 0 : curproc->is_terminal; }
int input_is_terminal_signed() { return input_is_terminal(); }
int input_depth() { return static_cast<int>(curproc - procnest); }
char* input_name() { return curproc->name; }
char* input_name_ptr() { return curproc->name; }
char* input_text() { return curproc->text; }
int at_input_text_start(const char* p) { return p == text_start() ? 1 : 0; }
const char* input_read_text() { return text_start(); }
void set_read_pos(char* p) { read_pos = p; }
char* get_read_pos() { return read_pos; }
int bottom_ended() { return macroswapping == -1 ? 1 : procnest->eof; }
int input_at_eof() { return curproc->eof; }
int ended_by_end_of_input() {
    if (!curproc->eof) return 0;
    // With macros on the expander reads the text through a pointer of its own.
    const char* p = gtch == getc_default ? read_pos : interp_macro_calls.get_macro_read_pointer();
    const char* text = curproc->text;
    return p && p >= text && p < text + sizeof curproc->text && !*p;
}
void refuse_end_of_file_inside(const char* what) {
    if (curproc == procnest || !ended_by_end_of_input()) return;
    clear_progress_line();
    error_printf("File %s ends inside %s", curproc->name, what);
}
int current_arg_count() { return curproc->arg_count; }
int input_arg_count() { return curproc->arg_count; }
char* input_arg(int i) { return curproc->args[i]; }
FILE* input_file() { return curproc->stream; }
int input_var_shift() { return curproc->private_shift; }
void set_input_var_shift(int n) { curproc->private_shift = n; }
int input_var_top() { return curproc->var_top; }
void set_input_var_top(int n) { curproc->var_top = n; }
void keep_input_var_top(int n) { curproc->var_top = n; }
void raise_input_var_top(int n) {
    if (n > curproc->var_top) curproc->var_top = n;
}
void set_input_heap_mark(char* p) { curproc->heap_mark = p; }
char* parent_heap_mark() { return curproc == procnest ? nullptr : curproc[-1].heap_mark; }
void count_input_line() { ++curproc->line_count; }
int input_line_count() { return curproc->line_count; }
void copy_input_name(char* buffer) { std::strcpy(buffer, curproc->name); }
int input_is_data_file() { return std::strcmp(curproc->name, dataname) == 0; }
void set_prompt(const char* name) { std::snprintf(prompt_text, sizeof prompt_text, "%s>", name); }

}  // namespace zem
