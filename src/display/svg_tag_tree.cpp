// "ttags &": the tag tree written as an SVG drawing, plain (each tag a legend on its branch)
// or in colour (each tag's code colours its branch, the text after "/" is the legend). Names,
// tags and captions are escaped as XML text after their colour codes are read.
#include "data/data.h"
#include "display/display.h"
#include "display/svg_output.h"
#include "display/svg_tag_tree.h"
#include "display/text_tree.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "macro/macro.h"
#include "trees/tree_repr.h"
#include "trees/tree_tags.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zem {

// Reads the "ttags &" command and draws the tag tree as SVG. write_tag_tree_svg parses the options
// into the settings below, has the layout fill xpos and ypos, and lets svg_tag_drawing write the
// body to memory while it records how far the drawing reaches. The canvas size follows from that,
// so the head, group and caption go to the file before the stored body. Colour codes pass through
// shared variables: parse_colour_code leaves its result in UserSVGColor, is_dashed_line and
// user_pen_width, where the drawing methods pick it up, so it has to run just before they do.
int32_t svg_taxfontsize = 12, svg_fontsize = 12, svg_penwidth = 1, svg_thickness = 2,
        svg_bleng = 20, svg_bspan = 20, svg_txtsep = 13, svg_legup = 0;
// Set back to 0 at the start of each new drawing, unlike the settings above, which keep their
// values from one command to the next.
int32_t svg_user_shift_plot = 0, global_SVG_label_shift = 0, svg_as_colors = 0;
// The colour read last, by parse_colour_code or parse_line_colour; another parse overwrites it.
int32_t UserSVGColor[3] = {0, 0, 0};
// Both are set by parse_colour_code along with the colour.
int32_t is_dashed_line = 0, user_pen_width = 0;
// Indexed by tag_colour_index: the characters "0" to "9" give the first ten, ":" gives gray and
// ";" black.
const char* const svg_color_codes[12] = {"red",     "blue",      "green",  "cyan",
                                         "brown",   "pink",      "orange", "purple",
                                         "magenta", "goldenrod", "gray",   "black"};

namespace {

// The tag of a node, or an empty text when it has none, so callers can look at its first character
// without a null test.
const char* svg_tag(int node) {
    return txtrmsg && tag_has_text(txtrmsg[node]) ? txtrmsg[node] : "";
}

// A decimal integer with leading blanks and a sign; 0 without digits. Stops at any non-digit
// (so a ":" ends it).
int32_t colour_number(const char*& p) {
    while (*p == ' ') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    // Digits stop counting once v reaches 100000000, so v is at most 999999999 and fits 32 bits;
    // the digits left over are skipped so that p still ends after the number.
    long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p)) && v < 100000000) v = v * 10 + (*p++ - '0');
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    return static_cast<int32_t>(negative ? -v : v);
}

// Reads "R,G,B[,W]" up to close (not past end); returns whether three values were read and
// the fourth (or -1); p is left after the closing character when there is one.
bool read_colour_fields(const char*& p, const char* end, char close, int32_t rgb[3],
                        int32_t* fourth, bool* closed) {
    *fourth = -1;
    *closed = false;
    rgb[0] = colour_number(p);
    // Anything between a number and the next comma or closing character is passed over. In
    // "255,0,0:1.5)" the third value is 0 and the length ":1.5" is ignored here.
    for (int i = 1; i < 3; ++i) {
        while (p < end && *p != ',' && *p != close) ++p;
        // Fewer than three values: fourth stays -1 and closed stays false, which callers use to
        // tell the cases apart.
        if (p >= end || *p != ',') return false;
        ++p;
        rgb[i] = colour_number(p);
    }
    while (p < end && *p != ',' && *p != close) ++p;
    if (p < end && *p == ',') {
        ++p;
        *fourth = colour_number(p);
        while (p < end && *p != close) ++p;
    }
    if (p < end && *p == close) {
        ++p;
        *closed = true;
    }
    return true;
}

bool is_rgb_tag(int node) { return svg_tag(node)[0] == '('; }

// Parses the code as a side effect. colour_body relies on this to find the node's pen in
// user_pen_width afterwards, and must parse again before drawing a different node.
bool rgb_tag_is_white(int node) {
    if (!is_rgb_tag(node)) return false;
    parse_colour_code(node);
    return user_colour_is_white();
}

}  // namespace

// Maps the text before "/" to a place in svg_color_codes: "3/abc" gives 3 (cyan), "12/abc" gives
// 10 (gray) and "/abc" gives 11 (black). The result stays within 0 to 11, so it can index the
// table unchecked.
int tag_colour_index(int node) {
    const char* tag = svg_tag(node);
    if (!tag[0]) return 11;
    size_t prefix = std::strcspn(tag, "/");
    if (prefix > 1) return 10;
    // An empty prefix or a character beyond ";" has no colour of its own: black.
    if (prefix == 0 || tag[0] < '0' || tag[0] > ';') return 11;
    return tag[0] - '0';
}

// Position of the first "/" in the tag, or -1 when there is none.
int tag_slash_offset(int node) {
    const char* slash = std::strchr(svg_tag(node), '/');
    return slash ? static_cast<int>(slash - svg_tag(node)) : -1;
}

// Colour codes that belong to no node; parse_colour_code reads them for -1 and -2.
char svg_plus_pen_text[1026] = "", svg_plus_fill_text[256] = "";

void parse_colour_code(int which) {
    const char* code = which == -1 ? svg_plus_pen_text : which == -2 ? svg_plus_fill_text : "";
    const char* p = which >= 0 ? (is_rgb_tag(which) ? svg_tag(which) + 1 : "")
                               : (code[0] == '(' ? code + 1 : "");
    is_dashed_line = 0;
    // The dash mark is taken off first, otherwise colour_number would read it as the sign of the
    // red value.
    if (*p == '-') {
        is_dashed_line = 1;
        ++p;
    }
    user_pen_width = svg_thickness;
    int32_t rgb[3] = {0, 0, 0}, fourth;
    bool closed;
    const char* end = p + std::strlen(p);
    if (!read_colour_fields(p, end, ')', rgb, &fourth, &closed) || !closed) {
        // Too few values or no closing bracket give black. A width that was read before the
        // missing bracket still counts.
        UserSVGColor[0] = UserSVGColor[1] = UserSVGColor[2] = 0;
        if (fourth >= 0 && !closed) user_pen_width = fourth;
        return;
    }
    if (fourth >= 0) user_pen_width = fourth;
    std::copy(rgb, rgb + 3, UserSVGColor);
}

// The fourth field of a node's code, or svg_thickness without one. It leaves the shared colour
// alone, so it can be called between parsing a code and drawing with it.
int32_t colour_code_thickness(int node) {
    if (!is_rgb_tag(node)) return svg_thickness;
    const char* tag = svg_tag(node);
    const char* p = tag[0] ? tag + 1 : tag;
    size_t end = std::strcspn(p, ")");
    int commas = 0;
    for (size_t i = 0; i < end; ++i)
        if (p[i] == ',' && ++commas == 3) {
            // The third comma stands before the width: in "(255,0,0,4)" this reads 4.
            const char* q = p + i + 1;
            return colour_number(q);
        }
    return svg_thickness;
}

// White gets separate treatment because a white line would not show on the white page.
int user_colour_is_white() {
    return UserSVGColor[0] >= 255 && UserSVGColor[1] >= 255 && UserSVGColor[2] > 254;
}

// Reads the "{R,G,B[,W]}" in front of a legend line and returns where its letters start.
// "{255,0,0,3}abc" sets red, makes svg_penwidth 3 and returns "abc". Parsing stops at the
// backslash, so a damaged code cannot run into the next line.
const char* parse_line_colour(const char* text) {
    const char* p = text[0] == '{' ? text + 1 : text;
    const char* end = p + std::strcspn(p, "\\");
    int32_t rgb[3] = {0, 0, 0}, fourth;
    bool closed;
    if (!read_colour_fields(p, end, '}', rgb, &fourth, &closed)) rgb[0] = rgb[1] = rgb[2] = 0;
    std::copy(rgb, rgb + 3, UserSVGColor);
    // This changes the user's own setting; legend() puts it back after each line.
    if (fourth >= 0) svg_penwidth = fourth;
    if (!closed) {
        // Not read to its end: the letters start after a "}" in this line if there is one,
        // otherwise just after the first character.
        const char* close = static_cast<const char*>(std::memchr(text, '}', end - text));
        return close ? close + 1 : text + 1;
    }
    return p;
}

// ---------------------------------------------------------------------------------------
// The drawing

namespace {

// Where a legend's text and colour come from: plain shows the whole tag in the group's pen, while
// the other two show what follows "/", coloured from UserSVGColor (rgb) or from svg_color_codes
// (named).
enum class legend_kind { plain, rgb, named };

// The stroke drawn around the letters of a text: "penwidth" 1 (the default) draws none, so
// that the letters keep their own weight; each step above thickens them by one pixel.
int text_stroke() { return std::max(0, svg_penwidth - 1); }

// One drawing in progress. It reads the finished layout (xpos, ypos, branchlen, shrinkthenod) and
// writes elements to fp, which is a memory stream while the body is drawn and the file afterwards.
// Whatever it draws must be passed to reach or reach_text, or the canvas may cut it off.
struct svg_tag_drawing {
    std::FILE* fp;
    int used;
    // Branch thickness and legend font size.
    int th, f;
    bool rotated, bitalic;
    // Canvas width, used only by a rotated legend group. It is not known while the body is
    // written, so -1 stands there until then.
    int width;  // W
    // How far the drawing reaches (the canvas is fitted to it once the body is written).
    int right = 0, bottom = 0;

    void reach(int x, int y) {
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
    // A text of the given size at (x, baseline): its width and the depth of its letters.
    void reach_text(int x, int baseline, const char* text, size_t length, int size) {
        // Letters may hang below the baseline by a quarter of the size, rounded up: 3 pixels at
        // size 12.
        reach(x + svg_text_width(text, length, size), baseline + (size + 3) / 4);
    }

    // A terminal whose ancestor is 0 is not in the tree; group nodes run from nt up to used.
    bool present(int k) const { return k >= nt ? k < used : txtr[k] != 0; }
    // Leaves out the nodes inside a shrunk group; the group's own node is still drawn.
    bool drawn(int k) const { return present(k) && shrinkthenod[k] != -2; }
    int x(int k) const { return xpos[k]; }
    int y(int k) const { return ypos[k]; }
    // The far end of node k's branch.
    int branch_start(int k) const { return k == nt ? xpos[nt] - branchlen[nt] : xpos[txtr[k]]; }

    // Lowest (largest y) and highest (smallest y) child, the first in sister order on ties.
    int children(int k, int* low, int* high) const {
        // A node without children returns 0 and leaves both results at -1, so callers test the
        // count before using them as indices.
        int n = 0;
        *low = *high = -1;
        for (int c = lef[k]; c >= 0; c = sis[c]) {
            if (*low < 0 || ypos[c] > ypos[*low]) *low = c;
            if (*high < 0 || ypos[c] < ypos[*high]) *high = c;
            ++n;
        }
        return n;
    }

    // Draws one branch piece in the colour of node m. For an RGB tag the caller must have run
    // parse_colour_code(m) just before, because the shared colour, dash and width are used as they
    // stand; a named colour takes its width from the enclosing group.
    void line(int x1, int y1, int x2, int y2, bool vertical, int m) {
        reach(std::max(x1, x2) + th, std::max(y1, y2) + th);
        const char* gap = vertical ? "  " : " ";
        std::fprintf(fp, "<line x1=\"%i\" y1=\"%i\" x2=\"%i\" y2=\"%i\"%s", x1, y1, x2, y2, gap);
        if (!is_rgb_tag(m)) {
            std::fprintf(fp, "stroke=\"%s\"/>\n", svg_color_codes[tag_colour_index(m)]);
            return;
        }
        std::fprintf(fp, "stroke=\"rgb(%i,%i,%i)\"", UserSVGColor[0], UserSVGColor[1],
                     UserSVGColor[2]);
        if (is_dashed_line) std::fputs(" style=\"stroke-dasharray:5 3\"", fp);
        std::fprintf(fp, " stroke-width=\"%i\"/>\n", user_pen_width);
    }

    // A white rectangle standing for a white branch. The black outline makes it visible; without
    // it the box wipes out outlines already drawn beneath.
    void box(int bx, int by, int w, int h, bool outline) {
        reach(bx + w + 1, by + h + 1);
        std::fprintf(fp, "<rect x=\"%i\" y=\"%i\" width=\"%i\" height=\"%i\"", bx, by, w, h);
        std::fputs(outline ? " style=\"fill:rgb(255,255,255);stroke:black;stroke-width:1\"/>\n"
                           : " style=\"fill:rgb(255,255,255);stroke:white;stroke-width:1\"/>\n",
                   fp);
    }

    // Closes the names' group and opens the one for legends, which has its own font. It stays open
    // here, since ending the document writes the closing tag.
    void legend_group() {
        std::fprintf(fp,
                     "</g>\n<g stroke-width=\"%i\" stroke=\"black\" font-family=\"Verdana\" "
                     "font-style=\"%s\" font-size=\"%i\"",
                     th, bitalic ? "italic" : "regular", f);
        // The earlier group's rotation ended with that group, so it is given again. The transform
        // sends (x, y) to (y, W - x): with W 300 the point (300, 40) lands at (40, 0).
        if (rotated)
            std::fprintf(fp, " transform=\"translate(0,%i) rotate(-90,0,0)\" >\n", width);
        else
            std::fputs(">\n", fp);
    }

    // A taxon or group name ("[...]" around a group's) in the names' font.
    void name_reach(int xx, int baseline, const char* name, bool group) {
        size_t n = std::strlen(name);
        reach_text(xx, baseline, name, n, svg_taxfontsize);
        if (group) right += svg_text_width("[]", svg_taxfontsize);
    }

    void legend(int k, int yy, int xoff, legend_kind kind);
    void plain_body();
    void colour_body();
    void text_colour_style(int k);
};

// Writes a node's legend one text element per line, svg_txtsep apart, with yy as its reference
// height and xoff as its distance from the parent. For the rgb kind the caller parses the node's
// code first, which gives the lines their starting colour.
void svg_tag_drawing::legend(int k, int yy, int xoff, legend_kind kind) {
    const char* text = svg_tag(k);
    if (kind != legend_kind::plain) {
        const char* slash = std::strchr(text, '/');
        text = slash ? slash + 1 : text + std::strlen(text);
    }
    if (!*text) return;
    // With svg_txtsep 13, svg_legup 0 and a thickness of 2, the baseline is yy + 4.
    int y0 = yy + svg_txtsep / 2 - svg_legup - th;
    if (truly_multiline_tree) {
        int h = std::max(1, stored_multiline_height[static_cast<size_t>(k)]);
        switch (multitag_position) {
        case 1:
            // Above the branch: the last line ends at yy - th whatever the number of lines. Three
            // lines with separation 13 and thickness 2 stand at yy - 28, yy - 15 and yy - 2.
            y0 = yy + svg_txtsep - th - svg_txtsep * h;
            break;
        case 2:
            // Below the branch: the first line is fixed and further ones follow downwards.
            y0 = yy + (4 * svg_txtsep) / 3 + svg_legup;
            break;
        case 3:
            // Centred: three lines stand at yy - 9, yy + 4 and yy + 17 with the same numbers, the
            // middle one where a single line would be.
            y0 = yy + svg_txtsep / 2 - th - (svg_txtsep * (h - 1)) / 2;
            break;
        default:
            y0 = yy + svg_txtsep / 2 - th;
            break;
        }
    }
    // The root's legend ends just before the root.
    int x0 = k == nt ? xpos[nt] - tag_legend_pixels(text) - 3 : xpos[txtr[k]] + xoff;
    x0 += global_SVG_label_shift;
    const char* colour = svg_color_codes[tag_colour_index(k)];
    // Kept because a line's own width in "{...}" overwrites svg_penwidth.
    int32_t entry_pen = svg_penwidth;
    const char* p = text;
    for (int i = 0;; ++i) {
        const char* start = p;
        // A line without its own code keeps the colour of the line before it.
        if (kind == legend_kind::rgb && *start == '{') start = parse_line_colour(start);
        const char* end = tag_line_end(start);
        size_t length = static_cast<size_t>(std::max<long>(0, end - start));
        // Escaped after the line is cut, so that the width limit counts the tag's own characters
        // and cannot split an entity.
        std::string shown = svg_escape(start, length);
        int ly = y0 + i * svg_txtsep;
        reach_text(x0, ly, start, length, f);
        switch (kind) {
        case legend_kind::plain:
            std::fprintf(fp,
                         "<text filter=\"url(#solid)\" x=\"%i\" y=\"%i\" stroke-width=\"%i\">%s"
                         "</text>\n",
                         x0, ly, text_stroke(), shown.c_str());
            break;
        case legend_kind::rgb:
            std::fprintf(fp,
                         "<text filter=\"url(#solid)\" x=\"%i\" y=\"%i\" "
                         "style=\"fill:rgb(%i,%i,%i);stroke:rgb(%i,%i,%i)\" stroke-width=\"%i\">%s"
                         "</text>\n",
                         x0, ly, UserSVGColor[0], UserSVGColor[1], UserSVGColor[2], UserSVGColor[0],
                         UserSVGColor[1], UserSVGColor[2], text_stroke(), shown.c_str());
            // Restored before the next line, so that the width holds for one line only and does
            // not leak into later legends or commands.
            svg_penwidth = entry_pen;
            break;
        case legend_kind::named:
            std::fprintf(fp,
                         "<text filter=\"url(#solid)\" x=\"%i\" y=\"%i\" "
                         "style=\"fill:%s;stroke:%s\" stroke-width=\"%i\">%s</text>\n",
                         x0, ly, colour, colour, text_stroke(), shown.c_str());
            break;
        }
        // A line cut by the width limit drops the rest of that line.
        p = next_tag_line(end);
        // Also stops after a backslash at the very end of the tag, while an empty line in the
        // middle is written and takes its place.
        if (!*p) break;
    }
}

// Draws the tree without tag colours. SVG paints in the order written, so branches come first,
// then names, and the legends last, on top of the branches they label.
void svg_tag_drawing::plain_body() {
    for (int k = used - 1; k >= 0; --k)
        if (drawn(k)) {
            reach(x(k) + th, y(k) + th);
            std::fprintf(fp, "<line x1=\"%i\" y1=\"%i\" x2=\"%i\" y2=\"%i\" />\n", x(k), y(k),
                         branch_start(k), y(k));
        }
    // One vertical per group, from its highest to its lowest child. Shrunk groups have none, since
    // their children are hidden.
    for (int k = used - 1; k >= nt; --k) {
        int low, high;
        if (!drawn(k) || shrinkthenod[k] >= 0 || !children(k, &low, &high)) continue;
        int X = x(k) + th / 2;
        reach(X + th, y(low) + th);
        std::fprintf(fp, "<line x1=\"%i\" y1=\"%i\" x2=\"%i\" y2=\"%i\" />\n", X, y(high), X,
                     y(low));
    }
    // Each legend refers to this filter by its id "solid"; it puts white behind the letters so
    // that the branch does not run through them.
    std::fputs("<defs>\n    <filter x=\"0\" y=\"0.0\" width=\"1\" height=\"1.0\" id=\"solid\">\n"
               "      <feFlood flood-color=\"white\"/>\n      <feComposite "
               "in=\"SourceGraphic\"/>\n    </filter>\n  </defs>\n",
               fp);
    // Keeps text clear of thick branches: a thickness of 2 gives 3, and names then start 6 pixels
    // past the node.
    int off = std::max(th, 3);
    for (int k = nt - 1; k >= 0; --k)
        if (drawn(k)) {
            // Moving the baseline down by a fifth of the font size, 2 pixels at size 12, brings
            // the letters level with the branch.
            name_reach(x(k) + off + 3, y(k) + f / 5, taxon_name_out(k), false);
            std::fprintf(fp, "<text x=\"%i\" y=\"%i\" stroke-width=\"%i\">%s</text>\n",
                         x(k) + off + 3, y(k) + f / 5, text_stroke(),
                         svg_escape(taxon_name_out(k)).c_str());
        }
    if (allow_shrinkings && tshrink)
        for (int k = used - 1; k > nt; --k)
            if (shrinkthenod[k] >= 0) {
                name_reach(x(k) + 4, y(k) + f / 5, tshrink[shrinkthenod[k]].name, true);
                std::fprintf(fp, "<text x=\"%i\" y=\"%i\" stroke-width=\"%i\">[%s]</text>\n",
                             x(k) + 4, y(k) + f / 5, text_stroke(),
                             svg_escape(tshrink[shrinkthenod[k]].name).c_str());
            }
    legend_group();
    for (int k = used - 1; k >= 0; --k)
        if (drawn(k) && svg_tag(k)[0]) legend(k, y(k) - off, off + 3, legend_kind::plain);
}

// The style attribute of a name in colour mode, by node k's code.
void svg_tag_drawing::text_colour_style(int k) {
    // Writes only the attribute; the caller has opened the tag and finishes it. A white branch
    // gets a black name, which would otherwise vanish on the page.
    if (is_rgb_tag(k)) {
        parse_colour_code(k);
        if (user_colour_is_white()) UserSVGColor[0] = UserSVGColor[1] = UserSVGColor[2] = 0;
        std::fprintf(fp, "style=\"fill:rgb(%i,%i,%i);stroke:rgb(%i,%i,%i)\"", UserSVGColor[0],
                     UserSVGColor[1], UserSVGColor[2], UserSVGColor[0], UserSVGColor[1],
                     UserSVGColor[2]);
    } else {
        const char* colour = svg_color_codes[tag_colour_index(k)];
        std::fprintf(fp, "style=\"fill:%s;stroke:%s\"", colour, colour);
    }
}

// Draws the tree in colour: verticals, then horizontals over them, then white patches where boxes
// meet, then names and legends. White branches are outlined boxes, and their outlines cross at the
// joints, which is what the patches remove.
void svg_tag_drawing::colour_body() {
    bool cleanup = false;
    // The children of a group looked at recently. They serve only to decide whether the clean-up
    // runs; that pass tests each node again, so running it needlessly draws no patches.
    int pair_low = -1, pair_high = -1;
    // 1. Verticals.
    for (int k = used - 1; k >= nt; --k) {
        int L, H;
        if (!drawn(k) || shrinkthenod[k] >= 0) continue;
        int n = children(k, &L, &H);
        if (!n) continue;
        pair_low = L;
        pair_high = H;
        int X = x(k) + th / 2 - 1, ymax = y(L), ymin = y(H);
        // With two children the vertical is split at the node and each half takes the colour of
        // its child. With any other number it is one piece in the node's own colour.
        if (n == 2) {
            if (!is_rgb_tag(L)) {
                line(X, y(k), X, ymax, true, L);
            } else {
                parse_colour_code(L);
                // Goes on by half the child's thickness so that the corner with its horizontal is
                // filled: a child at 100 with thickness 8 gives 104.
                int e = ymax + colour_code_thickness(L) / 2, pen = user_pen_width;
                if (!user_colour_is_white()) {
                    line(X, y(k), X, e, true, L);
                } else {
                    // For a node at 60, a pen of 8 and e at 104, the box runs from 56 to 104.
                    box(X - pen / 2, y(k) - pen / 2, pen, e - y(k) + pen / 2, true);
                    cleanup = true;
                }
            }
            if (!is_rgb_tag(H)) {
                line(X, ymin, X, y(k), true, H);
            } else {
                parse_colour_code(H);
                // The same extension upwards, past the upper child's horizontal.
                int s = ymin - colour_code_thickness(H) / 2, pen = user_pen_width;
                if (!user_colour_is_white()) {
                    line(X, s, X, y(k), true, H);
                } else {
                    // Stops half a pen above the node. With the child at 20, the node at 60 and a
                    // pen of 8 it runs from 16 to 56, where the lower child's box begins if its
                    // pen is equal.
                    box(X - pen / 2, s, pen, y(k) - s - pen / 2, true);
                    cleanup = true;
                }
            }
        } else if (!is_rgb_tag(k)) {
            line(X, ymin, X, ymax, true, k);
        } else {
            // The lowest child's thickness sets how far the vertical goes on, while colour and pen
            // come from the node parsed next.
            int e = ymax + colour_code_thickness(L) / 2;
            parse_colour_code(k);
            int pen = user_pen_width;
            if (!user_colour_is_white())
                line(X, ymin, X, e, true, k);
            else
                box(X - pen / 2, ymin - pen / 2, pen, e - ymin + pen / 2, true);
        }
    }
    // 2. Horizontals.
    for (int k = used - 1; k >= 0; --k) {
        if (!drawn(k)) continue;
        int L, H, n = k >= nt ? children(k, &L, &H) : 0;
        if (n && is_rgb_tag(k)) {
            pair_low = L;
            pair_high = H;
        }
        // These tests overwrite the shared colour, which is why node k's own code is parsed after
        // them.
        if ((pair_low >= 0 && rgb_tag_is_white(pair_low)) ||
            (pair_high >= 0 && rgb_tag_is_white(pair_high)))
            cleanup = true;
        int from = branch_start(k);
        if (!is_rgb_tag(k)) {
            line(x(k), y(k), from, y(k), false, k);
            continue;
        }
        parse_colour_code(k);
        if (!user_colour_is_white()) {
            line(x(k), y(k), from, y(k), false, k);
            continue;
        }
        // The width depends on the node: a group's box goes half a pen past its x to meet the
        // vertical, while a terminal's stops a pixel short of it.
        int pen = user_pen_width, width;
        if (k == nt)
            width = branchlen[nt] + pen / 2 - 1;
        else if (k >= nt)
            width = x(k) - from + pen / 2 - 1;
        else
            width = x(k) - from - 1;
        box(from, y(k) - pen / 2, width, pen, true);
        // The end of this box lies across the vertical of its two children and leaves a line there
        // to be removed.
        if (k >= nt && n == 2) cleanup = true;
    }
    // 3. Clean-up of the outlines where white boxes join.
    if (cleanup)
        for (int k = used - 1; k >= nt; --k) {
            int L, H;
            if (shrinkthenod[k] == -2) continue;
            int n = children(k, &L, &H);
            if (!n) continue;
            int X = x(k) + th / 2 - 1, ymax = y(L), ymin = y(H);
            // The patches are two pixels narrower than the boxes they open up. With X at 50 and a
            // pen of 8, the box spans 46 to 54 and the patch 47 to 53, so the side outlines
            // survive and the lines across are covered.
            if (n == 2) {
                if (rgb_tag_is_white(L)) {
                    // The test just made parsed this child's code, so user_pen_width is its pen;
                    // it must be read before another node is tested.
                    int pen = user_pen_width;
                    // The height is taken from the upper half: a node with two children lies
                    // midway between them, so both halves are about equally long.
                    box(X + 1 - pen / 2, y(k) + 1, pen - 2, y(k) - pen / 2 + 3 - ymin, false);
                }
                if (rgb_tag_is_white(H)) {
                    int pen = user_pen_width;
                    box(X + 1 - pen / 2, ymin - 1, pen - 2, y(k) - ymin, false);
                }
            } else if (rgb_tag_is_white(k)) {
                // Again the pen left by the test, here that of node k, whose single vertical is
                // opened along its length.
                int pen = user_pen_width;
                box(X + 1 - pen / 2, ymin + 1, pen - 2,
                    ymax - ymin + colour_code_thickness(L) / 2 - 2, false);
            }
        }
    std::fputs("<defs>\n    <filter x=\"0\" y=\"0\" width=\"1\" height=\"1\" id=\"solid\">\n"
               "      <feFlood flood-color=\"white\"/>\n      <feComposite "
               "in=\"SourceGraphic\"/>\n    </filter>\n  </defs>\n",
               fp);
    // Distance of names and legends from the node, growing with half the thickness: 6 for a
    // thickness of 2 and 11 for 20.
    int xo = th <= 5 ? 6 : th / 2 + 1;
    for (int k = nt - 1; k >= 0; --k) {
        if (!drawn(k)) continue;
        name_reach(x(k) + xo, y(k) + f / 5, taxon_name_out(k), false);
        std::fprintf(fp, "<text x=\"%i\" y=\"%i\" ", x(k) + xo, y(k) + f / 5);
        text_colour_style(k);
        std::fprintf(fp, " stroke-width=\"%i\">%s</text>\n", text_stroke(),
                     svg_escape(taxon_name_out(k)).c_str());
    }
    if (allow_shrinkings && tshrink)
        for (int k = used - 1; k > nt; --k) {
            if (shrinkthenod[k] < 0) continue;
            name_reach(x(k) + 4, y(k) + f / 5, tshrink[shrinkthenod[k]].name, true);
            std::fprintf(fp, "<text x=\"%i\" y=\"%i\" ", x(k) + 4, y(k) + f / 5);
            text_colour_style(k);
            std::fprintf(fp, " stroke-width=\"%i\">[%s]</text>\n", text_stroke(),
                         svg_escape(tshrink[shrinkthenod[k]].name).c_str());
        }
    // Legends come last so that their white backing covers the branches, not the other way round.
    legend_group();
    for (int k = used - 1; k >= 0; --k) {
        // In colour mode a tag without "/" is only a colour and has no legend.
        if (!drawn(k) || !std::strchr(svg_tag(k), '/')) continue;
        if (is_rgb_tag(k)) {
            // legend() takes its first line's colour from here, and the pen width decides how far
            // the text is raised; white again becomes black to be readable.
            parse_colour_code(k);
            if (user_colour_is_white()) UserSVGColor[0] = UserSVGColor[1] = UserSVGColor[2] = 0;
            int yo = user_pen_width <= 5 ? 3 : user_pen_width / 2 + 2;
            legend(k, y(k) - yo, xo, legend_kind::rgb);
        } else {
            int yo = th <= 5 ? 3 : th / 2 + 2;
            legend(k, y(k) - yo, xo, legend_kind::named);
        }
    }
}

// A "-" before the number of an option, read when there.
bool svg_option_minus() {
    // The sign is read apart so that the callers can test the number itself against its least
    // value before applying it.
    if (peek_nonblank() != '-') return false;
    read_nonblank();
    return true;
}

}  // namespace

// ttags & FILE [options] ;   or   ttags &;   or   ttags &+ ...
void write_tag_tree_svg() {
    if (!txtdatin) error_exit("No tree-tags defined!");
    xpos = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    ypos = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    // "&+" adds to the drawing that an earlier command left open, so it must be handled before the
    // next step closes that document.
    if (peek_nonblank() == '+') {
        if (!svg_tagtree_doc.fp)
            error_exit("To use \"ttag &+\" you must have saved coordinates\n(with xysave) in a "
                       "previous call to \"ttag &\"");
        gtch();
        svg_add_element();
        return;
    }
    // Done before a name is looked for, so that "ttags &;" alone ends an open drawing.
    svg_finish_document(svg_tagtree_doc);
    if (!read_word()) return;
    std::string name = cmdname;
    if (!svg_open_document(svg_tagtree_doc, name.c_str())) error_exit("Cannot open file", name);
    // Only these start afresh; sizes, spacings, widths and the legend shift keep what an earlier
    // command set.
    svg_as_colors = svg_user_shift_plot = global_SVG_label_shift = 0;
    bool rotated = false, italics = false, bitalics = false, xysave = false;
    int32_t extra_x = 0, extra_y = 0;
    std::string caption;
    bool has_caption = false;
    // The options in the order abbreviations are tried; those that set one number give its
    // setting(s), its least value and the message when it is missing or smaller.
    struct svg_tag_option {
        const char* name;
        // Null for options that take no simple number; those are handled in the switch below.
        int32_t* setting;
        // A second setting that gets the same value, as "fontsize" does for names and legends.
        int32_t* also;
        int32_t least;
        const char* refusal;
    };
    // The switch below refers to options by their position in this table, so inserting or moving
    // an entry means renumbering its cases.
    static const svg_tag_option options[] = {
        {"colors", nullptr, nullptr, 0, nullptr},
        {"xysave", nullptr, nullptr, 0, nullptr},
        {"blength", &svg_bleng, nullptr, 1,
         "String \"blength\" must be followed by branch length (in pixels)"},
        {"rotate", nullptr, nullptr, 0, nullptr},
        {"legshift", nullptr, nullptr, 0, nullptr},
        {"shift", &svg_user_shift_plot, nullptr, 1,
         "String \"shift\" must be followed by pixel value"},
        {"thickness", &svg_thickness, nullptr, 1,
         "String \"thickness\" must be followed by branch thickness (in pixels)"},
        {"bheight", &svg_bspan, nullptr, 1,
         "String \"bheight\" must be followed by branch height (in pixels)"},
        {"txtsep", &svg_txtsep, nullptr, 0,
         "String \"txtsep\" must be followed by text separation"},
        {"legup", nullptr, nullptr, 0, nullptr},
        {"extra", nullptr, nullptr, 0, nullptr},
        {"fontsize", &svg_taxfontsize, &svg_fontsize, 0,
         "String \"fontsize\" must be followed by font size"},
        {"italics", nullptr, nullptr, 0, nullptr},
        {"bitalics", nullptr, nullptr, 0, nullptr},
        {"tfontsize", &svg_taxfontsize, nullptr, 0,
         "String \"tfontsize\" must be followed by font size"},
        {"bfontsize", &svg_fontsize, nullptr, 0,
         "String \"bfontsize\" must be followed by font size"},
        {"penwidth", &svg_penwidth, nullptr, 1,
         "String \"penwidth\" must be followed by font thickness"},
        {"caption", nullptr, nullptr, 0, nullptr},
    };
    constexpr int option_count = static_cast<int>(sizeof options / sizeof options[0]);
    // The semicolon is only looked at here, not taken.
    while (peek_nonblank() != ';') {
        if (!read_name()) {
            // Not a word: shown as the character that stands there, so the loop cannot stall.
            cmdname[0] = static_cast<char>(read_nonblank());
            cmdname[1] = 0;
            error_exit("Unrecognized option for \"ttag\":", cmdname);
        }
        // The first entry that fits wins, so the order of the table settles which option a short
        // abbreviation means.
        int which = -1;
        for (int i = 0; i < option_count && which < 0; ++i)
            if (!match_option(cmdname, options[i].name)) which = i;
        if (which >= 0 && options[which].setting) {
            const svg_tag_option& o = options[which];
            int32_t n = read_int_arg();
            if (n < o.least) error_exit(o.refusal);
            *o.setting = n;
            if (o.also) *o.also = n;
            continue;
        }
        int32_t n;
        switch (which) {
        case 0:
            svg_as_colors = 1;
            break;
        case 1:
            read_svg_coordinates_variable();
            // Remembered for the end of the command, where it keeps the document open.
            xysave = true;
            break;
        case 3:
            rotated = true;
            break;
        case 4: {
            bool negative = svg_option_minus();
            if ((n = read_int_arg()) < 1)
                error_exit("String \"legshift\" must be followed by pixel value");
            global_SVG_label_shift = negative ? -n : n;
            break;
        }
        case 9: {
            bool negative = svg_option_minus();
            if ((n = read_int_arg()) < 0)
                error_exit("String \"legup\" must be followed by legend up-shift");
            svg_legup = negative ? -n : n;
            break;
        }
        case 10:
            extra_x = read_int_arg();
            // The second number is optional; "extra 30" widens the canvas and leaves its height
            // alone.
            extra_y = 0;
            if (peek_nonblank() == ',') {
                read_nonblank();
                extra_y = read_int_arg();
            }
            if (extra_x < 0 || extra_y < 0)
                error_exit("Syntax error in \"ttag&+\": use \"extra x,y\"");
            break;
        case 12:
            italics = true;
            break;
        case 13:
            bitalics = true;
            break;
        case 17: {
            caption.clear();
            peek_nonblank();
            // The caption takes everything up to the semicolon, blanks and option names included,
            // so it has to be the last option.
            for (int c = gtch(); c != ';' && c != EOF; c = gtch()) {
                caption += static_cast<char>(c);
                if (caption.size() > 999) error_exit("Legend too long (max.=1000 characters)");
            }
            // The semicolon goes back so that the option loop finds it and ends.
            ungtch();
            has_caption = true;
            break;
        }
        default:
            error_exit("Unrecognized option for \"ttag\":", cmdname);
        }
    }

    layout_tag_tree_svg(svg_as_colors);
    int used = txtr[nt];
    // Added to the coordinates themselves and before they are stored, so that saved positions
    // match the drawing.
    if (SVG_xmargin_left || SVG_xmargin_top)
        for (int k = 0; k < used; ++k) {
            xpos[k] += SVG_xmargin_left;
            ypos[k] += SVG_xmargin_top;
        }
    if (xysave) store_svg_node_coordinates(xpos, ypos);
    // children() walks these links while drawing.
    anc_to_lefsis(txtr);

    // The body is written aside first: the canvas is then fitted to what it holds (lines,
    // names, legends), with the caption a line below the drawing, and a margin of 10 pixels.
    std::string body;
    svg_tag_drawing d{nullptr, used, svg_thickness, svg_fontsize, rotated, bitalics, 0};
    {
        char* text = nullptr;
        size_t length = 0;
        d.fp = open_memstream(&text, &length);
        if (!d.fp) error_exit("Not enough memory to draw the tree");
        // The legends' group needs the canvas width when rotated: it is filled in below.
        d.width = -1;
        if (svg_as_colors)
            d.colour_body();
        else
            d.plain_body();
        // The buffer and its length are dependable only once the stream is closed, so closing
        // comes before copying; the buffer then has to be released with free.
        std::fclose(d.fp);
        body.assign(text, length);
        std::free(text);
    }
    // With the drawing ending at 100 and names of size 12 the caption's baseline is 116. Its
    // letters reach 119, so the canvas is 129 high without margins or extra room.
    int caption_y = d.bottom + svg_taxfontsize + 4;
    if (has_caption) d.reach_text(10, caption_y, caption.c_str(), caption.size(), svg_taxfontsize);
    int W = d.right + 10 + SVG_xmargin_right + extra_x;
    int H = d.bottom + 10 + SVG_xmargin_bottom + extra_y;
    if (rotated) {
        // the legends' group was written with a stand-in for the width
        std::string stand_in = "translate(0,-1) rotate",
                    actual = "translate(0," + std::to_string(W) + ") rotate";
        // The search resumes after the text just put in, so a replacement is not scanned again.
        for (size_t at = body.find(stand_in); at != std::string::npos;
             at = body.find(stand_in, at + actual.size()))
            body.replace(at, stand_in.size(), actual);
        // Width and height change places because the drawing is turned a quarter.
        svg_write_head(svg_tagtree_doc, H, W);
    } else {
        svg_write_head(svg_tagtree_doc, W, H);
    }
    d.fp = svg_tagtree_doc.fp;
    // This opens the group for the names' font; the body itself closes it where the legends begin.
    svg_write_group(d.fp, svg_thickness, svg_taxfontsize, italics, rotated ? W : -1);
    // Written before the body so that it falls in the names' group and uses their font.
    if (has_caption)
        std::fprintf(d.fp, "<text x=\"%i\" y=\"%i\" stroke-width=\"%i\">%s</text>\n", 10, caption_y,
                     text_stroke(), svg_escape(caption.c_str()).c_str());
    std::fwrite(body.data(), 1, body.size(), d.fp);
    // With "xysave" the document stays open (its group too) for additions, until the next
    // "ttags &" or the end of the program.
    if (xysave)
        svg_check_document(svg_tagtree_doc);
    else
        svg_finish_document(svg_tagtree_doc);
}

}  // namespace zem
