// The X-Y graphs of user arrays drawn into a cell of the graph page: axes, background, ticks,
// range labels, points or the lines joining them, numbers beside the points, user lines and
// text inserts; the settings of the page and the pens shared with the X-Y-Z graphs.
#include "display/svg_graphs.h"
#include "display/svg_graph_pens.h"
#include "display/svg_output.h"
#include "macro/array_ops.h"
#include "macro/macro.h"
#include "macro/macro_store.h"
#include <cmath>
#include <string>

namespace zem {

// svg_graphsep is the blank on each side of a cell, so neighbouring cells lie one plot width plus
// two separations apart: 1500 + 160 = 1660 pixels by default.
int32_t svg_plot_width = 1500, svg_plot_height = 1500, svg_graphsep = 80, svg_num_rows = 1,
        svg_num_columns = 1;
int32_t svg_at_row = 0, svg_at_column = 0;
int32_t have_svg_file = 0;
// The limits of the ranges shown. They scale the values, decide which points are drawn and are
// printed as range labels; xy_cell_geometry may raise an upper limit.
double svgsmlx, svglrgx, svgsmly, svglrgy, svgsmlz, svglrgz;
// Positions of the first elements of the arrays; element i is read with cell_value at the position
// plus i.
int32_t svgx, svgy, svgz;
// The number of points, held as a double and truncated before use.
double svgmindi;
// When set, svgx holds the heights and the index of each element serves as its x.
int32_t svgdojustone;
// svg_usesquares is a symbol number for svg_point_pen, not a plain switch: 3 asks for joining
// lines.
int32_t svg_usesquares = 0, svgpensize = 5, plottercolorR = 0, plottercolorG = 0, plottercolorB = 0;
// Negative means that all points share one colour and symbol, or one size; otherwise
// svg_pen_colour or svg_pen_size is asked for each point.
int32_t indpenRGB = -1, indpensiz = -1;
// Zero suppresses axes, ticks, user lines and joining lines; a negative value draws the axes 1
// wide; a positive one is their width.
double svg_user_line_thickness = 1.0;
int32_t svgback_color = 0;
// Red is in the lowest byte, then green, then blue: 33023 is 255 + 128 * 256, or rgb(255,128,0).
int64_t graph_usercolor_background = 0;
// The distance between ticks in units of the data; no ticks are drawn for zero or less.
double xdivisionis, ydivisionis, zdivisionis;
// Ticks whose count from zero is a multiple of this are longer; zero leaves them all short.
int32_t xsubdivisionis, ysubdivisionis, zsubdivisionis;
// A size of zero turns off the range labels (main) or the numbers beside points (leg). The shifts
// move those numbers right and up.
double SVG_mainfonsiz = 26.0, SVG_legfonsiz = 0.0, SVG_leg_xshif = 5.0, SVG_leg_yshif = 3.0;
// Bit 1 leaves out the labels of the x range, bit 2 those of the y range.
int32_t SVG_skip_auto_legends = 0;
// The number to write beside the next element, negative for none.
int32_t legisat = -1;
int32_t num_graph_userlines = 0;
double graph_userlines_from_x[MAX_GRAPH_USERLINES], graph_userlines_from_y[MAX_GRAPH_USERLINES],
    graph_userlines_from_z[MAX_GRAPH_USERLINES], graph_userlines_to_x[MAX_GRAPH_USERLINES],
    graph_userlines_to_y[MAX_GRAPH_USERLINES], graph_userlines_to_z[MAX_GRAPH_USERLINES],
    graph_userlines_width[MAX_GRAPH_USERLINES];
int32_t graph_userlines_RGB[MAX_GRAPH_USERLINES];
int32_t num_graph_usertext = 0;
graph_usertext_rec graph_usertext[MAX_GRAPH_USERTEXT];
indpen_rec* indpen = nullptr;
double graph_last_x, graph_last_y;

// ---------------------------------------------------------------------------------------
// Pens

void svg_axis_pen() {
    // svgline is itself a format, filled in later with coordinates. The plain branch copies its
    // text through "%s", while the other doubles the percent signs so that they survive this first
    // formatting.
    if (svg_user_line_thickness < 0)
        std::snprintf(svgline, sizeof svgline, "%s",
                      "<line x1=\"%.3f\" y1=\"%.3f\" x2=\"%.3f\" y2=\"%.3f\" stroke-width=\"1\" "
                      "stroke=\"rgb(0,0,0)\" />");
    else
        std::snprintf(svgline, sizeof svgline,
                      "<line x1=\"%%.3f\" y1=\"%%.3f\" x2=\"%%.3f\" y2=\"%%.3f\" "
                      "stroke-width=\"%.2f\" stroke=\"rgb(0,0,0)\" />",
                      svg_user_line_thickness);
}

// A negative width asks for a dashed line: -2 gives dashes of 6, gaps of 2 and a stroke 2 wide.
void graph_line_pen(double width, int red, int green, int blue) {
    if (width > 0)
        std::snprintf(svgline, sizeof svgline,
                      "<line x1=\"%%.3f\" y1=\"%%.3f\" x2=\"%%.3f\" y2=\"%%.3f\" "
                      "stroke-width=\"%.2f\" stroke=\"rgb(%i,%i,%i)\" />",
                      width, red, green, blue);
    else
        std::snprintf(svgline, sizeof svgline,
                      "<line x1=\"%%.3f\" y1=\"%%.3f\" x2=\"%%.3f\" y2=\"%%.3f\" "
                      "stroke-dasharray=\"%.2f,%.2f\" stroke-width=\"%.2f\" "
                      "stroke=\"rgb(%i,%i,%i)\" />",
                      3 * -width, -width, -width, red, green, blue);
}

void svg_user_line_pen(int n) {
    int32_t c = graph_userlines_RGB[n];
    graph_line_pen(graph_userlines_width[n], c & 255, (c >> 8) & 255, (c >> 16) & 255);
}

namespace {
// Kept from the last call of svg_point_pen, because svg_draw_point must pass coordinates that suit
// the symbol in svgline.
int32_t point_symbol, point_size;
}

void svg_point_pen(int symbol, int size, int red, int green, int blue) {
    point_symbol = symbol;
    point_size = size;
    int s2 = 2 * size;
    switch (symbol) {
    case 0:
        std::snprintf(svgline, sizeof svgline,
                      "<circle cx=\"%%.3f\" cy=\"%%.3f\" r=\"%i\" fill=\"rgb(%i,%i,%i)\" />", size,
                      red, green, blue);
        break;
    case 1:
        std::snprintf(svgline, sizeof svgline,
                      "<rect x=\"%%.3f\" y=\"%%.3f\" width=\"%i\" height=\"%i\" "
                      "style=\"fill:rgb(%i,%i,%i);stroke:black;stroke-width:1\" />",
                      s2, s2, red, green, blue);
        break;
    case 3:
        // With a single array a joining line is not used, and the case falls through to the
        // diamond.
        if (!svgdojustone) {
            std::snprintf(svgline, sizeof svgline,
                          "<line x1=\"%%.3f\" y1=\"%%.3f\" x2=\"%%.3f\" y2=\"%%.3f\" "
                          "stroke-width=\"%i\" stroke=\"rgb(%i,%i,%i)\" />",
                          size, red, green, blue);
            break;
        }
        [[fallthrough]];
    default:
        // The diamond is a square turned by 45 degrees about a centre given by the last two
        // coordinates, so this format takes four numbers where the circle and the square take two.
        std::snprintf(svgline, sizeof svgline,
                      "<rect x=\"%%.3f\" y=\"%%.3f\" width=\"%i\" height=\"%i\" "
                      "style=\"fill:rgb(%i,%i,%i);stroke:black;stroke-width:1\" "
                      "transform=\"rotate(45 %%.3f,%%.3f)\" />",
                      s2, s2, red, green, blue);
        break;
    }
}

// The number beside the element just drawn, at its first two arguments.
void svg_draw_point_number(double a, double b) {
    if (!(SVG_legfonsiz > 0) || legisat < 0) return;
    // The open group is closed and another opened in its place with the font for the numbers. A
    // group must therefore be open on entry, and one is still open on return.
    std::fprintf(SVG_fp,
                 "</g><g stroke-width=\"2\" stroke=\"black\" font-family=\"Verdana\" "
                 "font-size=\"%.1f\">",
                 SVG_legfonsiz);
    std::fprintf(SVG_fp, "<text x=\"%.1f\"  y=\"%.1f\" stroke-width=\"1\">%i</text>\n",
                 a + SVG_leg_xshif, b - SVG_leg_yshif, legisat);
}

void svg_draw_point(double x, double y) {
    // Four numbers are passed for any symbol; printf ignores those its format does not use. A
    // square or diamond of size 5 at (100, 50) starts at (95, 45) with sides of 10, which centres
    // it on the point. The diamond also turns about (100, 50).
    double s = point_size, a = x, b = y, c = 0, d = 0;
    if (point_symbol == 1 || point_symbol == 2) {
        a = x - s;
        b = y - s;
        c = x;
        d = y;
    } else if (point_symbol != 0) {
        // Here the corner of the square lies on the point and its centre is s to the right and
        // below.
        c = x + s;
        d = y + s;
    }
    std::fprintf(SVG_fp, svgline, a, b, c, d);
    std::fputc('\n', SVG_fp);
    svg_draw_point_number(a, b);
}

void graph_move_to(double x, double y) {
    graph_last_x = x;
    graph_last_y = y;
}

// The stored position is not moved, so a second call starts from the same point unless
// graph_move_to comes between.
void graph_line_to(double x2, double y2) {
    std::fprintf(SVG_fp, svgline, graph_last_x, graph_last_y, x2, y2);
    std::fputc('\n', SVG_fp);
}

void graph_line(double x1, double y1, double x2, double y2) {
    graph_move_to(x1, y1);
    graph_line_to(x2, y2);
}

void joining_line_offset(double dx, double dy, double ox0, double oy0, double* ox, double* oy) {
    double r = dx / dy;
    if (r < 1) r = dy / dx;
    // With both differences positive, r is the larger over the smaller. For dx = 3 and dy = 2 it
    // is 1.5 and both offsets apply; for dx = 3 and dy = 1 it is 3 and only the x offset is kept.
    r = std::fabs(r);
    bool near = r < 2;
    if (dx > 0 && dy > 0) {
        *ox = near || dy < dx ? ox0 : 0;
        *oy = near || !(dy < dx) ? oy0 : 0;
    } else if (dx > 0) {
        *ox = near || !(dx <= -dy) ? ox0 : 0;
        *oy = near || dx <= -dy ? -oy0 : 0;
    } else if (dy > 0) {
        *ox = near || -dx > dy ? -ox0 : 0;
        *oy = near || !(-dx > dy) ? oy0 : 0;
    } else if (near) {
        *ox = ox0;
        *oy = -oy0;
    } else {
        *ox = -dx > -dy ? -ox0 : 0;
        *oy = -dx > -dy ? 0 : -oy0;
    }
}

std::string svg_graph_number(double v) {
    // Large enough for the longest double in this format, which has 309 digits before the point.
    char text[400];
    std::snprintf(text, sizeof text, "%.4f", v);
    std::string n = text;
    // Only text with a decimal point is trimmed, which leaves "inf" whole. 0.125 goes from
    // "0.1250" to "0.125".
    if (n.find('.') != std::string::npos) {
        n.erase(n.find_last_not_of('0') + 1);
        if (n.back() == '.') n.pop_back();
    }
    // A tiny negative value such as -0.00001 is rounded to "-0.0000" and trimmed to "-0".
    return n == "-0" ? "0" : n;
}

void graph_text_insert(const graph_usertext_rec& t, double X, double Y, bool with_font) {
    // This writes only the start of the tag, which the next format completes. Without it the text
    // takes its font from the enclosing group.
    if (with_font) std::fprintf(SVG_fp, "<text font-size=\"%.1f\" ", SVG_mainfonsiz);
    std::fprintf(SVG_fp,
                 with_font ? "x=\"%.1f\" y=\"%.1f\" stroke-width=\"%.2f\" style=\"stroke:rgb(%i,%i,%i)\""
                           : "<text x=\"%.1f\" y=\"%.1f\" stroke-width=\"%.2f\" "
                             "style=\"stroke:rgb(%i,%i,%i)\"",
                 X, Y, t.stroke, t.colour & 255, (t.colour >> 8) & 255, (t.colour >> 16) & 255);
    // The text turns about its own starting point, so its position does not depend on the angle; a
    // null text is written as empty.
    std::fprintf(SVG_fp, " transform=\"rotate(%.1f,%.1f,%.1f )\">%s</text>\n", t.angle, X, Y,
                 svg_escape(t.text ? t.text : "").c_str());
}

// ---------------------------------------------------------------------------------------
// X-Y graphs

namespace {

// Maps values to page pixels. Page y grows downwards, so Y measures from the upper limit: with the
// range 0 to 10, a height of 1500 and y0 = 80, fy is 150, Y(10) is 80 and Y(0) is 1580.
struct xy_cell {
    double x0, y0, fx, fy;
    double X(double u) const { return (u - svgsmlx) * fx + x0; }
    double Y(double v) const { return (svglrgy - v) * fy + y0; }
};

xy_cell xy_cell_geometry() {
    // A range of zero width is drawn one unit wide (the X-Y-Z graphs do the same).
    if (svglrgx == svgsmlx) svglrgx = svgsmlx + 1;
    // The global limit itself is changed, so the range labels and within_xy use the widened range
    // too, and the division below cannot be by zero.
    if (svglrgy == svgsmly) svglrgy = svgsmly + 1;
    int W = svg_plot_width, H = svg_plot_height, S = svg_graphsep;
    xy_cell c;
    // With the default sizes column 0 starts at 95 and column 1 at 1755; the 15 extra pixels are
    // added once, not for each column.
    c.x0 = S + 15 + (W + 2 * S) * svg_at_column;
    c.y0 = S + (H + 2 * S) * svg_at_row;
    c.fx = W / (svglrgx - svgsmlx);
    c.fy = H / (svglrgy - svgsmly);
    return c;
}

bool lines_drawn() { return svg_user_line_thickness != 0; }

// User lines are not cut to the cell: ends outside the ranges are drawn where the scale puts them.
void xy_user_lines(const xy_cell& c) {
    if (!lines_drawn()) return;
    for (int n = 0; n < num_graph_userlines; ++n) {
        svg_user_line_pen(n);
        graph_line(c.X(graph_userlines_from_x[n]), c.Y(graph_userlines_from_y[n]),
                   c.X(graph_userlines_to_x[n]), c.Y(graph_userlines_to_y[n]));
    }
}

// Both limits belong to the range. A value that is not finite excludes its point.
bool within_xy(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    return svgsmlx <= x && x <= svglrgx && svgsmly <= y && y <= svglrgy;
}

}  // namespace

void plot_xy_values(int xcell, int ycell, int i, int one, double* x, double* y) {
    if (one) {
        *x = i;
        *y = cell_value(xcell + i);
    } else {
        *x = cell_value(xcell + i);
        *y = cell_value(ycell + i);
    }
}

void svg_graph_xy(std::FILE* file, int background) {
    SVG_fp = file;
    // The axes and the ticks are all drawn with this format, so no other pen may be set before the
    // ticks are done.
    svg_axis_pen();
    xy_cell c = xy_cell_geometry();
    int W = svg_plot_width, H = svg_plot_height;
    // An axis stands at zero when its range goes below zero, otherwise at the bottom or left side.
    // For y from -5 to 5 it is half way up the cell.
    double Ya = svgsmly < 0 ? c.Y(0) : c.y0 + H, Xa = svgsmlx < 0 ? c.X(0) : c.x0;
    if (lines_drawn()) {
        graph_line(c.x0, Ya, c.x0 + W, Ya);
        graph_line(Xa, c.y0, Xa, c.y0 + H);
    }
    int x0 = static_cast<int>(c.x0), y0 = static_cast<int>(c.y0);
    // 1 is the fixed grey; any other value except zero takes the user's colour.
    if (background == 1)
        std::fprintf(file,
                     "<rect x=\"%i\" y=\"%i\" width=\"%i\" height=\"%i\" "
                     "style=\"fill:rgb(230,230,230);stroke:black;stroke-width:1\" />",
                     x0, y0, W, H);
    else if (background)
        std::fprintf(file,
                     "<rect x=\"%i\" y=\"%i\" width=\"%i\" height=\"%i\" "
                     "style=\"fill:rgb(%i,%i,%i);stroke:black;stroke-width:1\" />",
                     x0, y0, W, H, static_cast<int>(graph_usercolor_background & 255),
                     static_cast<int>((graph_usercolor_background >> 8) & 255),
                     static_cast<int>((graph_usercolor_background >> 16) & 255));
    if (lines_drawn() && ydivisionis > 0) {
        // Ticks are 5 pixels long, or 13 when k is a multiple of the subdivision; with 5 these are
        // ticks 0, 5, 10 and so on.
        auto tick = [&](int k, double v) {
            int extra = ysubdivisionis && k % ysubdivisionis == 0 ? 8 : 0;
            graph_line(c.X(0), c.Y(v), c.X(0) - 5 - extra, c.Y(v));
        };
        if (svglrgy >= 0)
            for (int k = 0; k * ydivisionis <= svglrgy; ++k) tick(k, k * ydivisionis);
        // Ticks are counted outwards from zero in both directions. Each place is computed from k,
        // so rounding errors do not add up.
        if (svgsmly < 0)
            for (int k = 0; -k * ydivisionis >= svgsmly; ++k) tick(k, -k * ydivisionis);
    }
    if (lines_drawn() && xdivisionis > 0) {
        auto tick = [&](int k, double v) {
            int extra = xsubdivisionis && k % xsubdivisionis == 0 ? 8 : 0;
            graph_line(c.X(v), c.Y(0), c.X(v), c.Y(0) + 5 + extra);
        };
        if (svglrgx >= 0)
            for (int k = 0; k * xdivisionis <= svglrgx; ++k) tick(k, k * xdivisionis);
        if (svgsmlx < 0)
            for (int k = 0; -k * xdivisionis >= svgsmlx; ++k) tick(k, -k * xdivisionis);
    }
    std::fprintf(file,
                 "<g stroke-width=\"1\" stroke=\"black\" font-family=\"Verdana\" "
                 "font-size=\"%.1f\">\n",
                 SVG_mainfonsiz);
    if (SVG_mainfonsiz > 0) {
        // The ends of the ranges stand at the ends of the cell's sides, clear of the longest
        // ticks (13 pixels): the low end starts at its corner, the high end ends at its own,
        // whatever the length of the numbers, which lose the zeros that end their decimals.
        int F = static_cast<int>(std::ceil(SVG_mainfonsiz));
        if (!(SVG_skip_auto_legends & 1)) {
            // The drop below the cell grows with the font: at 26 it is 16 + 19 = 35 pixels.
            int ty = y0 + H + 16 + (3 * F) / 4;
            std::fprintf(file,
                         "<text x=\"%i\" y=\"%i\" stroke-width=\"1\" "
                         "text-anchor=\"end\">%s</text>\n",
                         x0 + W, ty, svg_graph_number(svglrgx).c_str());
            std::fprintf(file, "<text x=\"%i\" y=\"%i\" stroke-width=\"1\">%s</text>\n", x0, ty,
                         svg_graph_number(svgsmlx).c_str());
        }
        if (!(SVG_skip_auto_legends & 2)) {
            int tx = x0 - 16;
            std::fprintf(file,
                         "<text x=\"%i\" y=\"%i\" stroke-width=\"1\" text-anchor=\"end\" "
                         "transform=\"rotate(-90 %i,%i )\">%s</text>\n",
                         tx, y0, tx, y0, svg_graph_number(svglrgy).c_str());
            std::fprintf(file,
                         "<text x=\"%i\" y=\"%i\" stroke-width=\"1\" "
                         "transform=\"rotate(-90 %i,%i )\">%s</text>\n",
                         tx, y0 + H, tx, y0 + H, svg_graph_number(svgsmly).c_str());
        }
    }
    std::fputs("</g>\n", file);
    // The shared pen replaces the axis format here; the loop sets a pen again only when points
    // have pens of their own.
    svg_point_pen(svg_usesquares, svgpensize, plottercolorR, plottercolorG, plottercolorB);
    // The joining lines' end offsets are a 2000th of the cell's sides, 0.75 pixels for 1500.
    double ox0 = W / 2000.0, oy0 = H / 2000.0;
    int n = static_cast<int>(svgmindi);
    for (int i = 0; i < n; ++i) {
        int symbol = svg_usesquares, size = svgpensize;
        int red = plottercolorR, green = plottercolorG, blue = plottercolorB;
        if (indpenRGB >= 0) symbol = svg_pen_colour(i, &red, &green, &blue);
        if (indpensiz >= 0) size = svg_pen_size(i);
        if (indpenRGB >= 0 || indpensiz >= 0) svg_point_pen(symbol, size, red, green, blue);
        double x, y;
        plot_xy_values(svgx, svgy, i, svgdojustone, &x, &y);
        // The symbol is that of the latest pen, so lines and point symbols can mix when each point
        // has its own.
        if (point_symbol == 3 && !svgdojustone) {
            // The last point has no successor: n points give at most n - 1 lines.
            if (i == n - 1) break;
            double x2, y2;
            plot_xy_values(svgx, svgy, i + 1, 0, &x2, &y2);
            // A line with either end outside the ranges is left out whole, not cut at the border.
            if (within_xy(x, y) && within_xy(x2, y2) && lines_drawn()) {
                double ox, oy;
                joining_line_offset(x2 - x, y2 - y, ox0, oy0, &ox, &oy);
                legisat = i + SVG_x_ray_shift;
                // The y offset is subtracted because page y grows downwards; a positive one moves
                // the end up.
                graph_line(c.X(x), c.Y(y), c.X(x2) + ox, c.Y(y2) - oy);
                svg_draw_point_number(c.X(x), c.Y(y));
            }
        } else if (within_xy(x, y)) {
            legisat = i + SVG_x_ray_shift;
            svg_draw_point(c.X(x), c.Y(y));
        }
        // Cleared after each element so that a number is never carried over to something drawn
        // later.
        legisat = -1;
    }
    // Drawn after the points, the user lines and then the texts lie on top of them. The line pen
    // overwrites the point format in svgline.
    xy_user_lines(c);
    for (int t = 0; t < num_graph_usertext; ++t)
        graph_text_insert(graph_usertext[t], c.X(graph_usertext[t].x), c.Y(graph_usertext[t].y),
                          false);
}

// Draws only the user lines and texts of a cell. No group with a font is opened here, so each text
// states its own size.
void svg_graph_xy_frame(std::FILE* file) {
    SVG_fp = file;
    xy_cell c = xy_cell_geometry();
    xy_user_lines(c);
    for (int t = 0; t < num_graph_usertext; ++t)
        graph_text_insert(graph_usertext[t], c.X(graph_usertext[t].x), c.Y(graph_usertext[t].y),
                          true);
}

void svg_close() {
    have_svg_file = 0;
    svg_finish_document(svg_graph_doc);
}

}  // namespace zem
