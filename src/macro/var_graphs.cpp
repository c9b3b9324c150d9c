// The graph forms of "var": the page of SVG graph cells ("var \", "var !"), X-Y graphs of user
// arrays ("var +", always also printed as a character plot), and what they share with the
// X-Y-Z graphs of var_graphs3d: user lines, text inserts, axis limits and per-point arrays.
#include "macro/var_graphs.h"
#include "display/display.h"
#include "display/svg_graphs.h"
#include "display/svg_output.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "macro/array_ops.h"
#include "macro/macro.h"
#include "macro/macro_expr.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

void svg_point_values(int xcell, int ycell, int zcell, int i, double* x, double* y, double* z) {
    *x = cell_value(xcell + i);
    *y = cell_value(ycell + i);
    *z = cell_value(zcell + i);
}

int svg_pen_colour(int i, int* r, int* g, int* b) {
    // The low 24 bits hold red, green and blue, from high to low. The byte above them is the
    // symbol plus 1, with 0 for the symbol of the whole graph: 50266112 (hex 02FF0000) is symbol 1
    // in pure red.
    int32_t v = low_32_bits(cell_value(indpenRGB + i));
    *r = (v >> 16) & 255;
    *g = (v >> 8) & 255;
    *b = v & 255;
    int n = (v >> 24) & 255;
    return n ? n - 1 : svg_usesquares;
}

int svg_pen_size(int i) { return low_32_bits(cell_value(indpensiz + i)); }

void read_point_array(int* cell, int n) {
    // The caller has consumed the "<". An array longer than n is accepted, and *cell is written
    // only after the closing ">" has been found.
    user_array_ref r = read_user_array_ref(false);
    if (r.dims_left != 1) error_exit("X-Y data for graphs must be one-dimensional arrays");
    if (array_ref_extent(r, 0) < n)
        error_exit("Array for size/color must have at least", int_to_str(n), "values");
    if (read_nonblank() != '>') error_exit("Array must be given as \"<array>\"");
    *cell = r.first;
}

// One colour channel of a user line or text insert: an integer (within a "$" expansion, -1
// stands for 255), taken modulo 256.
static int graph_colour_channel() {
    int v = read_macro_integer();
    if (is_for_dollars && v == -1) v = 255;
    // The remainder of a negative number is negative in C++, so 256 is added and the remainder
    // taken again: 300 gives 44 and -10 gives 246.
    return ((v % 256) + 256) % 256;
}

static int graph_colour_code() {
    // Separate statements fix the reading order, which the operands of a single sum would not. Red
    // lands in the low byte, the reverse of what svg_pen_colour takes apart: pure red is 255 here
    // and 16711680 there.
    int r = graph_colour_channel();
    int g = graph_colour_channel();
    int b = graph_colour_channel();
    return r + 256 * g + 65536 * b;
}

void read_graph_modifiers(graph_read_rec& g, bool three_d) {
    // Cleared before the axes are read, because read_axis_limits only adds bits to it.
    SVG_skip_auto_legends = 0;
    int c = peek_nonblank();
    if (c == '+') {
        gtch();
        g.background = 1;
    } else if (c == '-') {
        gtch();
        g.lines_only = true;
        // In this form var_graph_xy returns before the character plot, so without a file there
        // would be nothing to show.
        if (!have_svg_file)
            error_exit("Plotting just user lines is allowed only with an SVG file open");
    } else if (c == '*') {
        gtch();
        if (read_nonblank() != '(')
            error_exit("The \"+*\" option must be followed by RGB codes (in parentheses)");
        int rgb = graph_colour_code();
        if (read_nonblank() != ')')
            error_exit(three_d ? "Floor color must end with with ')'"
                               : "Color of background must end with with ')'");
        g.background = 2;
        graph_usercolor_background = rgb;
    }
    if (macprotmod < 2) error_exit("Graphs require protection mode 2");
}

void read_graph_lines_and_texts(bool three_d) {
    // Both counts start anew for each graph. They rise only when an entry has been read to its
    // end, so an error halfway leaves the unfinished entry uncounted.
    num_graph_userlines = num_graph_usertext = 0;
    for (;;) {
        int c = peek_nonblank();
        if (c == '/') {
            gtch();
            if (num_graph_userlines == MAX_GRAPH_USERLINES)
                error_exit("Cannot define more than 15 lines");
            int n = num_graph_userlines;
            graph_userlines_from_x[n] = read_macro_value();
            graph_userlines_from_y[n] = read_macro_value();
            // A flat graph has no z in its input. The slot is still set, so that no value of an
            // earlier X-Y-Z graph remains in it.
            graph_userlines_from_z[n] = three_d ? read_macro_value() : 0;
            graph_userlines_to_x[n] = read_macro_value();
            graph_userlines_to_y[n] = read_macro_value();
            graph_userlines_to_z[n] = three_d ? read_macro_value() : 0;
            graph_userlines_RGB[n] = 0;
            // 0.0 stays for a line without a colour code; a code without a thickness gives 1.0.
            graph_userlines_width[n] = 0.0;
            if (peek_nonblank() == '(') {
                gtch();
                graph_userlines_width[n] = 1.0;
                graph_userlines_RGB[n] = graph_colour_code();
                if (peek_nonblank() != ')') graph_userlines_width[n] = read_macro_value();
                if (read_nonblank() != ')')
                    error_exit("Color/thickness code must end with with ')'");
            }
            ++num_graph_userlines;
        } else if (c == '\\') {
            gtch();
            if (num_graph_usertext == MAX_GRAPH_USERTEXT)
                error_printf("Cannot define more than %i text inserts", MAX_GRAPH_USERTEXT);
            graph_usertext_rec& t = graph_usertext[num_graph_usertext];
            t.x = read_macro_value();
            t.y = read_macro_value();
            t.z = three_d ? read_macro_value() : 0;
            t.angle = 0;
            t.stroke = 1.0;
            t.colour = 0;
            if (peek_nonblank() == '(') {
                gtch();
                t.colour = graph_colour_code();
                if (peek_nonblank() != ')') t.stroke = read_macro_value();
                if (peek_nonblank() != ')') {
                    bool negative = peek_nonblank() == '-';
                    if (negative) gtch();
                    t.angle = read_macro_value();
                    if (negative) t.angle = -t.angle;
                }
                if (read_nonblank() != ')')
                    error_exit("Code for color/stroke/angle must end with with ')'");
            }
            peek_nonblank();
            std::string text;
            // The ";" ends this text and not the command: the outer loop goes on with a further
            // line or text, or leaves what follows to the caller.
            for (int d = gtch(); d != ';' && d != EOF && d != 0; d = gtch()) {
                if (text.size() == 5000) error_exit("Text insert too long (max. 5000 characters)");
                text += static_cast<char>(d);
            }
            // The record keeps a bare pointer, while the string is gone at the end of this block,
            // so the text is copied into the arena with its closing zero.
            char* copy = ram_low_array<char>(text.size() + 1);
            std::memcpy(copy, text.c_str(), text.size() + 1);
            t.text = copy;
            ++num_graph_usertext;
        } else {
            return;
        }
    }
}

bool read_axis_limits(int skip_bit, axis_limits_rec& a, double* division, int32_t* subdivision) {
    // Without a "[" nothing is written, so callers preset the division and subdivision. The form
    // is "[! min max / division subdivision]", where the "!", the part from the slash on and the
    // subdivision can be left out.
    if (peek_nonblank() != '[') return false;
    gtch();
    if (peek_nonblank() == '!') {
        gtch();
        SVG_skip_auto_legends |= skip_bit;
    }
    a.min = read_macro_value();
    a.max = read_macro_value();
    a.given = true;
    if (peek_nonblank() == '/') {
        gtch();
        *division = read_macro_value();
        if (std::isdigit(peek_nonblank())) *subdivision = read_macro_integer();
    }
    if (read_nonblank() != ']') error_exit("Expected closing bracket");
    // Ticks run from 0 to each end of the range (lines of a box from its low end to its high).
    if (*division > 0)
        check_mark_count(std::max(a.max, 0.0) - std::min(a.min, 0.0) + std::fabs(a.max - a.min),
                         *division);
    return true;
}

// The opening sign picks the symbol by its place in opens: "(" is 0, "[" 1, "{" 2 and "/" 3.
// Inside stands either an array with a colour for each point or three numbers. If none of the four
// comes next, the result is -1 and the colours stay as they were.
int read_symbol_and_colour(int* red, int* green, int* blue, int32_t* colour_array, int n) {
    static const char opens[] = "([{/", closes[] = ")]}/";
    static const char* const messages[] = {"Expected closing parenthesis for RGB color",
                                           "Expected closing brackets for RGB color",
                                           "Expected closing braces for RGB color",
                                           "Expected closing slash for RGB color"};
    int c = peek_nonblank();
    // strchr also finds the zero that ends its string, so a character 0 would give symbol 4, past
    // the end of messages.
    const char* at = c ? std::strchr(opens, c) : nullptr;
    if (!at) return -1;
    int symbol = static_cast<int>(at - opens);
    gtch();
    if (peek_nonblank() == '<') {
        gtch();
        read_point_array(colour_array, n);
    } else {
        int* rgb[3] = {red, green, blue};
        for (int* p : rgb) {
            int v = read_macro_integer();
            *p = v < 0 ? 0 : v;
        }
    }
    if (read_nonblank() != closes[symbol]) error_exit(messages[symbol]);
    return symbol;
}

// ---------------------------------------------------------------------------------------
// The page

// var \ W H [/S] [x C [x R]]
void var_page_settings() {
    gtch();
    if (have_svg_file) error_exit("Cannot change dimensions with an open SVG file");
    int W = integral_value(read_macro_value());
    int H = integral_value(read_macro_value());
    if (W < 1 || H < 1) error_exit("Var\\ must be followed by width and height of SVG graph");
    // A separator that is not given keeps its present size, while columns and rows go back to 1.
    int S = svg_graphsep, cols = 1, rows = 1;
    if (peek_nonblank() == '/') {
        gtch();
        S = integral_value(read_macro_value());
        if (S < 1) error_exit("Size of separators must be >= 1");
    }
    if (std::tolower(peek_nonblank()) == 'x') {
        gtch();
        cols = integral_value(read_macro_value());
        if (cols < 1) error_exit("Number of SVG columns must be >= 1");
        if (std::tolower(peek_nonblank()) == 'x') {
            gtch();
            rows = integral_value(read_macro_value());
            if (rows < 1) error_exit("Number of SVG rows must be >= 1");
        }
    }
    // The page and every position on it are counted in ints.
    constexpr double most = 1e9;
    // Reckoned in doubles, as ints could overflow before the test. Cells of 400x300 with
    // separators of 10, in two columns and one row, give 860 x 330. The bound of 1e9 leaves an int
    // room for the padding that open_graph_page adds.
    double page_w = (W + 2.0 * S) * cols + 2.0 * S, page_h = (H + 2.0 * S) * rows + S;
    if (page_w > most || page_h > most)
        error_printf("SVG page too large (%.0f x %.0f; max. %.0f each way)", page_w, page_h, most);
    // The settings change together after the last check, so a command that fails leaves the old
    // layout in force.
    svg_plot_width = W;
    svg_plot_height = H;
    svg_graphsep = S;
    svg_num_columns = cols;
    svg_num_rows = rows;
}

namespace {

// A number of columns or rows to shift by, with its sign.
int read_cell_shift(const char* missing) {
    // A negative result of read_int_arg means that no number was found, so the sign has to be read
    // apart from it.
    bool negative = peek_nonblank() == '-';
    if (negative) gtch();
    int n = read_int_arg();
    if (n < 0) error_exit(missing);
    return negative ? -n : n;
}

void shift_current_cell(int by, int32_t* at, int32_t count, const char* beyond, const char* before) {
    // Positions run from 0 to count - 1 and *at changes only after both tests. The messages are
    // format strings that must match their arguments: the shift, the count and the position in
    // beyond, the steps back and the position in before.
    long long to = static_cast<long long>(*at) + by;
    if (to >= count) error_printf(beyond, by, count, *at);
    if (to < 0) error_printf(before, -by, *at);
    *at += by;
}

// Every character up to the ";" (consumed), from the first non-blank one.
std::string read_graph_title() {
    peek_nonblank();
    std::string text;
    for (int c = gtch(); c != ';' && c != EOF && c != 0; c = gtch()) text += static_cast<char>(c);
    return text;
}

void open_graph_page() {
    if (!read_word()) error_exit("File name expected after \"!\"");
    // Copied because cmdname is a shared buffer that later reading can overwrite, and the name is
    // needed again for the report at the end.
    std::string name = cmdname;
    if (!svg_open_document(svg_graph_doc, name.c_str()))
        error_exit("Can't open", name, "for saving SVG plot");
    have_svg_file = 1;
    svg_at_column = svg_at_row = 0;
    int W = svg_plot_width, H = svg_plot_height, S = svg_graphsep;
    std::string title = read_graph_title();
    // The page keeps room for what is written outside the cells: the range labels left of
    // and below them (in the label font in force now), the titles of the first row just
    // above it, and the page title in a band of its own. Narrow separators leave too little
    // of it: the cells then move right and down and the page grows.
    int F = SVG_mainfonsiz > 0 ? static_cast<int>(std::ceil(std::min(SVG_mainfonsiz, 1e6))) : 0;
    // With a font of 16 and separators of 10, the left pad is 32 - 25 = 7, the bottom pad 36 - 20
    // = 16 and the top pad 24, or 64 with a page title. With separators of 34 only the 40 for a
    // title remain.
    int pad_left = std::max(0, F + 16 - (S + 15)), pad_bottom = std::max(0, F + 20 - 2 * S);
    int pad_top = std::max(0, 34 - S) + (title.empty() ? 0 : 40);
    svg_write_head(svg_graph_doc, (W + 2 * S) * svg_num_columns + 2 * S + pad_left,
                   (H + 2 * S) * svg_num_rows + S + pad_top + pad_bottom);
    // Padding at the bottom just makes the page higher and needs no shift. The stroke width of 2
    // and the font size of 26 have to stay the same in both branches.
    if (pad_left || pad_top)
        std::fprintf(svg_graph_doc.fp,
                     "<g stroke-width=\"2\" stroke=\"black\" font-family=\"Verdana\" "
                     "font-size=\"26\" transform=\"translate(%i,%i)\">\n",
                     pad_left, pad_top);
    else
        svg_write_group(svg_graph_doc.fp, 2, 26, false, -1);
    // The title lies inside the shifted group, so the pads are subtracted again to put it at 20,
    // 30 of the page.
    if (!title.empty())
        std::fprintf(svg_graph_doc.fp, "<text x=\"%i\" y=\"%i\" stroke-width=\"2\">%s</text>\n",
                     20 - pad_left, 30 - pad_top, svg_escape(title.c_str()).c_str());
    char text[CMDNAME_SIZE + 40];
    std::snprintf(text, sizeof text, "Saving plots as SVG to file %s\n", name.c_str());
    print_strings(text);
}

// The "!" options: fonts, line thickness, titles, the current cell, and the file.
void graph_page_options() {
    int c = peek_nonblank();
    // Each marked option returns from its own case. What remains concerns the file: an open one is
    // closed first, then a ";" ends the command, and anything else is taken as the name of a new
    // page.
    switch (c) {
    case ':': {
        gtch();
        double s = read_float_arg();
        if (s < 0) error_exit("Give font size (0-n)");
        SVG_mainfonsiz = s;
        return;
    }
    case '>': {
        gtch();
        double s = read_float_arg();
        if (s < 0) error_exit("Give font size (0-n)");
        SVG_legfonsiz = s;
        double* shifts[2] = {&SVG_leg_xshif, &SVG_leg_yshif};
        for (double* p : shifts) {
            // The shifts are optional, x before y. The loop ends at the first thing that is no
            // number, so a single value leaves the y shift unchanged.
            int d = peek_nonblank();
            if (!std::isdigit(d) && d != '-') break;
            if (d == '-') gtch();
            double v = read_float_arg();
            *p = d == '-' ? -v : v;
        }
        return;
    }
    case '*': {
        gtch();
        double t = read_float_arg();
        if (t < 0) error_exit("Expected line-thickness for SVG graphs");
        svg_user_line_thickness = t;
        return;
    }
    case '!': {
        gtch();
        if (!have_svg_file)
            error_exit("Use \"!!\" to add legends to open SVG files (none open)");
        if (peek_nonblank() == '+') {
            gtch();
            read_macro_value();
        }
        std::string title = read_graph_title();
        if (title.empty()) return;
        // For cells 400 wide with separators of 10, the title of the second column starts at x =
        // 420 + 10 + 20 = 450. In the first row y is 10 - 8 = 2, which is why open_graph_page pads
        // the top when separators are narrow.
        int W = svg_plot_width, H = svg_plot_height, S = svg_graphsep;
        // just above the cell, clear of the page title
        std::fprintf(svg_graph_doc.fp, "<text x=\"%.1f\" y=\"%i.0\" stroke-width=\"2\">%s</text>\n",
                     svg_at_column * (W + 2 * S) + S + 20.0, (H + 2 * S) * svg_at_row + S - 8,
                     svg_escape(title.c_str()).c_str());
        return;
    }
    case '=': {
        gtch();
        int col = read_int_arg();
        if (col < 0) error_exit("Number of column expected");
        // Columns and rows count from 0, so the count itself is already out of range. Without a
        // comma the row stays as it is.
        if (col >= svg_num_columns)
            error_printf("Can't position at column %i (max. set to %i)", col, svg_num_columns);
        svg_at_column = col;
        if (peek_nonblank() == ',') {
            gtch();
            int row = read_int_arg();
            if (row < 0) error_exit("Number of row expected");
            if (row >= svg_num_rows)
                error_printf("Can't position at row %i (max. set to %i)", row, svg_num_rows);
            svg_at_row = row;
        }
        return;
    }
    case '+': {
        gtch();
        int by = read_cell_shift("Number of columns to shift expected");
        shift_current_cell(by, &svg_at_column, svg_num_columns,
                           "Can't shift %i columns (max. set to %i, now at %i)",
                           "Can't shift %i columns left (now at %i)");
        if (peek_nonblank() == ',') {
            gtch();
            by = read_cell_shift("Number of rows to shift expected");
            shift_current_cell(by, &svg_at_row, svg_num_rows,
                               "Can't shift %i rows (max. set to %i, now at %i)",
                               "Can't shift %i rows up (now at %i)");
        }
        return;
    }
    default:
        break;
    }
    if (have_svg_file) svg_close();
    if (c == ';') return;
    open_graph_page();
}

// The character plot of the points (xs, ys), W columns by H rows.
// The character plot holds a cell per column and row and prints a line per row. Its lines,
// the last one with three numbers of up to 63 characters and blanks up to the width, must fit
// in an output line; the product of two larger sides would also ask for more memory than any
// screen plot needs.
constexpr int MAX_PLOT_SIDE = OUTLINE_SIZE - 248;

void print_character_plot(const std::vector<double>& xs, const std::vector<double>& ys, int W, int H,
                          double minx, double maxx, double miny, double maxy) {
    // Column c runs from minx + c * dx up to the start of the next one, and the last begins at
    // maxx: 11 columns over 0 to 10 give dx = 1, and 10 lands in column 10. A side of 1 would
    // divide by zero and gets a step of 0.
    double dx = W > 1 ? (maxx - minx) / (W - 1) : 0, dy = H > 1 ? (maxy - miny) / (H - 1) : 0;
    // A plot 1 wide (or 1 high) has one column (row) that holds the whole range.
    auto in_column = [&](int c, double x) {
        if (W == 1) return minx <= x && x <= maxx;
        double lo = minx + c * dx, hi = minx + (c + 1) * dx;
        // The first column takes in its upper edge as well. When the x values are all equal, dx is
        // 0 and a half-open column would hold nothing.
        return lo <= x && (x < hi || ((c == 0 || c == W - 1) && x <= hi));
    };
    auto in_row = [&](int k, double y) {
        if (H == 1) return miny <= y && y <= maxy;
        double lo = maxy - (k + 1) * dy, hi = maxy - k * dy;
        return lo <= y && (y < hi || (k == 0 && y <= hi));
    };
    std::vector<unsigned char> marked(static_cast<size_t>(W) * static_cast<size_t>(H), 0);
    for (size_t i = 0; i < xs.size(); ++i) {
        int col = -1, row = -1;
        for (int c = 0; c < W && col < 0; ++c)
            if (in_column(c, xs[i])) col = c;
        for (int k = 0; k < H && row < 0; ++k)
            if (in_row(k, ys[i])) row = k;
        // A point that matched no column or no row, as one beyond the given x limits does, is not
        // drawn.
        if (col >= 0 && row >= 0) marked[static_cast<size_t>(row) * W + col] = 1;
    }
    // The outermost columns and rows get no zero line, being next to the frame. For -5 to 5 in 11
    // columns dx is 1 and zero_col is 5; a range without 0 leaves -1, which matches no column.
    int zero_col = -1, zero_row = -1;
    for (int c = 1; c < W - 1 && zero_col < 0; ++c)
        if (minx + c * dx <= 0 && 0 < minx + (c + 1) * dx) zero_col = c;
    for (int k = 1; k < H - 2 && zero_row < 0; ++k)
        if (maxy - (k + 1) * dy <= 0 && 0 < maxy - k * dy) zero_row = k;
    bool box = !linux_trees;
    auto number = [](double v) {
        char text[64];
        std::snprintf(text, sizeof text, float_format, v);
        return std::string(text);
    };
    std::string out = "\n" + number(maxy) + "\n";
    if (box) {
        out += " \xDA";
        for (int c = 0; c < W; ++c) out += c == zero_col ? "\xC2" : "\xC4";
        out += "\xBF\n";
    } else {
        out += std::string(static_cast<size_t>(W) + 1, '-') + "\n";
    }
    for (int k = 0; k < H; ++k) {
        bool zr = k == zero_row;
        out += box ? (zr ? "0\xC3" : " \xB3") : "|";
        for (int c = 0; c < W; ++c) {
            // A point hides an axis. The zero column is tested before the zero row, so that their
            // crossing gets a sign of its own.
            if (marked[static_cast<size_t>(k) * W + c])
                out += 'x';
            else if (c == zero_col)
                out += zr ? (box ? "\xC5" : "+") : (box ? "\xB3" : "|");
            else if (zr)
                out += box ? "\xC4" : "-";
            else
                out += ' ';
        }
        out += box ? (zr ? "\xB4\n" : "\xB3\n") : "|\n";
    }
    if (box) {
        out += " \xC0";
        for (int c = 0; c < W; ++c) out += c == zero_col ? "\xC1" : "\xC4";
        out += "\xD9\n";
    } else {
        out += std::string(static_cast<size_t>(W) + 1, '-') + "\n";
    }
    std::string last = "Y=" + number(miny) + ", X=" + number(minx);
    int blanks = 0;
    // Puts a "0" under the zero column unless the text already reaches that far. Plot lines start
    // with two characters, so column 20 sits at index 22; padding to 21 characters and adding " 0"
    // puts the zero there too.
    if (box && zero_col >= 0 && static_cast<int>(last.size()) < zero_col + 1) {
        while (static_cast<int>(last.size()) < zero_col + 1) {
            last += ' ';
            ++blanks;
        }
        last += " 0";
        ++blanks;
    }
    // The blanks spent on the "0" count towards this padding, so that they do not push maxx
    // further to the right.
    for (int want = W - (2 * macfloat_precision + 15); blanks < want; ++blanks) last += ' ';
    out += last + " " + number(maxx) + "\n";
    // A line at a time: the output path takes at most an output line per call.
    for (size_t at = 0; at < out.size();) {
        // The text ends in a newline, so the search always finds one.
        const size_t end = out.find('\n', at);
        print_strings(out.substr(at, end - at + 1).c_str());
        at = end + 1;
    }
}

}  // namespace

// var + ...;  and  var ! ...;
void var_graph_xy() {
    // cmd_var has just peeked at the mark, so it is consumed here.
    if (gtch() == '!') {
        graph_page_options();
        return;
    }
    graph_read_rec g;
    read_graph_modifiers(g, false);
    read_graph_lines_and_texts(false);
    if (g.lines_only && !num_graph_userlines && !num_graph_usertext)
        error_exit("The '-' option indicates plotting only user lines or text inserts,\nbut no "
                   "user lines or text were defined!");
    int W = read_int_arg();
    if (W < 1 || W > MAX_PLOT_SIDE) error_exit("Expected width (X)...");
    // Reset first, because read_axis_limits stores a division only if one is given; that of an
    // earlier graph would otherwise stay in force.
    xdivisionis = ydivisionis = 0.0;
    xsubdivisionis = ysubdivisionis = 0;
    axis_limits_rec ax, ay;
    read_axis_limits(1, ax, &xdivisionis, &xsubdivisionis);
    int H = read_int_arg();
    if (H < 1 || H > MAX_PLOT_SIDE) error_exit("Expected height (Y)...");
    read_axis_limits(2, ay, &ydivisionis, &ysubdivisionis);
    if (g.lines_only) {
        // This form reads no arrays, so there are no points to take a range from.
        if (!ax.given || !ay.given)
            error_exit("For plotting lines only, you need to indicate graph min/max explicitly "
                       "(with [])");
        svgdojustone = 0;
        svgsmlx = ax.min;
        svglrgx = ax.max;
        svgsmly = ay.min;
        svglrgy = ay.max;
        svg_graph_xy_frame(svg_graph_doc.fp);
        return;
    }
    if (peek_nonblank() == ';') return;
    int xs, ys, n;
    read_xy_arrays(&xs, &ys, &n);
    // -1 stands for no such array and clears what an earlier graph has set.
    indpensiz = indpenRGB = -1;
    int size = 5;
    if (peek_nonblank() != ';') {
        if (peek_nonblank() == '<') {
            gtch();
            read_point_array(&indpensiz, n);
        } else {
            size = read_macro_integer();
        }
        // The colour starts from the present plotter colour and is stored back along with the
        // symbol, so a choice stays in force for later graphs that give none.
        int red = plottercolorR, green = plottercolorG, blue = plottercolorB;
        int symbol = read_symbol_and_colour(&red, &green, &blue, &indpenRGB, n);
        if (symbol >= 0) {
            svg_usesquares = symbol;
            plottercolorR = red;
            plottercolorG = green;
            plottercolorB = blue;
        }
    }
    bool one = ys < 0;
    std::vector<double> px(static_cast<size_t>(n)), py(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) plot_xy_values(xs, ys, i, one, &px[i], &py[i]);
    // a point with a value that is no finite number is left out of the ranges and both plots
    // (the SVG graph skips it too); the rest are drawn
    int not_finite = 0;
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(px[i]) || !std::isfinite(py[i])) ++not_finite;
    if (not_finite) {
        std::vector<double> fx, fy;
        for (int i = 0; i < n; ++i)
            if (std::isfinite(px[i]) && std::isfinite(py[i])) fx.push_back(px[i]), fy.push_back(py[i]);
        px.swap(fx);
        py.swap(fy);
        char text[120];
        std::snprintf(text, sizeof text, "%i point%s with a value that is not finite left out", not_finite,
                      not_finite == 1 ? "" : "s");
        warn_user(text);
    }
    double minx = 2e7, maxx = -2e7, miny = 2e7, maxy = -2e7;
    for (size_t i = 0; i < px.size(); ++i) {
        bool x_in = !ax.given || (ax.min <= px[i] && px[i] <= ax.max);
        bool y_in = !ay.given || (ay.min <= py[i] && py[i] <= ay.max);
        // With limits on one axis alone, a point outside them must not stretch the free axis:
        // under x limits of 0 to 5, a point at x = 9 and y = 100 does not count for the y range.
        // Given limits replace the measured ones below.
        if (ax.given && !ay.given && !x_in) continue;
        if (ay.given && !ax.given && !y_in) continue;
        if (px[i] < minx) minx = px[i];
        if (px[i] > maxx) maxx = px[i];
        if (py[i] < miny) miny = py[i];
        if (py[i] > maxy) maxy = py[i];
    }
    if (ax.given) {
        minx = ax.min;
        maxx = ax.max;
    }
    if (ay.given) {
        miny = ay.min;
        maxy = ay.max;
    }
    if (have_svg_file) {
        // The SVG graph takes its input from these shared variables, so they are set before the
        // call. It gets the first cells and the count of the full arrays, not the filtered px and
        // py that the character plot uses.
        svgx = xs;
        svgy = ys;
        svgdojustone = one ? 1 : 0;
        svgsmlx = minx;
        svglrgx = maxx;
        svgsmly = miny;
        svglrgy = maxy;
        svgpensize = size;
        svgmindi = n;
        svgback_color = g.background;
        svg_graph_xy(svg_graph_doc.fp, g.background);
    }
    print_character_plot(px, py, W, H, minx, maxx, miny, maxy);
}

}  // namespace zem
