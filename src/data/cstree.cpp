// The "cstree" command: state-tree recognition on and off, the list of state-tree characters,
// and state trees drawn as text, read into a grid, checked, and turned into path costs for
// the listed characters. Nothing is changed in a character before the drawing passed.
#include "data/cstree.h"
#include "data/costs.h"
#include "data/data.h"
#include "data/matrix_reader.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "interp/tables.h"
#include "interp/run_state.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

namespace {

constexpr int MAX_LINES = 63;
constexpr int MAX_WIDTH = 93;
constexpr int STATES = 32;

// The drawing with its blank border: row 0 and the row below the last line are blank, column
// 0 is blank; line k of the drawing is row k + 1, its characters from column 1. Two spare
// columns and rows keep every look two steps away inside the grid.
struct drawing {
    char cell[MAX_LINES + 4][MAX_WIDTH + 4];
    int length[MAX_LINES + 4];  // characters of each row, the border column included
    int lines = 0;
    drawing() {
        std::memset(cell, ' ', sizeof cell);
        for (int& n : length) n = 1;
    }
    char at(int r, int c) const { return cell[r][c]; }
};

// The state a drawing character stands for, or -1. "-" is always a line.
int state_of(int ch) {
    if (ch == '-') return -1;
    if (ch >= '0' && ch <= '9') return ch - '0';
    uint32_t set = tmpmask[static_cast<unsigned char>(ch)];
    if (set && bit_count(set) == 1) return lowest_bit(set);
    return -1;
}

int symbol_of(int s) {
    if (anti_mask[s]) return anti_mask[s];
    return s < 10 ? '0' + s : '?';
}

// Raw characters with the drawing's translations: "!" a line end, "*" a blank, "x" an "X";
// a carriage return also takes the character after it.
int drawing_char() {
    int c = gtch();
    if (c == '\r') {
        gtch();
        return '\n';
    }
    if (c == '!') return '\n';
    if (c == '*') return ' ';
    if (c == 'x') return 'X';
    return c;
}

bool is_line_end(int c) { return c == '\n'; }

bool allowed(int c) {
    if (c == ' ' || c == '\t' || c == '\v' || c == '\f') return true;
    if (c == '-' || c == '/' || c == '\\' || c == '|' || c == 'X') return true;
    return state_of(c) >= 0;
}

void skip_rest_of_line() {
    for (;;) {
        int c = drawing_char();
        if (is_line_end(c) || c == 0) return;
        if (c == ';') {
            ungtch();
            return;
        }
    }
}

void put_char(drawing& d, int line, int ch) {
    int r = line + 1;
    if (d.length[r] > MAX_WIDTH) {
        error_exit("Can't read character state tree: line", int_to_str(line), "too wide");
    }
    d.cell[r][d.length[r]++] = static_cast<char>(ch <= 32 ? ' ' : ch);
}

// The first line: leading line ends skipped, leading blanks kept, a state first. Returns the
// character that ended the line.
int read_first_line(drawing& d) {
    int c = drawing_char();
    while (c <= 32 && c != 0) {
        if (is_line_end(c)) {
            d.length[1] = 1;
        } else {
            if (d.length[1] > MAX_WIDTH) error_exit("First line too wide");
            d.cell[1][d.length[1]++] = ' ';
        }
        c = drawing_char();
    }
    if (state_of(c) < 0) error_exit("Character state tree must start with a state");
    while (!is_line_end(c) && c != ';' && c != 0) {
        if (!allowed(c))
            error_exit("Illegal character (", char_as_str(c), ") reading character state tree");
        if (c == '|' || c == '/' || c == '\\' || c == 'X')
            error_exit("Can't read character state tree:", char_as_str(c),
                       "in first line doesn't connect to any state");
        put_char(d, 0, c);
        c = drawing_char();
    }
    return c;
}

void read_drawing(drawing& d) {
    int c = read_first_line(d);
    d.lines = 1;
    if (c == ';' || c == 0) {
        // The line holding ";" is not part of the drawing.
        if (c == ';') ungtch();
        d.lines = 0;
        d.length[1] = 1;
        std::memset(d.cell[1], ' ', sizeof d.cell[1]);
        return;
    }
    for (;;) {
        c = drawing_char();
        if (is_line_end(c)) return;  // an empty line ends the drawing
        if (c == ';' || c == 0) {
            if (c == ';') ungtch();
            return;
        }
        if (d.lines == MAX_LINES) error_exit("Can't read character state tree: too many lines");
        int line = d.lines++;
        while (!is_line_end(c)) {
            if (c == ';' || c == 0) {
                if (c == ';') ungtch();
                d.length[line + 1] = 1;
                std::memset(d.cell[line + 1], ' ', sizeof d.cell[line + 1]);
                --d.lines;
                return;
            }
            if (!allowed(c))
                error_exit("Illegal character (", char_as_str(c), ") reading character state tree");
            put_char(d, line, c);
            c = drawing_char();
        }
    }
}

void echo_drawing(const drawing& d) {
    print_strings("\nRead:");
    for (int r = 0; r <= d.lines + 1; ++r) {
        std::string row(d.cell[r], static_cast<size_t>(d.length[r]));
        print_formatted("    %s\n", row.c_str());
    }
}

// The states of the drawing, each once, and the highest one.
int collect_states(const drawing& d, int where[STATES][2]) {
    for (int s = 0; s < STATES; ++s) where[s][0] = -1;
    int highest = -1;
    for (int r = 1; r <= d.lines; ++r)
        for (int c = 1; c < d.length[r]; ++c) {
            int s = state_of(static_cast<unsigned char>(d.at(r, c)));
            if (s < 0) continue;
            if (where[s][0] >= 0)
                error_printf("Can't read character state tree: state %i repeated", s);
            where[s][0] = r;
            where[s][1] = c;
            highest = std::max(highest, s);
        }
    for (int s = 0; s < highest; ++s)
        if (where[s][0] < 0)
            error_printf("Can't read character state tree:\n   state %i not included (must include "
                         "\n   all states between 0 and %i)...\n",
                         s, highest);
    return highest;
}

struct direction {
    int dr, dc;           // the adjacent position
    char line;            // the line character there
    bool cross_vertical;  // an "X" above or below the adjacent position also connects
    bool cross_sideways;  // an "X" left or right of it also connects
};

// The eight directions, in the order they are tried.
constexpr direction directions[8] = {
    {0, -1, '-', true, false},  {-1, -1, '\\', false, false}, {-1, 0, '|', false, true},
    {-1, 1, '/', false, false}, {0, 1, '-', true, false},     {1, 1, '\\', false, false},
    {1, 0, '|', false, true},   {1, -1, '/', false, false},
};

bool connects(const drawing& d, int r, int c, const direction& dir) {
    int ar = r + dir.dr, ac = c + dir.dc;
    char here = d.at(ar, ac);
    if (here == dir.line || here == 'X') {
        // A diagonal takes an "X" on the adjacent position; straight lines take it beside.
        if (here == dir.line || (dir.dr != 0 && dir.dc != 0)) return true;
    }
    if (dir.cross_vertical && (d.at(ar - 1, ac) == 'X' || d.at(ar + 1, ac) == 'X')) return true;
    if (dir.cross_sideways && (d.at(ar, ac - 1) == 'X' || d.at(ar, ac + 1) == 'X')) return true;
    return false;
}

// Path costs between the states: 1 for every connection, then the fewest connections on a
// path; 0 between different states means no path.
void drawing_costs(const drawing& d, int where[STATES][2], int highest,
                   int32_t cost[STATES][STATES]) {
    for (int s = 0; s <= highest; ++s) {
        int r = where[s][0], c = where[s][1];
        for (const direction& dir : directions) {
            if (!connects(d, r, c, dir)) continue;
            char target = d.at(r + 2 * dir.dr, c + 2 * dir.dc);
            int t = state_of(static_cast<unsigned char>(target));
            if (t < 0)
                error_printf("Wrong character state tree: '%c' (line %i) connects to '%c' ?\n",
                             symbol_of(s), r, target);
            cost[s][t] = cost[t][s] = 1;
        }
    }
    const int32_t none = NO_COST_FOUND;
    int32_t dist[STATES][STATES];
    for (int i = 0; i <= highest; ++i)
        for (int j = 0; j <= highest; ++j) dist[i][j] = i == j ? 0 : cost[i][j] ? cost[i][j] : none;
    for (int k = 0; k <= highest; ++k)
        for (int i = 0; i <= highest; ++i)
            for (int j = 0; j <= highest; ++j)
                if (dist[i][k] != none && dist[k][j] != none &&
                    dist[i][k] + dist[k][j] < dist[i][j])
                    dist[i][j] = dist[i][k] + dist[k][j];
    for (int i = 0; i <= highest; ++i)
        for (int j = 0; j <= highest; ++j)
            cost[i][j] = i == j || dist[i][j] == none ? 0 : dist[i][j];
}

void check_drawing_costs(int highest, int32_t cost[STATES][STATES]) {
    bool bad = false;
    for (int i = 0; i <= highest; ++i)
        for (int j = i + 1; j <= highest; ++j) {
            if (!cost[i][j] || !cost[j][i]) {
                print_formatted("\nERROR: no cost defined between states %c-%c\n", symbol_of(i),
                                symbol_of(j));
                bad = true;
            } else if (cost[i][j] != cost[j][i]) {
                print_formatted("\nERROR: cost between states %c-%c read as asymmetrical\n",
                                symbol_of(i), symbol_of(j));
                bad = true;
            }
        }
    if (bad) error_exit("Can't apply costs!");
}

void print_drawing_costs(int highest, int ceiling, int32_t cost[STATES][STATES]) {
    out_str("Costs");
    if (ceiling > 0) {
        std::snprintf(aprinbuf, sizeof aprinbuf, " (larger costs modified to be %i)", ceiling);
        out_str(aprinbuf);
    }
    out_str(":");
    char buf[32];
    for (int i = 0; i < highest; ++i) {
        print_newline();
        for (int j = i + 1; j <= highest; ++j) {
            std::snprintf(buf, sizeof buf, "  %c/%c %-3i ", symbol_of(i), symbol_of(j), cost[i][j]);
            print_strings(buf);
        }
    }
    print_newline();
}

void apply_drawing(const uint8_t* marks, bool all, int32_t cost[STATES][STATES]) {
    std::string odd;
    for (int c = 0; c < nc; ++c) {
        if (!all && marks[c] != SCOPE_LISTED) continue;
        char_code_rec& cc = charcodes[c];
        int n = std::min(static_cast<int>(cc.state_span), std::min(maxstate, STATES));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) cost_of(c, i, j) = i == j ? 0 : cost[i][j];
        cc.sankoff = 1;
        cc.stale = 1;
        cc.state_tree = static_cast<uint8_t>(check_state_tree_costs(c));
        if (replace_cstrees && !cc.state_tree) {
            if (!odd.empty()) odd += ", ";
            odd += std::to_string(c);
        }
    }
    if (odd.empty()) return;
    print_newline();
    print_strings("Note: some costs (char. ", odd.c_str(), ")");
    print_newline();
    print_strings("do not correspond to a character state tree;");
    print_newline();
    print_strings("those characters considered as sankoff.");
    print_newline();
}

// The maximum cost after "<". Unlike read_int_arg it leaves the character after the number
// unread: a line end right after it must still end the command line, or the first line of the
// drawing would be skipped with it.
int read_ceiling() {
    int c = peek_nonblank();
    if (!std::isdigit(c)) return -1;
    long long m = 0;
    for (c = gtch(); std::isdigit(c); c = gtch())
        if (m <= INT32_MAX) m = m * 10 + (c - '0');
    ungtch();
    return m > INT32_MAX ? INT32_MAX : static_cast<int>(m);
}

void drawing_form() {
    if (!allow_sankoff) error_exit("Sankoff costs have been disabled (use \"cost >;\" to enable)");
    // The costs applied pop the search locks, which frees the arena above them; the list
    // marks must outlive that.
    std::vector<uint8_t> marks(static_cast<size_t>(nc) + 1, 0);
    bool all = parse_scope_list(marks.data(), 0, nc, "character", charnames) == 0;
    int c = read_nonblank();
    if (c != '=' && c != '<')
        error_exit("Expected symbols '=' or '<' to finish list of characters");
    int ceiling = 0;
    if (c == '<') {
        ceiling = read_ceiling();
        if (ceiling < 1) error_exit("Give maximum transformation cost (1 or more)");
    }
    skip_rest_of_line();
    drawing d;
    read_drawing(d);
    echo_drawing(d);
    int where[STATES][2];
    int highest = collect_states(d, where);
    int32_t cost[STATES][STATES] = {};
    drawing_costs(d, where, highest, cost);
    check_drawing_costs(highest, cost);
    if (highest <= 0) return;
    for (int ch = 0; ch < nc; ++ch) {
        if (!all && marks[ch] != SCOPE_LISTED) continue;
        int span = static_cast<int>(charcodes[ch].state_span);
        if (span - 1 > highest) error_printf("Character %i has %i states", ch, span);
    }
    if (ceiling > 0)
        for (int i = 0; i <= highest; ++i)
            for (int j = 0; j <= highest; ++j) cost[i][j] = std::min(cost[i][j], ceiling);
    print_drawing_costs(highest, ceiling, cost);
    apply_drawing(marks.data(), all, cost);
    print_newline();
    release_cost_locks();
}

void recognition_switch(int on) {
    read_nonblank();
    if (replace_cstrees != on) {
        release_cost_locks();
        // The test below reads the switch, so it takes its new value first.
        replace_cstrees = on;
        for (int c = 0; c < nc; ++c) {
            char_code_rec& cc = charcodes[c];
            cc.stale = 1;
            if (on) {
                cc.state_tree = static_cast<uint8_t>(check_state_tree_costs(c));
            } else {
                cc.state_tree = 0;
                cc.fit_flags[0] = 0;
            }
        }
    }
    replace_cstrees = on;
}

void list_state_trees() {
    char* mark = ram_low_mark();
    int32_t* values = ram_low_array<int32_t>(static_cast<uint64_t>(nc) + 1);
    for (int c = 0; c < nc; ++c) values[c] = charcodes[c].state_tree ? TABLE_X : TABLE_EMPTY;
    std::snprintf(tabletitle, sizeof tabletitle, "Character(s) with character state tree(s)");
    ischartable = 1;
    printable(0, nc, values);
    ram_release_low(mark);
}

}  // namespace

void cmd_cstree() {
    require_data("defining character state tree(s)");
    check_not_resampling();
    int c = peek_nonblank();
    if (c == '+')
        recognition_switch(1);
    else if (c == '-')
        recognition_switch(0);
    else if (c == ';')
        list_state_trees();
    else
        drawing_form();
}

}  // namespace zem
