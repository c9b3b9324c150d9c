// Command files: "procedure" opens a file of commands (or hands a foreign file to its reader)
// and closes the current one; the run-file row opens a file with up to 32 arguments.
#include "interp/cmdfiles.h"
#include "data/readers.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include <cstring>

namespace zem {

char rundir[160] = "";

void cmd_procedure() {
    no_time_report();
    int c = peek_nonblank();
    if (c == '-' || (c == '/' && (gtch(), next_ends_word(0)))) {
        gtch();
        close_input_source();
        return;
    }
    if (c == '&') {
        gtch();
        int mode = 0;
        if (next_is_char('=')) mode = read_int_arg();
        if (read_word() == 0) error_exit("Must specify name of FASTA file");
        open_input_file();
        push_input_source();
        read_fasta_file(mode < 0 ? 0 : mode);
        return;
    }
    if (c == '[') {
        require_data("reading Newick trees");
        gtch();
        if (read_word() == 0) error_exit("Must specify name of tree file");
        read_newick_treefile();
        return;
    }
    if (read_word() == 0) {
        close_input_source();
        return;
    }
    open_input_file();
    push_input_source();
    refill_input();
    const char* text = get_read_pos();
    if (std::strncmp(text, "#NEXUS", 6) == 0 &&
        (text[6] == ' ' || text[6] == '\t' || text[6] == '\n' || text[6] == '\r')) {
        set_read_pos(const_cast<char*>(text) + 7);
        read_nexus_file();
    }
}

// Closes a prepared but not yet pushed level's file when reading its arguments fails.
struct prepared_level_guard {
    input_source_rec* rec;
    char* pool_mark;
    bool armed = true;
    ~prepared_level_guard() {
        if (!armed) return;
        if (rec->stream) std::fclose(rec->stream);
        rec->stream = nullptr;
        argpool_top = pool_mark;
    }
};

void read_run_arguments(const char* filename) {
    input_source_rec* next = curproc + 1;
    char* pool_end = argpool + ARGPOOL_SIZE;
    int count = 0;
    char word[CMDNAME_SIZE];
    for (;;) {
        int c = peek_nonblank();
        if (c == ';') break;
        int n = 0;
        c = gtch();
        while (c > 32 && c != ';' && n < CMDNAME_SIZE - 1) {
            word[n++] = static_cast<char>(c);
            c = gtch();
        }
        word[n] = 0;
        ungtch();
        if (n == 0) break;
        if (count == MAX_RUN_ARGS)
            error_printf("Too many arguments for %s (max.: %i)", filename, MAX_RUN_ARGS);
        if (n > 512) error_exit("Argument too long");
        if (argpool_top + n + 1 > pool_end) error_exit("String of arguments too long");
        std::memcpy(argpool_top, word, static_cast<size_t>(n) + 1);
        next->args[++count] = argpool_top;
        argpool_top += n + 1;
    }
    next->arg_count = count;
}

void cmd_run_file() {
    open_input_file();
    input_source_rec* next = curproc + 1;
    prepared_level_guard guard{next, argpool_top};
    next->run_file = 1;
    read_run_arguments(next->name);
    guard.armed = false;
    push_input_source();
    // push_input_source made the new level current
    out_str("Running ");
    out_str(curproc->name);
    if (curproc->arg_count == 0) {
        out_str(" (with no arguments)");
    } else {
        out_str(" with arguments: ");
        for (int i = 1; i <= curproc->arg_count; ++i) {
            out_str(curproc->args[i]);
            out_char(' ');
        }
    }
    end_output_line();
    print_newline();
}

void error_goto_run() {}

}  // namespace zem
