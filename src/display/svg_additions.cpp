// "ttags &+": additions to a tag-tree drawing left open by "xysave": raw SVG copied as it
// stands ("write"), a text ("text", written as text, escaped), a line and a rectangle, placed at
// coordinates that may be macro expressions.
#include "display/svg_output.h"
#include "display/svg_tag_tree.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "macro/macro.h"
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

namespace zem {

namespace {

std::FILE* addition_fp() { return svg_tagtree_doc.fp; }

// A colour code: "(" and every character up to and including the next ")", into buffer.
int read_colour_code(char* buffer, size_t size) {
    if (peek_nonblank() != '(') error_exit("Indicate color in parentheses (as for tags)");
    size_t n = 0;
    for (;;) {
        int c = gtch();
        if (c == EOF || c == 0) break;
        if (n + 1 >= std::min<size_t>(size, 255))
            error_exit("Color code too long (max. 255 characters)");
        buffer[n++] = static_cast<char>(c);
        if (c == ')') break;
    }
    buffer[n] = 0;
    return static_cast<int>(n);
}

void set_code(char* buffer, size_t size, const char* code) { std::snprintf(buffer, size, "%s", code); }

// A character of the text of "write" and "text": "&N" gives the character of code N, "&" else
// itself, ".," gives ";". Returns -1 at the ";" that ends the text.
int read_addition_char() {
    int c = gtch();
    if (c == ';' || c == EOF || c == 0) return -1;
    if (c == '&') {
        int d = gtch();
        ungtch();
        if (std::isdigit(d)) return read_int_arg() & 255;
        return '&';
    }
    if (c == '.') {
        int d = gtch();
        if (d == ',') return ';';
        ungtch();
        return '.';
    }
    return c;
}

// write TEXT ;
void svg_copy_verbatim() {
    int c = gtch();
    if (c > 32) ungtch();
    std::FILE* fp = addition_fp();
    for (int d = read_addition_char(); d >= 0; d = read_addition_char()) std::fputc(d, fp);
    doing_quotes = 0;
}

// text X Y [code] TEXT ;
void svg_add_text() {
    double x = read_macro_value(), y = read_macro_value();
    global_SVG_label_shift = 0;
    if (peek_nonblank() == '(')
        read_colour_code(svg_plus_pen_text, sizeof svg_plus_pen_text);
    else
        set_code(svg_plus_pen_text, sizeof svg_plus_pen_text, "(0,0,0,12:2)");
    svg_thickness = svg_fontsize;
    parse_colour_code(-1);
    int32_t font = user_pen_width;
    int32_t colour[3] = {UserSVGColor[0], UserSVGColor[1], UserSVGColor[2]};
    svg_bleng = 1;
    int32_t stroke = 2;
    const char* end = std::strchr(svg_plus_pen_text, ')');
    const char* colon = std::strchr(svg_plus_pen_text, ':');
    if (colon && (!end || colon < end)) {
        double v = std::atof(colon + 1);
        if (v >= 0) stroke = static_cast<int32_t>(v);
    }
    svg_penwidth = stroke;
    std::FILE* fp = addition_fp();
    std::fprintf(fp,
                 "</g>\n<g stroke-width=\"%i\" stroke=\"black\" font-family=\"Verdana\" "
                 "font-size=\"%i\">\n",
                 stroke, font);
    std::string text;
    peek_nonblank();  // the text starts at its first non-blank character
    for (int d = read_addition_char(); d >= 0; d = read_addition_char()) {
        if (text.size() >= 1023) error_exit("Text to write too long (max. 1024)");
        text += static_cast<char>(d);
    }
    set_code(svg_plus_pen_text, sizeof svg_plus_pen_text, text.c_str());
    // The text is one legend of its own lines, written whole; a line may set its colour (and
    // its stroke) with a {R,G,B[,W]} code.
    int x0 = static_cast<int>(std::trunc(x));
    int y0 = static_cast<int>(std::trunc(y)) + svg_txtsep / 2 - svg_legup - svg_fontsize;
    std::copy(colour, colour + 3, UserSVGColor);
    const char* p = text.c_str();
    for (int i = 0;; ++i) {
        const char* start = *p == '{' ? parse_line_colour(p) : p;
        size_t length = std::strcspn(start, "\\");
        std::fprintf(fp,
                     "<text filter=\"url(#solid)\" x=\"%i\" y=\"%i\" style=\"stroke:rgb(%i,%i,%i)\" "
                     "stroke-width=\"%i\">%s</text>\n",
                     x0, y0 + i * svg_txtsep, UserSVGColor[0], UserSVGColor[1], UserSVGColor[2],
                     svg_penwidth, svg_escape(start, length).c_str());
        svg_penwidth = stroke;
        if (!start[length]) break;
        p = start + length + 1;
    }
}

// The two corners (or ends) of a line or rectangle and its pen code, black and 1 wide when
// none is given; the code is parsed.
void read_corners_and_pen(double v[4]) {
    for (int i = 0; i < 4; ++i) v[i] = read_macro_value();
    if (peek_nonblank() == ';')
        set_code(svg_plus_pen_text, 256, "(0,0,0,1)");
    else
        read_colour_code(svg_plus_pen_text, 256);
    parse_colour_code(-1);
}

// line X1 Y1 X2 Y2 [code] ;
void svg_add_line() {
    double v[4];
    read_corners_and_pen(v);
    std::fprintf(addition_fp(),
                 is_dashed_line ? "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"  "
                                  "stroke=\"rgb(%i,%i,%i)\" style=\"stroke-dasharray:5 3\" "
                                  "stroke-width=\"%i\"/>\n"
                                : "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"  "
                                  "stroke=\"rgb(%i,%i,%i)\" stroke-width=\"%i\"/>\n",
                 v[0], v[1], v[2], v[3], UserSVGColor[0], UserSVGColor[1], UserSVGColor[2],
                 user_pen_width);
}

// rect X1 Y1 X2 Y2 [outline code [fill code]] ;
void svg_add_rect() {
    double v[4];
    read_corners_and_pen(v);
    int32_t outline[3] = {UserSVGColor[0], UserSVGColor[1], UserSVGColor[2]};
    int32_t width = user_pen_width, dashed = is_dashed_line;
    svg_thickness = 0;
    user_pen_width = 0;
    bool fill = false;
    int32_t colour[3] = {0, 0, 0}, opacity = 0;
    if (peek_nonblank() != ';') {
        read_colour_code(svg_plus_fill_text, sizeof svg_plus_fill_text);
        parse_colour_code(-2);
        std::copy(UserSVGColor, UserSVGColor + 3, colour);
        opacity = user_pen_width;
        fill = colour[0] != -1;
    }
    std::FILE* fp = addition_fp();
    double x = std::min(v[0], v[2]), y = std::min(v[1], v[3]);
    double w = std::max(v[0], v[2]) - x, h = std::max(v[1], v[3]) - y;
    if (fill)
        std::fprintf(fp,
                     "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" "
                     "style=\"fill:rgb(%i,%i,%i);stroke:",
                     x, y, w, h, colour[0], colour[1], colour[2]);
    else
        std::fprintf(fp,
                     "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" "
                     "style=\"fill:none;stroke:",
                     x, y, w, h);
    std::fprintf(fp, "rgb(%i,%i,%i);stroke-width:%.2f", outline[0], outline[1], outline[2],
                 static_cast<double>(width));
    if (dashed) std::fputs(";stroke-dasharray:5 3", fp);
    std::fputc('"', fp);
    if (opacity != 0) std::fprintf(fp, " fill-opacity=\"%.3f\" ", opacity / 100.0);
    std::fputs(" />\n", fp);
}

}  // namespace

void svg_add_element() {
    if (!read_name()) error_exit("Expected option (\"write\", \"line\" , \"text\", \"rect\")");
    static const char* const names[] = {"write", "text", "line", "rect"};
    switch (find_option_in_table(cmdname, names, 4)) {
    case 0:
        svg_copy_verbatim();
        break;
    case 1:
        svg_add_text();
        break;
    case 2:
        svg_add_line();
        break;
    case 3:
        svg_add_rect();
        break;
    default:
        // Nothing is added; the rest of the command is passed over.
        for (int c = gtch(); c != ';' && c != EOF && c != 0; c = gtch()) {
        }
        ungtch();
        break;
    }
    svg_check_document(svg_tagtree_doc);
}

}  // namespace zem
