// The character step of the macro reader (gtch while macros are on): commas at the bottom
// level, labelled file sections opened by a doubled at-sign, quote references, dollar
// references, run-file arguments, loop values and comments. Each expansion is spliced into
// the text and read through this step in turn.
#include "macro/macro_expand.h"
#include "interp/cmdfiles.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "macro/macro.h"
#include "macro/macro_dollar.h"
#include "macro/macro_expr.h"
#include "macro/macro_refs.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "macro/macro_text.h"
#include <cctype>
#include <cstring>
#include <string>

namespace zem {

namespace {

// Turns the raw text under macro_read_ptr into the characters the interpreter reads.
// macro_get_char takes a character, tests it for commas, at-signs, line ends and quotes, and hands
// the rest to steps_after_splice. An expander reads its reference, splices the value and returns
// through first_of_splice, which takes the first spliced character and may set off another
// expansion at once. That character skips the comma, at-sign, line and quote steps; the characters
// after it go through macro_get_char like any others.
int steps_after_splice(int c);

// Reading goes on at the start of the splice just made: a literal text is given as it
// stands, anything else passes the last steps of the character step.
int first_of_splice() {
    int c = static_cast<unsigned char>(*macro_read_ptr);
    // With nothing under the pointer, macro_get_char fetches further input and runs all its steps
    // on it, quotes included.
    if (!c) return macro_get_char();
    bool literal = in_literal_splice();
    ++macro_read_ptr;
    if (literal) return c;
    return steps_after_splice(c);
}

// ---- quote references ----

int expand_quote_reference(int quote) {
    // Cleared first, so that a format left by an earlier reference cannot apply to this one.
    have_local_format = 0;
    if (macro_peek_char() == '/') {
        ++macro_read_ptr;
        read_local_format();
    }
    // The subscripts may hold quote references of their own, each with its own format.
    const int formatted = have_local_format;
    char format[sizeof local_frmt_string];
    std::memcpy(format, local_frmt_string, sizeof format);
    int cell = read_expansion_reference(quote);
    // A quote reference nested in the subscripts clears the flag and may overwrite the format
    // string, so this reference's own pair is put back before its cell is formatted.
    have_local_format = formatted;
    std::memcpy(local_frmt_string, format, sizeof format);
    // The buffer can be static although quote references nest: it is filled only after the
    // subscripts have been read, when the nested references are done with it.
    static char text[STR_SPACE_SIZE];
    int len;
    if (dim_range_is) {
        if (have_local_format) error_exit("Sorry, local formatting of arrays not allowed");
        len = format_range_text(cell, text, sizeof text);
    } else {
        len = format_cell_text(cell, text, sizeof text, false);
    }
    have_local_format = 0;
    splice_text(text, static_cast<size_t>(len), false);
    return first_of_splice();
}

// ---- run-file arguments ----

int expand_argument_reference() {
    int d = macro_peek_char();
    int n;
    // Without parentheses a single digit is the whole number: "%12" is argument 1 followed by the
    // character 2.
    if (std::isdigit(d)) {
        ++macro_read_ptr;
        n = d - '0';
    } else if (d == '(') {
        ++macro_read_ptr;
        // The reference may stand in the middle of an expression whose parenthesis count is still
        // in use, so both settings are saved and put back.
        int saved_pares = pares, saved_balance = stop_on_balance;
        pares = 0;
        stop_on_balance = 1;
        // Only one operand is read here. "%(3)" is accepted, but a sum needs parentheses of its
        // own, as in "%((3+1))", or the "+" is found where ")" must be.
        double v = read_macro_value();
        n = integral_value(v);
        pares = saved_pares;
        stop_on_balance = saved_balance;
        int close = gtch();
        if (close != ')') error_printf("Expected parentheses, found %c", close);
        if (n < 0 || n > MAX_RUN_ARGS)
            error_printf("No argument number %i (only %i arguments allowed)", n, MAX_RUN_ARGS);
    } else {
        return ' ';
    }
    const char* arg = n <= input_arg_count() ? input_arg(n) : nullptr;
    // A missing or empty argument reads as one blank, so the words on either side of it stay
    // apart.
    if (!arg || !*arg) return ' ';
    splice_text(arg, std::strlen(arg), false);
    return first_of_splice();
}

// ---- loop values ----

constexpr int LOOP_NAME_MAX = 80;

int loop_level_named(const char* name) {
    // The search runs from the innermost loop outwards, so the inner one wins when two running
    // loops share a name.
    for (int l = atloop; l >= 0; --l)
        if (loopname[l] && std::strcmp(loopname[l], name) == 0) return l;
    error_exit("Unrecognized loop name:", name);
}

int expand_loop_reference() {
    int d = macro_peek_char();
    if (!std::isalnum(d))
        error_exit("When macros are allowed, \"#\" must be followed by number/name of loop");
    char* after_hash = macro_read_ptr;
    int level;
    if (std::isdigit(d)) {
        // Loop numbers count from file_loop_base: with a base of 2, "#1" is level 3.
        level = integral_value(read_macro_value()) + file_loop_base;
    } else {
        char name[LOOP_NAME_MAX + 1];
        int n = 0;
        // While this is on, steps_after_splice leaves "#" alone, so a second "#" ends the name
        // instead of starting a reference inside it. Each way out of the scan must turn it off.
        scanning_loopname = 1;
        int c = gtch();
        while (std::isalnum(c) || c == '_') {
            if (n == LOOP_NAME_MAX) {
                scanning_loopname = 0;
                error_exit("Loop name can't be more than 80 characters long");
            }
            name[n++] = static_cast<char>(c);
            c = gtch();
        }
        name[n] = 0;
        ungtch();
        scanning_loopname = 0;
        level = loop_level_named(name);
    }
    // For a number with no running loop the pointer goes back to just after the "#", so "#" and
    // the digits are read as plain text.
    if (level < 0 || level > atloop) {
        macro_read_ptr = after_hash;
        return '#';
    }
    char text[16];
    int len = std::snprintf(text, sizeof text, "%i", loopvalue[level]);
    splice_text(text, static_cast<size_t>(len), false);
    return first_of_splice();
}

// ---- comments ----

void echo_macro_comment(const std::string& text) {
    if (!macroreport) return;
    print_strings(text.c_str());
    print_strings("\n");
}

int skip_macro_comment() {
    int d = macro_peek_char();
    std::string skipped;
    if (d == '/') {
        // At the bottom input level, or when disallowed, a double slash is no comment and each
        // slash is given as it stands.
        if (input_depth() == 0 || disallow_double_slash) return '/';
        ++macro_read_ptr;
        for (;;) {
            int c = macro_next_char_c();
            // The pointer has not moved past the newline yet, so the newline stays in the text for
            // macro_get_char to read as a line end.
            if (last_char_was_pass_blank() || c == 0 || c == '\n') break;
            skipped += static_cast<char>(c);
            ++macro_read_ptr;
        }
        echo_macro_comment(skipped);
        return ' ';
    }
    if (d != '*') return '/';
    ++macro_read_ptr;
    int prev = 0;
    for (;;) {
        refuse_end_of_file_inside("a comment");
        int c = macro_next_char_a();
        if (last_char_was_pass_blank()) continue;
        if (c == 0) break;
        // These characters bypass macro_get_char, so the line count has to be kept here.
        if (c == '\n' || c == '\r') count_input_line();
        if (prev == '*' && c == '/') {
            // The star of the closing pair was added in the round before; it is taken off so the
            // echo shows only the comment's text.
            skipped.pop_back();
            break;
        }
        skipped += static_cast<char>(c);
        prev = c;
    }
    echo_macro_comment(skipped);
    return ' ';
}

// Steps 8 to 12: what a character becomes after the quote step.
int steps_after_splice(int c) {
    if (c == '$' && !ignore_dollars) {
        // The flag covers one dollar sign only: it is cleared here, and later ones are expanded
        // again.
        if (reading_tbr_insts) {
            reading_tbr_insts = 0;
            return '$';
        }
        int d = macro_peek_char();
        if (d != '(' && !std::isalnum(d)) return '$';
        expand_dollar_reference();
        return first_of_splice();
    }
    if (c == '%' && (!ignore_quotes || reading_parallel_insts)) return expand_argument_reference();
    if (c == '#' && !reading_sectsch_insts && !disallowing && !reading_parallel_insts &&
        !scanning_loopname)
        return expand_loop_reference();
    // Outside the reading of a command a slash is an ordinary character, so comments are not
    // skipped there.
    if (c == '/' && getting_cmd) return skip_macro_comment();
    return c;
}

// A doubled at-sign: opens the labelled section of a file written after it, or ends the
// section being read. The pointer is on the second at-sign.
int doubled_at_sign() {
    if (reading_literal_file > 1) return '@';
    ++macro_read_ptr;
    if (reading_literal_file == 0) {
        // The value 2 holds while goto_label runs, so that a doubled at-sign met during its search
        // passes as plain characters. The value 1 then marks the section as being read, and the
        // next doubled at-sign ends it.
        reading_literal_file = 2;
        goto_label(0);
        reading_literal_file = 1;
        return macro_get_char();
    }
    reading_literal_file = 0;
    clear_progress_line();
    close_input_source();
    return macro_get_char();
}

}  // namespace

int macro_get_char() {
    clear_pass_blank();
    int c = static_cast<unsigned char>(*macro_read_ptr);
    // Literal text is returned before any test, so its commas, quotes and dollars have no effect.
    if (c && in_literal_splice()) {
        ++macro_read_ptr;
        return c;
    }
    if (c == ',') {
        ++macro_read_ptr;
        if (doing_quotes || reading_sectsch_insts) return ',';
        if (input_depth() == 0) {
            // The text is changed as well as the returned value, so reading this place again also
            // gives ";".
            macro_read_ptr[-1] = ';';
            return ';';
        }
        return ',';
    }
    if (c) {
        ++macro_read_ptr;
    } else {
        c = macro_next_char_a();
        if (last_char_was_pass_blank() || c == 0) return c;
    }
    if (c == '@' && macro_peek_char() == '@') return doubled_at_sign();
    if (c == '\n') {
        if (atloop < 0) count_input_line();
        return c;
    }
    if ((c == '\'' || c == '"') && !ignore_quotes) {
        int d = macro_peek_char();
        if (d == '(' || d == '/' || std::isalnum(d)) return expand_quote_reference(c);
        return c;
    }
    return steps_after_splice(c);
}

int macro_get_char_no_quotes() {
    int saved = ignore_quotes;
    // The same flag also holds back "%" arguments, unless reading_parallel_insts is on. The old
    // value is restored so that a caller that had already set it keeps its setting.
    ignore_quotes = 1;
    int c = macro_get_char();
    ignore_quotes = saved;
    return c;
}

}  // namespace zem
