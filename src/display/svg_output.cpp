// The SVG documents and their frame, XML escaping, and the view rotation, projection and line
// pens shared by the landmark boxes and the three-dimensional graphs. Writes only into the
// documents' files; prints nothing.
#include "display/svg_output.h"
#include "interp/output.h"
#include <cmath>
#include <cstring>

namespace zem {

// Keeps the four SVG documents and turns points of user space into drawing elements in whichever
// one is current. Opening a document makes its stream SVG_fp, the stream the dot, line, label and
// polygon writers print to, so only one document receives drawing at a time. Those writers work
// from shared state: svg_rotation_mats must have filled the matrices, and the limits, factors and
// shifts must be set, before anything is projected. svg_set_pen or svg_circle_pen then leaves a
// printf format in svgline, which the dot and line writers fill with pixel coordinates. Ending or
// dropping a document clears SVG_fp if it was current.
svg_document svg_tagtree_doc, svg_graph_doc, svg_lmbox_doc, svg_barplot_doc;
std::FILE* SVG_fp = nullptr;
char SVG_filename[160] = "";

bool svg_open_document(svg_document& doc, const char* name) {
    // A document still open in doc is ended first, while doc.name still holds its old name for an
    // error message. If the new file then cannot be opened, doc stays closed.
    svg_finish_document(doc);
    if (!doc.out.open(name, false, true)) return false;
    std::FILE* fp = doc.out.fp();
    doc.fp = fp;
    doc.begun = false;
    doc.name = name;
    SVG_fp = fp;
    return true;
}

void svg_write_head(svg_document& doc, int width, int height) {
    std::fprintf(doc.fp,
                 "<?xml version=\"1.0\"?>\n<svg width=\"%i\" height=\"%i\" "
                 "xmlns=\"http://www.w3.org/2000/svg\">\n",
                 width, height);
    // From here on svg_end_document writes the closing tags. They close one group as well as the
    // picture, so one group must be open at the end.
    doc.begun = true;
}

void svg_write_group(std::FILE* fp, int stroke_width, int font_size, bool italic, int rotate_by) {
    std::fprintf(fp, "<g stroke-width=\"%i\" stroke=\"black\" font-family=\"Verdana\"",
                 stroke_width);
    if (italic) std::fputs(" font-style=\"italic\"", fp);
    std::fprintf(fp, " font-size=\"%i\"", font_size);
    // Zero is a real offset; only a negative value leaves the transform out. The rotation sends
    // (x, y) to (y, rotate_by - x): with rotate_by 600, a text at (100, 20) lands at (20, 500) and
    // reads upwards.
    if (rotate_by >= 0)
        std::fprintf(fp, " transform=\"translate(0,%i) rotate(-90,0,0)\"", rotate_by);
    std::fputs(">\n", fp);
}

bool svg_end_document(svg_document& doc) {
    if (!doc.fp) return true;
    if (doc.begun) std::fputs("</g>\n</svg>\n", doc.fp);
    bool failed = !doc.out.commit();
    // Another document may have become current since, and its stream must stay in force.
    if (SVG_fp == doc.fp) SVG_fp = nullptr;
    doc.fp = nullptr;
    doc.begun = false;
    return !failed;
}

// With no document open this does nothing, so it can be called before every opening.
void svg_finish_document(svg_document& doc) {
    std::string name = doc.name;
    if (!svg_end_document(doc)) file_write_error(name.c_str());
}

void svg_check_document(svg_document& doc) {
    if (!doc.fp || !doc.out.write_failed()) return;
    // The drawing cannot be whole: it is dropped, and an old file of that name stays.
    doc.out.discard();
    // The document is marked closed before the error is reported, so a later finish finds nothing
    // to end and does not report the same failure again.
    if (SVG_fp == doc.fp) SVG_fp = nullptr;
    doc.fp = nullptr;
    doc.begun = false;
    file_write_error(doc.name.c_str());
}

// All four documents are ended even after one fails. The result is the name of the first that
// failed, or empty when none did; the report is left to the caller.
std::string close_svg_file_at_exit() {
    std::string failed;
    for (svg_document* doc : {&svg_tagtree_doc, &svg_graph_doc, &svg_lmbox_doc, &svg_barplot_doc}) {
        std::string name = doc->name;
        if (!svg_end_document(*doc) && failed.empty()) failed = name;
    }
    return failed;
}

// Widths of the printable ASCII letters in thousandths of the font size, as Verdana and the
// sans-serif fonts that stand in for it set them (within a few per cent); others as "n".
static const short letter_widths[95] = {
    352,  394, 459, 818, 636, 1076, 727, 269, 454, 454, 636, 818, 364, 454, 364, 454,  // ' '../
    636,  636, 636, 636, 636, 636,  636, 636, 636, 636, 454, 454, 818, 818, 818, 545,  // 0..?
    1000, 684, 686, 698, 771, 632,  575, 775, 751, 421, 455, 693, 557, 843, 748, 787,  // @..O
    603,  787, 695, 684, 616, 732,  684, 989, 685, 615, 685, 454, 454, 454, 818, 636,  // P.._
    636,  601, 623, 521, 623, 596,  352, 623, 633, 274, 344, 592, 274, 973, 633, 607,  // `..o
    623,  623, 427, 521, 394, 633,  592, 818, 592, 592, 525, 636, 454, 636, 818};      // p..~

// Adds up thousandths of the font size and rounds up once, at the end: "X" at size 12 gives 685 *
// 12 / 1000 = 8.22, so 9 pixels.
int svg_text_width(const char* text, size_t length, double size) {
    long sum = 0;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // the bytes after the first of a UTF-8 letter add nothing
        if ((c & 0xC0) == 0x80) continue;
        // The table starts at the space, so 'A' (65) reads entry 33, which is 684. Control
        // characters and the first byte of a longer UTF-8 letter count 633.
        sum += c >= 32 && c < 127 ? letter_widths[c - 32] : 633;
    }
    return static_cast<int>(std::ceil(sum * size / 1000.0));
}

int svg_text_width(const char* text, double size) {
    return svg_text_width(text, std::strlen(text), size);
}

// Takes raw text: an ampersand is replaced wherever it stands, so text escaped twice shows its
// entities. Quotes are replaced only for attribute values, where they could end the value.
std::string svg_escape(const char* text, size_t length, bool attribute) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            if (attribute)
                out += "&quot;";
            else
                out += c;
            break;
        case '\'':
            if (attribute)
                out += "&apos;";
            else
                out += c;
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string svg_escape(const char* text, bool attribute) {
    return svg_escape(text, std::strlen(text), attribute);
}

// ---------------------------------------------------------------------------------------
// View rotation, projection and pens

int32_t tilt = 60, rot = 30;
// Despite the names, xrotmat turns about the z axis by rot and is applied first; yrotmat then
// tilts about the x axis.
double xrotmat[3][3], yrotmat[3][3];
double gloxmin, gloxmax, gloymin, gloymax, glozmin, glozmax;
// Pixels per unit along each axis.
double gfactorx, gfactory, gfactorz;
int32_t linexshif, lineyshif;
// A printf format, not finished text: line pens take four integers, circle pens two.
char svgline[512] = "";
// Where svg_line_to starts. Drawing a line does not advance it.
int32_t svg_last_x, svg_last_y;
int black_and_white = 0;

// A sine or cosine within 1e-7 of zero is zero: the shortened pi leaves 90 degrees a hair off.
static double view_trig(double v) { return v > -1e-7 && v < 1e-7 ? 0.0 : v; }

// Limits tilt and rot themselves, so 120 is stored back as 90. Call it after changing an angle and
// before projecting, or the old matrices stay in use.
void svg_rotation_mats() {
    tilt = tilt > 90 ? 90 : tilt < 0 ? 0 : tilt;
    rot = rot > 90 ? 90 : rot < 0 ? 0 : rot;
    double t = tilt * 3.141592654 / 180, c = view_trig(std::cos(t)), s = view_trig(std::sin(t));
    double y[3][3] = {{1, 0, 0}, {0, c, -s}, {0, -s, c}};
    double r = rot * 3.141592654 / 180, cr = view_trig(std::cos(r)), sr = view_trig(std::sin(r));
    double x[3][3] = {{cr, -sr, 0}, {sr, cr, 0}, {0, 0, 1}};
    std::memcpy(yrotmat, y, sizeof y);
    std::memcpy(xrotmat, x, sizeof x);
}

// A negative argument keeps that angle. The matrices and the upper limit wait for
// svg_rotation_mats.
void svg_set_tilt_rot(int t, int r) {
    if (t >= 0) tilt = t;
    if (r >= 0) rot = r;
}

void svg_rotate_point(const double in[3], double out[3]) {
    // The first turn is completed in u before out is written, so in and out may be the same array.
    double u[3];
    for (int i = 0; i < 3; ++i)
        u[i] = xrotmat[i][0] * in[0] + xrotmat[i][1] * in[1] + xrotmat[i][2] * in[2];
    for (int i = 0; i < 3; ++i)
        out[i] = yrotmat[i][0] * u[0] + yrotmat[i][1] * u[1] + yrotmat[i][2] * u[2];
    // The depth grows away from the viewer.
    out[2] = -out[2];
}

// A parallel projection in which (gloxmin, gloymax, glozmin) lands exactly on the shifts. y is
// measured down from gloymax because SVG's y grows downwards. With both angles 0, x and y factors
// 2, gloxmin 0, gloymax 10 and shifts 100 and 50, the point (3, 4) goes to (106, 62).
void project_view_point(double x, double y, double z, double* X, double* Y) {
    double in[3] = {(x - gloxmin) * gfactorx, (gloymax - y) * gfactory, (z - glozmin) * gfactorz};
    double u[3];
    for (int i = 0; i < 3; ++i)
        u[i] = xrotmat[i][0] * in[0] + xrotmat[i][1] * in[1] + xrotmat[i][2] * in[2];
    *X = yrotmat[0][0] * u[0] + yrotmat[0][1] * u[1] + yrotmat[0][2] * u[2] + linexshif;
    *Y = yrotmat[1][0] * u[0] + yrotmat[1][1] * u[1] + yrotmat[1][2] * u[2] + lineyshif;
}

namespace {

struct pen_row {
    const char* colour;
    const char* bw;  // null: as the colour version
};
constexpr const char* SVG_LINE_START = "<line x1=\"%i\" y1=\"%i\" x2=\"%i\" y2=\"%i\" ";
// Entries starting with '<' are whole circle pens; the others follow the line start.
constexpr pen_row svg_pens[12] = {
    {"stroke-width=\"2\" stroke=\"rgb(0,0,0)\" />", "stroke-width=\"3\" stroke=\"rgb(0,0,0)\" />"},
    {"stroke-width=\"1\" stroke=\"rgb(160,160,160)\" />", nullptr},
    {"stroke-width=\"1\" stroke=\"rgb(0,0,0)\" />", nullptr},
    {"<circle cx=\"%i\" cy=\"%i\" r=\"2\" stroke=\"red\" fill=\"red\" />",
     "<circle cx=\"%i\" cy=\"%i\" r=\"4\" stroke=\"black\" fill=\"black\" />"},
    {"<circle cx=\"%i\" cy=\"%i\" r=\"2\" stroke=\"gray\" fill=\"gray\" />",
     "<circle cx=\"%i\" cy=\"%i\" r=\"4\" stroke=\"gray\" fill=\"gray\" />"},
    {"<circle cx=\"%i\" cy=\"%i\" r=\"2\" stroke=\"gray\" fill=\"gray\" />",
     "<circle cx=\"%i\" cy=\"%i\" r=\"4\" stroke=\"gray\" fill=\"gray\" />"},
    {"stroke-width=\"1\" stroke=\"rgb(255,0,0)\" />",
     "stroke-width=\"5\" stroke=\"rgb(100,100,100)\" />"},
    {"stroke-width=\"1\" stroke-dasharray=\"2,2\"  stroke=\"gray\" />",
     "stroke-width=\"5\" stroke-dasharray=\"3,2\"  stroke=\"gray\" />"},
    {"stroke-width=\"1\" stroke-dasharray=\"2,2\"  stroke=\"gray\" />",
     "stroke-width=\"5\" stroke-dasharray=\"3,2\"  stroke=\"gray\" />"},
    {"stroke-width=\"1\" stroke=\"rgb(0,0,255)\" />",
     "stroke-width=\"3\" stroke=\"rgb(160,160,160)\" />"},
    {"stroke-width=\"2\" stroke=\"rgb(0,255,0)\" />",
     "stroke-width=\"3\" stroke=\"rgb(160,160,160)\" />"},
    {"stroke-width=\"2\" stroke=\"rgb(100,100,100)\" />", nullptr},
};

}  // namespace

int svg_coord(double v) {
    if (!(v < 2147483647.0)) return 2147483647;
    if (!(v > -2147483648.0)) return -2147483647 - 1;
    return static_cast<int>(v);
}

void svg_project_or_missing(double x, double y, double z, int* X, int* Y) {
    double px, py;
    bool missing = x < -1e6;
    // A missing point is projected as if at gloxmin, which keeps its Y usable; only its X is then
    // replaced by the marker.
    project_view_point(missing ? gloxmin : x, y, z, &px, &py);
    *X = missing ? SVG_MISSING_X : svg_coord(px);
    *Y = svg_coord(py);
}

// Pens count from 1. Pens 4 to 6 are circles for svg_pen_dot, the others lines for svg_line_to and
// svg_line3d; mixing them gives the format the wrong number of arguments.
void svg_set_pen(int n) {
    if (n < 1 || n > 12) {
        std::snprintf(svgline, sizeof svgline, "%s", SVG_LINE_START);
        return;
    }
    const pen_row& p = svg_pens[n - 1];
    // Pens 2, 3 and 12 have no second style and look the same in both modes.
    const char* style = black_and_white && p.bw ? p.bw : p.colour;
    if (style[0] == '<')
        std::snprintf(svgline, sizeof svgline, "%s", style);
    else
        std::snprintf(svgline, sizeof svgline, "%s%s", SVG_LINE_START, style);
}

// The radius and colour are fixed now; the doubled percent signs leave two places for the centre,
// filled by svg_pen_dot.
void svg_circle_pen(int r, int red, int green, int blue) {
    std::snprintf(svgline, sizeof svgline,
                  "<circle cx=\"%%i\" cy=\"%%i\" r=\"%i\" fill=\"rgb(%i,%i,%i)\" />", r, red, green,
                  blue);
}

void svg_pen_dot(int x, int y) {
    std::fprintf(SVG_fp, svgline, x, y);
    std::fputc('\n', SVG_fp);
}

void svg_move_to(int x, int y) {
    svg_last_x = x;
    svg_last_y = y;
}

void svg_line_to(int x, int y) {
    std::fprintf(SVG_fp, svgline, svg_last_x, svg_last_y, x, y);
    std::fputc('\n', SVG_fp);
}

void svg_line3d(double x1, double y1, double z1, double x2, double y2, double z2) {
    int X1, Y1, X2, Y2;
    svg_project_or_missing(x1, y1, z1, &X1, &Y1);
    svg_project_or_missing(x2, y2, z2, &X2, &Y2);
    // A missing second end takes the height of the first, so the line runs level towards the
    // marker.
    if (x2 < -1e6) Y2 = Y1;
    svg_move_to(X1, Y1);
    std::fprintf(SVG_fp, svgline, X1, Y1, X2, Y2);
    std::fputc('\n', SVG_fp);
}

void svg_label3d(int n, double x, double y, double z) {
    int X, Y;
    svg_project_or_missing(x, y, z, &X, &Y);
    // The position kept is the point itself, not the text, which stands 4 pixels right of it and
    // below.
    svg_move_to(X, Y);
    std::fprintf(SVG_fp,
                 "<text x=\"%i\" y=\"%i\" stroke-width=\"1\" font-family=\"Verdana\" "
                 "font-size=\"6\">%i </text>\n",
                 X + 4, Y + 4, n);
}

// The corners must come in order around the outline, or the sides cross.
void svg_quad_polygon(const double points[4][3], int red, int green, int blue) {
    std::fputs("<polygon points=\"", SVG_fp);
    int last_y = 0;
    for (int i = 0; i < 4; ++i) {
        int X, Y;
        svg_project_or_missing(points[i][0], points[i][1], points[i][2], &X, &Y);
        // A missing corner takes the height of the one before it, and passes that on if the next
        // is missing too. The first corner keeps its own.
        if (i > 0 && X == SVG_MISSING_X) Y = last_y;
        last_y = Y;
        std::fprintf(SVG_fp, i ? " %i,%i" : "%i,%i", X, Y);
    }
    std::fprintf(SVG_fp,
                 "\" fill=\"rgb(%i,%i,%i)\" stroke=\"rgb(100,100,100)\" stroke-width=\"2\" />\n",
                 red, green, blue);
}

}  // namespace zem
