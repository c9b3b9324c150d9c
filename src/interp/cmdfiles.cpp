// Command files: "procedure" opens a file of commands (or hands a foreign file to its reader)
// and closes the current one; "run" and the run-file row open a file with up to 32 arguments;
// "recurse" and goto re-open files at their start or at a label; "rdir" and "mxproc".
// Every name copied into a fixed field is checked against it first.
#include "interp/cmdfiles.h"
#include "interp/interp_rows.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "macro/macro_switches_state.h"
#include "parallel/parallel_state.h"
#include "interp/run_state.h"
#include <cctype>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

namespace zem {

char rundir[FILE_NAME_FIELD] = "";
int setting_pzem_tag = -1;
int skiptotag = 0;
int attag = 0;

// Goto state: the default target file, and the goto-on-error target (its depth is
// error_goto_level, kept with the input stack).
static char default_target[FILE_NAME_FIELD] = "";
static int default_target_set = 0;
static char error_target_file[FILE_NAME_FIELD] = "";
static char error_target_label[MAX_LABEL + 1] = "";

// Copies a file name into a field of FILE_NAME_FIELD bytes, refusing one that does not fit.
static void copy_file_name(char* field, const char* name) {
    if (std::strlen(name) >= static_cast<size_t>(FILE_NAME_FIELD))
        error_printf("File name too long (max.: %i characters)", FILE_NAME_FIELD - 1);
    std::strcpy(field, name);
}

static bool same_word_nocase(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// A file whose first command is not a command and that has "#NEXUS" after other text: the
// level reading it, until a command runs.
static input_source_rec* text_before_nexus = nullptr;

// Blank lines, white space and a UTF-8 byte-order mark, as some NEXUS files have before
// their "#NEXUS".
static char* skip_before_nexus(char* text) {
    if (std::strncmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') ++text;
    return text;
}

static bool is_nexus_head(const char* text) {
    return strncasecmp(text, "#NEXUS", 6) == 0 &&
           (text[6] == ' ' || text[6] == '\n' || text[6] == '\r');
}

// A PHYLIP matrix begins with its numbers of taxa and characters (and perhaps option letters)
// on a line of their own: no command file can begin so.
static bool is_phylip_head(const char* text) {
    const char* p = text;
    for (int number = 0; number < 2; ++number) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
        while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
        if (number == 0) {
            if (*p != ' ' && *p != '\t') return false;
            while (*p == ' ' || *p == '\t') ++p;
        }
    }
    while (*p == ' ' || *p == '\t' || std::isalpha(static_cast<unsigned char>(*p))) ++p;
    return *p == '\n' || *p == '\r';
}

// The level reading a file that looks like a PHYLIP matrix, until a command runs.
static input_source_rec* phylip_text = nullptr;

static bool has_later_nexus_head(const char* text) {
    for (const char* line = std::strchr(text, '\n'); line; line = std::strchr(line + 1, '\n'))
        if (is_nexus_head(skip_before_nexus(const_cast<char*>(line + 1)))) return true;
    return false;
}

static void file_name_too_long(int) { error_exit("File name too long (max.: 159 characters)"); }

// procedure [/ | - | & [=N] file | [ file | file]
void cmd_procedure() {
    no_time_report();
    text_before_nexus = nullptr;
    phylip_text = nullptr;
    int c = peek_nonblank();
    bool have_name = false;
    if (c == '/') {
        gtch();
        if (slash_stands_alone(file_name_too_long)) {
            close_input_source();
            return;
        }
        have_name = true;
    } else if (c == '-') {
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
        interp_data_calls.read_fasta_file(mode < 0 ? 0 : mode);
        return;
    }
    if (c == '[') {
        require_data("reading Newick trees");
        gtch();
        if (read_word() == 0) error_exit("Must specify name of tree file");
        interp_data_calls.read_newick_treefile();
        return;
    }
    if (!have_name && read_word() == 0) {
        close_input_source();
        return;
    }
    open_input_file();
    push_input_source();
    // The first block is read at once; with macros on through the macro reader, which leaves
    // its pointer on the block's first character.
    if (domacros)
        interp_macro_calls.macro_next_char_e();
    else
        refill_input();
    char* text =
        const_cast<char*>(domacros ? interp_macro_calls.get_macro_read_pointer() : get_read_pos());
    char* head = skip_before_nexus(text);
    if (is_nexus_head(head)) {
        for (char* p = text; p < head + 7; ++p)
            if (*p == '\n') count_input_line();
        // the NEXUS reader passes over the header itself when macros are on
        if (domacros)
            interp_macro_calls.set_macro_read_pointer(head);
        else
            set_read_pos(head + 7);
        interp_data_calls.read_nexus_file();
        return;
    }
    // A FASTA file read as commands would fail on its first name: say how it is read.
    if (*head == '>') {
        std::string name = curproc->name;
        close_input_source();
        std::string how = "\"proc &" + name + ";\"";
        error_exit(name.c_str(), "holds FASTA sequences: read it with", how.c_str(),
                   "(after \"nstates dna;\" for DNA, \"nstates prot;\" for proteins)");
    }
    text_before_nexus = has_later_nexus_head(text) ? curproc : nullptr;
    phylip_text = is_phylip_head(head) ? curproc : nullptr;
}

void explain_not_command_file() {
    if (!text_before_nexus || text_before_nexus != curproc) return;
    text_before_nexus = nullptr;
    print_message(curproc->name, "is not a command file or a NEXUS file (text before \"#NEXUS\")");
}

const char* phylip_file_hint() {
    if (!phylip_text || phylip_text != curproc) return nullptr;
    phylip_text = nullptr;
    static std::string hint;
    std::string name = curproc->name;
    // the name without its suffix, for the names of the converted files
    size_t base = name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1;
    size_t dot = name.rfind('.');
    std::string stem = dot != std::string::npos && dot > base ? name.substr(0, dot) : name;
    hint = name + " looks like a PHYLIP file (numbers of taxa and characters on its first " +
           "line), which ZEM does not read: convert it to FASTA (in R, for one: " +
           "ape::write.FASTA(ape::read.dna(\"" + name + "\"), \"" + stem + ".fas\")) and read " +
           "that with \"nstates dna; proc &" + stem + ".fas;\", or to NEXUS and read that with " +
           "\"proc " + stem + ".nex;\"";
    return hint.c_str();
}

void command_file_started() {
    text_before_nexus = nullptr;
    phylip_text = nullptr;
}

// Closes a prepared but not yet pushed level's file, and gives back the argument pool it
// took, when reading its label or arguments fails.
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
    char word[CMDNAME_SIZE + 1];
    for (;;) {
        int c = peek_nonblank();
        if (c == ';') break;
        int n = 0;
        c = gtch();
        while (c > 32 && c != ';' && n < CMDNAME_SIZE) {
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

// The arguments of the current level, each followed by a blank, on the pending line.
static void out_current_args() {
    for (int i = 1; i <= curproc->arg_count; ++i) {
        out_str(curproc->args[i]);
        out_char(' ');
    }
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
        out_current_args();
    }
    end_output_line();
    print_newline();
}

// run [file [arguments]]
void cmd_run() {
    if (read_word() == 0) {
        close_input_source();
        return;
    }
    cmd_run_file();
}

void recurse_file() {
    std::strcpy(cmdname, curproc->name);
    recursion_permitted = 1;
    recursion_instances = 0;
    open_input_file();
    int instance = recursion_instances;
    input_source_rec* next = curproc + 1;
    prepared_level_guard guard{next, argpool_top};
    next->run_file = 1;
    read_run_arguments(next->name);
    guard.armed = false;
    push_input_source();
    out_str("Recursing ");
    out_str(curproc->name);
    out_str(" (instance ");
    out_str(int_to_str(instance));
    if (curproc->arg_count == 0) {
        out_str(", with no arguments)");
    } else {
        out_str(") with arguments: ");
        out_current_args();
    }
    end_output_line();
    print_newline();
}

// rdir directory
void cmd_rdir() {
    int n = read_word();
    if (n == 0) error_exit("No run-path given");
    bool add_slash = cmdname[n - 1] != '/';
    if (n + (add_slash ? 1 : 0) >= FILE_NAME_FIELD)
        error_printf("Run-path too long (max.: %i characters with the final \"/\")",
                     FILE_NAME_FIELD - 1);
    std::strcpy(rundir, cmdname);
    if (add_slash) std::strcat(rundir, "/");
}

// Moves a pointer that points into the block [lo, hi) by shift bytes; others stay.
static char* relocated(char* p, uintptr_t lo, uintptr_t hi, intptr_t shift) {
    auto at = reinterpret_cast<uintptr_t>(p);
    if (!p || at < lo || at >= hi) return p;
    return reinterpret_cast<char*>(at + static_cast<uintptr_t>(shift));
}

void grow_input_stack(int n) {
    if (n <= maxnest) return;
    size_t records = static_cast<size_t>(n) + 1;
    // Records above the current one are prepared in full before use, so the new block needs
    // no clearing (which would touch every page of a large stack).
    input_source_rec* grown = new (std::nothrow) input_source_rec[records];
    if (!grown) error_exit("Cannot reset number of input files");
    input_source_rec* old = procnest;
    auto lo = reinterpret_cast<uintptr_t>(old);
    auto hi = reinterpret_cast<uintptr_t>(old + maxnest + 1);
    auto shift = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(grown) - lo);
    // Every level keeps its text, resume position, name and arguments: the pointers that
    // point into the old block (positions in a level's text, argument 0 at a level's name)
    // are moved with it; positions in texts read in place, and the argument pool, stay.
    int depth = input_depth();
    for (int i = 0; i <= depth; ++i) {
        input_source_rec& r = grown[i];
        r = old[i];
        r.resume_pos = relocated(r.resume_pos, lo, hi, shift);
        r.text_base = relocated(r.text_base, lo, hi, shift);
        for (char*& arg : r.args) arg = relocated(arg, lo, hi, shift);
    }
    char* pos = relocated(get_read_pos(), lo, hi, shift);
    char* macro_pos = relocated(interp_macro_calls.get_macro_read_pointer(), lo, hi, shift);
    procnest = grown;
    curproc = grown + depth;
    maxnest = n;
    set_read_pos(pos);
    interp_macro_calls.set_macro_read_pointer(macro_pos);
    delete[] old;
}

// mxproc N
void cmd_mxproc() {
    int n = read_int_arg();
    grow_input_stack(n);
    print_message("Max. number of input files is", int_to_str(maxnest));
}

// ---- goto and labels ----

// Turns the reading flags for skipping text to a label on or back off.
struct label_search_flags {
    unsigned char menuing_was = menuing;
    int quotes_was = ignore_quotes;
    int dollars_was = ignore_dollars;
    void skipping(bool on) {
        disallowing = on ? 1 : 0;
        menuing = on ? 1 : menuing_was;
        ignore_quotes = on ? 1 : quotes_was;
        ignore_dollars = on ? 1 : dollars_was;
    }
};

// The word after "label": it ends at white space or ";", which is left for the commands.
static void read_label_name() {
    int c = read_nonblank();
    int n = 0;
    while (c > 32 && c != ';' && n < CMDNAME_SIZE - 1) {
        cmdname[n++] = static_cast<char>(c);
        c = gtch();
    }
    cmdname[n] = 0;
    ungtch();
}

// Reads the current level word by word up to "label" followed by the wanted name. Reading
// stops at the level's end, never reading on into the level below.
static bool find_label(const std::string& label) {
    label_search_flags flags;
    flags.skipping(true);
    bool found = false;
    while (!found && !input_at_eof()) {
        read_word_in_file();
        if (!same_word_nocase(cmdname, "label") || input_at_eof()) continue;
        flags.skipping(false);
        read_label_name();
        flags.skipping(true);
        found = same_word_nocase(cmdname, label.c_str());
    }
    flags.skipping(false);
    return found;
}

// The jump: opens the target file as a new level and goes on reading after the label.
// Mode 1 reports the jump; mode 0 (and the goto-on-error jump) pushes the level silently.
static void jump_to_label(int mode) {
    const bool error_jump = error_goto_pending != 0;
    char file[FILE_NAME_FIELD];
    if (error_jump) {
        std::strcpy(file, error_target_file);
    } else if (default_target_set) {
        std::strcpy(file, default_target);
    } else {
        if (read_word() == 0) error_exit("Must give filename");
        copy_file_name(file, cmdname);
    }
    std::strcpy(cmdname, file);
    const bool myself = iamslave && std::strcmp(file, "myself") == 0;
    recursion_permitted = 1;
    if (myself)
        open_master_text_input();
    else
        open_input_file();
    recursion_permitted = 0;
    input_source_rec* next = curproc + 1;
    prepared_level_guard guard{next, argpool_top};
    next->run_file = 1;
    std::string label;
    if (error_jump) {
        label = error_target_label;
    } else {
        if (read_word() == 0) error_exit("Must give label to go to");
        label = cmdname;
        read_run_arguments(next->name);
        gtch(); // the ";" that ends the arguments
    }
    guard.armed = false;
    unsigned char was_silent = silent;
    if (mode == 0) silent = 7;
    if (myself)
        push_input_source_at_resume();
    else
        push_input_source();
    silent = was_silent;
    if (label != "-" && !find_label(label)) {
        std::string name = curproc->name;
        while (curproc != procnest && curproc->eof) close_input_source();
        error_printf("Label \"%s\" not found in %s", label.c_str(), name.c_str());
    }
    disallowing = 0;
    clear_progress_line();
    if (mode == 1) {
        out_str("Goto Label \"");
        out_str(label.c_str());
        out_str("\" in ");
        out_str(curproc->name);
        if (curproc->arg_count == 0) {
            out_str(" (no args.");
        } else {
            out_str(" (args: ");
            out_current_args();
        }
        out_str(") ");
        end_output_line();
        print_newline();
    } else {
        print_message("Reading from", curproc->name);
        print_newline();
    }
}

// goto [= file | - | ] | [ file label | [file] label [arguments]] ;
void goto_label(int mode) {
    if (mode == 1) {
        int c = read_nonblank();
        switch (c) {
        case '=':
            if (read_word() == 0) error_exit("Define default target file");
            copy_file_name(default_target, cmdname);
            default_target_set = 1;
            print_message("Default target for goto is", default_target);
            return;
        case '-':
            default_target_set = 0;
            default_target[0] = 0;
            return;
        case ']':
            error_goto_level = -1;
            print_message("Undefined error/break target");
            return;
        case '[': {
            if (error_goto_level >= 0)
                error_exit("A target has been defined; undefine first, with 'goto ]'");
            if (read_word() == 0) error_exit("Define target file for error/break");
            char file[FILE_NAME_FIELD];
            copy_file_name(file, cmdname);
            int n = read_word();
            if (n == 0) error_exit("Must give label to go to");
            if (n > MAX_LABEL) error_exit("Label is too long");
            std::strcpy(error_target_file, file);
            std::strcpy(error_target_label, cmdname);
            print_formatted("Target for goto on error/break: %s (label: %s)", error_target_file,
                            error_target_label);
            print_newline();
            error_goto_level = input_depth();
            return;
        }
        default:
            ungtch();
        }
    }
    jump_to_label(mode);
}

void goto_jump() { jump_to_label(0); }

void error_goto_run() {
    framed_call([](void*) { goto_jump(); }, nullptr);
}

// ---- a slave's jump to a tag of its master's instructions ----

// Where the text from `from` holds "tagset" and the tag number, searching backwards from
// its end: the position right after the number, or none.
static char* find_tag(char* from, int tag) {
    int len = static_cast<int>(std::strlen(from));
    for (int i = len - 7; i >= 0; --i) {
        if (std::strncmp(from + i, "tagset", 6) != 0) continue;
        char* p = from + i + 6;
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
        if (!std::isdigit(static_cast<unsigned char>(*p))) continue;
        long long value = 0;
        while (std::isdigit(static_cast<unsigned char>(*p))) {
            if (value <= 1000000000) value = value * 10 + (*p - '0');
            ++p;
        }
        if (value == tag) return p;
    }
    return nullptr;
}

void goto_master_tag() {
    int tag = setting_pzem_tag;
    if (!iamslave || !input_from_master || tag < 0) {
        setting_pzem_tag = -1;
        return;
    }
    // Reading goes on in the master's text, so the levels above it are closed in both cases.
    while (curproc != procnest) close_input_source();
    char* text = const_cast<char*>(input_from_master);
    if (skiptotag) text = domacros ? interp_macro_calls.get_macro_read_pointer() : get_read_pos();
    char* at = find_tag(text, tag);
    if (!at && skiptotag) {
        setting_pzem_tag = -1;
        return;
    }
    if (at) {
        attag = tag;
        print_formatted(skiptotag ? "P-ZEM: from parent: skipping to tag %i"
                                  : "P-ZEM: from parent: going to tag %i",
                        tag);
        print_newline();
        set_read_pos(at);
        interp_macro_calls.set_macro_read_pointer(at);
    } else {
        print_formatted("P-ZEM: Error going to tag: no tag %i in instructions", tag);
        print_newline();
        // With no tag to go to, the slave ends its block and reports to its master.
        goto_last_return();
    }
    setting_pzem_tag = -1;
    if (doing_a_search) {
        userstop = 1;
        return;
    }
    rewind_instructions = 1;
    error_recover();
}

} // namespace zem
