// What every SVG writer shares: the open documents (one handle each, so that ending one never
// ends another), the frame of a document, XML escaping of outside text, and the view rotation,
// projection and line pens of the landmark boxes and three-dimensional graphs.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include "interp/file_writer.h"

namespace zem {

// One SVG document. It is begun once its head is written; ending it writes "</g>\n</svg>\n"
// exactly once and puts the file in place (until then an old file of that name stands).
struct svg_document {
    std::FILE* fp = nullptr;  // out's stream while the document is open
    bool begun = false;
    std::string name;  // the file's name, for the message when a write fails
    file_writer out;
};
extern svg_document svg_tagtree_doc;  // "ttags &"
extern svg_document svg_graph_doc;    // graph pages
extern svg_document svg_lmbox_doc;    // "lmbox"
extern svg_document svg_barplot_doc;  // bar plots
// The stream the pens and the drawing writers write to: the document being drawn.
extern std::FILE* SVG_fp;
extern char SVG_filename[160];

// Opens name for writing ("wb") as doc, finishing doc first when it is open (svg_finish_document);
// returns false when the file cannot be opened. SVG_fp then points at it.
bool svg_open_document(svg_document& doc, const char* name);
// The XML declaration and the svg start tag.
void svg_write_head(svg_document& doc, int width, int height);
// The enclosing group's start tag; rotate_by >= 0 adds the rotation of a drawing that height.
void svg_write_group(std::FILE* fp, int stroke_width, int font_size, bool italic, int rotate_by);
// Writes the end of a begun document and closes it; a document never begun is closed as it
// stands. Nothing happens when doc is not open. False when a write to the file or its close
// failed (a full disk), so that the drawing is not all there.
bool svg_end_document(svg_document& doc);
// The same, ending the command with "Error writing file NAME" when the file is not all there.
void svg_finish_document(svg_document& doc);
// For documents that stay open between commands: when the writes so far did not all reach
// the file, the document is closed as it stands and the command ends with "Error writing
// file NAME".
void svg_check_document(svg_document& doc);
// Ends every open document (the exit command); returns the name of a document that was not
// all written, or an empty text.
std::string close_svg_file_at_exit();

// The width in pixels that a text takes in the drawings' font (Verdana, or the sans-serif
// font standing in for it) at the size given: the sum of the letters' widths, rounded up.
int svg_text_width(const char* text, size_t length, double size);
int svg_text_width(const char* text, double size);

// Outside text (names, tags, captions) as XML character data: &, < and > become entities, and
// in attribute values the quotes too.
std::string svg_escape(const char* text, bool attribute = false);
std::string svg_escape(const char* text, size_t length, bool attribute = false);

// View rotation and projection of three-dimensional data.
extern int32_t tilt, rot;
extern double xrotmat[3][3], yrotmat[3][3];
extern double gloxmin, gloxmax, gloymin, gloymax, glozmin, glozmax;
extern double gfactorx, gfactory, gfactorz;
extern int32_t linexshif, lineyshif;
extern char svgline[512];
extern int32_t svg_last_x, svg_last_y;
extern int black_and_white;
constexpr int SVG_MISSING_X = -1000001;

void svg_rotation_mats();
// Sets the drawing angles (a negative one is left as it is); then svg_rotation_mats builds the
// view rotation from them.
void svg_set_tilt_rot(int t, int r);
// A point turned by the view rotation (the turn about the vertical axis, then the tilt); the
// third value is its depth, negated.
void svg_rotate_point(const double in[3], double out[3]);
void project_view_point(double x, double y, double z, double* X, double* Y);
// A picture coordinate truncated towards zero, held to the range of int (points far outside
// the data's limits, or with no limits at all, still give a number).
int svg_coord(double v);
// The projected position of a point, truncated; a missing x is written -1000001, its y then
// being that of the point projected at the data's left edge.
void svg_project_or_missing(double x, double y, double z, int* X, int* Y);
void svg_set_pen(int n);
void svg_circle_pen(int r, int red, int green, int blue);
void svg_pen_dot(int x, int y);
void svg_move_to(int x, int y);
void svg_line_to(int x, int y);
void svg_line3d(double x1, double y1, double z1, double x2, double y2, double z2);
void svg_label3d(int n, double x, double y, double z);
// points: four points of three coordinates each.
void svg_quad_polygon(const double points[4][3], int red, int green, int blue);

}  // namespace zem
