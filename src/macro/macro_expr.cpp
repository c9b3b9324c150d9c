// Operands and expressions of the macro language, evaluated strictly from left to right.
// Operands are numbers, names of user variables (their numbers), named expressions, bit sets,
// parenthesised expressions and, when enabled, taxon and character names. Reads through gtch.
#include "macro/array_ops.h"
#include "macro/macro_expr.h"
#include "macro/named/named_rows.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "macro/iterators/iterators.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "macro/macro_text.h"
#include "search/schsup/resample.h"
#include "taxonomy/taxonomy_tree_state.h"
#include "trees/treebuf.h"
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zem {

// Reads values from the input through two readers that call each other: read_macro_value takes one
// operand, and eval_macro_expression folds operands into a running result until a closing
// character. A word is looked up as a user variable, then as a named expression, whose handler
// reads its own bracketed arguments from the same input. The globals pares and stop_on_balance
// decide where an expression ends, so code that starts a nested reading saves and sets them.
// is_for_dollars and show_matched_varname are requests set just before an operand is read;
// didparents, matched_varname and last_operand_unfound are answers, good only until the next
// operand.
int didparents = 0, is_for_dollars = 0, show_matched_varname = 0, matched_varname = 0;
// Set when a bracketed expression stops at a comma, which is left in the input for the caller. It
// is not cleared here, so whoever tests it must reset it.
int found_comma = 0;
// Tells a -1 that means "no such name" from a -1 that was really read; set only for operands read
// with is_for_dollars on.
int last_operand_unfound = 0;

// Text of the last number or word read. Operands nested in an index or parentheses overwrite it,
// so it must be used or copied before anything else is read.
static char last_word[500];

const char* last_operand_word() { return last_word; }

static double expr_lastsupp() { return resample_core(1); }

static double expr_lastsibyl() {
    int k = expect_opening_bracket();
    expect_closing_bracket();
    // The user counts from 0 and resample_sibyl is called with numbers from 1: "lastsibyl[0]" asks
    // for 1 and "lastsibyl[9]" for 10.
    if (k < 0 || k > 9) error_exit("\"lastsibyl\" can take 10 values (0-9)");
    return resample_sibyl(k + 1);
}

// Names that came with the iterators, resampling and regression; the families proper are in
// macro/named/.
static const named_expression_row named_rows_core[] = {
    {"bbfull", "1 when the tree \"bandb\" now generates holds every taxon, else 0", expr_bbfull},
    {"bbtax", "number of taxa in the tree \"bandb\" now generates (outside it, all taxa)",
     expr_bbtax},
    {"lastsibyl",
     "lastsibyl[N]: N-th value (0 to 9) of the last stability-index run, scaled 0 to 1",
     expr_lastsibyl},
    {"lastsupp", "average support of the last resampling (0 to 100)", expr_lastsupp},
    {"percswap",
     "percentage of the rearrangements of \"sprit\"/\"tbrit\" (or of the trees "
     "of \"bandb\") done so far",
     expr_percswap},
    {"recsteps",
     "steps of the reconstructions being iterated; recsteps[N]: the steps of "
     "member N of the complex being iterated",
     expr_recsteps},
    {"thismove",
     "thismove[N]: node clipped (N=0), node rerooted (N=1) or destination (N=2) of "
     "the current rearrangement of \"sprit\"/\"tbrit\"",
     expr_thismove},
    {"regalfa", "intercept a of the last regression (\"var &\")", expr_regalfa},
    {"regbeta", "slope b of the last regression (\"var &\")", expr_regbeta},
    {"regr", "correlation r of the last regression (\"var &\")", expr_regr},
    {nullptr, nullptr, nullptr},
};

// Each table must end with a row whose name is null, since that is what stops the walk over it.
// The order here is the order of the help listing, and it also settles which row is used if two
// have the same name: the first.
static const named_expression_row* const named_expression_families[] = {
    named_rows_core,  named_rows_scores,  named_rows_data,   named_rows_trees,
    named_rows_lists, named_rows_compare, named_rows_search, named_rows_lmlik,
    named_rows_numeric, named_rows_strings, named_rows_parallel,
};

const std::vector<const named_expression_row*>& named_expression_rows() {
    // Built at the first call and kept. The pointers lead into the static tables, so no row is
    // copied.
    static const std::vector<const named_expression_row*> rows = [] {
        std::vector<const named_expression_row*> v;
        for (const named_expression_row* f : named_expression_families)
            for (; f->name; ++f) v.push_back(f);
        return v;
    }();
    return rows;
}

// Named expressions by name; the table never changes while the program runs.
static const std::unordered_map<std::string_view, const named_expression_row*>&
named_expression_index() {
    static const std::unordered_map<std::string_view, const named_expression_row*> index = [] {
        std::unordered_map<std::string_view, const named_expression_row*> m;
        // A name starting with a carriage return is a heading of the help listing and not an
        // expression, so it gets no entry. The keys are views of the names in the tables, which
        // must therefore stay in place.
        for (const named_expression_row* r : named_expression_rows())
            if (r->name[0] != '\r') m.emplace(r->name, r);
        return m;
    }();
    return index;
}

double eval_named_expression(const char* word, int* found) {
    const auto& index = named_expression_index();
    auto it = index.find(std::string_view(word));
    if (it == index.end()) {
        *found = 0;  // nothing of the input has been read
        return 0;
    }
    const named_expression_row& row = *it->second;
    *found = 1;
    // The handler reads any arguments itself. When the word came through read_macro_value, the
    // character that ended it has been put back, so the handler starts at its own "[".
    return row.handler();
}

void check_reserved_name(const char* name) {
    const auto& index = named_expression_index();
    // The match is exact, case included, just as in eval_named_expression, so a name that differs
    // only in case is allowed.
    if (index.find(std::string_view(name)) != index.end())
        error_printf("Can't use %s for a user-variable (%s is a reserved expression)", name, name);
}

void check_variable_number(int n) {
    if (n >= Maxvars)
        error_exit("No variable", int_to_str(n), "(only", int_to_str(Maxvars), "variables in use)");
}

int integral_value(double v) {
    // Written as a negated range test so that a NaN, for which both comparisons are false, is
    // refused too. It has to come before the cast, which is undefined for a value outside the
    // range of int.
    if (!(v > -2147483649.0 && v < 2147483648.0)) error_exit("Expected integral number");
    double t = std::trunc(v);
    // A fraction is dropped only when the last operand was in parentheses: "(7/2)" gives 3.5 and
    // becomes 3, while a plain "3.5" is an error. This relies on didparents, so the call must
    // follow the reading of the value directly.
    if (t != v && !didparents) error_exit("Expected integral number");
    return static_cast<int>(t);
}

// ---- trace of conditions ----

static bool tracing_condition() { return macroreport && doingif && !input_is_terminal(); }

static void trace_condition_text(const char* s) {
    if (tracing_condition()) print_strings(s);
}

static void trace_condition_value(double v) {
    if (!tracing_condition()) return;
    char buf[64];
    std::snprintf(buf, sizeof buf, " %g", v);
    print_strings(buf);
}

// ---- operands ----

static bool ends_operand_word(int c) {
    // Blanks, control characters and the 0 at the end of input all end a word.
    if (c <= 32) return true;
    switch (c) {
    case '|':
    case '!':
    case '&':
    case '(':
    case ')':
    case '*':
    case '+':
    case '-':
    case '/':
    case '@':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
    case '\'':
    case ',':
    case ':':
    case '"':
        return true;
    default:
        return false;
    }
}

static bool starts_no_operand(int c) {
    // strchr also finds the closing zero of its string, so 0 has to be ruled out separately. The
    // point is in the list, so a fraction needs its leading digit: "0.5" and not ".5".
    return std::strchr("|!&)*+-/@]}.;<=>[", c) != nullptr && c != 0;
}

// Puts back the character that ended a word: it is written over the character before the
// read pointer, so a character that came from an expansion is read again as it stands.
static void put_back_word_end(int c) {
    if (!domacros) {
        ungtch();
        return;
    }
    // A pass blank is not written back into the text; clearing its mark is all there is to do.
    if (last_char_was_pass_blank()) {
        clear_pass_blank();
        return;
    }
    macro_unget_char();
    *macro_read_ptr = static_cast<char>(c);
}

static int taxon_by_name(const char* word) {
    if (!taxname) return -1;
    // Taxa without a name are skipped, and the first match wins.
    for (int t = 0; t < nt; ++t)
        if (taxname[t] && same_text_nocase(taxname[t], word)) return t;
    return -1;
}

// Whether the n characters at piece are the word, case ignored.
static bool piece_is_word(const char* piece, size_t n, const char* word, size_t len) {
    if (n != len) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(piece[i])) !=
            std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

// With a taxonomy read from the names: the taxon whose name, cut at its taxonomy tags, is the
// word; else the category so named (coinciding categories share a node, their names joined
// by ","). Case is ignored, as for whole taxon names.
static int taxonomy_name_number(const char* word) {
    if (!allow_taxonomy || !datatag || !taxonomy_tree || !taxonomy_names) return -1;
    size_t len = std::strlen(word);
    for (int t = 0; t < nt; ++t) {
        const char* name = taxname && taxname[t] ? taxname[t] : "";
        // The name is cut at "@" or at four underscores, whichever comes first: in "abc____def@gh"
        // the "@" is at 10 and the underscores at 3, so the word "abc" matches.
        size_t cut = std::strcspn(name, "@");
        const char* under = std::strstr(name, "____");
        if (under && static_cast<size_t>(under - name) < cut)
            cut = static_cast<size_t>(under - name);
        if (piece_is_word(name, cut, word, len)) return t;
    }
    // Categories are numbered from nt up, so a result below nt is a taxon and a higher one a
    // category.
    for (int v = nt; v < taxonomy_tree[nt]; ++v) {
        const char* name = taxonomy_names[v];
        // A joined name is compared piece by piece: "aa,bb" is found by "aa" or by "bb".
        for (const char* part = name; part && *part;) {
            const char* comma = std::strchr(part, ',');
            size_t n = comma ? static_cast<size_t>(comma - part) : std::strlen(part);
            if (piece_is_word(part, n, word, len)) return v;
            part = comma ? comma + 1 : nullptr;
        }
    }
    return -1;
}

static int character_by_name(const char* word) {
    if (!charnames) return -1;
    // Unlike taxon names, character names must match in case.
    for (int c = 0; c < nc; ++c)
        if (charnames[c] && std::strcmp(charnames[c], word) == 0) return c;
    return -1;
}

// The value of a word that is not a number.
static double word_value(const char* word, int for_dollars) {
    // User variables come first, and the result is the variable's number, not its contents.
    int v = lookup_variable_name(std::string_view(word));
    // The value 2 means that the caller asked about this very operand; see read_macro_value.
    if (v >= 0) {
        if (show_matched_varname == 2) matched_varname = 1;
        return v;
    }
    int found = 0;
    double x = eval_named_expression(word, &found);
    if (found) return x;
    if (read_taxcharnames) {
        int t = taxon_by_name(word);
        if (t >= 0) return t;
        t = taxonomy_name_number(word);
        if (t >= 0) return t;
        int c = character_by_name(word);
        if (c >= 0) return c;
    }
    // A dollar reference may name something else, such as a keyword, so an unknown word is
    // reported through the flag and -1 instead of stopping with an error.
    if (for_dollars) {
        last_operand_unfound = 1;
        return -1;
    }
    error_exit("Unrecognized variable:", word);
}

// { b b ... }: the integer with those bits set.
static double read_bit_set() {
    // "{0 2 3}" gives 1 + 4 + 8 = 13, and "{}" gives 0. A bit named twice counts once.
    long long bits = 0;
    for (;;) {
        int c = read_nonblank();
        if (c == '}') break;
        ungtch();
        double b = read_macro_value();
        int n = integral_value(b);
        if (n < 0)
            error_exit("Cannot set negative bits: -", int_to_str(-static_cast<long long>(n)));
        if (n >= 30) error_exit("Can't store more than 30 bits (0-29) in variables");
        bits |= 1LL << n;
    }
    return static_cast<double>(bits);
}

// Operands and expressions are read by calls that come back to these two readers for every
// parenthesis, index or named expression's argument nested in them: a user's text nested
// deeper than this is refused before the readers run out of stack.
namespace {
constexpr int max_operand_depth = 1000;
// Shared by both readers, since either may be entered from the other.
int operand_depth = 0;
struct operand_level {
    operand_level() {
        // Tested before the count is raised: the destructor does not run for an object whose
        // constructor did not finish, so the count must still be unchanged at this point.
        if (operand_depth >= max_operand_depth)
            error_exit("Expression nested too deeply");
        ++operand_depth;
    }
    ~operand_level() { --operand_depth; }
    // A copy would lower the count a second time when destroyed.
    operand_level(const operand_level&) = delete;
    operand_level& operator=(const operand_level&) = delete;
};
}  // namespace

double read_macro_value() {
    operand_level level;
    // The request is taken and cleared at once, so operands nested in this one, such as an index,
    // are read by the ordinary rules and still report unknown names as errors.
    int for_dollars = is_for_dollars;
    is_for_dollars = 0;
    // A request of 1 becomes 2 for this operand. A nested operand finds 2 and sets 0, so
    // matched_varname reports only a variable named directly and not one inside parentheses or an
    // index.
    if (show_matched_varname == 1) {
        show_matched_varname = 2;
        matched_varname = 0;
    } else {
        show_matched_varname = 0;
    }
    didparents = 0;
    last_operand_unfound = 0;
    last_word[0] = 0;
    int c = read_nonblank();
    double sign = 1;
    if (c == '-') {
        sign = -1;
        c = read_nonblank();
    }
    // A ";" in place of an operand is consumed and reads as -1, or as 1 after a minus sign.
    if (c == ';') return -1 * sign;
    if (c == '(') {
        int saved_pares = pares, saved_balance = stop_on_balance;
        stop_on_balance = 1;
        // eval_macro_expression raises the count to 2 and the matching ")" brings it back to 1. A
        // value below 1 there would mean a ")" with no partner. The outer count is restored
        // afterwards.
        pares = 1;
        double v = eval_macro_expression();
        // Set after the call, because each operand inside the parentheses resets it to 0.
        didparents = 1;
        pares = saved_pares;
        stop_on_balance = saved_balance;
        return v * sign;
    }
    if (c == '{') return read_bit_set() * sign;
    if (starts_no_operand(c)) {
        char sym[4] = {'\'', static_cast<char>(c), '\'', 0};
        error_exit("Symbol", sym, "found when expecting number or expression");
    }
    char word[500];
    int n = 0;
    int saved_quotes = ignore_quotes;
    // Within a word a quote must end the word and not be expanded. The first character was read
    // before this, so an operand may still begin with a quote reference.
    ignore_quotes = 1;
    word[n++] = static_cast<char>(c);
    if (std::isdigit(c)) {
        int points = 0;
        for (;;) {
            c = gtch();
            // Digits and one point make a number: "1.2.3" reads as 1.2 and leaves ".3", and "1e5"
            // reads as 1 and leaves "e5".
            if (std::isdigit(c) || (c == '.' && points == 0)) {
                if (c == '.') ++points;
                // Digits beyond the buffer are read but dropped, which leaves room for the closing
                // zero.
                if (n < 499) word[n++] = static_cast<char>(c);
                continue;
            }
            break;
        }
        word[n] = 0;
        std::memcpy(last_word, word, static_cast<size_t>(n) + 1);
        ignore_quotes = saved_quotes;
        put_back_word_end(c);
        return std::strtod(word, nullptr) * sign;
    }
    for (;;) {
        c = gtch();
        // A word is cut at 499 characters; the character that did not fit is put back and stays in
        // the input.
        if (ends_operand_word(c) || n == 499) break;
        word[n++] = static_cast<char>(c);
    }
    word[n] = 0;
    std::memcpy(last_word, word, static_cast<size_t>(n) + 1);
    ignore_quotes = saved_quotes;
    put_back_word_end(c);
    return word_value(word, for_dollars) * sign;
}

int read_macro_integer() {
    // Saved here because read_macro_value clears the request before it returns.
    int for_dollars = is_for_dollars;
    double v = read_macro_value();
    if (for_dollars && v == -1) return -1;
    return integral_value(v);
}

// ---- expressions ----

int check_operator_pair(char c1, char c2) {
    // A comparison of one character is given with a blank as its second: "> " and "< ". There is
    // no "= ", so a single "=" is refused.
    static const char* const pairs[] = {"==", "!=", "> ", "< ", ">=", "<=", "&&", "||"};
    for (const char* p : pairs)
        if (p[0] == c1 && p[1] == c2) return 1;
    return 0;
}

int compare_values(const char* op, double left, double right) {
    switch (op[0]) {
    case '=':
        return left == right;
    // Equality is exact, with no tolerance for rounding.
    case '!':
        return left != right;
    case '>':
        return op[1] == '=' ? left >= right : left > right;
    case '<':
        return op[1] == '=' ? left <= right : left < right;
    default:
        return 0;
    }
}

void apply_operator(char op, double* acc, double v) {
    switch (op) {
    case '+':
        *acc += v;
        break;
    case '-':
        *acc -= v;
        break;
    case '*':
        *acc *= v;
        break;
    case '/':
        if (v == 0) error_exit("Can't divide by zero");
        *acc /= v;
        break;
    // The bit operators work on the low 32 bits of both sides, not on the values as they stand.
    case '&':
        *acc = static_cast<double>(low_32_bits(*acc) & low_32_bits(v));
        break;
    case '|':
        *acc = static_cast<double>(low_32_bits(*acc) | low_32_bits(v));
        break;
    case '^':
        *acc = static_cast<double>(low_32_bits(*acc) ^ low_32_bits(v));
        break;
    default:
        break;
    }
}

// A character that lets a single operator character stand alone.
static bool single_operator_follows(int d) {
    // For "a&b" the "b" shows that "&" stands alone. A minus is not in the list, so "a<-1" forms
    // the pair "<-" and is refused, while "a< -1" is read as a comparison with -1.
    return std::isalnum(d) || d == '\'' || d == '"' || d == '(' || d == ';' || d <= 32;
}

static void refuse_operator_pair(char a, char b) {
    char pair[3] = {a, b, 0};
    out_newline();
    error_exit("Symbol", pair, "is not a logical expression or operator");
}

// Evaluates from left to right without precedence: "2+3*4" gives 20. The running result is in acc,
// op joins the next operand to it, and a logical operator or comparison parks it in left until one
// more operand has been read.
double eval_macro_expression() {
    operand_level level;
    ++pares;
    bool bracket = false;
    int c = read_nonblank();
    if (c == '[') {
        ++pares;
        bracket = true;
        c = read_nonblank();
    }
    bool negate_first = false;
    // A leading minus applies to the first operand only: "-2+5" gives 3.
    if (c == '-') {
        negate_first = true;
    } else {
        // strchr would match a 0 with the end of its string, hence the second test.
        if (std::strchr("=+&*/^|", c) && c)
            error_exit("Cannot start expression with", char_as_str(c));
        ungtch();
    }
    double acc = 0, left = 0;
    char op = '+';
    char logic[3] = {0, 0, 0};  // pending "&&", "||" or a comparison
    for (;;) {
        // the operand
        int lnot = 0;
        c = peek_nonblank();
        while (c == '!') {
            gtch();
            // An even number of "!" cancels out and leaves the value as it is: "!!5" is 5, not 1.
            lnot ^= 1;
            trace_condition_text(" !");
            c = peek_nonblank();
        }
        double v;
        // The nested call continues the current count in pares, unlike a parenthesis read by
        // read_macro_value, which starts a count of its own.
        if (c == '(') {
            gtch();
            trace_condition_text(" (");
            v = eval_macro_expression();
        } else {
            v = read_macro_value();
        }
        trace_condition_value(v);
        if (negate_first) {
            v = -v;
            negate_first = false;
        }
        if (lnot) v = v == 0 ? 1 : 0;
        apply_operator(op, &acc, v);
        // The pending comparison is settled after a single operand: "5>2+1" compares 5 with 2,
        // gets 1, and then adds 1 to give 2. Both sides of "&&" and "||" are evaluated in any
        // case, because the text has to be read.
        if (logic[0] == '&')
            acc = (left != 0 && acc != 0) ? 1 : 0;
        else if (logic[0] == '|')
            acc = (left != 0 || acc != 0) ? 1 : 0;
        else if (logic[0])
            acc = compare_values(logic, left, acc);
        logic[0] = 0;
        // With stop_on_balance on and the count back at the outermost level, the expression is
        // complete. For the condition "(a>b)" this is just after its ")", and the text that
        // follows is left unread.
        if (stop_on_balance && pares == 1) return acc;
        // the operator
        c = read_nonblank();
        if (bracket && (c == ',' || c == ']')) {
            // The comma is put back so the caller can see that another index follows; a "]" is
            // consumed.
            if (c == ',') {
                ungtch();
                found_comma = 1;
            }
            trace_condition_text(" ]");
            if (--pares < 1) error_exit("Unbalanced ')' in expression");
            return acc;
        }
        char pair[3] = {0, 0, 0};
        if (c == '&' || c == '|' || c == '^' || c == '!' || c == '<' || c == '=' || c == '>') {
            int d = gtch();
            bool single = single_operator_follows(d);
            if (single) ungtch();
            if ((c == '&' || c == '|' || c == '^') && single) {
                char t[3] = {' ', static_cast<char>(c), 0};
                trace_condition_text(t);
                op = static_cast<char>(c);
                continue;
            }
            // There is no two-character operator starting with "^", so the character after it is
            // given back and belongs to the next operand.
            if (c == '^') {  // exclusive or, whatever follows it
                if (!single) ungtch();
                trace_condition_text(" ^");
                op = '^';
                continue;
            }
            pair[0] = static_cast<char>(c);
            pair[1] = single ? ' ' : static_cast<char>(d);
            if (!check_operator_pair(pair[0], pair[1])) refuse_operator_pair(pair[0], pair[1]);
            char t[4] = {' ', pair[0], pair[1], 0};
            trace_condition_text(t);
            // For "&&" and "||" only the truth of the left side matters; a comparison needs its
            // full value.
            if (pair[0] == '&' || pair[0] == '|')
                left = acc != 0 ? 1 : 0;
            else
                left = acc;
            logic[0] = pair[0];
            logic[1] = pair[1];
            // Starting again from 0 with "+" makes the next operand the whole right side.
            acc = 0;
            op = '+';
            continue;
        }
        switch (c) {
        case '+':
        case '-':
        case '*':
        case '/': {
            char t[3] = {' ', static_cast<char>(c), 0};
            trace_condition_text(t);
            op = static_cast<char>(c);
            continue;
        }
        case ';':
            // A ";" may end only an expression that is not bound to parentheses. The count must
            // then come back to 0; an unclosed "(" leaves it higher and is reported.
            if (stop_on_balance) error_exit("Found unexpected ';'");
            if (--pares != 0) error_exit("Unbalanced '(' in expression");
            return acc;
        case ')':
            trace_condition_text(" )");
            if (--pares < 1) error_exit("Unbalanced ')' in expression");
            return acc;
        default:
            error_exit("Found illegal character in expression:", char_as_str(c));
        }
    }
}

int eval_condition_text(char* text) {
    char* saved = macro_read_ptr;
    // The readers may write a put-back character into the text, so it must be writable. Only the
    // read pointer is saved: pares and stop_on_balance keep their new values on return.
    macro_read_ptr = text;
    doingif = 1;
    pares = 0;
    stop_on_balance = 1;
    double v = eval_macro_expression();
    macro_read_ptr = saved;
    doingif = 0;
    // Truncation makes any value strictly between -1 and 1 false: 0.5 gives 0.
    return static_cast<int>(std::trunc(v));
}

// ---- argument readers of named expressions ----

int expect_opening_bracket() {
    if (read_nonblank() != '[') error_exit("Need opening brackets");
    // Also reads the index after the bracket and returns it. That is one operand, so a sum needs
    // parentheses: "[(a+1)]". The caller must go on with expect_closing_bracket before reading
    // anything else.
    return read_macro_integer();
}

void expect_closing_bracket() {
    if (read_nonblank() != ']') error_exit("Need closing brackets");
}

int read_char_index_arg() {
    int c = expect_opening_bracket();
    // The bracket is closed before the range check, since both belong to the argument; valid
    // characters are 0 to nc - 1.
    expect_closing_bracket();
    if (c < 0 || c >= nc) error_exit("Character number required ( 0 -", int_to_str(nc - 1), ")");
    return c;
}

int read_tree_index_arg() {
    int t = expect_opening_bracket();
    expect_closing_bracket();
    if (t < 0 || t >= trees_in_mem) error_exit("Only", int_to_str(trees_in_mem), "trees in memory");
    return t;
}

int same_text_nocase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return 0;
        // Both texts have the same character here, so a zero in one is the end of both.
        if (!*a) return 1;
    }
}

const char* taxon_name_untagged(int t) {
    // The result is in the shared junkstr, so it must be used or copied before that buffer is
    // written again. A taxon without a name gives an empty text.
    std::snprintf(junkstr, sizeof junkstr, "%s", taxname && taxname[t] ? taxname[t] : "");
    char* at = std::strchr(junkstr, '@');
    char* under = std::strstr(junkstr, "____");
    if (at) *at = 0;
    // The underscores count only when they come before the "@"; otherwise the cut at the "@" has
    // already removed them.
    if (under && (!at || under < at)) *under = 0;
    return junkstr;
}

// ---- the "help+" listing ----

void list_macro_expressions() {
    int c = peek_nonblank();
    // The ";" is only peeked at and stays in the input for the caller.
    if (c == ';') {
        print_strings("\n\nExpressions (enter \"help+xxx\" for help on xxx):");
        int on_line = 0;
        for (const named_expression_row* row : named_expression_rows()) {
            const char* name = row->name;
            if (name[0] == '\r') {
                if (on_line) print_strings("\n");
                print_strings(name);
                print_strings("\n");
                on_line = 0;
                continue;
            }
            if (on_line == 0) print_strings("\n   ");
            print_strings(name);
            int len = static_cast<int>(std::strlen(name));
            // Names are padded to columns of 15, five to a line. A name of 15 characters or more
            // gets no padding, which also keeps the pad buffer within its 16 bytes.
            if (len <= 14) {
                char pad[16];
                std::memset(pad, ' ', static_cast<size_t>(15 - len));
                pad[15 - len] = 0;
                print_strings(pad);
            }
            on_line = (on_line + 1) % 5;
        }
        print_strings("\n");
        return;
    }
    if (c == '*') {
        gtch();
        print_strings("\nFull List of Expressions:\n");
        for (const named_expression_row* row : named_expression_rows())
            print_strings(row->name, " ", row->help ? row->help : "", "\n\n");
        return;
    }
    if (c == '?') gtch();
    char word[64];
    int n = 0;
    c = read_nonblank();
    while (c > 32 && c != ';' && n < 63) {
        word[n++] = static_cast<char>(std::tolower(c));
        c = gtch();
    }
    word[n] = 0;
    // The character that ended the word goes back, so a closing ";" is still there for the caller.
    ungtch();
    for (const named_expression_row* row : named_expression_rows()) {
        const char* name = row->name;
        // An empty word matches nothing and falls through to the message below.
        if (n > 0 && equal_nocase(word, name)) {
            print_strings("\n", name, " ", row->help ? row->help : "", "\n\n");
            return;
        }
    }
    print_strings("\n", word, ": invalid macro expression\n");
}

}  // namespace zem
