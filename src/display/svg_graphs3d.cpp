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
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace zem {

int svg_get_tilt() { return tilt; }
int svg_get_rot() { return rot; }

namespace {

// The views the command draws, each in its cell; none set: the view in force.
std::vector<std::array<int, 2>> xyz_views;

// A rectangle of the picture.
struct xyz_extent {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    void add(double x, double y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    void add(const xyz_extent& e) {
        add(e.x0, e.y0);
        add(e.x1, e.y1);
    }
};

// A range label as drawn: centred on x, its baseline at y.
struct xyz_label {
    double x, y, width;
    std::string text;
};

// How far a text of the labels' font reaches above and below its baseline, in font sizes: as
// Verdana does, and a little more than the fonts that stand in for it.
constexpr double LABEL_ASCENT = 1.0, LABEL_DESCENT = 0.25;

// The view of one cell: the side of the box in pixels (the same along the three axes), the
// labels' font size, where the box's corner (xmin, ymax, zmin) goes, and the labels placed.
struct xyz_layout {
    double side = 0, font = 0;
    int shift_x = 0, shift_y = 0;
    std::vector<xyz_label> labels;  // the nearest corner, the farthest, then X, Y and Z
};

// The box of one view with a side of side pixels, its corner (xmin, ymax, zmin) at the origin,
// and its labels in a font of font pixels around it, outside it and apart from each other:
// each letter beyond the middle of an outer edge along its axis, the triple of the corner
// farthest from the viewer above all that, the nearest corner's below. Returns the extent of
// everything; the triples count there only by their height, for they slide sideways into the
// cell once it is placed.
xyz_extent xyz_view_extent(int t, int r, double side, double font, std::vector<xyz_label>* labels) {
    double X[8], Y[8];
    svg_view_corners(t, r, side, side, side, X, Y);
    xyz_extent hull;
    double cx = 0, cy = 0;
    for (int k = 0; k < 8; ++k) {
        hull.add(X[k], Y[k]);
        cx += X[k] / 8;
        cy += Y[k] / 8;
    }
    // Points are drawn centred on the box's edges and corners.
    constexpr double point_room = 8;
    xyz_extent all = hull;
    all.add(hull.x0 - point_room, hull.y0 - point_room);
    all.add(hull.x1 + point_room, hull.y1 + point_room);
    if (labels) labels->clear();
    if (!(font > 0)) return all;
    const double gap = std::max(8.0, font / 3), height = (LABEL_ASCENT + LABEL_DESCENT) * font;
    // An edge lies on the outline when every corner is on one side of its line (or on it).
    auto outer = [&](int p, int q) {
        double ex = X[q] - X[p], ey = Y[q] - Y[p], tol = 1e-7 * side * side;
        bool left = false, right = false;
        for (int k = 0; k < 8; ++k) {
            double cross = ex * (Y[k] - Y[p]) - ey * (X[k] - X[p]);
            left = left || cross > tol;
            right = right || cross < -tol;
        }
        return !(left && right);
    };
    auto seen_end_on = [&](int p, int q) {
        return std::hypot(X[q] - X[p], Y[q] - Y[p]) < 1e-6 * side;
    };
    xyz_extent letters = hull;
    // Axis bit, the edge along that axis the letter marks when it is on the outline (given by
    // its first corner), and whether another edge is chosen for standing low (else for
    // standing left).
    const struct {
        const char* text;
        int bit, preferred;
        bool low;
    } axes[3] = {{"X", 1, 2, true}, {"Y", 2, 1, true}, {"Z", 4, 2, false}};
    std::vector<xyz_label> placed;
    for (const auto& a : axes) {
        int p = a.preferred;
        if (!seen_end_on(p, p | a.bit) && !outer(p, p | a.bit)) {
            double best = -1e300;
            for (int k = 0; k < 8; ++k) {
                if (k & a.bit || !outer(k, k | a.bit) || seen_end_on(k, k | a.bit)) continue;
                double mx = (X[k] + X[k | a.bit]) / 2, my = (Y[k] + Y[k | a.bit]) / 2;
                double score = a.low ? my : -mx;
                if (score > best) {
                    best = score;
                    p = k;
                }
            }
        }
        int q = p | a.bit;
        double mx = (X[p] + X[q]) / 2, my = (Y[p] + Y[q]) / 2, nx, ny;
        if (seen_end_on(p, q)) {
            nx = mx - cx;
            ny = my - cy;
        } else {
            nx = Y[q] - Y[p];
            ny = X[p] - X[q];
            if (nx * (mx - cx) + ny * (my - cy) < 0) {
                nx = -nx;
                ny = -ny;
            }
        }
        double len = std::hypot(nx, ny);
        if (len > 0) {
            nx /= len;
            ny /= len;
        } else {
            nx = 0;
            ny = 1;
        }
        double w = svg_text_width(a.text, font);
        double push = gap + std::fabs(nx) * w / 2 + std::fabs(ny) * height / 2;
        double lx = mx + nx * push, ly = my + ny * push;
        letters.add(lx - w / 2, ly - height / 2);
        letters.add(lx + w / 2, ly + height / 2);
        placed.push_back({lx, ly + height / 2 - LABEL_DESCENT * font, w, a.text});
    }
    all.add(letters);
    auto triple = [](double a, double b, double c) {
        return svg_graph_number(a) + "," + svg_graph_number(b) + "," + svg_graph_number(c);
    };
    std::string far = triple(svgsmlx, svglrgy, svglrgz), near = triple(svglrgx, svgsmly, svgsmlz);
    double far_base = letters.y0 - gap - LABEL_DESCENT * font;
    double near_base = letters.y1 + gap + LABEL_ASCENT * font;
    all.add(all.x0, far_base - LABEL_ASCENT * font);
    all.add(all.x0, near_base + LABEL_DESCENT * font);
    if (labels) {
        labels->push_back(
            {X[3], near_base, static_cast<double>(svg_text_width(near.c_str(), font)), near});
        labels->push_back(
            {X[4], far_base, static_cast<double>(svg_text_width(far.c_str(), font)), far});
        labels->insert(labels->end(), placed.begin(), placed.end());
    }
    return all;
}

// The largest side of the box with which every view drawn, labels in a font of font pixels,
// fits a cell of W by H; 0 when none does.
double xyz_fitting_side(const std::vector<std::array<int, 2>>& views, double font, int W, int H) {
    std::vector<xyz_label> labels;
    auto fits = [&](double side) {
        for (const auto& v : views) {
            xyz_extent e = xyz_view_extent(v[0], v[1], side, font, &labels);
            if (e.x1 - e.x0 > W || e.y1 - e.y0 > H) return false;
            for (const xyz_label& l : labels)
                if (l.width > W) return false;
        }
        return true;
    };
    double lo = 0, hi = 2.0 * std::max(W, H);
    if (!fits(lo)) return 0;
    for (int i = 0; i < 60; ++i) {
        double mid = (lo + hi) / 2;
        (fits(mid) ? lo : hi) = mid;
    }
    return lo;
}

// The view of the current cell: limits, scales, shifts and the rotation. The box and its
// labels are laid out to fill the cell (the cell of an X-Y graph in the same place) and to
// stay inside it under every view the command draws, so that a block of views shows one box
// of one size turning; labels that would leave the box less than a third of the cell are set
// smaller.
xyz_layout setup_graph_view() {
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
    svg_rotation_mats();
    std::vector<std::array<int, 2>> views = xyz_views;
    if (views.empty()) views.push_back({tilt, rot});
    // The angles are whole degrees from 0 to 90: a block of many cells repeats views.
    std::sort(views.begin(), views.end());
    views.erase(std::unique(views.begin(), views.end()), views.end());
    xyz_layout v;
    // The side and the font depend on the views, the cell and the ranges only, which a block
    // of views shares: they are found once for the block, not again in each of its cells.
    struct fitted_rec {
        std::vector<std::array<int, 2>> views;
        double asked_font, ranges[6];
        int W, H;
        double font, side;
    };
    static fitted_rec fitted{{}, -1, {}, 0, 0, 0, 0};
    const double ranges[6] = {svgsmlx, svglrgx, svgsmly, svglrgy, svgsmlz, svglrgz};
    if (fitted.views == views && fitted.asked_font == SVG_mainfonsiz && fitted.W == W &&
        fitted.H == H && std::equal(ranges, ranges + 6, fitted.ranges)) {
        v.font = fitted.font;
        v.side = fitted.side;
    } else {
        v.font = SVG_mainfonsiz > 0 ? SVG_mainfonsiz : 0;
        v.side = xyz_fitting_side(views, v.font, W, H);
        double least = std::min(W, H) / 3.0;
        if (v.font > 0 && v.side < least) {
            double lo = 0, hi = v.font;
            for (int i = 0; i < 30; ++i) {
                double mid = (lo + hi) / 2;
                (xyz_fitting_side(views, mid, W, H) >= least ? lo : hi) = mid;
            }
            v.font = std::floor(lo * 10) / 10;
            v.side = xyz_fitting_side(views, v.font, W, H);
        }
        fitted = {views, SVG_mainfonsiz, {}, W, H, v.font, v.side};
        std::copy(ranges, ranges + 6, fitted.ranges);
    }
    xyz_extent e = xyz_view_extent(tilt, rot, v.side, v.font, &v.labels);
    double x0 = S + 15 + (W + 2 * S) * svg_at_column, y0 = S + (H + 2 * S) * svg_at_row;
    v.shift_x = static_cast<int>(std::lround(x0 + (W - (e.x1 - e.x0)) / 2 - e.x0));
    v.shift_y = static_cast<int>(std::lround(y0 + (H - (e.y1 - e.y0)) / 2 - e.y0));
    linexshif = v.shift_x;
    lineyshif = v.shift_y;
    gfactorx = v.side / (svglrgx - svgsmlx);
    gfactory = v.side / (svglrgy - svgsmly);
    gfactorz = v.side / (svglrgz - svgsmlz);
    for (size_t k = 0; k < v.labels.size(); ++k) {
        xyz_label& l = v.labels[k];
        l.x += v.shift_x;
        l.y += v.shift_y;
        // The triples slide along their line into the cell.
        double lo = x0 + l.width / 2, hi = x0 + W - l.width / 2;
        if (k < 2) l.x = lo <= hi ? std::clamp(l.x, lo, hi) : x0 + W / 2.0;
    }
    return v;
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
    xyz_layout view = setup_graph_view();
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
                 view.font);
    if (SVG_skip_auto_legends == 0 && view.font > 0)
        for (const xyz_label& l : view.labels)
            std::fprintf(file,
                         "<text x=\"%.1f\" y=\"%.1f\" stroke-width=\"1\" "
                         "text-anchor=\"middle\">%s</text>\n",
                         l.x, l.y, l.text.c_str());
    std::fputs("</g>\n", file);
}

void svg_graph_xyz_views(const std::vector<std::array<int, 2>>& views) { xyz_views = views; }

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
