// "var |": three user arrays drawn as an X-Y-Z graph into the open graph page, under one view
// or a block of views whose tilt changes down the rows and rotation across the columns.
#include "display/svg_graphs.h"
#include "display/svg_output.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "macro/array_ops.h"
#include "macro/macro.h"
#include "macro/macro_store.h"
#include "macro/var_graphs.h"
#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace zem {

namespace {

// Sets n to the shortest of the three lengths, so that a loop over n points stays inside X, Y and
// Z alike. X and Y are compared first, then Z with the shorter of them: lengths 10, 8 and 12 give
// one warning for X-Y, another for Z, and n = 8.
void read_xyz_arrays(int* x, int* y, int* z, int* n) {
    if (!macprotmod) error_exit("Option is valid only with protection mode 1 or 2");
    int xn, yn, zn, xf, yf, zf;
    bool xl, yl, zl;
    read_xy_one('X', x, &xn, &xf, &xl);
    read_xy_one('Y', y, &yn, &yf, &yl);
    if (xn != yn) {
        char text[200];
        int used = std::snprintf(text, sizeof text, "%i values will be used (X-Y have dimensions %i-%i)",
                                 std::min(xn, yn), xf, yf);
        // The notice goes in at the offset the first snprintf returned, with the size reduced by
        // as much, so both parts share one buffer.
        if (xl || yl)
            std::snprintf(text + used, sizeof text - used,
                          ",\nand they have been relimited to %i-%i values", xn, yn);
        warn_user(text);
    }
    read_xy_one('Z', z, &zn, &zf, &zl);
    *n = std::min(std::min(xn, yn), zn);
    if (zn != std::min(xn, yn)) {
        char text[80];
        std::snprintf(text, sizeof text, "%i values will be used ", *n);
        warn_user(text);
    }
}

// An angle of the view range, 0 to 90.
int read_view_angle(const char* message) {
    // The digit test comes before the read, so a sign or a letter is refused here; with the upper
    // test below, the result stays within 0 to 90.
    if (!std::isdigit(peek_nonblank())) error_exit(message);
    int a = read_int_arg();
    if (a > 90) error_exit(message);
    return a;
}

// One axis: a width (not used further) and/or limits.
void read_xyz_axis(int bit, axis_limits_rec& a, double* division, int32_t* subdivision) {
    // A negative result counts as no width and is accepted only when limits follow; a width of 0
    // or more is enough by itself.
    int width = read_int_arg();
    bool limits = read_axis_limits(bit, a, division, subdivision);
    if (width < 0 && !limits)
        error_exit("Must indicate either a width (can be 0)\nor user limits (within square "
                   "brackets)");
}

int clamp_angle(int a) { return a < 0 ? 0 : a > 90 ? 90 : a; }

// The step of an angle over the free rows or columns (the last one may pass the end).
int angle_step(int first, int last, int free) {
    // Equal ends return before the division, so a fixed angle needs no second free row or column.
    // When the ends differ, free must be at least 2, which draw_views checks first.
    if (first == last) return 0;
    // Integer division alone could leave the last view short of the end, so the step is made one
    // degree larger in its direction: 0 to 90 over 4 columns gives 30 + 1 = 31, hence 0, 31, 62
    // and 93, and clamp_angle turns 93 into 90.
    int q = (last - first) / (free - 1);
    return last > first ? q + 1 : q - 1;
}

// An angle of -1 means it was not given. The limits, and for a data graph the arrays and formats,
// must already be in the svg globals, because the drawing calls receive no more than the file and
// the background.
void draw_views(int t1, int t2, int r1, int r2, bool lines_only, int background) {
    auto draw = [&]() {
        if (lines_only)
            svg_graph_xyz_frame(svg_graph_doc.fp);
        else
            svg_graph_xyz(svg_graph_doc.fp, background);
    };
    // The box keeps one size in every view the command draws; the list is emptied on every
    // way out.
    struct views_drawn {
        ~views_drawn() { svg_graph_xyz_views({}); }
    } drawn;
    // A missing angle has both ends at -1, so "(,30)" also lands here as a single view, with -1
    // handed on as the tilt.
    if ((t1 == -1 && r1 == -1) || (t1 == t2 && r1 == r2)) {
        svg_set_tilt_rot(t1, r1);
        draw();
        return;
    }
    // In a block, a missing angle takes the current setting, since -1 is a marker and cannot be
    // stepped from.
    if (t1 == -1) t1 = t2 = svg_get_tilt();
    if (r1 == -1) r1 = r2 = svg_get_rot();
    int free_cols = svg_num_columns - svg_at_column, free_rows = svg_num_rows - svg_at_row;
    if (r1 != r2 && free_cols < 2)
        error_exit("To plot multiple rotations, must have at \n   least 2 free columns in graph.\n"
                   "   Use \"var\\Wid Hei/SepxColsxRows\" before opening SVG file\n   (see \"help "
                   "var;\" for details).");
    if (t1 != t2 && free_rows < 2)
        error_exit("To plot multiple tilts, must have at \n   least 2 free rows in graph.\n"
                   "   Use \"var\\Wid Hei/SepxColsxRows\" before opening SVG file\n   (see \"help "
                   "var;\" for details).");
    int tstep = angle_step(t1, t2, free_rows), rstep = angle_step(r1, r2, free_cols);
    int row0 = svg_at_row, col0 = svg_at_column;
    std::vector<std::array<int, 2>> views;
    // These loops must visit the same cells with the same clamped angles as the drawing loops
    // below, or the shared box size would be based on views other than those drawn.
    for (int row = row0, t = t1; row < svg_num_rows; ++row, t += tstep)
        for (int col = col0, r = r1; col < svg_num_columns; ++col, r += rstep)
            views.push_back({clamp_angle(t), clamp_angle(r)});
    // The complete list has to be in place before the first draw, as the first view already needs
    // the common size.
    svg_graph_xyz_views(views);
    int t = t1;
    for (int row = row0; row < svg_num_rows; ++row, t += tstep) {
        int r = r1;
        for (int col = col0; col < svg_num_columns; ++col, r += rstep) {
            svg_at_row = row;
            svg_at_column = col;
            // t and r run on unclamped and are limited only when passed, so an overshoot does not
            // disturb the stepping.
            svg_set_tilt_rot(clamp_angle(t), clamp_angle(r));
            draw();
        }
    }
    // The grid position goes back to the first cell of the block, undoing the moves made by the
    // loops.
    svg_at_row = row0;
    svg_at_column = col0;
}

}  // namespace

// var | [(T1[-T2][,R1[-R2]])] [modifiers] [lines and texts] X Y Z [arrays [formats]] ;
void var_graph_xyz() {
    gtch();
    // Besides dropping the formats of an earlier graph, null tells the format loop below that no
    // ":" group has been read yet.
    indpen = nullptr;
    SVG_skip_auto_legends = 0;
    int t1 = -1, t2 = -1, r1 = -1, r2 = -1;
    if (peek_nonblank() == '(') {
        gtch();
        // The tilt is optional, so "(,10-50)" gives a rotation range alone. A single angle fills
        // both ends, which draw_views recognises as no range.
        if (std::isdigit(peek_nonblank())) {
            t1 = t2 = read_view_angle("Give tilt, 0-90");
            if (peek_nonblank() == '-') {
                gtch();
                t2 = read_view_angle("Give tilt, 0-90");
            }
        }
        if (peek_nonblank() == ',') {
            gtch();
            r1 = r2 = read_view_angle("Give rotation, 0-90");
            if (peek_nonblank() == '-') {
                gtch();
                r2 = read_view_angle("Give rotation, 0-90");
            }
        }
        if (read_nonblank() != ')') error_exit("Values for tilt,rot must end with closing parenthesis");
    }
    if (!have_svg_file) error_exit("3D plots can only be done when SVG files open");
    graph_read_rec g;
    read_graph_modifiers(g, true);
    read_graph_lines_and_texts(true);
    if (g.lines_only && !num_graph_userlines && !num_graph_usertext)
        error_exit("The '-' option indicates plotting only user lines,\nbut no user lines were "
                   "defined!");
    // Cleared before the axes are read, so that no division carries over from an earlier graph.
    xdivisionis = ydivisionis = zdivisionis = 0;
    xsubdivisionis = ysubdivisionis = zsubdivisionis = 0;
    axis_limits_rec ax, ay, az;
    read_xyz_axis(1, ax, &xdivisionis, &xsubdivisionis);
    read_xyz_axis(2, ay, &ydivisionis, &ysubdivisionis);
    read_xyz_axis(4, az, &zdivisionis, &zsubdivisionis);
    if (g.lines_only) {
        // Without arrays there are no points to take a range from, so all three axes need explicit
        // limits.
        if (!ax.given || !ay.given || !az.given)
            error_exit("For plotting lines only, you need to indicate graph min/max explicitly "
                       "(with [])");
        svgdojustone = 0;
        svgsmlx = ax.min;
        svglrgx = ax.max;
        svgsmly = ay.min;
        svglrgy = ay.max;
        svgsmlz = az.min;
        svglrgz = az.max;
        draw_views(t1, t2, r1, r2, true, g.background);
        return;
    }
    if (peek_nonblank() == ';') return;
    int xs, ys, zs, n;
    read_xyz_arrays(&xs, &ys, &zs, &n);
    indpensiz = indpenRGB = -1;
    int size = 5, symbol = 0, red = 0, green = 0, blue = 0;
    int series_end = 0;
    // Size, symbol and colours live outside the loop, so a group that omits the symbol keeps the
    // previous one, and a size array leaves the plain size as it was.
    while (peek_nonblank() != ';') {
        if (peek_nonblank() == '<') {
            gtch();
            read_point_array(&indpensiz, n);
        } else {
            size = read_macro_integer();
        }
        int s = read_symbol_and_colour(&red, &green, &blue, &indpenRGB, n);
        if (s >= 0) symbol = s;
        indpen_rec format{size, static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                          static_cast<uint8_t>(blue), static_cast<int8_t>(symbol)};
        if (peek_nonblank() == ':') {
            gtch();
            // The per-point table is made only at the first ":", and prefilled so that points no
            // group reaches still have a format.
            if (!indpen) {
                indpen = ram_low_array<indpen_rec>(static_cast<uint64_t>(n));
                std::fill(indpen, indpen + n, indpen_rec{5, 0, 0, 0, 0});
            }
            // The number is the end of the run counted from the first point, not its length: ends
            // 10 and then 30 give points 0-9 the first format and 10-29 the second. An end at or
            // below series_end changes nothing.
            int e = read_macro_integer();
            if (e < 1 || e > n)
                error_printf("Give number of cells (0<n<%i) to apply size/color/shape", n);
            for (int i = series_end; i < e; ++i) indpen[i] = format;
            series_end = std::max(series_end, e);
        } else if (indpen) {
            // After at least one ":" group, a group without ":" covers the points that remain.
            for (int i = series_end; i < n; ++i) indpen[i] = format;
            series_end = n;
        }
    }
    svg_usesquares = symbol;
    plottercolorR = red;
    plottercolorG = green;
    plottercolorB = blue;
    double lo[3] = {2e7, 2e7, 2e7}, hi[3] = {-2e7, -2e7, -2e7};
    for (int i = 0; i < n; ++i) {
        double p[3];
        svg_point_values(xs, ys, zs, i, &p[0], &p[1], &p[2]);
        // A limit on X alone keeps points outside it from widening the other axes: with X limited
        // to 0-10, a point at X = 12 does not count towards Y or Z. Y alone works the same way;
        // with both given, neither test applies.
        if (ax.given && !ay.given && !(ax.min <= p[0] && p[0] <= ax.max)) continue;
        if (ay.given && !ax.given && !(ay.min <= p[1] && p[1] <= ay.max)) continue;
        if (az.given && !(az.min <= p[2] && p[2] <= az.max)) continue;
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    svgx = xs;
    svgy = ys;
    svgz = zs;
    // User limits win over the measured range, axis by axis.
    svgsmlx = ax.given ? ax.min : lo[0];
    svglrgx = ax.given ? ax.max : hi[0];
    svgsmly = ay.given ? ay.min : lo[1];
    svglrgy = ay.given ? ay.max : hi[1];
    svgsmlz = az.given ? az.min : lo[2];
    svglrgz = az.given ? az.max : hi[2];
    svgmindi = n;
    svgback_color = g.background;
    svgdojustone = 0;
    svgpensize = size;
    draw_views(t1, t2, r1, r2, false, g.background);
}

}  // namespace zem
