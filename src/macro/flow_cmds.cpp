// Loops and flow control: "loop" stores its body in the macro heap and reading goes through
// it once per value; "endloop", "continue" and "setloop" steer the innermost loop; "if",
// "else", "end" and "xend" skip text word by word; "return", "errmsg", "recurse", "goto" and
// "label" move between and out of input sources.
#include "interp/args.h"
#include "interp/cmdfiles.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "data/nexus_reader.h"
#include "interp/output.h"
#include "macro/iterators/iterators.h"
#include "macro/macro.h"
#include "macro/macro_cmds.h"
#include "macro/macro_expr.h"
#include "macro/macro_state.h"
#include "macro/macro_text.h"
#include "parallel/parallel.h"
#include "interp/startup.h"
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

namespace zem {

namespace {

[[noreturn]] void refuse_loop_usage(const char* what) {
    print_strings("Usage: loop (from)[+increase] (to) ... action(s)... stop\n");
    error_exit(what);
}

int loop_bound_operand() { return integral_value(read_macro_value()); }

// Copies a loop body at `p` up to the "stop" that closes it; returns the end of the copy
// (just past that "stop").
char* copy_loop_body(char* p, int level) {
    const char* body = p;
    int depth = input_depth();
    int open = 1;
    literal_reading_on literal;
    for (;;) {
        int c = gtch();
        if (input_depth() < depth) error_exit("Found end-of-file:", "expecting \"stop\"");
        if (macro_is_white(c)) {
            if (p > body && macro_is_white(p[-1])) {
                if (c == '\n' || c == '\r') p[-1] = '\n';
                continue;
            }
        }
        if (p >= macro_heap_end) macro_ram_exhausted();
        *p++ = static_cast<char>(c);
        if (copied_text_ends_with(body, p, "loop") &&
            (p - 4 == body || !std::isalpha(static_cast<unsigned char>(p[-5])))) {
            if (level + open >= Maxloop)
                error_exit("Maximum nesting for loops is", int_to_str(Maxloop), "loops");
            ++open;
        } else if (copied_text_ends_with(body, p, "sprit") ||
                   copied_text_ends_with(body, p, "tbrit") ||
                   copied_text_ends_with(body, p, "forfiles") ||
                   copied_text_ends_with(body, p, "bandb")) {
            ++open;
        } else if (copied_text_ends_with(body, p, "stop")) {
            if (--open == 0) return p;
        }
    }
}

}  // namespace

// loop [=name] from[+inc|-inc] to ... stop
void cmd_loop() {
    macro_command_entry("loop");
    int level = atloop + 1;
    if (level >= Maxloop) error_exit("Maximum nesting for loops is", int_to_str(Maxloop), "loops");
    std::string name;
    if (peek_nonblank() == '=') {
        gtch();
        read_word();
        for (const char* q = cmdname; *q; ++q)
            if (std::strchr("!&()*+-./;<=>@[]{|}", *q))
                error_printf("A loop name cannot contain symbol '%c'", *q);
        name = cmdname;
    }
    int from = loop_bound_operand();
    if (from < 0) refuse_loop_usage("\"from\" is a negative number");
    int inc = 1;
    bool written = false;
    int c = peek_nonblank();
    if (c == '+' || c == '-') {
        gtch();
        inc = loop_bound_operand();
        if (inc < 0) refuse_loop_usage("Error reading value for increase");
        if (c == '-') inc = -inc;
        written = true;
    }
    int to = loop_bound_operand();
    if (to < 0) refuse_loop_usage("\"to\" is a negative number");
    bool cancelled = false;
    if ((to < from && inc > 0) || (to > from && inc < 0)) {
        inc = -inc;
        cancelled = written;
    }
    char* p = macro_heap_top;
    if (!name.empty()) {
        if (static_cast<long long>(name.size()) + 1 > macro_heap_end - p) macro_ram_exhausted();
        std::memcpy(p, name.c_str(), name.size() + 1);
        p += name.size() + 1;
    }
    char* body = p;
    char* end = copy_loop_body(p, level);
    if (cancelled) return;
    end[-4] = ';';
    end[-3] = 0;
    macro_heap_set_top_after(end - 2);
    loopname[level] = name.empty() ? nullptr : body - name.size() - 1;
    loopstart[level] = body;
    endis[level] = end - 3;
    loopreturn[level] = macro_read_ptr;
    keep_splice_tail_for_loop(level, in_splice_buffer(macro_read_ptr) ? macro_read_ptr : nullptr);
    loopend[level] = to;
    loopinc[level] = inc;
    loopvalue[level] = from;
    repeat_begins();
    atloop = level;
    macro_read_ptr = body;
    trace_loop_if_reporting();
}

// The innermost loop of the current input source, or an error naming the command.
static int innermost_loop_of_source(const char* word) {
    if (atloop <= file_loop_base) error_exit(word, "valid only within loops");
    return atloop;
}

void cmd_endloop() {
    macro_command_entry("endloop");
    int level = innermost_loop_of_source("endloop");
    loopvalue[level] = loopend[level];
    macro_read_ptr = endis[level];
}

void cmd_continue() {
    macro_command_entry("continue");
    macro_read_ptr = endis[innermost_loop_of_source("continue")];
}

// setloop n
void cmd_setloop() {
    macro_command_entry("setloop");
    int level = innermost_loop_of_source("setloop");
    int n = read_macro_integer();
    loopvalue[level] = n - loopinc[level];
    macro_read_ptr = endis[level];
}

// ---- conditions ----

namespace {

// The next word of the text being skipped; ";" and "(" are words of their own.
std::string next_skipped_word(int depth) {
    int c;
    do {
        c = gtch();
        if (input_depth() < depth || c == 0)
            error_exit("Found end-of-file:", "\"if\" not matched by \"end\" or \"else\"");
    } while (macro_is_white(c));
    std::string word(1, static_cast<char>(c));
    if (c == ';' || c == '(') return word;
    for (;;) {
        c = gtch();
        if (input_depth() < depth)
            error_exit("Found end-of-file:", "\"if\" not matched by \"end\" or \"else\"");
        if (macro_is_white(c)) break;
        if (c == '(' || c == ';') {
            ungtch();
            break;
        }
        if (word.size() < 100) word += static_cast<char>(c);
    }
    return word;
}

// Skips text to the "else" or "end" that matches depth 1.
void skip_conditional_text() {
    int depth_at_start = input_depth();
    literal_reading_on literal;
    int saved_disallowing = disallowing;
    disallowing = 1;
    int depth = 1;
    for (;;) {
        std::string w = next_skipped_word(depth_at_start);
        if (w == "if" || w == "ifnot") {
            ++depth;
        } else if (w == "else") {
            if (depth == 1) break;
        } else if (w == "end") {
            if (--depth == 0) break;
        } else if (w == "xend") {
            break;
        } else if (w != ";" && w != "(" && std::strncmp("quote", w.c_str(), w.size()) == 0) {
            int c;
            do {
                c = gtch();
                if (input_depth() < depth_at_start)
                    error_exit("Found end-of-file:", "\"if\" not matched by \"end\" or \"else\"");
            } while (c != ';');
        }
    }
    disallowing = saved_disallowing;
}

}  // namespace

// if ( condition ) ... [else ...] end
void cmd_if() {
    macro_command_entry("if");
    if (read_nonblank() != '(') error_exit("Use if( condition ) ...actions... end");
    ungtch();
    bool trace = macroreport && !input_is_terminal();
    if (trace) print_strings("IF ");
    pares = 0;
    stop_on_balance = 1;
    doingif = 1;
    double v = eval_macro_expression();
    doingif = 0;
    if (peek_nonblank() == ')') error_exit("Unbalanced ')' in expression");
    int verdict = (v > -2147483649.0 && v < 2147483648.0) ? static_cast<int>(std::trunc(v)) : 1;
    if (trace) print_strings(verdict ? " ---> TRUE" : " ---> FALSE!", "\n");
    if (verdict) return;
    if (atloop < 0 && input_is_terminal()) error_exit("Condition not fullfilled");
    skip_conditional_text();
}

void cmd_else() {
    macro_command_entry("else");
    skip_conditional_text();
}

void cmd_end() {
    // The "end;" that closes a NEXUS file's "begin zem;" block ends it, and the rest of the
    // file is read as NEXUS again; with the macro language on, "end" closes an "if" as
    // anywhere (and such a block runs to the end of the file).
    if (!domacros && cmdname[0] != 'x' && input_holds_nexus_commands()) {
        mark_input_nexus_commands(0);
        resume_nexus_file();
        return;
    }
    macro_command_entry(cmdname[0] == 'x' ? "xend" : "end");
}

// return [=] [value] ;
void cmd_return() {
    macro_command_entry("return");
    // In a slave the closing return of the master's instructions is the slave's own.
    if (iamslave && slave_return()) return;
    if (peek_nonblank() == '=') {
        gtch();
        retain_current_variables = 1;
    }
    if (peek_nonblank() != ';') last_exstatus = read_macro_value();
    // Loops begun in the source end with it. The bottom level is never closed, so its loops
    // go on: ending them would leave reading inside their released bodies.
    if (input_depth() > 0)
        while (atloop > file_loop_base && atloop >= 0) finish_loop_level(atloop);
    close_input_source();
    retain_current_variables = 0;
    if (macroreport) {
        char line[48];
        std::snprintf(line, sizeof line, "Exit status = %i\n",
                      static_cast<int>(last_exstatus > -2147483649.0 && last_exstatus < 2147483648.0
                                           ? last_exstatus
                                           : 0));
        print_strings(line);
    }
}

// errmsg text ;
void cmd_errmsg() {
    silent &= static_cast<unsigned char>(~2u);
    char* start = domacros ? macro_read_ptr : get_read_pos();
    cmd_quote();
    // The place of the error is where the message began.
    if (domacros)
        macro_read_ptr = start;
    else
        set_read_pos(start);
    *start = 0;
    error_exit(static_cast<const char*>(nullptr));
}

void cmd_recurse() {
    macro_command_entry("recurse");
    recurse_file();
}

void cmd_goto() {
    macro_command_entry("goto");
    reading_literal_file = 2;
    goto_label(1);
    reading_literal_file = 0;
}

// label name
void cmd_label() {
    if (std::strcmp(cmdname, "label") != 0) error_exit("Unknown command:", cmdname);
    read_word();
}

}  // namespace zem
