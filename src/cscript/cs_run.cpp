// One run of a C-script: the interpreter state, the headers, reading the script (a file or the
// console text after "runc !"), calling main, and the release of everything on every way out.
#include "cscript/cs_compile.h"
#include "cscript/cs_lib_x.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "macro/macro.h"
#include "macro/macro_expand.h"
#include "macro/macro_state.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace zem {

// ---- headers ----

void cs_setup_math(cs_interp* st);
void cs_setup_errno(cs_interp* st);
void cs_setup_stdbool(cs_interp* st);
void cs_setup_stdio(cs_interp* st);
void cs_setup_stdlib(cs_interp* st);
void cs_setup_string(cs_interp* st);
void cs_setup_time(cs_interp* st);
void cs_setup_unistd(cs_interp* st);

namespace {

struct cs_header_rec {
    const char* name;
    void (*setup)(cs_interp*);
    const cs_library_row* table;
    const char* defs;
};

// In the order a run includes them (each registration goes first in the list).
const cs_header_rec cs_headers[] = {
    {"library_x.h", nullptr, XFunctions, nullptr},
    {"cscript_msvc.h", nullptr, cs_msvc_rows, nullptr},
    {"unistd.h", cs_setup_unistd, cs_unistd_rows,
     "typedef int uid_t; typedef int gid_t; typedef int pid_t; typedef int off_t; typedef int "
     "size_t; typedef int ssize_t; typedef int useconds_t;typedef int intptr_t;"},
    {"time.h", cs_setup_time, cs_time_rows, "typedef int time_t; typedef int clock_t;"},
    {"string.h", cs_setup_string, cs_string_rows, nullptr},
    {"stdlib.h", cs_setup_stdlib, cs_stdlib_rows, nullptr},
    {"stdio.h", cs_setup_stdio, cs_stdio_rows,
     "typedef struct __va_listStruct va_list; typedef struct __FILEStruct FILE;"},
    {"stdbool.h", cs_setup_stdbool, nullptr, "typedef int bool;"},
    {"math.h", cs_setup_math, cs_math_rows, nullptr},
    {"errno.h", cs_setup_errno, nullptr, nullptr},
    {"ctype.h", nullptr, cs_ctype_rows, nullptr},
};

int cs_include_depth = 0;

}  // namespace

static void cs_run_script_file(cs_interp* st, const char* name);

void cs_include_header(cs_interp* st, const char* name, const cs_pos& where) {
    for (const cs_header_rec& h : cs_headers) {
        if (std::strcmp(h.name, name) != 0) continue;
        const char* key = cs_intern(st, name);
        if (st->globals.count(key)) return;
        cs_sym* s = cs_define_global(st, key, st->t_void, nullptr, 0);
        s->kind = SymHeader;
        if (h.setup) h.setup(st);
        if (h.defs) cs_script_parse(st, key, h.defs, std::strlen(h.defs));
        if (h.table) cs_register_library(st, h.table);
        return;
    }
    if (cscript_confined) cscript_fail(&where, "including a file is refused in a confined run");
    if (++cs_include_depth > 20) cscript_fail(&where, "files included too deeply (%d allowed)", 20);
    cs_run_script_file(st, name);
    --cs_include_depth;
}

void cs_include_all_headers(cs_interp* st) {
    cs_pos none{"", nullptr, 0, 0};
    for (const cs_header_rec& h : cs_headers) cs_include_header(st, h.name, none);
}

// ---- reading the script ----

// A script's text is read whole: a device ("/dev/zero", a terminal) has no size and may never
// end, so only a file (or a pipe) is read, and none past this size.
constexpr size_t cs_script_size_limit = size_t{64} << 20;

static std::string cs_read_file_text(const char* name) {
    FILE* f = open_read_stream(name);
    if (!f) cs_fail_nopos("can't read file %s\n", name);
    struct stat info;
    int fd = fileno(f);  // none for a script registered in memory
    if (fd >= 0 && fstat(fd, &info) == 0 && (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || S_ISSOCK(info.st_mode))) {
        std::fclose(f);
        cs_fail_nopos("can't read file %s\n", name);
    }
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (text.size() + n > cs_script_size_limit) {
            std::fclose(f);
            cs_fail_nopos("can't read file %s\n", name);
        }
        text.append(buf, n);
    }
    std::fclose(f);
    if (text.empty()) cs_fail_nopos("can't read file %s\n", name);
    lone_cr_as_lf(text.data(), text.size(), EOF);
    if (text.size() >= 2 && text[0] == '#' && text[1] == '!')
        for (size_t i = 0; i < text.size() && text[i] != '\n' && text[i] != '\r'; ++i) text[i] = ' ';
    return text;
}

// The console text after "runc !": everything up to a line that starts with "!".
static std::string cs_read_console_text() {
    set_prompt("C-script");
    size_t room = ram_free_bytes() > 10000 ? static_cast<size_t>(ram_free_bytes() - 20) : 9980;
    std::string text;
    doing_quotes = 1;
    scanning_loopname = 1;
    int prev = 0;
    input_source_rec* level = curproc;
    for (;;) {
        int c = domacros ? macro_get_char_no_quotes() : gtch();
        if (c <= 0 || c == EOF || curproc != level) {
            doing_quotes = 0;
            scanning_loopname = 0;
            cscript_console_file = 0;
            error_exit("C-script text ended before its closing \"!\" line");
        }
        if (c == '!' && (prev == '\n' || prev == '\r') && !text.empty()) {
            text.pop_back();
            break;
        }
        if (text.size() + 1 >= room) {
            doing_quotes = 0;
            scanning_loopname = 0;
            cscript_console_file = 0;
            error_exit("Console instructions too long");
        }
        text.push_back(static_cast<char>(c));
        prev = c;
    }
    doing_quotes = 0;
    scanning_loopname = 0;
    text += "\nvoid main(){}\n";
    cscript_console_file = 0;
    return text;
}

static void cs_run_script_file(cs_interp* st, const char* name) {
    std::string text = cs_read_file_text(name);
    cs_script_parse(st, name, text.data(), text.size());
}

// ---- calling main ----

static void cs_call_main(cs_interp* st, int argc, char** argv) {
    cs_sym* m = cs_lookup_global(st, cs_intern(st, "main"));
    if (!m) cs_fail_nopos("main() is not defined");
    if (m->kind != SymFunc) cs_fail_nopos("main is not a function - can't call it");
    bool params = !m->fn->params.empty();
    static int32_t argc_cell;
    static char** argv_cell;
    if (params) {
        argc_cell = argc;
        argv_cell = argv;
        cs_define_global(st, "__argc", st->t_int, reinterpret_cast<char*>(&argc_cell), 0);
        cs_define_global(st, "__argv", st->t_char_pp, reinterpret_cast<char*>(&argv_cell), 0);
    }
    std::string call;
    if (m->fn->ret->base == BtVoid) {
        call = params ? "main(__argc,__argv);" : "main();";
    } else {
        cs_define_global(st, "__exit_value", st->t_int, reinterpret_cast<char*>(&st->exit_value), 1);
        call = params ? "__exit_value = main(__argc,__argv);" : "__exit_value = main();";
    }
    cs_script_parse(st, "startup", call.data(), call.size());
}

// ---- the run ----

int run_cscript(int argc, char** argv) {
    int64_t stack = 512000;
    if (const char* env = std::getenv("STACKSIZE")) {
        char* end = nullptr;
        long long v = std::strtoll(env, &end, 10);
        if (end == env || *end || v <= 0 || v > 1LL << 31) {
            running_cscript = 0;
            error_printf("STACKSIZE \"%s\" is not a usable stack size for C-scripts", env);
        }
        stack = v;
    }
    if (stack < 4096) {
        running_cscript = 0;
        error_printf("STACKSIZE %lld is too small for C-scripts (at least 4096 bytes)", static_cast<long long>(stack));
    }
    std::string console;
    if (cscript_console_file) console = cs_read_console_text();
    // the state lives in this frame: every way out (end, exit(), an error) releases it
    cs_interp state;
    cs_interp* st = &state;
    st->stack_base = static_cast<char*>(std::calloc(1, static_cast<size_t>(stack)));
    if (!st->stack_base) {
        running_cscript = 0;
        error_printf("STACKSIZE %lld: no memory for the C-script stack area", static_cast<long long>(stack));
    }
    st->stack_size = static_cast<size_t>(stack);
    st->stack_end = st->stack_base + stack - 8;
    // the script's tracked blocks go with the run on every way out too: a script error
    // unwinds past the release that follows a run that ends normally
    struct cs_run_guard {
        cs_interp* prev;
        ~cs_run_guard() {
            pc_for_exit_func = prev;
            safe_mem_free_all(1);
        }
    } guard{pc_for_exit_func};
    pc_for_exit_func = st;
    cs_eval_reset(st);
    cs_native_stack_mark();
    cs_include_depth = 0;
    cs_statement_budget = cscript_statement_limit;
    restart_loop_clock();  // the time-out of the script's loops counts from here
    cs_base_types_init(st);
    {
        static int32_t big = 0, little = 1;
        // the text is the run's own: a script that writes into it changes no other run's
        cs_sym* version = cs_define_global(st, "CSCRIPT_VERSION", st->t_char_ptr, nullptr, 0);
        char* text = cs_run_text(st, "v1.0.0", 6);
        std::memcpy(version->data, &text, sizeof text);
        cs_define_global(st, "BIG_ENDIAN", st->t_int, reinterpret_cast<char*>(&big), 0);
        cs_define_global(st, "LITTLE_ENDIAN", st->t_int, reinterpret_cast<char*>(&little), 0);
    }
    register_zem_library(st);
    cs_include_all_headers(st);
    try {
        if (!console.empty()) cs_script_parse(st, argv[1], console.data(), console.size());
        else cs_run_script_file(st, argv[1]);
        cs_call_main(st, argc - 1, argv + 1);
    } catch (const cs_toplevel_return& r) {
        st->exit_value = r.value;
    }
    return st->exit_value;
}

}  // namespace zem
