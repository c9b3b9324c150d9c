// The command "lmbox": the landmark configuration of each chosen node of a tree drawn as an SVG
// box (one per node in 2-D, a row of views per node in 3-D), all boxes in one file. Writes only
// into that file and prints its name; every check comes before the file is opened.
#include "display/lmbox.h"
#include "data/data.h"
#include "data/taxa.h"
#include "display/display.h"
#include "display/svg_output.h"
#include "engine/engine.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "landmarks/landmarks.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

int show_connectors = 1, display_the_grid = 0, display_the_frame = 1, show_apolines = 1,
    showlines = 1, show_numbers = 0, show_user_connectors = 0, show_descendant_states = 0,
    show_ances_config = 0;
int lmbox_tilt_first = 60, lmbox_tilt_last = 60, lmbox_tilt_count = 1;
int lmbox_rot_first = 30, lmbox_rot_last = 30, lmbox_rot_count = 1;
int bigframe = 0;
int64_t lboxwid = 120, lboxhei = 120;
int64_t curxpos = 0, curypos = 0;
int lmbox_is3d = 0;

namespace {

// The configuration being drawn: its first point record and its number of points.
land_point_rec* curland = nullptr;
int charsize = 0;

// ORDER lmbox_option_words: abbreviations are tried in this order.
enum lmbox_option_word {
    LM_LINES,
    LM_BW,
    LM_NOBW,
    LM_BIGFRAME,
    LM_COLOR,
    LM_NOCOLOR,
    LM_SIZE,
    LM_TILT,
    LM_ROT,
    LM_OPTION_COUNT
};
constexpr const char* lmbox_option_names[] = {"lines",   "bw",   "nobw", "bigframe", "color",
                                              "nocolor", "size", "tilt", "rot"};
static_assert(sizeof lmbox_option_names / sizeof lmbox_option_names[0] == LM_OPTION_COUNT);

// The display setting of a letter of "lines"; null for other characters.
int* lmbox_letter_setting(int c) {
    switch (c) {
    case 'a':
    case 'o':
        return &show_ances_config;
    case 'c':
        return &show_connectors;
    case 'd':
        return &show_descendant_states;
    case 'f':
        return &display_the_frame;
    case 'g':
        return &display_the_grid;
    case 'l':
        return &showlines;
    case 'n':
        return &show_numbers;
    case 'p':
        return &show_apolines;
    case 's':
        return &show_user_connectors;
    default:
        return nullptr;
    }
}

// lines_option -> { ("+" | "-") letters }
// A group ends at a blank, at the sign of the next group, at ";" or at the "=" of a node list.
void lmbox_read_line_groups() {
    for (;;) {
        int sign = peek_nonblank();
        if (sign != '+' && sign != '-') return;
        gtch();
        for (int c = gtch();; c = gtch()) {
            if (c <= 32 || c == '+' || c == '-' || c == ';' || c == '=') {
                ungtch();
                break;
            }
            if (int* setting = lmbox_letter_setting(c)) *setting = sign == '+';
        }
    }
}

// view_range -> [F] ["-" [L]] ["/" [N]]   (F and L cut into 0..90; a missing L is F)
void lmbox_read_view_range(int* first, int* last, int* count) {
    auto cut = [](int v) { return std::clamp(v, 0, 90); };
    *first = cut(read_int_arg());
    *last = *first;
    if (peek_nonblank() == '-') {
        gtch();
        int l = read_int_arg();
        if (l >= 0) *last = cut(l);
    }
    if (peek_nonblank() == '/') {
        gtch();
        *count = std::max(read_int_arg(), 0);
    }
}

int lmbox_int(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A range of the limits; one that is 0 or less (coinciding or unobserved points) counts as 1,
// so that no scale divides by it.
double lmbox_range(double low, double high) { return high - low > 0 ? high - low : 1.0; }

bool lmbox_missing(const double* p) { return p[0] < LM_MISSING_BELOW; }

// Point i of node m: a terminal's missing point is replaced by its ancestor's (substituted).
const double* lmbox_node_point(const int32_t* tree, int m, int i, bool* substituted) {
    const double* p = curland[i].pos[m];
    *substituted = m < nt && lmbox_missing(p);
    return *substituted ? curland[i].pos[tree[m]] : p;
}

const double* lmbox_node_point(const int32_t* tree, int m, int i) {
    bool substituted;
    return lmbox_node_point(tree, m, i, &substituted);
}

void lmbox_line(int x1, int y1, int x2, int y2) {
    svg_move_to(x1, y1);
    svg_line_to(x2, y2);
}

// The user's lines between points of this configuration, as indices into it.
template <class F> void for_each_user_line(F draw) {
    int start = static_cast<int>(curland - landlist);
    for (int k = 0; k < numuserconnexs; ++k) {
        int a = connectlist[k][0] - start, b = connectlist[k][1] - start;
        if (a >= 0 && a < charsize && b >= 0 && b < charsize) draw(a, b);
    }
}

// The room left between a 2-D box's frame and its outermost points, so that the dots (of
// radius 4 at most) stand inside the frame rather than on it.
int64_t lmbox_inset(int64_t side) { return std::min<int64_t>(6, side / 4); }

// The frame of a 2-D box and where its points go.
struct lmbox_frame2d {
    double f = 0;      // pixels per unit
    int64_t inset = 0;  // from the frame to the outermost points
    int64_t left() const { return curxpos - lboxwid / 2; }
    int64_t right() const { return curxpos + lboxwid / 2; }
    int64_t top() const { return curypos - lboxhei / 2; }
    int64_t bottom() const { return curypos + lboxhei / 2; }
    void place(const double* p, int* X, int* Y) const {
        *X = svg_coord(static_cast<double>(left() + inset) + std::trunc((p[0] - gloxmin) * f));
        *Y = svg_coord(static_cast<double>(bottom() - inset) - std::trunc((p[1] - gloymin) * f));
    }
};

void lmbox_frame_and_grid(const lmbox_frame2d& box) {
    int L = lmbox_int(box.left()), R = lmbox_int(box.right());
    int T = lmbox_int(box.top()), B = lmbox_int(box.bottom());
    if (display_the_frame) {
        svg_set_pen(1);
        lmbox_line(L, T, R, T);
        lmbox_line(L, T, L, B);
        lmbox_line(R, B, R, T);
        lmbox_line(R, B, L, B);
    }
    if (!display_the_grid || landcells < 1) return;
    svg_set_pen(3);
    // With one cell only the lines along the bottom and left edges are drawn (each loop stops
    // after its first line), so their spacing does not matter.
    int64_t sy = landcells > 1 ? lboxhei / (landcells - 1) : 0;
    for (int64_t k = 0;; ++k) {
        int y = lmbox_int(box.bottom() - k * sy);
        lmbox_line(L, y, lmbox_int(box.left() + lboxwid), y);
        if ((k + 1) * sy >= lboxhei || k + 1 >= landcells) break;
    }
    int64_t sx = landcells > 1 ? lboxwid / (landcells - 1) : 0;
    for (int64_t k = 0;; ++k) {
        int x = lmbox_int(box.left() + k * sx);
        lmbox_line(x, B, x, lmbox_int(box.bottom() - lboxhei));
        if ((k + 1) * sx >= lboxwid || k + 1 >= landcells) break;
    }
}

// The ancestor's configuration in grey: its points, joined in order; in 2-D through place, in
// 3-D projected.
template <class Dot, class Line>
void lmbox_ancestor_points(const int32_t* tree, int node, Dot dot, Line line) {
    int a = tree[node];
    for (int i = 0; i < charsize; ++i) {
        svg_set_pen(5);
        dot(lmbox_node_point(tree, a, i));
        if (i > 0 && showlines) {
            svg_set_pen(8);
            line(lmbox_node_point(tree, a, i - 1), lmbox_node_point(tree, a, i));
        }
    }
}

template <class Line> void lmbox_ancestor_user_lines(const int32_t* tree, int node, Line line) {
    int a = tree[node];
    for_each_user_line([&](int p, int q) {
        svg_set_pen(8);
        line(lmbox_node_point(tree, a, p), lmbox_node_point(tree, a, q));
    });
}

// The node's own user lines: dashed where an end was substituted.
template <class Line> void lmbox_own_user_lines(const int32_t* tree, int node, Line line) {
    for_each_user_line([&](int p, int q) {
        bool sp, sq;
        const double* a = lmbox_node_point(tree, node, p, &sp);
        const double* b = lmbox_node_point(tree, node, q, &sq);
        svg_set_pen(sp || sq ? 8 : 7);
        line(a, b);
    });
}

// From point i of the node (at p): the displacement from the ancestor, for nodes below the
// root unless a terminal's own point is missing; lines to the descendants that have the point.
template <class Line>
void lmbox_point_links(const int32_t* tree, int node, int i, const double* p, Line line) {
    if (show_apolines && node != nt && (node > nt || !lmbox_missing(curland[i].pos[node]))) {
        svg_set_pen(10);
        line(p, lmbox_node_point(tree, tree[node], i));
    }
    if (!show_descendant_states || node < nt) return;
    for (int d = lef[node]; d >= 0; d = sis[d]) {
        if (lmbox_missing(curland[i].pos[d])) continue;
        svg_set_pen(11);
        line(p, curland[i].pos[d]);
    }
}

void lmbox_point_line3d(const double* a, const double* b) {
    svg_line3d(a[0], a[1], a[2], b[0], b[1], b[2]);
}

void lmbox_point_dot3d(const double* p) {
    int X, Y;
    svg_project_or_missing(p[0], p[1], p[2], &X, &Y);
    svg_pen_dot(X, Y);
}

}  // namespace

void draw_landmark_box(const int32_t* tree, int node) {
    if (lmbox_is3d) {
        draw_landmark_box3d(node, tree);
        return;
    }
    double rx = lmbox_range(gloxmin, gloxmax), ry = lmbox_range(gloymin, gloymax);
    lmbox_frame2d box;
    box.inset = lmbox_inset(std::min(lboxwid, lboxhei));
    box.f = std::min(static_cast<double>(lboxhei - 2 * box.inset) / rx,
                     static_cast<double>(lboxwid - 2 * box.inset) / ry);
    if (bigframe) {
        int64_t e = lboxwid / landcells;
        auto dy = static_cast<int64_t>(ry / landcells * box.f * 0.5);
        auto dx = static_cast<int64_t>(rx / landcells * box.f * 0.5);
        lboxwid += e;
        lboxhei += e;
        curypos += dy;
        curxpos -= dx;
        lmbox_frame_and_grid(box);
        lboxwid -= e;
        lboxhei -= e;
        curypos -= dy;
        curxpos += dx;
    } else {
        lmbox_frame_and_grid(box);
    }
    auto place_line = [&box](const double* a, const double* b) {
        int x1, y1, x2, y2;
        box.place(a, &x1, &y1);
        box.place(b, &x2, &y2);
        lmbox_line(x1, y1, x2, y2);
    };
    if (show_ances_config && node != nt) {
        auto place_dot = [&box](const double* p) {
            int X, Y;
            box.place(p, &X, &Y);
            svg_pen_dot(X, Y);
        };
        lmbox_ancestor_points(tree, node, place_dot, place_line);
        if (show_user_connectors) lmbox_ancestor_user_lines(tree, node, place_line);
    }
    if (show_user_connectors) lmbox_own_user_lines(tree, node, place_line);
    int countdown = 0;
    for (int i = 0; i < charsize; ++i) {
        bool substituted;
        const double* p = lmbox_node_point(tree, node, i, &substituted);
        if (substituted) countdown = 2;
        lmbox_point_links(tree, node, i, p, place_line);
        int X, Y;
        box.place(p, &X, &Y);
        svg_set_pen(countdown == 2 ? 5 : 4);
        svg_pen_dot(X, Y);
        if (i > 0 && showlines) {
            svg_set_pen(countdown ? 8 : 7);
            place_line(lmbox_node_point(tree, node, i - 1), p);
        }
        if (countdown) --countdown;
    }
    if (show_numbers)
        for (int i = 0; i < charsize; ++i) {
            int X, Y;
            box.place(lmbox_node_point(tree, node, i), &X, &Y);
            std::fprintf(SVG_fp,
                         "<text x=\"%i\" y=\"%i\" stroke-width=\"1\" font-family=\"Verdana\" "
                         "font-size=\"8\">%i </text>\n",
                         X, Y, i);
        }
    svg_set_pen(1);
}

void draw_landmark_box3d(int node, const int32_t* tree) {
    const double x0 = gloxmin, x1 = gloxmax, y0 = gloymin, y1 = gloymax, z0 = glozmin, z1 = glozmax;
    double rx = lmbox_range(x0, x1), ry = lmbox_range(y0, y1), rz = lmbox_range(z0, z1);
    linexshif = lmbox_int(curxpos - (lboxwid / 2 + 15));
    lineyshif = lmbox_int(curypos);
    gfactorx = static_cast<double>(lboxwid) / rx;
    gfactory = static_cast<double>(lboxhei) / ry;
    gfactorz = static_cast<double>(lboxhei) / rz;
    if (display_the_frame) {
        svg_set_pen(2);
        svg_line3d(x0, y1, z0, x0, y1, z1);
        svg_line3d(x0, y0, z0, x0, y1, z0);
        svg_line3d(x0, y1, z0, x1, y1, z0);
    }
    if (display_the_grid) {
        // A step too small to move the running value ends its loop.
        svg_set_pen(3);
        double dx = rx / landcells;
        for (double x = x0; x <= x1; x += dx) {
            svg_line3d(x, y0, z0, x, y1, z0);
            if (x + dx == x) break;
        }
        double dy = ry / landcells;
        for (double y = y0; y <= y1; y += dy) {
            svg_line3d(x0, y, z0, x1, y, z0);
            if (y + dy == y) break;
        }
    }
    if (show_ances_config && node != nt)
        lmbox_ancestor_points(tree, node, lmbox_point_dot3d, lmbox_point_line3d);
    int countdown = 0;
    for (int i = 0; i < charsize; ++i) {
        bool substituted;
        const double* p = lmbox_node_point(tree, node, i, &substituted);
        if (substituted) countdown = 2;
        if (show_connectors) {
            svg_set_pen(3);
            svg_line3d(p[0], p[1], z0, p[0], p[1], p[2]);
        }
        svg_set_pen(countdown == 2 ? 5 : 4);
        lmbox_point_dot3d(p);
        lmbox_point_links(tree, node, i, p, lmbox_point_line3d);
        if (i > 0 && showlines) {
            svg_set_pen(countdown ? 8 : 7);
            lmbox_point_line3d(lmbox_node_point(tree, node, i - 1), p);
        }
        if (countdown) --countdown;
    }
    if (show_user_connectors) {
        if (show_ances_config && node != nt)
            lmbox_ancestor_user_lines(tree, node, lmbox_point_line3d);
        lmbox_own_user_lines(tree, node, lmbox_point_line3d);
    }
    if (show_numbers)
        for (int i = 0; i < charsize; ++i) {
            const double* p = lmbox_node_point(tree, node, i);
            svg_label3d(i, p[0], p[1], p[2]);
        }
    if (display_the_frame) {
        svg_set_pen(1);
        svg_line3d(x0, y0, z0, x1, y0, z0);
        svg_line3d(x0, y0, z1, x1, y0, z1);
        svg_line3d(x0, y0, z0, x0, y0, z1);
        svg_line3d(x1, y1, z0, x1, y1, z1);
        svg_line3d(x0, y0, z1, x0, y1, z1);
        svg_line3d(x0, y1, z1, x1, y1, z1);
        svg_line3d(x1, y0, z0, x1, y0, z1);
        svg_line3d(x1, y0, z1, x1, y1, z1);
        svg_line3d(x1, y0, z0, x1, y1, z0);
    }
}

// options -> { word [arguments] }   ending at ";", "=" or a word that is not letters
// nodes   -> [ "=" node_list ]
void lmbox_read_options(const int32_t* tree, lmbox_call& call) {
    bigframe = 0;
    call.box_size = 0;
    for (;;) {
        int c = peek_nonblank();
        if (c == ';' || c == '=' || !read_name()) break;
        int which = 0;
        while (which < LM_OPTION_COUNT && match_option(cmdname, lmbox_option_names[which])) ++which;
        switch (which) {
        case LM_LINES:
            lmbox_read_line_groups();
            break;
        case LM_BW:
        case LM_NOBW:
            black_and_white = cmdname[0] != 'n';
            break;
        case LM_BIGFRAME:
            bigframe = 1;
            break;
        case LM_COLOR:
        case LM_NOCOLOR:
            black_and_white = cmdname[0] == 'n';
            break;
        case LM_SIZE:
            call.box_size = read_int_arg();
            if (call.box_size < 0) error_exit("Box size must be > 0 ");
            break;
        case LM_TILT:
            lmbox_read_view_range(&lmbox_tilt_first, &lmbox_tilt_last, &lmbox_tilt_count);
            break;
        case LM_ROT:
            lmbox_read_view_range(&lmbox_rot_first, &lmbox_rot_last, &lmbox_rot_count);
            break;
        default:
            error_printf("Unrecognized option: %s", cmdname);
        }
    }
    // Taxa the tree leaves out have no place on it and no box.
    int used = tree[nt];
    call.chosen.assign(static_cast<size_t>(nodz), 0);
    auto choose_all = [&] {
        for (int n = 0; n < used; ++n) call.chosen[n] = n >= nt || tree[n] != 0;
    };
    choose_all();
    if (next_is_char('=')) {
        std::vector<char*> names(static_cast<size_t>(used), nullptr);
        for (int t = 0; t < nt && t < used; ++t) names[t] = taxname[t];
        if (!parse_scope_list(reinterpret_cast<uint8_t*>(call.chosen.data()), 0, used, "node",
                              names.data()))
            choose_all();
        for (int t = 0; t < nt && t < used; ++t)
            if (!tree[t]) call.chosen[t] = 0;
    }
    call.chosen_count = 0;
    for (int n = 0; n < used; ++n) call.chosen_count += call.chosen[n] > 0;
}

void lmbox_write(const int32_t* tree, int character, const lmbox_call& call) {
    int views = std::max(lmbox_tilt_count, lmbox_rot_count);
    lmbox_tilt_count = lmbox_rot_count = views;
    int tilt_step = 1, rot_step = 1;
    if (views > 1) {
        tilt_step = (lmbox_tilt_last - lmbox_tilt_first) / (views - 1);
        rot_step = (lmbox_rot_last - lmbox_rot_first) / (views - 1);
        if (!tilt_step) tilt_step = 1;
        if (!rot_step) rot_step = 1;
    }
    int conf = goestoland[character];
    charsize = gnumrecs[conf];
    curland = landlist + landstartpoint[conf];
    lmbox_is3d = charsize > 0 && curland[0].dims == 3;
    if (!svg_open_document(svg_lmbox_doc, SVG_filename))
        error_exit("Cannot open file", SVG_filename);
    // Views drawn per node (3-D): the ranges end when both running values pass their last.
    auto view_ends = [&](int64_t t, int64_t r) {
        return t > lmbox_tilt_last && r > lmbox_rot_last;
    };
    int64_t drawn_views = 0;
    if (lmbox_is3d)
        for (int64_t k = 0, t = lmbox_tilt_first, r = lmbox_rot_first; k < views;
             ++k, t += tilt_step, r += rot_step) {
            if (view_ends(t, r)) break;
            ++drawn_views;
        }
    gloxmax = gloymax = glozmax = -100000000.0;
    gloxmin = gloymin = glozmin = 100000000.0;
    for (int i = 0; i < charsize; ++i)
        for (int t = 0; t < nt; ++t) {
            const double* p = curland[i].pos[t];
            if (!tree[t] || lmbox_missing(p)) continue;
            gloxmin = std::min(gloxmin, p[0]);
            gloxmax = std::max(gloxmax, p[0]);
            gloymin = std::min(gloymin, p[1]);
            gloymax = std::max(gloymax, p[1]);
            glozmin = std::min(glozmin, p[2]);
            glozmax = std::max(glozmax, p[2]);
        }
    const int64_t S = call.box_size ? call.box_size : 120;
    lboxwid = lboxhei = S;
    // The names stand in a column of their own, as wide as the longest, left of the boxes.
    auto label = [](int n) {
        return n < nt ? std::string(taxon_name_out(n)) + " " : "HTU " + std::to_string(n) + " ";
    };
    int64_t names = 0;
    for (int n = 0; n < tree[nt]; ++n)
        if (call.chosen[n] > 0) names = std::max<int64_t>(names, svg_text_width(label(n).c_str(), 12));
    const int64_t left = 10 + names + 10;
    // 2-D: one box per row; a big frame grows by e to the right and below, and moves left and
    // down by at most half of that.
    const int64_t e = bigframe && landcells > 0 ? S / landcells : 0;
    // 3-D: the views of a row side by side, each in a cell that holds the box as seen in any of
    // them (the box turns; its size stays), centred there.
    const int64_t room = 10, apart = 20;
    struct view_extent {
        double x0, x1, y0, y1;
    };
    std::vector<view_extent> extents;
    double cell_w = 0, cell_h = 0;
    if (lmbox_is3d)
        for (int64_t k = 0, t = lmbox_tilt_first, r = lmbox_rot_first; k < drawn_views;
             ++k, t += tilt_step, r += rot_step) {
            double X[8], Y[8];
            svg_view_corners(lmbox_int(t), lmbox_int(r), static_cast<double>(S),
                             static_cast<double>(S), static_cast<double>(S), X, Y);
            view_extent v{*std::min_element(X, X + 8), *std::max_element(X, X + 8),
                          *std::min_element(Y, Y + 8), *std::max_element(Y, Y + 8)};
            extents.push_back(v);
            cell_w = std::max(cell_w, v.x1 - v.x0 + 2 * room);
            cell_h = std::max(cell_h, v.y1 - v.y0 + 2 * room);
        }
    const int64_t cell_width = static_cast<int64_t>(std::ceil(cell_w));
    const int64_t row_height = lmbox_is3d ? std::max<int64_t>(static_cast<int64_t>(std::ceil(cell_h)), 20)
                                          : S + 30 + e;
    const int64_t rows = call.chosen_count;
    int64_t width = left + e / 2 + S + e + 10, height = std::max<int64_t>(rows * row_height + 10, 40);
    if (lmbox_is3d) {
        width = left + drawn_views * cell_width + std::max<int64_t>(drawn_views - 1, 0) * apart + 10;
        height = std::max<int64_t>(rows * (row_height + 10) + 10, 40);
    }
    svg_write_head(svg_lmbox_doc, lmbox_int(width), lmbox_int(height));
    svg_write_group(SVG_fp, 2, 8, false, -1);
    int64_t row_top = 10;
    for (int n = 0; n < tree[nt]; ++n) {
        if (call.chosen[n] <= 0) continue;
        int64_t label_y = lmbox_is3d ? row_top + row_height / 2 + 4 : row_top + 10 + S / 2 + 4;
        std::fprintf(SVG_fp,
                     "<text x=\"%i\" y=\"%i\" stroke-width=\"1\" font-family=\"Verdana\" "
                     "font-size=\"12\">%s</text>\n",
                     10, lmbox_int(label_y), svg_escape(label(n).c_str()).c_str());
        curxpos = left + e / 2 + S / 2;
        curypos = row_top + 10 + S / 2;
        int64_t cell_left = left;
        for (int64_t k = 0, t = lmbox_tilt_first, r = lmbox_rot_first; k < views;
             ++k, t += tilt_step, r += rot_step) {
            if (view_ends(t, r)) break;
            tilt = lmbox_int(t);
            rot = lmbox_int(r);
            if (lmbox_is3d) {
                svg_rotation_mats();
                // The projection puts the box's corner at (curxpos - (S/2 + 15), curypos).
                const view_extent& v = extents[static_cast<size_t>(k)];
                double shift_x = cell_left + (cell_width - (v.x1 - v.x0)) / 2 - v.x0;
                double shift_y = row_top + (row_height - (v.y1 - v.y0)) / 2 - v.y0;
                curxpos = std::lround(shift_x) + S / 2 + 15;
                curypos = std::lround(shift_y);
                cell_left += cell_width + apart;
            }
            draw_landmark_box(tree, n);
            if (!lmbox_is3d) break;
        }
        row_top += lmbox_is3d ? row_height + 10 : row_height;
    }
    svg_finish_document(svg_lmbox_doc);
    print_formatted("Saved landmark boxes to %s\n", SVG_filename);
}

// lmbox FILE TREE CHAR [options] [= nodes] ;
void cmd_lmbox() {
    require_data("drawing landmarks");
    require_trees();
    if (!read_word()) error_exit("Must specify name of SVG file after \"&\"");
    if (std::strlen(cmdname) >= sizeof SVG_filename)
        error_exit("File name too long (max. 159 characters)");
    std::strcpy(SVG_filename, cmdname);
    int tree_number = read_int_arg();
    check_tree_number(tree_number);
    int character = read_int_arg();
    check_character_number(character);
    // A landmark character is one the landmark reader gave a configuration.
    if (charcodes[character].type != 16 || !goestoland || goestoland[character] < 0)
        error_printf("Char. %i is not a landmark", character);
    prepare_optimization();
    int32_t* tree = get_tree(tree_number);
    lmbox_call call;
    lmbox_read_options(tree, call);
    {
        // The landmark optimization of the character alone leaves every node's positions in
        // the point records and lef/sis describing the tree.
        struct lmbox_restore_active {
            ~lmbox_restore_active() { restore_characters(); }
        } restore;
        hidden_chars = 1;
        activate_one_character(character);
        full_tree_score(tree);
    }
    lmbox_write(tree, character, call);
}

}  // namespace zem
