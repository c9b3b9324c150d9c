// The X-Y-Z graphs of user arrays: a box seen under the view angles tilt and rot, its walls,
// division lines, the points drawn back to front (or lines joining them), user lines, the
// front edges and the range labels, into a cell of the graph page.
#include "display/svg_graph_pens.h"
#include "display/svg_graphs.h"
#include "display/svg_output.h"
#include "interp/arena.h"
#include "macro/array_ops.h"
#include "macro/macro.h"
#include "trees/random_order.h"
#include <algorithm>
#include <cmath>

namespace zem {

int svg_get_tilt() { return tilt; }
int svg_get_rot() { return rot; }

namespace {

// The view of the current cell: limits, scales, shifts and the rotation.
void setup_graph_view() {
    if (svglrgx == svgsmlx) svglrgx = svgsmlx + 1;
    if (svglrgy == svgsmly) svglrgy = svgsmly + 1;
    if (svglrgz == svgsmlz) svglrgz = svgsmlz + 1;
    gloxmin = svgsmlx;
    gloxmax = svglrgx;
    gloymin = svgsmly;
    gloymax = svglrgy;
    glozmin = svgsmlz;
    glozmax = svglrgz;
    int W = svg_plot_width, H = svg_plot_height, S = svg_graphsep;
    int s3 = (3 * S) / 2;
    linexshif = W + 2 * S + 15 + (W + s3) * svg_at_column - (W / 2 + 15);
    lineyshif = W / 4 + (H + s3) * svg_at_row - (3 * W) / 10 + (2 * W) / 3;
    gfactorx = 0.6 * W / (svglrgx - svgsmlx);
    gfactory = 0.6 * W / (svglrgy - svgsmly);
    gfactorz = 0.6 * W / (svglrgz - svgsmlz);
    svg_rotation_mats();
}

// The projection with its depth; a missing point (x below -1e6) is written at x -1000001.
void project_graph_point(double x, double y, double z, double* X, double* Y, double* depth) {
    if (x < -1e6) {
        project_view_point(gloxmin, y, z, X, Y);
        *X = SVG_MISSING_X;
        *depth = 0;
        return;
    }
    project_view_point(x, y, z, X, Y);
    double in[3] = {(x - gloxmin) * gfactorx, (gloymax - y) * gfactory, (z - glozmin) * gfactorz};
    double u[3];
    for (int i = 0; i < 3; ++i)
        u[i] = xrotmat[i][0] * in[0] + xrotmat[i][1] * in[1] + xrotmat[i][2] * in[2];
    *depth = -(yrotmat[2][0] * u[0] + yrotmat[2][1] * u[1] + yrotmat[2][2] * u[2]);
}

void graph_box_line(double x1, double y1, double z1, double x2, double y2, double z2) {
    svg_line3d(x1, y1, z1, x2, y2, z2);
}

void svg_graph_box(int background) {
    int c[3];
    if (background == 0) {
        c[0] = c[1] = c[2] = 255;
    } else if (background == 1) {
        c[0] = c[1] = c[2] = 200;
    } else {
        c[0] = static_cast<int>(graph_usercolor_background & 255);
        c[1] = static_cast<int>((graph_usercolor_background >> 8) & 255);
        c[2] = static_cast<int>((graph_usercolor_background >> 16) & 255);
    }
    double x0 = gloxmin, x1 = gloxmax, y0 = gloymin, y1 = gloymax, z0 = glozmin, z1 = glozmax;
    graph_box_line(x1, y1, z0, x1, y1, z1);
    graph_box_line(x0, y1, z0, x1, y1, z0);
    graph_box_line(x1, y0, z0, x1, y1, z0);
    if (background == 0) return;
    auto lighter = [&](int k, int add) { return std::min(255, c[k] + add); };
    const double floor[4][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}};
    svg_quad_polygon(floor, c[0], c[1], c[2]);
    const double side[4][3] = {{x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}};
    svg_quad_polygon(side, lighter(0, 20), lighter(1, 20), lighter(2, 20));
    const double back[4][3] = {{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}};
    svg_quad_polygon(back, lighter(0, 30), lighter(1, 30), lighter(2, 30));
}

bool within_xyz(double x, double y, double z) {
    return svgsmlx <= x && x <= svglrgx && svgsmly <= y && y <= svglrgy && svgsmlz <= z &&
           z <= svglrgz;
}

// Division lines along one axis, at min + d, min + 2d, ... below max; every sub-th heavy.
template <class F> void division_lines(double lo, double hi, double d, int sub, F draw) {
    if (!(d > 0)) return;
    int k = 1;
    for (double v = lo + d; v < hi; v = lo + (++k) * d) {
        svg_set_pen(sub && k % sub == 0 ? 1 : 3);
        draw(v);
    }
}

void xyz_user_lines(bool only_within) {
    if (svg_user_line_thickness == 0) return;
    for (int n = 0; n < num_graph_userlines; ++n) {
        double fx = graph_userlines_from_x[n], fy = graph_userlines_from_y[n],
               fz = graph_userlines_from_z[n], tx = graph_userlines_to_x[n],
               ty = graph_userlines_to_y[n], tz = graph_userlines_to_z[n];
        if (only_within && !(within_xyz(fx, fy, fz) && within_xyz(tx, ty, tz))) continue;
        svg_user_line_pen(n);
        double X1, Y1, X2, Y2, d;
        project_graph_point(fx, fy, fz, &X1, &Y1, &d);
        project_graph_point(tx, ty, tz, &X2, &Y2, &d);
        graph_line(X1, Y1, X2, Y2);
    }
}

}  // namespace

void svg_graph_xyz(std::FILE* file, int background) {
    SVG_fp = file;
    setup_graph_view();
    svg_set_pen(12);
    svg_graph_box(background);
    double x0 = gloxmin, x1 = gloxmax, y0 = gloymin, y1 = gloymax, z0 = glozmin, z1 = glozmax;
    division_lines(x0, x1, xdivisionis, xsubdivisionis, [&](double v) {
        graph_box_line(v, y0, z0, v, y1, z0);
        graph_box_line(v, y1, z0, v, y1, z1);
    });
    division_lines(y0, y1, ydivisionis, ysubdivisionis, [&](double v) {
        graph_box_line(x0, v, z0, x1, v, z0);
        graph_box_line(x0, v, z0, x0, v, z1);
    });
    division_lines(z0, z1, zdivisionis, zsubdivisionis, [&](double v) {
        graph_box_line(x0, y1, v, x1, y1, v);
        graph_box_line(x0, y0, v, x0, y1, v);
    });
    int symbol0 = svg_usesquares, size0 = svgpensize;
    int red0 = plottercolorR, green0 = plottercolorG, blue0 = plottercolorB;
    svg_point_pen(symbol0, size0, red0, green0, blue0);
    int n = static_cast<int>(svgmindi);
    int* order = ram_low_array<int>(static_cast<uint64_t>(n > 0 ? n : 1));
    double* depth = ram_low_array<double>(static_cast<uint64_t>(n > 0 ? n : 1));
    for (int i = 0; i < n; ++i) {
        double x, y, z, X, Y;
        svg_point_values(svgx, svgy, svgz, i, &x, &y, &z);
        project_graph_point(x, y, z, &X, &Y, &depth[i]);
    }
    if (n > 0) sort_index_by_value(depth, order, n);
    double ox0 = svg_plot_width / 2000.0, oy0 = svg_plot_height / 2000.0;
    bool per_point = indpen || indpenRGB >= 0 || indpensiz >= 0;
    for (int k = 0; k < n; ++k) {
        int i = order[k];
        double x, y, z;
        svg_point_values(svgx, svgy, svgz, i, &x, &y, &z);
        if (!within_xyz(x, y, z)) continue;
        int symbol = symbol0, size = size0, red = red0, green = green0, blue = blue0;
        if (indpen) {
            symbol = indpen[i].symbol;
            size = indpen[i].size;
            red = indpen[i].red;
            green = indpen[i].green;
            blue = indpen[i].blue;
        }
        if (indpenRGB >= 0) symbol = svg_pen_colour(i, &red, &green, &blue);
        if (indpensiz >= 0) size = svg_pen_size(i);
        if (per_point) svg_point_pen(symbol, size, red, green, blue);
        double X, Y, d;
        project_graph_point(x, y, z, &X, &Y, &d);
        if (symbol == 3 && !svgdojustone) {
            if (i == n - 1) continue;
            double x2, y2, z2;
            svg_point_values(svgx, svgy, svgz, i + 1, &x2, &y2, &z2);
            if (!within_xyz(x2, y2, z2)) continue;
            double X2, Y2, ox, oy;
            project_graph_point(x2, y2, z2, &X2, &Y2, &d);
            joining_line_offset(x2 - x, y2 - y, ox0, oy0, &ox, &oy);
            legisat = i + SVG_x_ray_shift;
            if (svg_user_line_thickness != 0) {
                graph_line(X, Y, X2 + ox, Y2 - oy);
                svg_draw_point_number(X, Y);
            }
        } else {
            legisat = i + SVG_x_ray_shift;
            svg_draw_point(X, Y);
        }
        legisat = -1;
    }
    xyz_user_lines(false);
    svg_set_pen(1);
    graph_box_line(x0, y0, z0, x1, y0, z0);
    graph_box_line(x0, y0, z1, x1, y0, z1);
    graph_box_line(x0, y0, z0, x0, y0, z1);
    graph_box_line(x1, y0, z0, x1, y0, z1);
    graph_box_line(x0, y1, z1, x1, y1, z1);
    graph_box_line(x1, y1, z0, x1, y1, z1);
    graph_box_line(x0, y0, z1, x0, y1, z1);
    graph_box_line(x1, y0, z1, x1, y1, z1);
    graph_box_line(x1, y0, z0, x1, y1, z0);
    std::fprintf(file,
                 "<g stroke-width=\"1\" stroke=\"black\" font-family=\"Verdana\" "
                 "font-size=\"%.1f\">\n",
                 SVG_mainfonsiz);
    if (SVG_skip_auto_legends == 0 && SVG_mainfonsiz > 0) {
        double X, Y, d;
        const char* triple = "<text x=\"%.1f\" y=\"%.1f\" stroke-width=\"1\">%.4f,%.4f,%.4f</text>\n";
        project_graph_point(x1, y0, z0, &X, &Y, &d);
        std::fprintf(file, triple, X - 120, Y + 30, svglrgx, svgsmly, svgsmlz);
        project_graph_point(x0, y1, z1, &X, &Y, &d);
        std::fprintf(file, triple, X - 100, Y - 10, svgsmlx, svglrgy, svglrgz);
        project_graph_point(x0 + (x1 - x0) * 0.5, y0, z0, &X, &Y, &d);
        std::fprintf(file, "<text x=\"%.1f\" y=\"%.1f\" stroke-width=\"1\">X</text>\n", X - 30,
                     Y + 30);
        project_graph_point(x1, y0 + (y1 - y0) * 0.5, z0, &X, &Y, &d);
        std::fprintf(file, "<text x=\"%.1f\" y=\"%.1f\" stroke-width=\"1\">Y</text>\n", X + 30,
                     Y + 10);
        project_graph_point(x0, y0, z0 + (z1 - z0) * 0.5, &X, &Y, &d);
        std::fprintf(file, "<text x=\"%.1f\" y=\"%.1f\" stroke-width=\"1\">Z</text>\n", X - 40, Y);
    }
    std::fputs("</g>\n", file);
}

void svg_graph_xyz_frame(std::FILE* file) {
    setup_graph_view();
    SVG_fp = file;
    xyz_user_lines(true);
    for (int t = 0; t < num_graph_usertext; ++t) {
        const graph_usertext_rec& u = graph_usertext[t];
        if (!within_xyz(u.x, u.y, u.z)) continue;
        double X, Y, d;
        project_graph_point(u.x, u.y, u.z, &X, &Y, &d);
        graph_text_insert(u, X, Y, true);
    }
}

}  // namespace zem
