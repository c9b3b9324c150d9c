// The request side of value transfers with slaves: on the master, the target, operator and
// source of "slaveget" read from the command text, the request text built and checked against
// the target, and the receiver called; on the slave, a request text read back as a reference.
// Nothing here sends or waits: the receivers and the slave's answer are the parallel layer's.
#include "macro/slave_transfer.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "macro/array_ops.h"
#include "macro/macro.h"
#include "macro/macro_expr.h"
#include "macro/macro_refs.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "macro/macro_text.h"
#include "parallel/parallel.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace zem {

slaveget_receiver slaveget_receive_hook = slaveget_receive;
slaveget_receiver mpi_slaveget_receive_hook = mpi_slaveget_receive;

namespace {

// Quote references are read as plain characters while it lives (errors included).
struct transfer_quotes_plain {
    int saved = ignore_quotes;
    transfer_quotes_plain() { ignore_quotes = 1; }
    ~transfer_quotes_plain() { ignore_quotes = saved; }
    transfer_quotes_plain(const transfer_quotes_plain&) = delete;
    transfer_quotes_plain& operator=(const transfer_quotes_plain&) = delete;
};

int transfer_peek_plain() {
    transfer_quotes_plain plain;
    return peek_nonblank();
}

int transfer_operator_code(int c) {
    switch (c) {
    case '*':
        return 0x1;
    case '/':
        return 0x2;
    case '+':
        return 0x4;
    case ':':
        return 0x4 | DAOP_COLON;
    case '-':
        return 0x8;
    case '&':
        return 0x10;
    case '|':
        return 0x20;
    case '>':
        return 0x40;
    case '<':
        return 0x80;
    case '^':
        return 0x100;
    default:
        return -1;
    }
}

// The operator between target and source, or -1 when none stands there.
int read_transfer_operator() {
    transfer_quotes_plain plain;
    int c = peek_nonblank();
    if (c <= 0 || !std::strchr("|!&*+-/:<=>?^", c)) return -1;
    gtch();
    int d = gtch();
    if (c == '=' || c == '!') {
        if (d != '=') error_printf("Invalid operator: =%c", d);
        return c == '=' ? 0x400 : 0x800;
    }
    if (c == '?') {
        if (d != '>' && d != '<') error_printf("Invalid operator (?%c)", d);
        if (gtch() == '=') return d == '>' ? 0x4000 : 0x8000;
        ungtch();
        return d == '>' ? 0x1000 : 0x2000;
    }
    int code = transfer_operator_code(c);
    if (d != '=') {
        ungtch();
        return code;
    }
    if (c == ':' || c == '<' || c == '>') error_printf("Invalid operator (%c=)", c);
    return code | DAOP_KEEP_TARGET;
}

void append_to_request(std::string& text, int c) {
    if (static_cast<int>(text.size()) >= SLAVEGET_SOURCE_MAX)
        error_printf("Source of slaveget too long (max. %i characters)", SLAVEGET_SOURCE_MAX);
    text += static_cast<char>(c);
}

bool ends_source_name(int c) {
    return c <= 32 || std::strchr("|!&()*+-/@[{.;<=>]}'\",", c) != nullptr;
}

// The subscripts of the source, from "[" to the "]" that closes it, copied as written except
// that a single-quoted reference is expanded here and its text copied in its place; a
// double-quoted one is left for the slave.
void copy_source_subscripts(std::string& text) {
    transfer_quotes_plain plain;
    int depth = 0;
    for (;;) {
        int c = gtch();
        if (c == '\'') {
            ungtch();
            ignore_quotes = 0;
            c = gtch();
            ignore_quotes = 1;
        }
        if (c <= 0 || c == ';') error_exit("Need closing brackets");
        append_to_request(text, c);
        if (c == '[') {
            ++depth;
        } else if (c == ']' && --depth == 0) {
            return;
        }
    }
}

// The source and its subscripts as the request text (without " ; "); *quoted tells a source
// written in quotes, which stands for one value.
std::string read_transfer_source(bool* quoted) {
    std::string text;
    *quoted = false;
    if (std::isdigit(transfer_peek_plain())) {
        int n = integral_value(read_macro_value());
        if (n < 0 || n >= Maxvars) report_variable_limit();
        text = std::to_string(n);  // the slave shifts it by its own private shift
        if (transfer_peek_plain() == '[') copy_source_subscripts(text);
        return text;
    }
    transfer_quotes_plain plain;
    int quote = gtch();
    if (quote == '\'' || quote == '"') {
        *quoted = true;
        text = '"';
    } else {
        ungtch();
        quote = 0;
    }
    int c;
    while (!ends_source_name(c = gtch())) append_to_request(text, c);
    ungtch();
    if (text.size() == (*quoted ? 1u : 0u)) error_exit("Slaveget requires the variable to get");
    if ((c == '[' || macro_is_white(c)) && peek_nonblank() == '[') copy_source_subscripts(text);
    if (quote) {
        if (gtch() != quote) error_exit("Unbalanced quotes in expression");
        text += '"';
    }
    return text;
}

// Ends the command when the target cannot take what the request will bring back.
void check_transfer_target(int var, int given, const int* dims, const job_rec* job, int task,
                           bool quoted) {
    int remaining = var_dims(var) - given;
    if (task < 0 && daopis == -1) {
        int tasks = job_tasks_spawned(job);
        if (remaining >= 1 && static_cast<int64_t>(var_dim_size(var, given)) >= tasks) return;
        print_strings("Var. ");
        print_user_variable_name(var, 0, given, dims);
        print_formatted(" can't hold %s from %i slaves\n", quoted ? "values" : "arrays", tasks);
        error_exit();
    }
    if (!quoted || remaining == 0) return;
    print_strings("Var. ");
    print_user_variable_name(var, 0, given, dims);
    print_strings(" can't be set to an individual value\n");
    error_exit();
}

}  // namespace

void parse_slaveget(job_rec* job, int task) {
    // target -> [ "=" ] ( ";" | variable [ subscripts ] )
    if (transfer_peek_plain() == '=') gtch();
    if (transfer_peek_plain() == ';') return;
    user_array_ref target = read_user_array_ref(false);
    int given = target.given, var = target.var;
    int32_t dims[MAX_VAR_DIMS];
    for (int k = 0; k < MAX_VAR_DIMS; ++k)
        dims[k] = k < given ? dimis[k] : static_cast<int32_t>(var_dim_size(var, k));
    liststart = var;

    // operator -> one of * / + : - & | ^ (each may take "="), > < == != ?> ?< ?>= ?<=
    daopis = read_transfer_operator();
    if (task >= 0 && daopis != -1 && (daopis & DAOP_COLON))
        error_exit("When retrieving from a single task, cannot use \":\" operator");

    // source -> [ "=" ] ( number | name | quote name quote ) [ subscripts ]
    int s = transfer_peek_plain();
    if (daopis != -1 && s == '=') {
        gtch();
        s = transfer_peek_plain();
    }
    if (s == ';') error_exit("Slaveget requires the variable to get");
    bool quoted;
    std::string text = read_transfer_source(&quoted);
    text += " ; ";

    check_transfer_target(var, given, dims, job, task, quoted);
    std::snprintf(junkstr, sizeof junkstr, "%s", text.c_str());
    slaveget_receiver receive = mpi ? mpi_slaveget_receive_hook : slaveget_receive_hook;
    receive(var, given, dims, job, task);
}

namespace {

// The macro reader's place (and the splice it may be reading, which an expansion in the
// request text would overwrite) as it was, given back when it ends, errors included.
class transfer_reading_kept {
public:
    transfer_reading_kept()
        : ptr_(macro_read_ptr), resume_(splice_resume), end_(splice_end),
          literal_end_(splice_literal_end) {
        if (in_splice_buffer(ptr_)) splice_.assign(str_space, STR_SPACE_SIZE);
    }
    ~transfer_reading_kept() {
        if (!splice_.empty()) std::memcpy(str_space, splice_.data(), STR_SPACE_SIZE);
        macro_read_ptr = ptr_;
        splice_resume = resume_;
        splice_end = end_;
        splice_literal_end = literal_end_;
    }
    transfer_reading_kept(const transfer_reading_kept&) = delete;
    transfer_reading_kept& operator=(const transfer_reading_kept&) = delete;

private:
    char* ptr_;
    char* resume_;
    char* end_;
    char* literal_end_;
    std::string splice_;
};

}  // namespace

int read_variable_for_transfer(char* text) {
    transfer_reading_kept kept;
    macro_read_ptr = text;
    macro_next_char_b();  // white space; with nothing else, the end-of-text step
    return read_user_array_ref(false).var;
}

}  // namespace zem
