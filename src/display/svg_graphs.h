// The SVG graphs of user arrays: the page's settings, the description of the graph being drawn
// (set by "var" just before a writer is called), and the writers of X-Y and X-Y-Z graphs into
// the current cell of the graph page. The writers print nothing on screen.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace zem {

// The page and its current cell.
extern int32_t svg_plot_width, svg_plot_height, svg_graphsep, svg_num_rows, svg_num_columns;
extern int32_t svg_at_row, svg_at_column;
extern int32_t have_svg_file;
// The graph: ranges, the first cells of the arrays, the number of points.
extern double svgsmlx, svglrgx, svgsmly, svglrgy, svgsmlz, svglrgz;
extern int32_t svgx, svgy, svgz;
extern double svgmindi;
extern int32_t svgdojustone;
// Points: symbol (0 circle, 1 square, 2 diamond, 3 a line joining them), size and colour,
// and the first cells of arrays of per-point colours and sizes (-1: none).
extern int32_t svg_usesquares, svgpensize, plottercolorR, plottercolorG, plottercolorB;
extern int32_t indpenRGB, indpensiz;
extern double svg_user_line_thickness;
// Background: 0 none, 1 gray, other the user colour (red in bits 0-7).
extern int32_t svgback_color;
extern int64_t graph_usercolor_background;
extern double xdivisionis, ydivisionis, zdivisionis;
extern int32_t xsubdivisionis, ysubdivisionis, zsubdivisionis;
extern double SVG_mainfonsiz, SVG_legfonsiz, SVG_leg_xshif, SVG_leg_yshif;
extern int32_t SVG_skip_auto_legends;
extern int32_t legisat;

constexpr int MAX_GRAPH_USERLINES = 15, MAX_GRAPH_USERTEXT = 10;
extern int32_t num_graph_userlines;
extern double graph_userlines_from_x[MAX_GRAPH_USERLINES], graph_userlines_from_y[MAX_GRAPH_USERLINES],
    graph_userlines_from_z[MAX_GRAPH_USERLINES], graph_userlines_to_x[MAX_GRAPH_USERLINES],
    graph_userlines_to_y[MAX_GRAPH_USERLINES], graph_userlines_to_z[MAX_GRAPH_USERLINES],
    graph_userlines_width[MAX_GRAPH_USERLINES];
extern int32_t graph_userlines_RGB[MAX_GRAPH_USERLINES];
struct graph_usertext_rec {
    const char* text;
    double x, y, z, angle, stroke;
    int32_t colour;  // red in bits 0-7
};
extern int32_t num_graph_usertext;
extern graph_usertext_rec graph_usertext[MAX_GRAPH_USERTEXT];
// The formats of point series of X-Y-Z graphs, one record per point, or none.
struct indpen_rec {
    int32_t size;
    uint8_t red, green, blue;
    int8_t symbol;
};
extern indpen_rec* indpen;

// Writers; file is the graph page (svg_graph_doc).
void svg_graph_xy(std::FILE* file, int background);
void svg_graph_xy_frame(std::FILE* file);
void svg_graph_xyz(std::FILE* file, int background);
void svg_graph_xyz_frame(std::FILE* file);
// The views (tilt, rotation) one command is about to draw, each in its cell: the box of an
// X-Y-Z graph is given the one size with which it fits its cell under every one of them. An
// empty list (the start, and what a command leaves) sizes it for the view in force alone.
void svg_graph_xyz_views(const std::vector<std::array<int, 2>>& views);
// Ends the graph page: "</g>\n</svg>\n", then the file is closed.
void svg_close();
int svg_get_tilt();
int svg_get_rot();
// Point i of the X-Y graph: (i, X[i]) with one array, else (X[i], Y[i]).
void plot_xy_values(int xcell, int ycell, int i, int one, double* x, double* y);

}  // namespace zem
