// The "costs" command: its switches, the listing, the cost statements after "=" and both
// written forms of the cost statement, with the writer chooser the matrix writer calls.
// A statement is read whole before it assigns anything; the tests of costs live elsewhere.
#include "data/costs.h"
#include "data/data_upcalls_state.h"
#include "data/saved_settings.h"
#include "data/symbols.h"
#include "data/matrix_reader.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/run_state.h"
#include <cctype>
#include <cstdio>
#include <vector>

namespace zem {

int state_set_distance(uint32_t s1, uint32_t s2, bool additive) {
    if (s1 & s2) return 0;
    if (!additive) return 1;
    uint32_t low = s1 < s2 ? s1 : s2;
    const uint32_t high = s1 < s2 ? s2 : s1;
    int shifts = 0;
    while (!(low & high)) {
        low <<= 1;
        ++shifts;
    }
    return shifts;
}

int allow_ustranscosts = 0;
int track_asym_indcosts = 0;
int kuvcostmode = 0;
unsigned char complete_san_polycells = 1;
int replace_cstrees = 1;
cost_writer_fn saveonecost = write_cost_statement;

void release_search_locks() {
    // The later lock first: popping the earlier one would discard it and leave its tag stale.
    if (opttag > schtag) ram_unlock(&opttag);
    ram_unlock(&schtag);
    ram_unlock(&opttag);
}

void release_cost_locks() {
    release_search_locks();
    ccodetag = 0;
}

void mark_costs_changed(int c) {
    charcodes[c].stale = 1;
    release_cost_locks();
}

void cost_syntax_error(int ch) {
    if (ch) error_exit("Error: found symbol", char_as_str(ch), "when reading transformation costs");
    error_exit("Syntax error in definition of transformation costs");
}

// ---------------------------------------------------------------------------------------
// Reading the pieces of a statement

uint32_t read_cost_symbol_set(int first, bool to_set, bool args) {
    uint32_t set = tmpmask[static_cast<unsigned char>(first)];
    if (set) return set;
    if (first != '[') cost_syntax_error(first);
    for (;;) {
        int c = gtch();
        while (c > 0 && c <= 32) c = gtch();
        if (c == ']') return set;
        // A from-set may run straight into its separator, which is left to be read.
        if (!to_set && (c == '>' || c == '/' || (args && c == '}'))) {
            ungtch();
            return set;
        }
        uint32_t m = tmpmask[static_cast<unsigned char>(c)];
        if (!m) cost_syntax_error(c);
        set |= m;
    }
}

int32_t read_cost_value() {
    int c = read_nonblank();
    if (c == 'i') return FORBIDDEN_COST;
    if (!std::isdigit(c)) cost_syntax_error(0);
    ungtch();
    return read_int_arg();
}

// A state number (several digits, below maxstate) or a set of states written with symbols.
static uint32_t read_cost_states(bool to_set) {
    int c = read_nonblank();
    if (std::isdigit(c)) {
        ungtch();
        int n = read_int_arg();
        if (n >= maxstate) error_printf("Only states 0-%i allowed", maxstate - 1);
        return 1u << n;
    }
    return read_cost_symbol_set(c, to_set, parsing_args != 0);
}

static uint32_t below_maxstate(uint32_t set) {
    return maxstate >= 32 ? set : set & ((1u << maxstate) - 1);
}

static bool listed(const uint8_t* marks, int c) { return marks[c] == SCOPE_LISTED; }

// "*u": every change between two different states of the listed characters costs u.
static void read_uniform_part(const uint8_t* marks) {
    read_nonblank();
    int c = peek_nonblank();
    if (!std::isdigit(c)) cost_syntax_error(read_nonblank());
    int u = read_int_arg();
    if (u == 0 || u > 10000) cost_syntax_error(0);
    for (int ch = 0; ch < nc; ++ch) {
        if (!listed(marks, ch) || !charcodes[ch].costs) continue;
        int span = static_cast<int>(charcodes[ch].state_span);
        if (span > maxstate) span = maxstate;
        // The diagonal stays 0: a state never costs anything to itself.
        for (int i = 0; i < span; ++i)
            for (int j = 0; j < span; ++j)
                if (i != j) cost_of(ch, i, j) = u;
        mark_costs_changed(ch);
    }
}

// One statement "X>Y cost" or "X/Y cost". Everything is read before anything is assigned, so
// a statement that fails leaves the costs as they were.
static void read_pair_statement(const uint8_t* marks) {
    uint32_t from = below_maxstate(read_cost_states(false));
    int sep = gtch();
    if (parsing_args && sep == '}') sep = '>';
    if (sep != '>' && sep != '/') cost_syntax_error(sep);
    uint32_t to = below_maxstate(read_cost_states(true));
    int32_t cost = read_cost_value();
    for (int ch = 0; ch < nc; ++ch) {
        if (!listed(marks, ch) || !charcodes[ch].costs) continue;
        bool changed = false;
        for (int a = 0; a < maxstate; ++a) {
            if (!(from & (1u << a))) continue;
            for (int b = 0; b < maxstate; ++b) {
                if (b == a || !(to & (1u << b))) continue;
                cost_of(ch, a, b) = cost;
                if (sep == '/') cost_of(ch, b, a) = cost;
                changed = true;
            }
        }
        if (changed) mark_costs_changed(ch);
    }
    for (int ch = 0; ch < nc; ++ch)
        if (listed(marks, ch) && charcodes[ch].costs)
            charcodes[ch].state_tree = static_cast<uint8_t>(check_state_tree_costs(ch));
}

static void read_cost_statements(const uint8_t* marks) {
    if (peek_nonblank() == '*') read_uniform_part(marks);
    while (peek_nonblank() != ';') read_pair_statement(marks);
    release_cost_locks();
}

// ---------------------------------------------------------------------------------------
// Written forms and the listing

// The states a cost statement covers: the state span, or the user maximum state when those
// are in force.
static int written_states(int c, bool allow_user_max) {
    const char_code_rec& cc = charcodes[c];
    int n = static_cast<int>(cc.state_span);
    if (allow_user_max && user_maxstate && cc.cont_max > 0) n = static_cast<int>(cc.cont_max);
    return n > maxstate ? maxstate : n;
}

static void write_pairs(int c, int n) {
    char buf[48];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (j == i) continue;
            std::snprintf(buf, sizeof buf, " %i>%i %i", i, j, cost_of(c, i, j));
            print_strings(buf);
        }
    print_strings(";");
    print_newline();
}

void write_cost_statement(int c, int n) {
    if (!charcodes[c].sankoff || !charcodes[c].costs) return;
    print_strings("cost ", int_to_str(n), " =");
    write_pairs(c, written_states(c, true));
}

void write_cost_statement_kuv(int c, int n) {
    if (!charcodes[c].sankoff || !charcodes[c].costs) return;
    print_strings("cost [", int_to_str(n));
    write_pairs(c, written_states(c, false));
}

void select_cost_writer(int opt, const int* order) {
    saveonecost = kuvcostmode == 1 ? write_cost_statement_kuv : write_cost_statement;
    if (opt == '*') {
        gtch();
        for (int c = 0; c < nc; ++c) saveonecost(c, c);
    } else if (opt == '-') {
        gtch();
        int n = 0;
        // The order ends at a negative entry (the matrix writer marks the end of the
        // characters it wrote) or after nc entries.
        for (int k = 0; k < nc; ++k) {
            int c = order ? order[k] : k;
            if (c < 0 || c >= nc) break;
            if (!charcodes[c].active) continue;
            saveonecost(c, n++);
        }
    }
}

static const char* symbols_of(int c) {
    if (charcodes[c].type == 2) return dna_mask;
    if (charcodes[c].type == 4) return prot_mask;
    return state_mask;
}

void list_costs() {
    char buf[48];
    for (int c = 0; c < nc; ++c) {
        const char_code_rec& cc = charcodes[c];
        if (!cc.sankoff || !cc.costs) continue;
        int rows = static_cast<int>(cc.state_span);
        if (user_maxstate && cc.cont_max > rows) rows = static_cast<int>(cc.cont_max);
        if (rows > maxstate) rows = maxstate;
        const char* sym = symbols_of(c);
        out_str("Char. ");
        out_str(int_to_str(c));
        out_str(":");
        for (int i = 0; i < rows; ++i) {
            print_newline();
            out_blanks(7);
            for (int j = 0; j < rows; ++j) {
                if (j == i) continue;
                int32_t v = cost_of(c, i, j);
                std::snprintf(buf, sizeof buf, "  %c%c%c  %-3i ", sym[i],
                              v == cost_of(c, j, i) ? '/' : '>', sym[j], v);
                out_str(buf);
            }
        }
        print_newline();
    }
}

// ---------------------------------------------------------------------------------------
// The command

static void report_asym_tracking() {
    if (!report_status) return;
    print_strings(track_asym_indcosts ? "C" : "Not c",
                  "alculating RFD's exactly during TBR\nfor sankoff asymmetric characters ");
    print_newline();
}

static void set_asym_tracking(int on) {
    read_nonblank();
    if (track_asym_indcosts != on) ram_unlock(&schtag);
    track_asym_indcosts = on;
    report_asym_tracking();
}

// ">>": user costs between parts of ambiguous homology. Before data it enables them; after
// data it lists them (";" follows) or reads them.
static void ambaln_costs_form() {
    if (datatag == 0) allow_ustranscosts = 1;
    if (peek_nonblank() != ';')
        data_links_calls.read_ambaln_costs();
    else if (datatag)
        data_links_calls.write_ambaln_costs();
}

static void sankoff_switch(int sign) {
    read_nonblank();
    int next = gtch();
    if (next == sign) {
        if (sign == '>')
            ambaln_costs_form();
        else
            allow_ustranscosts = 0;
        return;
    }
    ungtch();
    int on = sign == '>';
    if (datatag != 0 && on != allow_sankoff)
        error_exit("Whether to allow sankoff must be changed before reading data");
    allow_sankoff = on;
    if (report_status) {
        print_strings(on ? "A" : "Not a", "llowing sankoff characters");
        print_newline();
    }
}

// The list marks stay outside the arena: every assignment pops the search locks, and the
// arena memory above them (where the marks would lie) is free again from that moment on.
static void costs_for_list() {
    std::vector<uint8_t> marks(static_cast<size_t>(nc) + 1, 0);
    parse_scope_list(marks.data(), 0, nc, "character", charnames);
    int c = read_nonblank();
    if (c == ';') {
        ungtch();
        list_costs();
    } else if (c == '=') {
        read_cost_statements(marks.data());
    } else {
        error_exit("Scope must be followed by costs");
    }
}

void cmd_costs() {
    check_not_resampling();
    no_time_report();
    int c = peek_nonblank();
    switch (c) {
    case '&':
        set_asym_tracking(1);
        return;
    case '|':
        set_asym_tracking(0);
        return;
    case '>':
    case '<':
        sankoff_switch(c);
        return;
    default:
        break;
    }
    require_data("re-setting costs");
    if (!allow_sankoff) error_exit("Sankoff costs have been disabled (use \"cost >;\" to enable)");
    switch (c) {
    case ';':
        list_costs();
        break;
    case '*':
    case '-':
        select_cost_writer(c, nullptr);
        break;
    case '[':
    case ']':
        read_nonblank();
        kuvcostmode = c == ']';
        print_message(c == ']' ? "Saving costs in KUV format" : "Saving costs in ZEM format");
        break;
    default:
        costs_for_list();
        break;
    }
}

}  // namespace zem
