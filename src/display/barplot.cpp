// The macro command "barplot": bar plots and heat maps of user arrays written into an SVG file
// that stays open between calls. The plot's layout and position live in barplot_state; the
// file is the bar-plot document of svg_output. Outside text (titles, legends) is escaped.
#include "display/display.h"
#include "display/svg_output.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "macro/macro.h"
#include "macro/macro_cmds.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include "trees/newick_write.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

// Scale marks, range labels and the ticks of graphs are listed one by one: a step so small
// against its span would list them without end (or until a step no longer moves the value),
// so it is refused.
constexpr double max_scale_marks = 100000;
// Shared by the count test and by the loops that list marks. Those loops rely on error_exit not
// returning, since otherwise they would go on with a value that does not advance.
void scale_step_too_small() {
    error_exit("Step too small: more than 100000 marks (use a larger step)");
}
// The negated comparison also refuses a NaN quotient, which a plain "greater than" would let
// through. A span of 100 with a step of 0.0005 gives 200000 marks and is refused.
void check_mark_count(double span, double step) {
    if (!(span / step <= max_scale_marks)) scale_step_too_small();
}

namespace {

// Lengths are in SVG units. A slot is col_width + col_sep wide: the defaults 25 + 225 make 250,
// half of the 500 of the frame, for 2 columns. A value of -1 in usmax or upcolor means "not set",
// and at_flag is nonzero while a position given with "at" waits to be used.
struct barplot_state_rec {
    char barfilename[160] = "";
    int numcols = 2;
    float frame_width = 500, frame_height = 300;
    int background[3] = {230, 230, 230};
    float main_font = 20, scale_font = 20;
    int italics = 0;
    float left_margin = 75, open_left_margin = 75, extray = 0;
    float col_width = 25, col_sep = 225;
    int tiled_cols = 1, tiled_rows = 1, graph_col = 0, graph_row = 0;
    float off_x = 0, off_y = 0;
    int next_col = 0, legend_col = 0;
    float legend_ymove = 0, yaxis_shift = 0;
    float usmax = -1, usmin = 0;
    float at_flag = 0, at_x = 0, at_y = 0;
    int upcolor[3] = {-1, -1, -1};
};
// One state serves every call of the command, so options such as usmax, the fonts and the next
// free slot carry over from one call to the next.
barplot_state_rec bp;

// Null while no bar-plot document is open; cmd_barplot tests this before it runs anything but
// "open".
std::FILE* bar_fp() { return svg_barplot_doc.fp; }

[[noreturn]] void value_needed_error(const char* what) {
    error_exit("Syntax error: value needed for", what);
}

// A number that may not be negative.
double barplot_value(const char* what) {
    // Zero passes, so callers for which 0 is meaningless (a step, a number of columns) test for it
    // themselves.
    double v = read_macro_value();
    if (v < 0) value_needed_error(what);
    return v;
}


// As with barplot_value, 0 is accepted here and left to the caller to refuse.
int barplot_integer(const char* what) {
    int v = read_macro_integer();
    if (v < 0) value_needed_error(what);
    return v;
}

// Option words are tried as prefixes, in table order.
int barplot_option(const char* word, const char* const* names, int n) {
    // The result is the position in names and is used directly as a case number, so a table and
    // its switch must be changed together. A word that matches nothing gives a negative number.
    return find_option_in_table(word, names, n);
}

// A variable's name as typed: letters, digits and "_", its case kept.
std::string read_barplot_variable_name() {
    // An empty result means that the next character cannot start a name. The character that ends
    // the name is put back for the next reader.
    std::string name;
    int c = read_nonblank();
    while (std::isalnum(c) || c == '_') {
        name += static_cast<char>(c);
        c = gtch();
    }
    ungtch();
    return name;
}

int find_user_variable(const std::string& name) {
    // Outside macros no lookup is made and any name is reported as unrecognized.
    int v = domacros ? lookup_variable_name(name) : -1;
    if (v < 0) error_exit("Unrecognized variable name:", name);
    return v;
}

// Columns are 25 wide unless that many do not fit, and the separation takes the rest of the slot.
// In a frame of 500, 2 columns get 25 and 225, while 30 columns would need 750 and get 16.7 with
// no separation.
void automatic_column_widths() {
    bp.col_width = bp.numcols * 25 > bp.frame_width ? bp.frame_width / bp.numcols : 25;
    bp.col_sep = bp.frame_width / bp.numcols - bp.col_width;
}

// The y of the frame's lower edge, 350 with the defaults. In SVG y grows downward, so heights of
// bars and divisions are subtracted from it.
float graph_base() { return bp.off_y + 50 + bp.frame_height; }
// Follows left_margin, so a "reset shift" moves whatever is placed from here on, but not the frame
// already drawn.
float graph_left() { return bp.off_x + bp.left_margin; }

// The words left after an option that ends the command, up to the ";" (left for the loop).
void skip_rest_of_barplot_command() {
    // End of input or a zero character also stops the loop, otherwise a command without its ";"
    // would be read forever.
    for (;;) {
        int c = gtch();
        if (c == ';') {
            ungtch();
            return;
        }
        if (c == EOF || c == 0) return;
    }
}

// The decimals that show every value of one scale as the precision of the macro language
// does with its trailing zeros dropped: whole values get none, and the labels of a scale all
// get the same number.
int scale_decimals(const std::vector<double>& values) {
    // With a precision of 6, 0.5 becomes "0.500000" and needs 1 decimal, 0.25 becomes "0.250000"
    // and needs 2, so both are shown with 2, as 0.50 and 0.25.
    int most = 0;
    for (double v : values) {
        char text[400];
        std::snprintf(text, sizeof text, "%.*f", macfloat_precision, v);
        const char* point = std::strchr(text, '.');
        if (!point) continue;
        // point[0] is the decimal point, so point[d] is the d-th decimal and the loop steps back
        // over trailing zeros. It stops at d = 0 for a whole value.
        int d = static_cast<int>(std::strlen(point + 1));
        while (d > 0 && point[d] == '0') --d;
        most = std::max(most, d);
    }
    return most;
}

// Used before values that may be negative. It looks at the next character without consuming it, so
// the value is still complete for the reader that follows.
void expect_digit_or_minus(const char* message) {
    int c = peek_nonblank();
    if (!std::isdigit(c) && c != '-') error_exit(message);
}

// open FILE [nofill|size X Y|color R G B|font N|numcols N|extrax N|extray N|separation N|
//            width N|tiled C[xR]]
void barplot_open() {
    // An open plot is finished properly before the next one starts.
    svg_finish_document(svg_barplot_doc);
    // The name is copied at once because reading the options below refills cmdname.
    if (!read_word()) error_exit("Give name of SVG file to open, and options");
    std::string name = cmdname;
    // 159 characters and the closing zero fill barfilename exactly.
    if (name.size() > 159) error_exit("File name too long (max. 159 characters)");
    // Opening for reading merely tests whether the file exists. When warnings are off, the
    // question is not asked.
    if (warning) {
        if (std::FILE* f = std::fopen(name.c_str(), "r")) {
            std::fclose(f);
            warn_user("File", name, "exists. Overwrite?");
        }
    }
    // A new plot starts from the defaults except for these three. A usmin set earlier therefore
    // still applies, while usmax returns to -1 and must be given again.
    float usmin = bp.usmin, at_x = bp.at_x, at_y = bp.at_y;
    bp = barplot_state_rec{};
    bp.usmin = usmin;
    bp.at_x = at_x;
    bp.at_y = at_y;
    std::snprintf(bp.barfilename, sizeof bp.barfilename, "%s", name.c_str());
    // The options may come in any order, so automatic sizes wait until the frame size and the
    // number of columns are final. These flags keep explicit values from being replaced.
    bool width_given = false, sep_given = false;
    static const char* const names[] = {"nofill", "size",   "color",      "font",  "numcols",
                                        "extrax", "extray", "separation", "width", "tiled"};
    while (read_name()) {
        switch (barplot_option(cmdname, names, 10)) {
        case 0:
            break;
        case 1:
            bp.frame_width = static_cast<float>(barplot_value("graph width"));
            bp.frame_height = static_cast<float>(barplot_value("graph height"));
            break;
        case 2:
            for (int& c : bp.background) c = static_cast<int>(barplot_value("RGB color"));
            break;
        case 3:
            // Sets both sizes; "barplot font scale" can later change the scale labels alone.
            bp.main_font = bp.scale_font = static_cast<float>(barplot_value("fontsize"));
            break;
        case 4:
            bp.numcols = static_cast<int>(barplot_value("number of columns"));
            break;
        case 5:
            // The value is added to the default margin of 75, and a negative one narrows it.
            expect_digit_or_minus("Expected value for \"extrax\" (left margin)");
            bp.left_margin += static_cast<float>(read_macro_value());
            break;
        case 6:
            expect_digit_or_minus("Expected value for \"extray\" (upper margin)");
            bp.extray = static_cast<float>(read_macro_value());
            break;
        case 7:
            bp.col_sep = static_cast<float>(barplot_value("column separation"));
            sep_given = true;
            break;
        case 8:
            bp.col_width = static_cast<float>(barplot_value("column width"));
            width_given = true;
            break;
        case 9:
            bp.tiled_cols = barplot_integer("number of graph columns");
            // "tiled 3x2" gives 3 columns and 2 rows; "tiled 3" leaves a single row.
            if (peek_nonblank() == 'x' || peek_nonblank() == 'X') {
                gtch();
                bp.tiled_rows = barplot_integer("number of graph rows ");
            }
            break;
        default:
            error_exit("Unrecognized option for \"barplot open\":", cmdname);
        }
    }
    // With no columns, or tiles, nothing could ever be laid out.
    if (bp.numcols < 1) error_exit("Bar plots need at least 1 column");
    if (bp.tiled_cols < 1 || bp.tiled_rows < 1) error_exit("Tiled graphs need at least 1 column and 1 row");
    // Not automatic_column_widths, which would overwrite a width or separation that was given.
    // With 4 columns in a frame of 500 and a width of 50, the separation becomes 125 - 50 = 75.
    if (!width_given) bp.col_width = bp.numcols * 25 > bp.frame_width ? bp.frame_width / bp.numcols : 25;
    if (!sep_given) bp.col_sep = bp.frame_width / bp.numcols - bp.col_width;
    // Comes after the checks of the options, so a refused option leaves an existing file of that
    // name as it was.
    if (!svg_open_document(svg_barplot_doc, name.c_str()))
        error_exit("Sorry, can't open file", name, "for plotting");
    std::FILE* fp = bar_fp();
    // Tiles are spaced by the margin in force at opening. Keeping it apart from left_margin lets
    // "reset shift" move the plot without changing the spacing.
    bp.open_left_margin = bp.left_margin;
    // W and H are the size of one tile, 625 by 470 with the defaults, before they are multiplied
    // by the number of tiles. The same sums give the tile offsets below and in barplot_graph, so
    // the three places must agree.
    float W = bp.frame_width + 50 + bp.left_margin, H = bp.frame_height + 150 + bp.main_font + bp.extray;
    if (bp.tiled_cols > 1) W *= static_cast<float>(bp.tiled_cols);
    if (bp.tiled_rows > 1) H *= static_cast<float>(bp.tiled_rows);
    std::fprintf(fp, "<?xml version=\"1.0\"?>\n");
    std::fprintf(fp, "<svg width=\"%.1f\" height=\"%.1f\" xmlns=\"http://www.w3.org/2000/svg\">\n",
                 static_cast<double>(W), static_cast<double>(H));
    svg_barplot_doc.begun = true;
    std::fprintf(fp,
                 "<g stroke-width=\"2\" stroke=\"black\" font-family=\"Verdana\" "
                 "font-size=\"%.1f\">\n",
                 static_cast<double>(bp.main_font));
    // A white frame gets a thicker outline, 3 instead of 1.
    bool white = bp.background[0] == 255 && bp.background[1] == 255 && bp.background[2] == 255;
    // The frames of the whole grid are drawn now, by moving the offsets from tile to tile. With
    // the default sizes the frame of tile column 1 starts at x = 625 + 75 = 700.
    for (int c = 0; c < bp.tiled_cols; ++c)
        for (int r = 0; r < bp.tiled_rows; ++r) {
            bp.off_x = (bp.frame_width + 50 + bp.open_left_margin) * static_cast<float>(c);
            bp.off_y = static_cast<float>(r) * (bp.extray + bp.frame_height + 150 + bp.main_font);
            std::fprintf(fp,
                         "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" "
                         "style=\"fill:rgb",
                         static_cast<double>(bp.off_x + bp.left_margin),
                         static_cast<double>(bp.off_y + 50), static_cast<double>(bp.frame_width),
                         static_cast<double>(bp.frame_height));
            if (white)
                std::fputs("(255,255,255);stroke:black;stroke-width:3\" />\n", fp);
            else
                std::fprintf(fp, "(%i,%i,%i);stroke:black;stroke-width:1\" />\n", bp.background[0],
                             bp.background[1], bp.background[2]);
        }
    // Plotting begins in the upper left tile, where graph_col and graph_row already stand at 0.
    bp.off_x = bp.off_y = 0;
    char text[400];
    std::snprintf(text, sizeof text, "Opened file %s for plotting %i columns\n",
                  path_basename(bp.barfilename), bp.numcols);
    print_strings(text);
}

// Points to usmax or usmin in the state. Since 0 is stored as -1, giving 0 removes the limit, and
// the users of these fields test for "above 0".
void barplot_user_limit(float* which) {
    double v = barplot_value("user  plot height");
    *which = v == 0 ? -1.0f : static_cast<float>(v);
}

// A variable without dimensions is plotted as an array of one cell.
int array_first_size(int v) { return var_dims(v) > 0 ? static_cast<int>(var_dim_size(v, 0)) : 1; }

// plot NAME [notch N|color R G B|upcolor R G B|usmax N|usmin N]   or   plot empty [N]
void barplot_plot() {
    if (peek_nonblank() == ';') error_exit("Option expected for \"barplot plot\"");
    std::string name = read_barplot_variable_name();
    if (name.empty()) error_exit("Option expected for \"barplot plot\"");
    // The word is taken before variables are looked up, so a user variable called "empty" cannot
    // be plotted.
    if (name == "empty") {
        if (peek_nonblank() == ';') {
            ++bp.next_col;
        } else {
            double n = barplot_value("number of emtpy slots");
            // Skipped slots simply advance next_col and draw nothing. The sum is truncated, so 2.7
            // skips 2 slots.
            bp.next_col = static_cast<int>(n + bp.next_col);
        }
        return;
    }
    int v = find_user_variable(name);
    int colour[3] = {0, 0, 255};
    double notch = -1;
    // The colour above the bars lasts for one call, unlike usmax and usmin, which stay set for
    // later plots and for the divisions.
    bp.upcolor[0] = bp.upcolor[1] = bp.upcolor[2] = -1;
    float bar_width = bp.col_width;
    static const char* const names[] = {"notch", "color", "upcolor", "usmax", "usmin"};
    while (read_name()) {
        switch (barplot_option(cmdname, names, 5)) {
        case 0:
            notch = barplot_value("notch size");
            break;
        case 1:
            for (int& c : colour) c = static_cast<int>(barplot_value("RGB color"));
            break;
        case 2:
            for (int& c : bp.upcolor) c = static_cast<int>(barplot_value("RGB color"));
            break;
        case 3:
            barplot_user_limit(&bp.usmax);
            break;
        case 4:
            barplot_user_limit(&bp.usmin);
            break;
        default:
            error_exit("Unrecognized option for \"barplot plot\":", cmdname);
        }
    }
    int n = array_first_size(v);
    // Starting from 0 keeps the scale at 0 when no value is positive; the bar height below has its
    // own case for that.
    double top = 0;
    if (bp.usmax > 0) {
        top = bp.usmax;
    } else {
        for (int k = 0; k < n; ++k)
            if (cell_value(v + k) > top) top = cell_value(v + k);
    }
    // The scale then runs from usmin to the top. With usmin 10, usmax 60 and a frame height of
    // 300, a value of 35 becomes 25 of 50 and gives a bar of 150.
    if (bp.usmin > 0) top -= bp.usmin;
    std::FILE* fp = bar_fp();
    float left = graph_left(), base = graph_base();
    for (int k = 0; k < n; ++k) {
        // Half a separation precedes the first bar. With the defaults slot 0 starts at 112.5 + 75
        // = 187.5 and slot 1 at 437.5. As next_col is kept between calls, several arrays can be
        // plotted side by side.
        float x = (bp.col_width + bp.col_sep) * static_cast<float>(bp.next_col) + bp.col_sep * 0.5f + left;
        if (x > left + bp.frame_width) error_exit("Cannot plot requested bar --it's to the right of graph");
        double value = cell_value(v + k);
        if (bp.usmin > 0) value -= bp.usmin;
        // A value below 0, or below usmin, draws nothing but still uses up its slot, so the later
        // bars keep their places.
        if (value >= 0) {
            // A top of 0 (nothing above 0 and no user maximum) leaves a 0 as a bar of height 1.
            double h = top > 0 ? value * bp.frame_height / top : value > 0 ? bp.frame_height : 0;
            // One component of 0 or more is enough to fill the space from the top of the frame
            // down to the bar. This part is written first so that the bar itself covers the
            // overlap.
            if (bp.upcolor[0] >= 0 || bp.upcolor[1] >= 0 || bp.upcolor[2] >= 0)
                std::fprintf(fp,
                             "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" "
                             "style=\"fill:rgb(%i,%i,%i);stroke:black;stroke-width:1\"/>\n",
                             static_cast<double>(x), static_cast<double>(bp.off_y + 49),
                             static_cast<double>(bar_width), (bp.frame_height - h) + 1,
                             bp.upcolor[0], bp.upcolor[1], bp.upcolor[2]);
            // Without a notch the bar stands on the base, with 1 added to its height so that a
            // value of 0 stays visible. With a notch just a strip of that thickness is drawn,
            // centred on the height where the bar would end.
            if (notch <= 0)
                std::fprintf(fp,
                             "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" "
                             "style=\"fill:rgb(%i,%i,%i);stroke:black;stroke-width:1\"/>\n",
                             static_cast<double>(x), base - (h + 1), static_cast<double>(bar_width),
                             h + 1, colour[0], colour[1], colour[2]);
            else
                std::fprintf(fp,
                             "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" "
                             "style=\"fill:rgb(%i,%i,%i);stroke:rgb(%i,%i,%i);stroke-width:1\"/>\n",
                             static_cast<double>(x), base - (h + 1) - 0.5 * notch,
                             static_cast<double>(bar_width), notch, colour[0], colour[1], colour[2],
                             colour[0], colour[1], colour[2]);
        }
        ++bp.next_col;
    }
}

// Closes the open group before starting the next, so groups never nest and one stays open for the
// elements that follow.
void write_font_group(float size, const char* style) {
    std::fprintf(bar_fp(),
                 "</g><g stroke-width=\"2\"  stroke=\"black\" font-style=\"%s\" "
                 "font-family=\"Verdana\" font-size=\"%.1f\">\n",
                 style, static_cast<double>(size));
}

// font [italics|normal|scale N|N]...
void barplot_font() {
    // The entry values are kept so that a new group is written only if the style or the main size
    // has really changed. A new scale size is just stored, and barplot_divide applies it.
    int italics = bp.italics;
    float main_font = bp.main_font;
    while (read_word()) {
        if (!std::strcmp(cmdname, "italics"))
            bp.italics = 1;
        else if (!std::strcmp(cmdname, "normal"))
            bp.italics = 0;
        else if (!std::strcmp(cmdname, "scale"))
            bp.scale_font = static_cast<float>(barplot_value("scale font size"));
        else if (std::isdigit(static_cast<unsigned char>(cmdname[0])))
            bp.main_font = static_cast<float>(std::atoi(cmdname));
        else
            error_exit("For \"barplot font\" use italics, normal, or font size");
    }
    if (italics != bp.italics || main_font != bp.main_font)
        write_font_group(bp.main_font, bp.italics ? "italic" : "normal");
}

// Written on the text elements themselves because the groups from write_scale_group carry no font
// style, and italics would be lost after a scale. The leading space separates it from the
// attribute before.
const char* style_attribute() {
    return bp.italics ? " font-style=\"italic\"" : " font-style=\"normal\"";
}

// Text up to the ";" (consumed); false when more than limit characters come first.
bool read_text_to_semicolon(std::string& text, size_t limit) {
    // End of input counts as a normal end. Characters already in text count toward the limit, and
    // when false is returned the character that did not fit has been consumed.
    for (;;) {
        int c = gtch();
        if (c == ';' || c == EOF) return true;
        if (text.size() >= limit) return false;
        text += static_cast<char>(c);
    }
}

// title [-N|+P] TEXT ;
void barplot_title() {
    double shift = 0;
    int c = peek_nonblank();
    // A leading sign is read as the start of a horizontal shift, so a title cannot begin with "-"
    // or "+" unless a shift comes before it.
    if (c == '-' || c == '+') {
        gtch();
        shift = read_macro_value();
        if (c == '-') shift = -shift;
    }
    // Called to move past the blanks in front of the title; the result is not needed.
    peek_nonblank();
    std::string text;
    for (int n = 0;; ++n) {
        int d = gtch();
        if (d == ';' || d == EOF) break;
        if (n == 999) {  // the thousandth character is dropped, and the rest of the command
            skip_rest_of_barplot_command();
            break;
        }
        text += static_cast<char>(d);
    }
    // The text stands 25 above the frame and 20 inside its left edge, at (95, 25) with the
    // defaults. The text is escaped because it may hold characters such as "<" or "&", which are
    // markup in SVG.
    std::fprintf(bar_fp(), "<text x=\"%.1f\" y=\"%.1f\"%s stroke-width=\"1\">%s</text>\n",
                 static_cast<double>(bp.off_x + 20 + bp.left_margin) + shift,
                 static_cast<double>(bp.off_y + 25), style_attribute(),
                 svg_escape(text.c_str()).c_str());
}

// reset [plot|width N|shift N|separation N|numcols N]...
void barplot_reset() {
    // Options act in the order given. As "numcols" recomputes both width and separation, a "width"
    // placed before it in the same command is lost and one placed after it holds.
    static const char* const names[] = {"plot", "width", "shift", "separation", "numcols"};
    while (read_name()) {
        switch (barplot_option(cmdname, names, 5)) {
        case 0:
            // The next bars start again at the first slot, over what is already drawn there, since
            // nothing is erased from the file.
            bp.next_col = 0;
            break;
        case 1:
            bp.col_width = static_cast<float>(barplot_value("column width"));
            break;
        case 2:
            // Shifts add up over repeated calls, and a negative one moves the plot to the left.
            bp.left_margin += static_cast<float>(read_macro_value());
            break;
        case 3:
            bp.col_sep = static_cast<float>(barplot_value("column separation"));
            break;
        case 4: {
            // Checked after truncation, so 0.5 becomes 0 and is refused before numcols, which is
            // used as a divisor, is changed.
            int n = static_cast<int>(barplot_value("number of columns"));
            if (n < 1) error_exit("Bar plots need at least 1 column");
            bp.numcols = n;
            automatic_column_widths();
            break;
        }
        default:
            error_exit("Unrecognized option for \"barplot reset\":", cmdname);
        }
    }
}

// graph COL ROW
void barplot_graph() {
    int col = barplot_integer("graph column");
    int row = barplot_integer("graph row");
    // Columns and rows count from 0, so a grid of 3 columns accepts 0 to 2. Both tests come before
    // any change, and a refused call leaves the current tile in place.
    if (col >= bp.tiled_cols) error_exit("Tiled graph has", int_to_str(bp.tiled_cols), "columns");
    if (row >= bp.tiled_rows) error_exit("Tiled graph has", int_to_str(bp.tiled_rows), "rows");
    bp.graph_col = col;
    bp.graph_row = row;
    // Bars and legends start again at the first slot of the chosen tile. Going back to a tile does
    // not restore the slot reached there.
    bp.legend_col = bp.next_col = 0;
    bp.off_x = (50 + bp.frame_width + bp.open_left_margin) * static_cast<float>(col);
    bp.off_y = static_cast<float>(row) * (bp.extray + bp.frame_height + 150 + bp.main_font);
}


// Works on a copy: options are matched without regard to case, while the word as typed may turn
// out to be the beginning of the legend.
std::string lower_word(const std::string& w) {
    std::string s = w;
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// One label of "range" or "all", at (x, y), rotated by angle when it is not 0.
void write_legend_label(double x, double y, double angle, const char* label) {
    // The label is written without escaping. That holds as long as the callers pass formatted
    // numbers, as they do for "range" and "all"; free text has to go through svg_escape first.
    std::FILE* fp = bar_fp();
    if (angle == 0) {
        std::fprintf(fp, "<text x=\"%.1f\" y=\"%.1f\"%s stroke-width=\"1\">%s</text>\n", x, y,
                     style_attribute(), label);
        return;
    }
    // A positive angle turns the label around its starting point, a negative one around a point
    // half a column width to the right.
    double cx = angle > 0 ? x : x + 0.5 * bp.col_width;
    std::fprintf(fp,
                 "<text x=\"%.1f\" y=\"%.1f\" stroke-width=\"1\"%s transform=\"rotate(%.1f,%.1f,"
                 "%.1f )\">%s</text>\n",
                 x, y, style_attribute(), angle, cx, y, label);
}

// legend move N   or   legend [at X Y|angle A|yshift N|range L H[/N|=S]|all[+N][/K]]... [TEXT] ;
void barplot_legend() {
    if (peek_nonblank() == ';') error_exit("Option expected for \"barplot legend\"");
    static const char* const names[] = {"at", "angle", "yshift", "range", "all"};
    std::string word = read_letters_as_typed();
    // match_option gives 0 for a match. "move" is tested on the first word alone and ends the
    // command.
    if (!word.empty() && !match_option(lower_word(word).c_str(), "move")) {
        expect_digit_or_minus("Give value of y-shift");
        // Starts a new line of legends: back to the first slot, with the vertical shift added to
        // those of earlier moves.
        bp.legend_col = 0;
        bp.legend_ymove += static_cast<float>(read_macro_value());
        return;
    }
    double angle = 0;
    // ended means that something other than an option was met before the ";", which is then either
    // legend text or, after "range" or "all", words to be skipped.
    bool range = false, all = false, ended = false;
    double low = 0, high = 0, step = 0;
    int parts = 0;
    double added = 0;
    int every = 1;
    for (;;) {
        // No letters were read, so the next character is the ";" or starts a text such as a
        // number.
        if (word.empty()) {
            ended = peek_nonblank() != ';';
            break;
        }
        int which = barplot_option(lower_word(word).c_str(), names, 5);
        // The first word that is no option opens the legend text. It has been consumed already, so
        // it stays in word and is put in front of the rest below.
        if (which < 0) {
            ended = true;
            break;
        }
        switch (which) {
        case 0:
            bp.at_x = static_cast<float>(barplot_value("x-coord"));
            bp.at_y = static_cast<float>(barplot_value("y-coord"));
            bp.at_flag = 1;
            break;
        case 1:
            angle = read_macro_value();
            break;
        case 2:
            expect_digit_or_minus("Expected shift of legend for y-axis");
            // Stored for later calls: it moves the labels written by barplot_divide, not this
            // legend.
            bp.yaxis_shift = static_cast<float>(read_macro_value());
            break;
        case 3:
            range = true;
            low = read_macro_value();
            high = read_macro_value();
            // Cleared here because "range" may be repeated in one command, and the last one counts
            // in full.
            step = 0;
            parts = 0;
            if (next_is_char('/')) {
                parts = barplot_integer("number of divisions for range");
                if (parts == 0) error_exit("A range must be divided into at least 1 part");
            } else if (next_is_char('=')) {
                step = barplot_value("tick mark extension for range");
                if (step == 0) error_exit("The step of a range must be above 0");
            }
            if (low >= high) error_exit("End of range must be larger than beginning");
            break;
        case 4:
            all = true;
            added = 0;
            every = 1;
            // "all+1/2" with 4 columns takes columns 0, 2 and 4 and labels them 1, 3 and 5.
            if (next_is_char('+')) added = read_macro_value();
            if (next_is_char('/')) {
                every = read_macro_integer();
                if (every < 1) error_exit("The step of \"all\" must be at least 1");
            }
            break;
        }
        if (peek_nonblank() == ';') break;
        word = read_letters_as_typed();
    }
    std::FILE* fp = bar_fp();
    float left = graph_left();
    if (range) {
        if (ended) skip_rest_of_barplot_command();
        // An explicit step comes first, then the number of parts, and without either the range is
        // cut into 10 parts. From 0 to 100 that means a step of 10 and 11 labels.
        double by = step > 0 ? step : (high - low) / (parts > 0 ? parts : 10);
        check_mark_count(high - low, by);
        double y = bp.off_y + bp.frame_height + 80 + bp.main_font + bp.legend_ymove;
        std::vector<double> values;
        // The last step is shortened so that the end of the range gets its label: 0 to 10 by 4
        // gives 0, 4, 8 and 10.
        for (double v = low;;) {
            values.push_back(v);
            if (!(v < high)) break;
            // The count test cannot catch a step lost in rounding. From 1e17, adding 1 leaves a
            // double unchanged although a span of 1000 promises only 1000 marks, and the loop
            // would not end.
            if (!(v + by > v)) scale_step_too_small();
            v = v + by < high ? v + by : high;
        }
        int decimals = scale_decimals(values);
        for (double v : values) {
            // Places labels in proportion to their value, the low end at the left edge of the
            // frame and the high end at the right edge.
            double x = (v - low) / (high - low) * bp.frame_width + left;
            char label[400];
            std::snprintf(label, sizeof label, "%.*f", decimals, v);
            if (angle != 0 && bp.at_flag != 0) {
                std::fprintf(fp,
                             "<text x=\"%.1f\" y=\"%.1f\" stroke-width=\"1\"%s transform=\"rotate("
                             "%.1f,%.1f,%.1f )\">%s</text>\n",
                             static_cast<double>(bp.at_x), static_cast<double>(bp.at_y),
                             style_attribute(), angle, x, static_cast<double>(bp.at_y), label);
            } else {
                write_legend_label(x, y, angle, label);
            }
        }
        return;
    }
    if (all) {
        if (ended) skip_rest_of_barplot_command();
        // The flag may come from an earlier call, since it stays set until a text legend has used
        // the position.
        if (bp.at_flag != 0) error_exit("Either use \"columns\" or \"at\" --not both");
        bp.legend_col = 0;
        for (int c = 0; c <= bp.numcols; c += every) {
            double x = left + 0.5 * bp.col_sep + bp.legend_col * (bp.col_sep + bp.col_width);
            double y = bp.off_y + bp.frame_height + 80 + bp.main_font + bp.legend_ymove;
            char label[64];
            std::snprintf(label, sizeof label, "%g", c + added);
            write_legend_label(x, y, angle, label);
            // Keeps legend_col equal to c, so a label stays under its own column when some are
            // left out.
            bp.legend_col += every;
        }
        return;
    }
    // Options without a text draw nothing, but a position or y-axis shift given here remains set
    // for later calls.
    if (!ended) return;
    std::string text = word;
    if (!read_text_to_semicolon(text, 999)) error_exit("Legend too long (max=1000 characters)");
    // Escaped after the length test, so the limit applies to the characters typed and not to the
    // longer escaped form.
    std::string shown = svg_escape(text.c_str());
    double x, y;
    if (bp.at_flag != 0) {
        x = bp.at_x;
        y = bp.at_y;
    } else {
        // The same sum as for the bars, with legend_col in place of next_col, so the n-th legend
        // starts at the left edge of the n-th bar.
        x = left + 0.5 * bp.col_sep + bp.legend_col * (bp.col_sep + bp.col_width);
        y = bp.off_y + bp.frame_height + 60 + bp.main_font + bp.legend_ymove;
    }
    if (angle == 0) {
        std::fprintf(fp, "<text x=\"%.1f\" y=\"%.1f\"%s stroke-width=\"1\">%s</text>\n", x, y,
                     style_attribute(), shown.c_str());
    } else {
        double cx = bp.at_flag != 0 ? x : angle > 0 ? x : x + 0.5 * bp.col_width;
        std::fprintf(fp,
                     "<text x=\"%.1f\" y=\"%.1f\" stroke-width=\"1\"%s transform=\"rotate(%.1f,"
                     "%.1f,%.1f )\">%s</text>\n",
                     x, y, style_attribute(), angle, cx, y, shown.c_str());
    }
    // A position given with "at" serves one legend. Such a legend takes no slot, so the next
    // ordinary one continues where the row had stopped.
    if (bp.at_flag != 0)
        bp.at_flag = 0;
    else
        ++bp.legend_col;
}

// Called in pairs around the scale labels: first with scale_font, then with main_font, so that
// later text does not keep the size of the scale.
void write_scale_group(float size) {
    std::fprintf(bar_fp(),
                 "</g><g stroke-width=\"2\" stroke=\"black\" font-family=\"Verdana\" "
                 "font-size=\"%.1f\">\n",
                 static_cast<double>(size));
}

void write_division_line(double y) {
    float left = graph_left();
    std::fprintf(bar_fp(),
                 "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"grey\" "
                 "stroke-width=\"1\"/>\n",
                 static_cast<double>(left), y, static_cast<double>(left + bp.frame_width), y);
}

// Labels start 50 to the left of the frame, at x = 25 with the defaults; a positive yaxis_shift
// moves them further left.
void write_division_label(double y, double v, int decimals) {
    std::fprintf(bar_fp(), "<text x=\"%.1f\"  y=\"%.1f\" stroke-width=\"1\"> %.*f </text>\n",
                 static_cast<double>(graph_left() - (50 + bp.yaxis_shift)), y, decimals, v);
}

// The height of a value on the scale of usmax (and usmin).
double division_height(double v) {
    // Uses the scale of the bars, so a division meets the top of a bar of equal value. With usmin
    // 10, usmax 60 and the default frame, 35 lies at 350 - 300 * 25 / 50 = 200. Callers must have
    // checked that usmax is set.
    double D = bp.usmin > 0 ? bp.usmax - bp.usmin : bp.usmax;
    double base = graph_base();
    return bp.usmin > 0 ? base - bp.frame_height * (v - bp.usmin) / D : base - bp.frame_height * v / D;
}

// divide = V1 V2 ... ;   divide / S   divide N
void barplot_divide() {
    int c = peek_nonblank();
    if (c == '=') {
        gtch();
        // Without a fixed maximum the scale would depend on the array plotted, and a value would
        // have no definite height.
        if (bp.usmax <= 0)
            error_exit("To set divisions at actual values, you need to first define \"usmax\"");
        std::vector<double> values;
        while (peek_nonblank() != ';') {
            double v = barplot_value("division");
            if (v > bp.usmax)
                error_printf("Position of division can't be greater than \"usmax\" (%g)",
                             static_cast<double>(bp.usmax));
            // Values below usmin are dropped silently, whereas one above usmax is an error. An
            // unset usmin is -1 and drops nothing.
            if (v >= bp.usmin) values.push_back(v);
        }
        // The values are gathered first because the number of decimals depends on the whole set.
        int decimals = scale_decimals(values);
        write_scale_group(bp.scale_font);
        for (double v : values) {
            write_division_line(division_height(v));
            write_division_label(division_height(v), v, decimals);
        }
        write_scale_group(bp.main_font);
        return;
    }
    if (c == '/') {
        gtch();
        if (bp.usmax <= 0)
            error_exit("To set divisions at actual values, you need to first define \"usmax\"");
        double step = barplot_value("division");
        if (step == 0) error_exit("The step of divisions must be above 0");
        // No mark but the first would fit, and nothing is drawn.
        if (step > bp.usmax) return;
        check_mark_count(bp.usmax - (bp.usmin > 0 ? bp.usmin : 0), step);
        std::vector<double> values;
        // Starts at usmin, or at 0 without one, and marks usmax only if a step falls on it: usmax
        // 10 with step 4 gives 0, 4 and 8. This differs from the "range" legend, which adds the
        // end.
        for (double v = bp.usmin > 0 ? bp.usmin : 0; !(v > bp.usmax); v += step) {
            if (!(v + step > v)) scale_step_too_small();
            values.push_back(v);
        }
        int decimals = scale_decimals(values);
        write_scale_group(bp.scale_font);
        for (double v : values) {
            write_division_line(division_height(v));
            write_division_label(division_height(v), v, decimals);
        }
        write_scale_group(bp.main_font);
        return;
    }
    if (peek_nonblank() == ';') error_exit("Must give number of divisions");
    int n = read_macro_integer();
    if (n < 0) error_exit("Must give number of divisions");
    // Zero must stop here because n is a divisor below.
    if (n == 0) error_exit("Must give number of divisions (at least 1)");
    // as many lines and labels as divisions: the bound of the step forms
    if (n > max_scale_marks) error_exit("Too many divisions: more than 100000 marks");
    double base = graph_base();
    // n parts need n + 1 lines, both edges of the frame included. With 3 parts and the defaults
    // they lie at y = 350, 250, 150 and 50.
    for (int k = 0; k <= n; ++k) write_division_line(base - k * bp.frame_height / n);
    // The lines need no scale, but their labels do, so without usmax they stay unlabelled. With
    // usmin 10, usmax 60 and 5 parts the labels run 10, 20, 30, 40, 50, 60.
    if (bp.usmax > 0) {
        double D = bp.usmin > 0 ? bp.usmax - bp.usmin : bp.usmax;
        std::vector<double> values;
        for (int k = 0; k <= n; ++k)
            values.push_back(bp.usmin > 0 ? bp.usmin + k * D / n : k * bp.usmax / n);
        int decimals = scale_decimals(values);
        write_scale_group(bp.scale_font);
        for (int k = 0; k <= n; ++k)
            write_division_label(base - k * bp.frame_height / n, values[static_cast<size_t>(k)],
                                 decimals);
    }
    write_scale_group(bp.main_font);
}

// heatmap NAME: a 2-dimensional array of RGB codes, the first index left to right and the second
// from the bottom up.
void barplot_heatmap() {
    if (peek_nonblank() == ';') error_exit("Variable name expected after \"barplot heat\"");
    std::string name = read_barplot_variable_name();
    if (name.empty()) error_exit("Variable name expected after \"barplot heat\"");
    int v = find_user_variable(name);
    if (var_dims(v) != 2)
        error_printf("Option \"barplot heat\" uses 2-dim arrays; %s is %i-dim", name.c_str(),
                     var_dims(v));
    std::FILE* fp = bar_fp();
    std::fprintf(fp,
                 "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" style=\"fill:rgb"
                 "(255,255,255);stroke:black;stroke-width:3\" />\n",
                 static_cast<double>(bp.left_margin - 2), static_cast<double>(50 + bp.extray - 2),
                 static_cast<double>(bp.frame_width + 4), static_cast<double>(bp.frame_height + 4));
    int s1 = static_cast<int>(var_dim_size(v, 0)), s2 = static_cast<int>(var_dim_size(v, 1));
    // The cells share the frame evenly: 10 by 6 cells in 500 by 300 are 50 by 50 each.
    float w = bp.frame_width / static_cast<float>(s1), h = bp.frame_height / static_cast<float>(s2);
    float x = bp.off_x + bp.open_left_margin;
    for (int i = 0; i < s1; ++i) {
        // The y of an SVG rectangle is its upper edge, so the lowest cell starts one cell height
        // above the base, and later cells move up by subtracting h.
        float y = (bp.off_y + 50 + bp.frame_height) - h;
        // A cell of the first dimension holds the index where its own run of s2 values begins, so
        // the values are reached through it and not by a fixed stride from v.
        int row = static_cast<int>(cell_as_number(v + i));
        for (int j = 0; j < s2; ++j) {
            int c = static_cast<int>(cell_value(row + j));
            // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 16711680 gives 255, 0,
            // 0 and 65280 gives 0, 255, 0.
            int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
            // The outline has the cell's own colour; otherwise the black stroke of the enclosing
            // group would draw a grid over the map.
            std::fprintf(fp,
                         "<rect x=\"%.3f\" y=\"%.3f\" width=\"%.3f\" height=\"%.3f\" "
                         "style=\"fill:rgb(%i,%i,%i);stroke:rgb(%i,%i,%i);stroke-width:1\" />\n",
                         static_cast<double>(x), static_cast<double>(y), static_cast<double>(w),
                         static_cast<double>(h), r, g, b, r, g, b);
            y -= h;
        }
        x += w;
    }
}

}  // namespace

// barplot open|close|plot|usmax|usmin|font|title|reset|legend|divide|graph|heatmap ...
void cmd_barplot() {
    macro_command_entry("barplot");
    if (!read_name()) error_exit("Option expected for \"barplot\"");
    static const char* const actions[] = {"open",  "close", "plot",  "usmax",  "usmin",  "font",
                                          "title", "reset", "legend", "divide", "graph", "heatmap"};
    // The position in actions selects the case below, so both lists must keep the same order.
    int which = barplot_option(cmdname, actions, 12);
    // Tested before the switch, so the actions can write to bar_fp() without checking it. With no
    // file open, an unknown option gets this message too.
    if (which != 0 && !bar_fp())
        error_exit("Must open barplot file first (with \"barplot open filename\")");
    switch (which) {
    case 0:
        barplot_open();
        break;
    case 1:
        svg_finish_document(svg_barplot_doc);
        break;
    case 2:
        barplot_plot();
        break;
    case 3:
        barplot_user_limit(&bp.usmax);
        break;
    case 4:
        barplot_user_limit(&bp.usmin);
        break;
    case 5:
        barplot_font();
        break;
    case 6:
        barplot_title();
        break;
    case 7:
        barplot_reset();
        break;
    case 8:
        barplot_legend();
        break;
    case 9:
        barplot_divide();
        break;
    case 10:
        barplot_graph();
        break;
    case 11:
        barplot_heatmap();
        break;
    default:
        error_exit("Unrecognized option for \"barplot\":", cmdname);
    }
    // The plot stays open between calls: what this call wrote must have reached the file.
    svg_check_document(svg_barplot_doc);
}

}  // namespace zem
