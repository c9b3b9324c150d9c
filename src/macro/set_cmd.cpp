// The "set" command: stores the value of an expression (or a step, or a combination with the
// old value) in one cell of a user variable, in double or in 32-bit integer arithmetic, or a
// string in consecutive cells; and run_set_from_text, which runs it on a stored text.
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "macro/array_ops.h"
#include "macro/macro.h"
#include "macro/macro_cmds.h"
#include "macro/macro_expr.h"
#include "macro/macro_refs.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "macro/macro_text.h"
#include "macro/var_cmds.h"
#include <cmath>
#include <cstring>
#include <string>

namespace zem {

namespace {

// The value of one store in integer-only mode: 32-bit two's complement throughout.
int32_t integer_result(char op, bool step, int32_t old, double v) {
    if (step) {
        uint32_t one = 1u;
        return static_cast<int32_t>(op == '+' ? static_cast<uint32_t>(old) + one
                                              : static_cast<uint32_t>(old) - one);
    }
    if (!std::isfinite(v))
        error_exit("Cannot store a value that is not a finite number in integer-only mode");
    int32_t x = low_32_bits(v);
    uint32_t uo = static_cast<uint32_t>(old), ux = static_cast<uint32_t>(x);
    switch (op) {
    case '+':
        return static_cast<int32_t>(uo + ux);
    case '-':
        return static_cast<int32_t>(uo - ux);
    case '*':
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(old) * x));
    case '/':
        if (x == 0) error_exit("Can't divide by zero");
        if (old == INT32_MIN && x == -1) return INT32_MIN;
        return old / x;
    case '&':
        return old & x;
    case '|':
        return old | x;
    case '^':
        return old ^ x;
    default:
        return x;
    }
}

double float_result(char op, bool step, double old, double v) {
    if (step) return op == '+' ? old + 1.0 : old - 1.0;
    switch (op) {
    case '+':
        return old + v;
    case '-':
        return old - v;
    case '*':
        return old * v;
    case '/':
        return old / v;
    case '&':
        return static_cast<uint32_t>(low_32_bits(old) & low_32_bits(v));
    case '|':
        return static_cast<uint32_t>(low_32_bits(old) | low_32_bits(v));
    case '^':
        return static_cast<uint32_t>(low_32_bits(old) ^ low_32_bits(v));
    default:
        return v;
    }
}

}  // namespace

// set [+ | - | = ] target[subscripts] [$ text | ++ | -- | op= expr | - expr | [=] expr] ;
void cmd_set() {
    macro_command_entry("set");
    int c = peek_nonblank();
    if (c == '+' || c == '-') {
        gtch();
        pad_string_conversions = c == '+' ? 1 : 0;
        print_strings(c == '+' ? "A" : "Not a", "dding space in string conversions\n");
        return;
    }
    if (c && std::strchr("*!:)~^", c)) {
        gtch();
        switch (c) {
        case '*':
            set_array_operation();
            break;
        case '!':
            set_sort_indices();
            break;
        case ':':
            set_mds();
            break;
        case ')':
            set_rotate_points();
            break;
        case '~':
            set_extract_column();
            break;
        default:
            set_square_matrix();
            break;
        }
        return;
    }
    int literal = 0;
    if (c == '=') {
        gtch();
        literal = 1;
        c = peek_nonblank();
    }
    if (c == ';') return;
    show_matched_varname = 1;
    int n = read_macro_integer();
    int shown = n;
    if (!matched_varname) n += addatvar;
    show_matched_varname = 0;
    if (n >= Maxvars) report_variable_limit();
    int cell = read_variable_reference(n);
    int given = numdims;
    int subs[MAX_VAR_DIMS];
    for (int k = 0; k < given; ++k) subs[k] = dimis[k];
    liststart = n;
    shifted_liststart = cell;
    dims_already_checked = 0;
    if (cell >= Maxvars) report_variable_limit();
    // A "$" here starts the string form, not a dollar reference.
    int saved_dollars = ignore_dollars;
    ignore_dollars = 1;
    c = peek_nonblank();
    ignore_dollars = saved_dollars;
    if (c == '$') {
        store_string_in_variables(shown, n, cell, literal);
        return;
    }
    if (c == ';') error_exit("Set requires a value or expression");
    char op = '=';
    bool step = false;
    if (c == '+' || c == '-') {
        check_array_redimension_guarded(n, given);
        gtch();
        // a sign that ended a block of the file: the look-ahead reads the next block first,
        // the sign still before it
        macro_peek_char();
        char* after_sign = macro_read_ptr;
        int d = macro_next_char_e();
        if (d == c) {
            gtch();
            op = static_cast<char>(c);
            step = true;
        } else if (d == '=') {
            gtch();
            op = static_cast<char>(c);
        } else if (c == '-' && (macro_is_white(d) || macro_read_ptr != after_sign)) {
            op = '-';  // (a "-" that ended its text cannot be read again: it subtracts)
        } else if (c == '+') {
            error_exit("Invalid syntax in set command");
        } else {
            ungtch();  // "-" and a number: the negative value is stored
        }
    } else if (std::strchr("*/&|^", c)) {
        check_array_redimension_guarded(n, given);
        gtch();
        if (gtch() != '=') error_exit("Invalid syntax in set command");
        op = static_cast<char>(c);
    } else if (c == '=') {
        gtch();
    }
    double v = 0;
    if (!step) {
        pares = 0;
        stop_on_balance = 0;
        v = eval_macro_expression();
        check_array_redimension_guarded(n, given);
    }
    if (nofloats)
        iusvar[cell] = integer_result(op, step, iusvar[cell], v);
    else
        usvar[cell] = float_result(op, step, usvar[cell], v);
    if (macroreport) {
        numdims = given;
        for (int k = 0; k < given; ++k) dimis[k] = subs[k];
        show_variable_value(shown, n, cell, 0, 0);
    }
}

void run_set_from_text(const char* text) {
    std::string copy(text);
    char* saved_ptr = macro_read_ptr;
    const char* saved_command = current_command;
    std::string saved_name(cmdname, CMDNAME_SIZE);
    std::strcpy(cmdname, "set");
    current_command = cmdname;
    macro_read_ptr = copy.data();
    cmd_set();
    macro_read_ptr = saved_ptr;
    std::memcpy(cmdname, saved_name.data(), CMDNAME_SIZE);
    current_command = saved_command;
}

}  // namespace zem
