// The pens and small drawing steps shared by the X-Y and X-Y-Z graph writers (display/ only):
// each fills svgline with the format of the next element, or draws with it into SVG_fp.
#pragma once
#include <string>

namespace zem {

extern double graph_last_x, graph_last_y;
void svg_axis_pen();
void graph_line_pen(double width, int red, int green, int blue);
void svg_user_line_pen(int n);
// The point pen of symbol (0 circle, 1 square, 2 diamond, 3 joining line; a line with one
// array, and any other symbol, is a diamond beside the point).
void svg_point_pen(int symbol, int size, int red, int green, int blue);
// The current point pen at (x, y), and the number beside it when legisat is set.
void svg_draw_point(double x, double y);
// The number legisat beside an element drawn at (a, b), when numbers are on.
void svg_draw_point_number(double a, double b);
void graph_move_to(double x, double y);
void graph_line_to(double x2, double y2);
void graph_line(double x1, double y1, double x2, double y2);
// The end offset of a line joining two points that differ by dx and dy.
void joining_line_offset(double dx, double dy, double ox0, double oy0, double* ox, double* oy);
// A value of a range label: to four decimals, less the zeros that end them ("10", "2.5").
std::string svg_graph_number(double v);
// A text insert at (X, Y); with_font starts it with the font size of the lines-only frames.
struct graph_usertext_rec;
void graph_text_insert(const graph_usertext_rec& t, double X, double Y, bool with_font);

}  // namespace zem
