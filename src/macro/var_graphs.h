// The graph forms of "var" and the readers that the X-Y and X-Y-Z graphs share.
#pragma once
#include <cstdint>

namespace zem {

// "var \": the size of graph cells and the grid of the page (the backslash not yet read).
void var_page_settings();
// "var +" and "var !" (the character not yet read).
void var_graph_xy();
// "var |" (the bar not yet read).
void var_graph_xyz();

// How a graph command starts: its background (0 none, 1 gray, 2 the user colour) and whether
// only user lines and texts are drawn.
struct graph_read_rec {
    int background = 0;
    bool lines_only = false;
};
struct axis_limits_rec {
    bool given = false;
    double min = 0, max = 0;
};
void read_graph_modifiers(graph_read_rec& g, bool three_d);
void read_graph_lines_and_texts(bool three_d);
// "[" ["!"] min max ["/" division [subdivisions]] "]", when a "[" follows.
bool read_axis_limits(int skip_bit, axis_limits_rec& a, double* division, int32_t* subdivision);
// A symbol group "(R G B)", "[...]", "{...}" or "/.../" (or "<array>" in it); returns the
// symbol, or -1 when none follows.
int read_symbol_and_colour(int* red, int* green, int* blue, int32_t* colour_array, int n);
// After "<": a one-dimensional array of at least n values and the ">".
void read_point_array(int* cell, int n);

}  // namespace zem
