// The small readers every handler reads its options with. They read through gtch/ungtch,
// push back at most one character, and never write past cmdname.
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace zem {

char cmdname[CMDNAME_SIZE];
int Namesize = 32;

static bool is_white(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int peek_nonblank() {
    int c;
    do c = gtch();
    while (c <= 32);
    ungtch();
    return c;
}

int read_nonblank() {
    int c;
    do c = gtch();
    while (c <= 32);
    return c;
}

// The letters of a word as typed (case kept), after blanks; the first other character is left
// to read.
std::string read_letters_as_typed() {
    std::string w;
    int c = read_nonblank();
    while (std::isalpha(c)) {
        w += static_cast<char>(c);
        c = gtch();
    }
    ungtch();
    return w;
}

void skip_to_char(int c) {
    int d;
    do d = gtch();
    while (d != c);
    ungtch();
}

int next_is_char(int c) {
    int d = read_nonblank();
    if (d == c) return 1;
    ungtch();
    return 0;
}

// After a "/" has been read: it stands alone (closing a file) when the next character ends the
// word; otherwise it starts a name (an absolute path). The next character is read, not peeked
// at, so that a "/" at the end of a block of a command file sees the next block, and only that
// character is stepped back over, never the "/" (a second step back could not cross the start
// of a new block). Returns 1 for a lone "/"; otherwise reads the name into cmdname with the "/"
// in front and returns 0, calling `too_long` first with the name's length when it would not fit.
int slash_stands_alone(void (*too_long)(int length)) {
    int d = gtch();
    ungtch();
    if (d == 0 || d <= 32 || d == ';' || d == '&') return 1;
    int length = read_word();
    if (length + 1 >= CMDNAME_SIZE) {
        too_long(length + 1);
        length = CMDNAME_SIZE - 2;
        cmdname[length] = 0;
    }
    std::memmove(cmdname + 1, cmdname, static_cast<size_t>(length) + 1);
    cmdname[0] = '/';
    return 0;
}

int read_word() {
    int c = read_nonblank();
    if (c == ';') {
        ungtch();
        cmdname[0] = 0;
        return 0;
    }
    int n = 0;
    while (c > 32 && c != ';' && n < CMDNAME_SIZE - 1) {
        cmdname[n++] = static_cast<char>(c);
        c = gtch();
    }
    cmdname[n] = 0;
    ungtch();
    return n;
}

void read_word_in_file() {
    int n = 0;
    int c = read_nonblank();
    if (!input_at_eof()) {
        while (!is_white(c) && n < CMDNAME_SIZE - 1) {
            cmdname[n++] = static_cast<char>(c);
            c = gtch();
            if (input_at_eof()) break;  // the source ended: the character read is dropped
        }
    }
    cmdname[n] = 0;
}

static bool is_list_delimiter(int c) {
    switch (c) {
    case '|': case '!': case '&': case '(': case ')': case '*': case '+': case '-': case '/':
    case '@': case ';': case '<': case '=': case '>': case '[': case ']': case '{': case '}':
        return true;
    default:
        return false;
    }
}

int read_command_word() {
    int c = read_nonblank();
    int n = 0;
    for (;;) {
        if (is_white(c)) break;  // consumed
        if (is_list_delimiter(c) || n == CMDNAME_SIZE - 1) {
            ungtch();  // a word that fills cmdname leaves its rest in the input
            break;
        }
        cmdname[n++] = static_cast<char>(c);
        c = gtch();
    }
    cmdname[n] = 0;
    return n;
}

int read_name() {
    int c;
    do c = gtch();
    while (c <= 32);
    int n = 0;
    while ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
        if (n >= Namesize || n >= CMDNAME_SIZE - 1) {
            cmdname[n] = 0;
            error_exit("Name too long");
        }
        cmdname[n++] = static_cast<char>(std::tolower(c));
        c = gtch();
    }
    cmdname[n] = 0;
    ungtch();
    return n;
}

int read_int_arg() {
    int c = peek_nonblank();
    if (!std::isdigit(c)) return -1;
    char digits[16];
    int n = 0;
    c = gtch();
    while (std::isdigit(c)) {
        if (n == 15) error_printf("%s too long (max.: %i characters)\n", "Number", 15);
        digits[n++] = static_cast<char>(c);
        c = gtch();
    }
    digits[n] = 0;
    if (c > 32) ungtch();
    long long v = std::strtoll(digits, nullptr, 10);
    if (v > INT_MAX) error_printf("Number %s is too large (max.: %i)", digits, INT_MAX);
    return static_cast<int>(v);
}

double read_float_arg() {
    int c = peek_nonblank();
    if (!std::isdigit(c) && c != '.') return -1.0;
    char text[26];
    int n = 0, points = 0;
    c = gtch();
    while (std::isdigit(c) || (c == '.' && points == 0)) {
        if (c == '.') ++points;
        if (n == 25) error_printf("%s too long (max.: %i characters)\n", "Number", 25);
        text[n++] = static_cast<char>(c);
        c = gtch();
    }
    text[n] = 0;
    if (c > 32 || c == '\n') ungtch();
    return std::strtod(text, nullptr);
}

void read_switch(unsigned char* flag, const char* label) {
    int c = read_nonblank();
    if (c == '=')
        *flag = 1;
    else if (c == '-')
        *flag = 0;
    else if (c == '/')
        *flag = *flag == 0 ? 1 : 0;
    else
        ungtch();
    if (label && report_status) print_message(label, *flag ? "is ON" : "is OFF");
    no_time_report();
}

void check_arg_length(int length, int maximum, const char* label) {
    if (length > maximum) error_printf("%s too long (max.: %i characters)\n", label, maximum);
}

int equal_nocase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (!*a) return 1;
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return 0;
    }
}

}  // namespace zem
