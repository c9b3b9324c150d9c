// Table printers: the compact grids (ten values a row, rows numbered by tens) and the optional
// tables labelled by item numbers or names, for whole numbers and fractions, and "tables".
// Every piece goes through print_strings; nothing here keeps memory beyond one call.
#include "interp/tables.h"
#include "cscript/cscript_state.h"
#include "data/data_state.h"
#include "display/display_state.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "macro/macro_switches_state.h"
#include "weights/weights_state.h"
#include <cstdio>
#include <cstring>
#include <string>

namespace zem {

char tabletitle[256] = "";
int table_precision = 5;
int print_double_table = 0;
int istaxtable = 0;
int islandtable = -1;
char decimals_format[8] = "%.0f";

int_table_fn printable = print_int_table;
float_table_fn printable_floats = print_float_table;

void make_precision_format(int n) {
    std::snprintf(decimals_format, sizeof decimals_format, "%%.%if", n);
}

namespace {

// Code-page-437 line-drawing characters, written as single bytes.
constexpr const char* TOP_LEFT = "\xDA";
constexpr const char* HORIZONTAL = "\xC4";
constexpr const char* TOP_TEE = "\xC2";
constexpr const char* TOP_RIGHT = "\xBF";
constexpr const char* VERTICAL = "\xB3";
constexpr const char* CROSS = "\xC5";
constexpr const char* RIGHT_TEE = "\xB4";
constexpr const char* BOTTOM_LEFT = "\xC0";
constexpr const char* BOTTOM_TEE = "\xC1";
constexpr const char* BOTTOM_RIGHT = "\xD9";

constexpr int LANDMARK_TYPE = 16;
constexpr uint32_t NO_HALF = 0xFFFF;

// Interruption by keys stays off while a table prints; the print_double_table flag lasts
// one call of an integer printer, however it ends.
struct table_call_guard {
    int saved_breakable = breakable;
    bool clears_double;
    explicit table_call_guard(bool clears) : clears_double(clears) { breakable = 0; }
    ~table_call_guard() {
        breakable = saved_breakable;
        if (clears_double) print_double_table = 0;
    }
};

std::string repeated(const char* piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
}

std::string blanks(int n) { return n > 0 ? std::string(static_cast<size_t>(n), ' ') : ""; }

// The six-character text of a mark in the compact grids.
const char* grid_mark(int32_t v, bool double_table) {
    switch (v) {
    case TABLE_DASH:
        return double_table ? "  --- " : "    --";
    case TABLE_YES:
        return "    Y ";
    case TABLE_NO:
        return "    N ";
    case TABLE_EMPTY:
        return "      ";
    case TABLE_X:
        return "    X ";
    default:
        return "  ??? ";
    }
}

int16_t low_half(int32_t v) { return static_cast<int16_t>(static_cast<uint32_t>(v) & 0xFFFF); }
int16_t high_half(int32_t v) { return static_cast<int16_t>(static_cast<uint32_t>(v) >> 16); }
bool half_missing(int16_t h) { return (static_cast<uint16_t>(h)) == NO_HALF; }

int int_text_length(long long v) { return std::snprintf(nullptr, 0, "%lld", v); }

void refuse_paired_copy() {
    if (print_double_table) error_exit("Sorry, cannot copy tables with double values to arrays");
}

// What the printers do before printing: copy the values for a running script, or into the
// user array instead of printing (true then). Tables of paired values cannot be copied.
bool hand_over_ints(int from, int to, const int32_t* values) {
    int count = to > from ? to - from : 0;
    if (save_tablevals_to_cscript) {
        refuse_paired_copy();
        cscript_table_hooks.collect_int_values(count, values + from);
    }
    if (write_tables_to_arrays) {
        refuse_paired_copy();
        macro_table_hooks.copy_int_table_to_array(count, values + from);
        return true;
    }
    return false;
}

bool hand_over_doubles(int from, int to, const double* values) {
    int count = to > from ? to - from : 0;
    if (save_tablevals_to_cscript) {
        refuse_paired_copy();
        cscript_table_hooks.collect_double_values(count, values + from);
    }
    if (write_tables_to_arrays) {
        refuse_paired_copy();
        macro_table_hooks.copy_double_table_to_array(count, values + from);
        return true;
    }
    if (print_double_table)
        error_exit("Can't print double table with floats! - called by", current_command);
    return false;
}

// ---- The compact grid: header, row labels and frame shared by both value kinds.

struct grid {
    int cols;   // columns of the grid: the item count when below 10, else 10
    int w;      // extra width of every cell
    bool lines; // line-drawing characters
    const char* separator() const { return lines ? VERTICAL : " "; }
};

void grid_header(const grid& g) {
    std::string s;
    if (g.lines) {
        s = blanks(7) + TOP_LEFT + repeated(HORIZONTAL, 6 + g.w);
        for (int c = 1; c < g.cols; ++c) s += TOP_TEE + repeated(HORIZONTAL, 6 + g.w);
        s += TOP_RIGHT;
        s += "\n";
        print_strings(s);
        s = blanks(7);
        for (int c = 0; c < g.cols; ++c)
            s += std::string(VERTICAL) + "    +" + int_to_str(c) + blanks(g.w);
        s += VERTICAL;
        s += "\n";
        print_strings(s);
        s = TOP_LEFT + repeated(HORIZONTAL, 6);
        for (int c = 0; c < g.cols; ++c) s += CROSS + repeated(HORIZONTAL, 6 + g.w);
        print_strings(s);
    } else {
        s = " \n" + blanks(7);
        for (int c = 0; c < g.cols; ++c) s += blanks(6) + int_to_str(c) + blanks(g.w);
        print_strings(s);
        s = " \n" + blanks(7);
        for (int c = 0; c < g.cols; ++c) s += blanks(7 + g.w);
        print_strings(s);
    }
}

void grid_row_start(const grid& g, int item, bool first_row) {
    std::string s;
    if (g.lines) {
        s = (first_row && item == 0) ? RIGHT_TEE : VERTICAL;
        s += "\n";
        s += VERTICAL;
    } else {
        s = " \n ";
    }
    s += int_to_str_width(6, item);
    print_strings(s);
}

void grid_end(const grid& g, int cells_in_last_row) {
    if (g.lines) {
        for (int c = cells_in_last_row; c < g.cols; ++c) print_strings(VERTICAL, blanks(6 + g.w));
        std::string s = std::string(VERTICAL) + "\n" + BOTTOM_LEFT + repeated(HORIZONTAL, 6);
        for (int c = 0; c < g.cols; ++c) s += BOTTOM_TEE + repeated(HORIZONTAL, 6 + g.w);
        s += BOTTOM_RIGHT;
        print_strings(s);
    } else {
        print_strings(" \n");
    }
    print_newline();
}

// Walks the items of a grid from the start of the first row, printing each cell through
// cell(i) after its separator.
template <class Cell> void grid_body(const grid& g, int from, int to, Cell cell) {
    int start = from - from % 10;
    int last_row_start = start;
    for (int i = start; i < to; ++i) {
        if (i % 10 == 0) {
            grid_row_start(g, i, i == start);
            last_row_start = i;
        }
        print_strings(g.separator(), cell(i));
    }
    grid_end(g, to > start ? to - last_row_start : 0);
}

// ---- The optional tables.

enum class label_kind { numbers, taxa, characters, states };

struct layout {
    int width;     // 7 or 14
    int per_block; // items per block
    bool names;    // labels are names: left-aligned, three blanks before every header line
    label_kind kind;
};

std::string name_label(const char* name) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%-14.10s", name);
    return buf;
}

std::string item_label(const layout& t, int i, bool double_table) {
    if (double_table && !t.names) return std::string(int_to_str_width(8, i)) + blanks(6);
    const char* name = nullptr;
    switch (t.kind) {
    case label_kind::taxa:
        name = taxname[i];
        break;
    case label_kind::characters:
        name = charnames[i];
        break;
    case label_kind::states: {
        char** states = statenames[islandtable];
        // Listings stop at the first unnamed state.
        bool named = states != nullptr && (i < maxstate || charcodes == nullptr ||
                                           charcodes[islandtable].type == LANDMARK_TYPE);
        for (int j = 0; named && j <= i; ++j) named = states[j] != nullptr;
        if (named) name = states[i];
        break;
    }
    case label_kind::numbers:
        break;
    }
    if (name) return name_label(name);
    return int_to_str_width(t.names ? -t.width : t.width, i);
}

// The text of a mark in a value line, or nullptr when the mark prints nothing; it is aligned
// as the values are (left under names). An "X" keeps its column blank so that later values
// stay under their labels.
const char* value_line_mark(int32_t v, int width, bool left, std::string& buf) {
    const char* letter = v == TABLE_YES ? "Y" : v == TABLE_NO ? "N" : nullptr;
    if (v == TABLE_X) {
        buf = blanks(width);
    } else if (!letter) {
        return nullptr;
    } else if (left) {
        buf = std::string(letter) + blanks(width - 1);
    } else {
        buf = blanks(width - 1) + letter;
    }
    return buf.c_str();
}

bool shown_mark(int32_t v) { return v == TABLE_YES || v == TABLE_NO || v == TABLE_X; }

// Prints the labels of the shown items and, after every block of them and at the last item,
// the value line of that block (value_line(first, last)). A block without shown items has
// no value line.
template <class Shown, class ValueLine>
void optional_body(const layout& t, int from, int to, Shown shown, ValueLine value_line,
                   bool double_table) {
    print_message(tabletitle);
    print_strings(blanks(47), " \n");
    if (t.names) print_strings("   ");
    int in_block = 0, block_first = from;
    for (int i = from; i < to; ++i) {
        if (shown(i)) {
            if (in_block++ == 0) block_first = i;
            print_strings(item_label(t, i, double_table));
        }
        if (in_block > 0 && (in_block == t.per_block || i == to - 1)) {
            value_line(block_first, i);
            if (t.names) print_strings("   ");
            in_block = 0;
        }
    }
    print_newline();
}

// One value line of single values: marks "Y" and "N" under their labels, other negative
// values nothing.
template <class Text, class Value>
void single_value_line(const layout& t, int first, int last, Value value, Text text) {
    bool opened = false;
    std::string buf;
    for (int i = first; i <= last; ++i) {
        const char* piece;
        if (value(i) >= 0)
            piece = text(i);
        else
            piece = value_line_mark(static_cast<int32_t>(value(i)), t.width, t.names, buf);
        if (!piece) continue;
        if (!opened) {
            print_strings(" \n", t.names ? "   " : "");
            opened = true;
        }
        print_strings(piece);
    }
    print_strings(" \n");
    if (opened) print_strings(" \n");
}

} // namespace

// ---- Whole numbers.

int print_int_table(int from, int to, int32_t* values) {
    table_call_guard guard(true);
    if (hand_over_ints(from, to, values)) return 1;
    bool dbl = print_double_table != 0;
    int w = 0;
    for (int i = from; i < to; ++i) {
        if (dbl) {
            for (int16_t h : {low_half(values[i]), high_half(values[i])})
                if (!half_missing(h) && int_text_length(h) - 2 > w / 2)
                    w = 2 * (int_text_length(h) - 2);
        } else if (int_text_length(values[i]) - 6 > w) {
            w = int_text_length(values[i]) - 6;
        }
    }
    for (int i = from - from % 10; i < from; ++i) values[i] = TABLE_EMPTY;
    print_message(tabletitle);
    grid g{to < 10 ? to : 10, w, linux_trees == 0};
    grid_header(g);
    std::string cell;
    grid_body(g, from, to, [&](int i) -> const char* {
        int32_t v = values[i];
        if (dbl && low_half(v) >= 0) {
            cell = std::string(" ") + int_to_str_width(w / 2 + 2, low_half(v)) + "-" +
                   int_to_str_width(-(w / 2 + 2), high_half(v));
        } else if (!dbl && v >= 0) {
            cell = int_to_str_width(6 + w, v);
        } else {
            cell = blanks(w / 2) + grid_mark(v, dbl) + blanks(w - w / 2);
        }
        return cell.c_str();
    });
    return 1;
}

int print_int_table_full(int from, int to, int32_t* values) {
    if (save_tablevals_to_cscript || write_tables_to_arrays)
        return print_int_table(from, to, values);
    table_call_guard guard(true);
    bool dbl = print_double_table != 0;
    layout t{7, 10, false, label_kind::numbers};
    if (istaxtable && usetaxnames && taxname)
        t = {14, 5, true, label_kind::taxa};
    else if (ischartable && charnames && use_charnames)
        t = {14, 5, true, label_kind::characters};
    else if (dbl)
        t = {14, 5, false, label_kind::numbers};
    auto shown = [&](int i) {
        int32_t v = values[i];
        if (dbl && half_missing(low_half(v))) return false;
        return v >= 0 || shown_mark(v);
    };
    std::string cell;
    auto text = [&](int i) -> const char* {
        cell = int_to_str_width(t.names ? -14 : 7, values[i]);
        return cell.c_str();
    };
    auto value_line = [&](int first, int last) {
        if (!dbl) {
            single_value_line(
                t, first, last, [&](int i) { return values[i]; }, text);
            return;
        }
        print_strings(" \n");
        for (int i = first; i <= last; ++i) {
            int32_t v = values[i];
            if (!shown(i)) continue;
            if (low_half(v) >= 0)
                print_strings(int_to_str_width(6, low_half(v)), "-",
                              int_to_str_width(-7, high_half(v)));
            else if (v == TABLE_X)
                print_strings(blanks(14));
            else
                print_strings(blanks(5), v == TABLE_YES ? "Y" : "N", blanks(8));
        }
        print_strings(" \n");
        print_strings(" \n");
    };
    optional_body(t, from, to, shown, value_line, dbl);
    return 1;
}

// ---- Fractions.

namespace {

// Decimals of one value in a character table when implied weighting is off (else
// table_precision). A value given 0 decimals prints as a whole number. The compact grid gives
// 3 decimals to every character of a data set without continuous characters, the optional
// table whole numbers.
int character_decimals(int i, bool compact) {
    if (!ischartable || dovodu || !charcodes || i >= nc) return table_precision;
    bool landmark = charcodes[i].type == LANDMARK_TYPE;
    if (compact) {
        if (landmark) return table_precision;
        return i < num_continuous_chars || num_continuous_chars == 0 ? 3 : 0;
    }
    if (i < num_continuous_chars) return 3;
    return landmark ? table_precision : 0;
}

} // namespace

int print_float_table(int from, int to, double* values) {
    table_call_guard guard(false);
    if (hand_over_doubles(from, to, values)) return 1;
    int longest = 0;
    for (int i = from; i < to; ++i) {
        if (values[i] < 0) continue;
        int len = static_cast<int>(std::strlen(float_to_str(0, table_precision, values[i])));
        if (len > longest) longest = len;
        reset_number_pool();
    }
    int content = longest <= 5 ? 6 : longest + 1;
    int w = content - 6;
    for (int i = from - from % 10; i < from; ++i) values[i] = TABLE_EMPTY;
    print_message(tabletitle);
    grid g{to < 10 ? to : 10, w, linux_trees == 0};
    grid_header(g);
    std::string cell;
    grid_body(g, from, to, [&](int i) -> const char* {
        double x = values[i];
        if (x < 0)
            cell = grid_mark(static_cast<int32_t>(x), false) + blanks(w);
        else
            cell = float_to_str(content, character_decimals(i, true), x);
        return cell.c_str();
    });
    return 1;
}

int print_float_table_full(int from, int to, double* values) {
    table_call_guard guard(false);
    if (hand_over_doubles(from, to, values)) return 1;
    layout t = table_precision < 4 ? layout{7, 10, false, label_kind::numbers}
                                   : layout{14, 5, false, label_kind::numbers};
    bool char_names = charnames && use_charnames;
    if (istaxtable && datatag && usetaxnames && taxname) {
        t = {14, 5, true, label_kind::taxa};
        islandtable = -1;
    } else if (islandtable >= 0 && islandtable < nc && char_names && statenames &&
               (statenames[islandtable] || !ischartable)) {
        t = {14, 5, true, label_kind::states};
    } else if (ischartable && char_names) {
        t = {14, 5, true, label_kind::characters};
    }
    auto shown = [&](int i) {
        return values[i] >= 0 || shown_mark(static_cast<int32_t>(values[i]));
    };
    std::string cell;
    auto text = [&](int i) -> const char* {
        cell = float_to_str(t.names ? -t.width : t.width, character_decimals(i, false), values[i]);
        return cell.c_str();
    };
    auto value_line = [&](int first, int last) {
        single_value_line(
            t, first, last, [&](int i) { return values[i]; }, text);
    };
    optional_body(t, from, to, shown, value_line, false);
    if (islandtable >= 0 && use_charnames) islandtable = -1;
    return 1;
}

// ---- The command.

// tables [=|-] ;   tables /N ;   tables / ;
void cmd_tables() {
    no_time_report();
    int c = read_nonblank();
    if (c == '/') {
        if (next_is_char(';')) {
            print_formatted("Floating point precision is %i\n", table_precision);
            return;
        }
        int n = read_int_arg();
        if (n > 10) error_printf("Can't set precision to %i (maximum is 10)", n);
        if (n < 0) n = 0;
        table_precision = n;
        make_precision_format(dovodu ? n : 0);
        return;
    }
    bool full = printable == print_int_table_full;
    if (c == '=')
        full = true;
    else if (c == '-')
        full = false;
    else
        ungtch();
    printable = full ? print_int_table_full : print_int_table;
    printable_floats = full ? print_float_table_full : print_float_table;
    if (report_status) print_message("Optional tables", full ? "is ON" : "is OFF");
}

} // namespace zem
