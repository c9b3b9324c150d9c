// The image of a comparison of two data sets, "matrix_differences.svg": the combined matrix
// with cells, taxa and characters coloured by the data set they come from (red the first,
// blue the second, black both), marks for differing settings, and, when the trees were
// compared, ellipses around critical cells and frames around characters that favour one data
// set's trees. Every text is escaped for XML.
#include "data/data.h"
#include "dcomp/dcomp_cmp.h"
#include "dcomp/dcomp_run.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/file_writer.h"
#include "interp/output.h"
#include "landmarks/landmarks.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace zem {

namespace {

// Open just while dcomp_matrix_svg draws; put writes to it without a test, so the drawing helpers
// must not be called at other times.
std::FILE* svgfp = nullptr;
// The layout shared by the drawing helpers, worked out anew by dcomp_matrix_svg before it draws. A
// column is 12 * CELLWID wide, column 0 is centred at taxwid, and UPSPACE is the text baseline of
// the first taxon.
int CELLWID = 2, taxwid = 0, UPSPACE = 236;
std::vector<int> drawn;  // the characters drawn, in column order

struct rgb {
    int r, g, b;
};
constexpr rgb RED{255, 0, 0}, BLUE{0, 0, 255}, BLACK{0, 0, 0}, PURPLE{180, 0, 180},
    GREY{80, 80, 80};

// Going character by character keeps the "&" of an inserted entity from being escaped again.
// Quotes stay as they are, so the result is meant for text between tags, not for attribute values.
std::string esc(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

void put(const std::string& s) { std::fputs(s.c_str(), svgfp); }

std::string colour(rgb c) { return dcomp_fmt("rgb(%i,%i,%i)", c.r, c.g, c.b); }

// The text is escaped here, so callers pass it plain; escaping it beforehand would show the
// entities in the image.
void text_at(int x, int y, rgb c, const std::string& s) {
    put(dcomp_fmt("<text x=\"%i\" y=\"%i\" style=\"stroke:%s\">", x, y, colour(c).c_str()) + esc(s) +
        "</text>\n");
}

// The point x, y is the upper left corner. Matrix cells pass x - 4 and y - 8, which sets the box
// on the text baseline.
void box(int x, int y, rgb c, bool filled) {
    if (filled)
        put(dcomp_fmt("<rect x=\"%i\" y=\"%i\" width=\"10\" height=\"8\" stroke=\"%s\" fill=\"%s\" />\n",
                      x, y, colour(c).c_str(), colour(c).c_str()));
    else
        put(dcomp_fmt("<rect x=\"%i\" y=\"%i\" width=\"10\" height=\"8\" stroke=\"%s\" "
                      "style=\"fill:none\" stroke-width=\"2.5\" />\n",
                      x, y, colour(c).c_str()));
}

// The result is negative for a character without a partner, so it must be tested before it is used
// as a column.
int partner(int c) { return dcomp_corr.chartochar[static_cast<size_t>(c)]; }
bool first_side(int c) { return dcomp_of_first(c); }
// The range test comes first, so the bits are read just for taxa of the first data set. Later taxa
// are those of the second data set alone.
bool unique_a(int t) { return t < dcomp_corr.firstax && dcomp_bit(taxuniquetoa, t); }
bool unique_b(int t) { return t >= dcomp_corr.firstax; }

rgb column_colour(int c) {
    if (partner(c) >= 0) return BLACK;
    return first_side(c) ? RED : BLUE;
}

rgb taxon_colour(int t) { return unique_a(t) ? RED : unique_b(t) ? BLUE : BLACK; }

// The states of a set, one character each ("0".."9", then the characters after "9").
std::string states_of(uint32_t set) {
    // Bit i becomes the character with code 48 + i, so the set 5 (bits 0 and 2) gives "02". Bits
    // 12 and 14 give "<" and ">", which is why the callers pass the result through esc.
    std::string s;
    for (int i = 0; i < 32; ++i)
        if (set & (1u << i)) s += static_cast<char>(48 + i);
    return s;
}

// Both codes are drawn as having no value; an unpaired column uses the first of them for its
// absent version.
bool cont_special(uint32_t v) { return v == (65535u << 16) || v == (65534u << 16); }

// A configuration counts as present when at least one point has a first coordinate above
// LM_MISSING; a record made up of missing points does not count.
bool conf_there(int t, int c) {
    if (!land_matrix || !land_matrix[t] || !goestoland || goestoland[c] < 0) return false;
    const land_conf_rec& r = land_matrix[t][goestoland[c]];
    if (!r.points || r.count <= 0) return false;
    for (int i = 0; i < gnumrecs[goestoland[c]]; ++i)
        if (r.points[i][0] > LM_MISSING) return true;
    return false;
}

// The cell of column c and taxon t: first and second version (MISSING when none).
void cell_pair(int t, int c, uint32_t* a, uint32_t* b) {
    *a = cell_at(t, c);
    // For a column of the second data set the cell is returned in a, and b is MISSING. Callers
    // therefore have to ask first_side before they take a for the first data set's version.
    int d = partner(c);
    *b = first_side(c) && d >= 0 ? cell_at(t, d) : MISSING;
}

// The number of symbols that cell will print, used to set the column width, so its cases must
// follow those of cell. Equal versions are printed once; {0,1} against {2} takes three symbols.
int cell_symbols(int c, int t) {
    if (dcomp_is_continuous(c) || dcomp_is_landmark(c)) return 1;
    uint32_t a, b;
    cell_pair(t, c, &a, &b);
    if (!first_side(c)) return a == MISSING ? 1 : bit_count(a);
    if (a == MISSING && b == MISSING) return 1;
    if (a == MISSING) return bit_count(b);
    if (b == MISSING || a == b) return bit_count(a);
    return bit_count(a) + bit_count(b);
}

std::string state_name(int c, int s) {
    if (!statenames || !statenames[c] || s < 0) return "";
    const char* n = statenames[c][s];
    return n ? n : "";
}

// The name label of a discrete column: its name and its states as "N name", by ", ".
std::string discrete_label(int c) {
    std::string s = std::string(charnames && charnames[c] ? charnames[c] : "") + " ";
    int d = partner(c);
    std::vector<std::string> entries;
    // A fused list applies to matched characters and is kept under the first data set's number.
    // The size test covers the case where no lists were built.
    const dcomp_fused_list* list = first_side(c) && d >= 0 && static_cast<size_t>(c) < dcomp_corr.gmatchst.size()
                                       ? &dcomp_corr.gmatchst[static_cast<size_t>(c)]
                                       : nullptr;
    if (list && list->made) {
        for (size_t i = 0; i < list->pairs.size(); ++i) {
            int x = list->pairs[i][0], y = list->pairs[i][1];
            if (x < 0 && y < 0) break;
            // The number shown is the position in the fused list. The name comes from the first
            // data set if it has the state, otherwise from the second: a pair {-1, 3} at position
            // 2 is written as 2 with the partner's name for state 3.
            entries.push_back(std::to_string(i) + " " + (x >= 0 ? state_name(c, x) : state_name(d, y)));
        }
    } else {
        for (int i = 0; i < 32; ++i) {
            std::string n = state_name(c, i);
            // The list ends at the first state without a name, so names after a gap are not shown.
            if (n.empty()) break;
            entries.push_back(std::to_string(i) + " " + n);
        }
    }
    for (size_t i = 0; i < entries.size(); ++i) s += (i ? ", " : "") + entries[i];
    return s;
}

// The discrete label as written: quotes and the bytes 145 and 146 left out, "&", ">" and "<"
// spelled out.
std::string spelled_label(const std::string& s) {
    std::string out;
    for (char ch : s) {
        // Where char is signed, bytes 145 and 146 would be negative and would not match the
        // numbers below.
        unsigned char u = static_cast<unsigned char>(ch);
        if (u == 145 || u == 146 || ch == '\'' || ch == '"') continue;
        if (ch == '&') out += "_n_";
        else if (ch == '>') out += "_greater_than_";
        else if (ch == '<') out += "_smaller_than_";
        else out += ch;
    }
    return out;
}

std::string name_label(int c) {
    std::string name = charnames && charnames[c] ? charnames[c] : "";
    if (dcomp_is_continuous(c)) return esc(name + "  (continuous)");
    if (dcomp_is_landmark(c)) return esc(name + "  (landmark)");
    return esc(spelled_label(discrete_label(c)));
}

// The length is taken before esc, since an entity such as "&amp;" is drawn as one character. The
// longest result sets the room below the matrix and to its right, so a change in name_label has to
// be followed here.
int label_length(int c) {
    size_t n = charnames && charnames[c] ? std::strlen(charnames[c]) : 0;
    if (dcomp_is_landmark(c)) return static_cast<int>(n) + 10;
    if (dcomp_is_continuous(c)) return static_cast<int>(n) + 12;
    return static_cast<int>(spelled_label(discrete_label(c)).size());
}

// The centre of the column: with CELLWID 2 and taxwid 169, column 3 is at 12 * 2 * 3 + 169 = 241.
int column_x(int col) { return 12 * CELLWID * col + taxwid; }

void column_header(int c, int col) {
    const int x = column_x(col);
    const uint8_t diff = typeofdiff[static_cast<size_t>(c)];
    // The bits of typeofdiff in the order of the rows at the left: 4 for additivity, 2 for state
    // order, 8 for weight. Their order and the steps of 16 must match the titles written by
    // dcomp_matrix_svg.
    const int marks[3] = {4, 2, 8};
    for (int k = 0; k < 3; ++k)
        put(dcomp_fmt("<text x=\"%i\" y=\"%i\">%s</text>\n", x - 4, UPSPACE - 64 + 16 * k,
                      (diff & marks[k]) ? "X" : "-"));
    // The label is turned about its own starting point, so it rises to the right from above the
    // column. It gives the column number and then the characters' own numbers: 4=7=9 is column 4,
    // character 7 of the first data set and 9 of the second.
    const int lx = x + 3, ly = UPSPACE - 96;
    std::string label = dcomp_fmt("<text x=\"%i\" y=\"%i\" style=\"stroke:rgb(100,50,110)\" "
                                  "transform=\"rotate(-60 %i,%i)\">%i=",
                                  lx, ly, lx, ly, col);
    const int d = partner(c);
    const std::string red = "<tspan style=\"stroke:rgb(255,0,0)\">",
                      blue = "<tspan style=\"stroke:rgb(0,0,255)\">";
    if (first_side(c) && d >= 0)
        label += red + std::to_string(dcomp_combined_to_own(c)) + "=</tspan>" + blue +
                 std::to_string(dcomp_combined_to_own(d)) + "</tspan>";
    else
        label += (first_side(c) ? red : blue) + std::to_string(dcomp_combined_to_own(c)) + "</tspan>";
    put(label + "</text>\n");
    // One row below the last taxon; from there the name runs down to the right.
    const int ny = UPSPACE + 16 * nt;
    put(dcomp_fmt("<text x=\"%i\" y=\"%i\" style=\"stroke:%s\" transform=\"rotate(60 %i,%i)\">", x, ny,
                  colour(column_colour(c)).c_str(), x, ny) +
        name_label(c) + "</text>\n");
}

// The tint tells why a cell is empty: red is raised to 255 if the taxon or the character belongs
// to the first data set alone, blue likewise for the second. Otherwise the mark is plain grey.
void question_mark(int c, int t, int x, int y) {
    int r = unique_a(t) || (first_side(c) && partner(c) < 0) ? 255 : 160;
    int b = unique_b(t) || !first_side(c) ? 255 : 160;
    put(dcomp_fmt("<text x=\"%i\" y=\"%i\" text-anchor=\"middle\" style=\"stroke:rgb(%i,160,%i)\">?</text>\n",
                  x, y, r, b));
}

void cell(int c, int col, int t) {
    const int x = column_x(col), y = UPSPACE + 16 * t;
    const int d = partner(c);
    // False for the second data set's own columns, so d is used as a column just when it is a real
    // partner.
    const bool paired = first_side(c) && d >= 0;
    if (dcomp_is_landmark(c)) {
        bool a = conf_there(t, c), b = paired && conf_there(t, d);
        // In a column of the second data set the configuration found is that of the second. The
        // swap makes a stand for the first data set and b for the second in both cases, as the
        // colours below expect.
        if (!first_side(c)) std::swap(a, b);
        if (a && b) {
            // Both present means the column is paired, so d is a valid index here.
            int code = dcomp_svg_landmark_code(t, goestoland[c], goestoland[d]);
            box(x - 4, y - 8, code == 0 ? BLACK : code == 2 ? GREY : PURPLE, true);
        } else if (a || b) {
            box(x - 4, y - 8, a ? RED : BLUE, true);
        } else {
            put(dcomp_fmt("<text x=\"%i\" y=\"%i\" text-anchor=\"middle\" style=\"stroke:rgb(160,160,160)\">?</text>\n",
                          x, y));
            box(x - 4, y - 8, BLACK, true);
        }
        return;
    }
    if (dcomp_is_continuous(c)) {
        uint32_t a = cell_at(t, c), b = paired ? cell_at(t, d) : (65535u << 16);
        bool ao = !cont_special(a), bo = !cont_special(b);
        // The flags are swapped but not the values. That does no harm to the comparison of a and b
        // below, which is reached when both are there, and so in a paired column, where no swap
        // takes place.
        if (!first_side(c)) std::swap(ao, bo);
        if (!ao && !bo) question_mark(c, t, x, y);
        else if (ao && bo) box(x - 4, y - 8, a == b ? BLACK : PURPLE, false);
        else box(x - 4, y - 8, ao ? RED : BLUE, false);
        return;
    }
    uint32_t a, b;
    cell_pair(t, c, &a, &b);
    if (a == MISSING && b == MISSING) {
        question_mark(c, t, x, y);
        return;
    }
    // s is escaped here but extra is written as it stands, because it carries a tag; text inside
    // it must be escaped by the caller.
    auto text = [&](rgb col_, const std::string& s, const std::string& extra) {
        put(dcomp_fmt("<text x=\"%i\" y=\"%i\" text-anchor=\"middle\" style=\"stroke:%s\">", x, y,
                      colour(col_).c_str()) +
            esc(s) + extra + "</text>\n");
    };
    // This test must come first, as cell_pair hands over the second data set's own cell in a. In
    // the last case both versions stand side by side: {0} against {1} gives a red 0 followed by a
    // blue 1.
    if (!first_side(c)) text(BLUE, states_of(a), "");
    else if (a == MISSING) text(BLUE, states_of(b), "");
    else if (b == MISSING && paired) text(RED, states_of(a), "");
    else if (!paired) text(RED, states_of(a), "");
    else if (a == b) text(BLACK, states_of(a), "");
    else text(RED, states_of(a), "<tspan style=\"stroke:rgb(0,0,255)\">" + esc(states_of(b)) + "</tspan>");
}

void critical_ellipses(int c, int col, int t) {
    if (!first_side(c) || partner(c) < 0) return;
    // The baseline is raised by 4 to bring the centre to the middle of the symbols. The blue
    // ellipse is 2 smaller in both radii and dashed, so both can be seen on a cell that is
    // critical in both ways.
    const int x = column_x(col), y = UPSPACE + 16 * t - 4;
    if (dcomp_cell_critical(t, c, false))
        put(dcomp_fmt("<ellipse cx=\"%i\" cy=\"%i\" rx=\"%i\" ry=\"%i\" fill=\"none\" "
                      "style=\"stroke:rgb(255,0,0)\" stroke-width=\"1.5\" />\n",
                      x, y, 6 * CELLWID, 8));
    if (dcomp_cell_critical(t, c, true))
        put(dcomp_fmt("<ellipse cx=\"%i\" cy=\"%i\" rx=\"%i\" ry=\"%i\" fill=\"none\" "
                      "style=\"stroke:rgb(0,0,255)\" stroke-dasharray=\"2,1\" stroke-width=\"1.5\" />\n",
                      x, y, 6 * CELLWID - 2, 6));
}

bool favours_first(int c) { return dcomp_favours(c, false); }
bool favours_second(int c) { return dcomp_favours(c, true); }

void frame(int col, bool inner, rgb c, bool dashed) {
    // Cells are centred on their column's x, so the frame starts half a column to the left. The
    // inner frame is moved in by 2.5 and made smaller, which keeps it within the outer one when a
    // column has both.
    double ox = 12.0 * CELLWID * col + taxwid - 6.0 * CELLWID + 2.5;
    int x = static_cast<int>(ox), w = static_cast<int>(12.0 * CELLWID - 2.5);
    int y = UPSPACE - 16, h = 16 * nt + 8;
    if (inner) {
        x = static_cast<int>(ox + 2.5);
        y = static_cast<int>(UPSPACE - 16 + 2.5);
        w -= 4;
        h = 16 * nt + 4;
    }
    put(dcomp_fmt("<rect x=\"%i\" y=\"%i\" width=\"%i\" height=\"%i\" fill=\"none\" stroke=\"%s\" "
                  "stroke-width=\"1.5\"%s />\n",
                  x, y, w, h, colour(c).c_str(), dashed ? " stroke-dasharray=\"5,1\"" : ""));
}

void length_frames() {
    for (size_t col = 0; col < drawn.size(); ++col) {
        const int c = drawn[col], i = static_cast<int>(col);
        if (complens.empty()) continue;
        if (!first_side(c)) {
            // A solid line favours the first data set's trees and a dashed one the second's. The
            // colour tells whose character it is.
            if (favours_first(c)) frame(i, true, BLUE, false);
            else if (favours_second(c)) frame(i, true, BLUE, true);
            continue;
        }
        const int d = partner(c);
        const bool pd = d >= 0;
        // The partner has no column of its own, so its preference is shown here. If both versions
        // favour the same trees, one black frame stands for them; if they disagree, the partner
        // gets a blue frame inside the red one.
        const bool b1 = pd && favours_first(d), b2 = pd && favours_second(d);
        if (favours_first(c)) {
            if (b2) frame(i, true, BLUE, true);
            frame(i, false, b1 ? BLACK : RED, false);
        }
        if (favours_second(c)) {
            if (b1) frame(i, true, BLUE, false);
            frame(i, false, b2 ? BLACK : RED, true);
        }
    }
}

}  // namespace

void dcomp_matrix_svg() {
    const auto& k = dcomp_corr;
    // partner looks up chartochar for each character below nc, so without a complete table nothing
    // is drawn and no file is opened.
    if (k.chartochar.size() < static_cast<size_t>(nc)) return;
    const std::string path = dcomp_outdir + "matrix_differences.svg";
    // An error on the way drops the drawing; an old file of that name stays.
    struct closer {
        file_writer out;
        // The body of a destructor runs before the members are destroyed, so svgfp is cleared
        // before the writer goes, on an early exit too.
        ~closer() { svgfp = nullptr; }
    } file;
    if (!file.out.open(path.c_str())) {
        warn_user("Can't open file \"matrix_differences.svg\" for writing");
        return;
    }
    svgfp = file.out.fp();
    drawn.clear();
    // Inactive characters are left out. A matched character of the second data set is shown in its
    // partner's column, so it gets none of its own.
    for (int c = 0; c < nc; ++c)
        if (charcodes[c].active && (first_side(c) || partner(c) < 0)) drawn.push_back(c);
    CELLWID = 2;
    // The widest cell sets the width of all columns: five symbols give CELLWID 4, a column of 48.
    // The least is 2. The list of drawn characters must be complete by now.
    for (int c : drawn)
        for (int t = 0; t < nt; ++t) CELLWID = std::max(CELLWID, cell_symbols(c, t) - 1);
    int N = 12;
    for (int t = 0; t < nt; ++t) N = std::max(N, static_cast<int>(std::strlen(taxname[t])));
    // Allows 12 per character of the longest taxon name, counted as at least 12 long, and 25 for
    // the margins.
    taxwid = 12 * N + 25;
    int L = 0;
    for (int c : drawn) L = std::max(L, label_length(c));
    int D = 0;
    // Extra height for the slanting number labels, growing with the digits of the smaller
    // character count: 250 and 1200 characters give D = 2, which adds 24 to UPSPACE. It stays 0 if
    // either count is 10 or less.
    if (k.firstnc > 10 && k.secnc > 10) {
        D = 1;
        for (long p = 100; p < k.firstnc && p < k.secnc; p *= 10) ++D;
    }
    const bool continuous = k.totcont > 0, landmarks = landnc > 0;
    UPSPACE = 12 * D + 236 + (continuous ? 32 : 0) + (landmarks ? 16 : 0);
    const std::string b1 = dcomp_base1, b2 = dcomp_base2;
    const int l1 = static_cast<int>(b1.size()), l2 = static_cast<int>(b2.size());
    const int M = 12 * std::max(l1, l2);
    const bool lens = !complens.empty();
    // The names below run at 60 degrees, so they reach about half their length to the right, hence
    // L / 2. The next lines widen the image where a legend row needs more than the matrix does.
    int width = 12 * (N + CELLWID * static_cast<int>(drawn.size())) + 25 + 16 * (L / 2);
    if (lens) width = std::max(width, 2 * M + 266);
    if (continuous) width = std::max(width, 12 * (l1 + l2) + 468);
    if (landmarks) width = std::max(width, 12 * (l1 + l2) + 1068);
    const int height = UPSPACE + 16 * nt + 12 * L;
    put("<?xml version=\"1.0\"?>\n");
    put(dcomp_fmt("<svg width=\"%i\" height=\"%i\" xmlns=\"http://www.w3.org/2000/svg\">\n", width, height));
    put("<g stroke-width=\"1\" stroke=\"black\" font-family=\"Verdana\" font-size=\"12\">\n");
    text_at(10, 26, RED, b1);
    text_at(10, 42, BLUE, b2);
    text_at(10, 58, BLACK, "BOTH");
    // One legend row of codes: continuous values (open boxes) or landmarks (filled ones).
    auto codes_row = [&](const char* title, int y, bool filled) {
        put(dcomp_fmt("<text x=\"10\" y=\"%i\">%s</text>\n", y, title));
        box(214, y - 7, BLACK, filled);
        put(dcomp_fmt("<text x=\"228\" y=\"%i\">Equal</text>\n", y));
        box(310, y - 7, PURPLE, filled);
        put(dcomp_fmt("<text x=\"324\" y=\"%i\">Different</text>\n", y));
        box(430, y - 7, RED, filled);
        put(dcomp_fmt("<text x=\"444\" y=\"%i\">", y) + esc(b1) + "</text>\n");
        // The second data set's name has to start after the first, whose length varies, so its
        // place is reckoned at 12 per character of b1.
        box(12 * l1 + 454, y - 7, BLUE, filled);
        put(dcomp_fmt("<text x=\"%i\" y=\"%i\">", 12 * l1 + 468, y) + esc(b2) + "</text>\n");
    };
    if (continuous) codes_row("Continuous Codes:", 80, false);
    if (landmarks) {
        codes_row("Landmark Codes:", 96, true);
        box(12 * (l1 + l2) + 478, 89, GREY, true);
        put(dcomp_fmt("<text x=\"%i\" y=\"96\">Unaligned</text>\n", 12 * (l1 + l2) + 492));
    }
    if (lens) {
        const int X = M + 50;
        put(dcomp_fmt("<line x1=\"%i\" y1=\"26\" x2=\"%i\" y2=\"26\" stroke=\"black\" stroke-width=\"2.5\" />\n",
                      X, X + 60));
        put(dcomp_fmt("<line x1=\"%i\" y1=\"42\" x2=\"%i\" y2=\"42\" stroke=\"black\" stroke-width=\"2.5\" "
                      "stroke-dasharray=\"5,1\" />\n",
                      X, X + 60));
        put(dcomp_fmt("<text x=\"%i\" y=\"26\">favoring trees in ", X + 70) + esc(b1) + "</text>\n");
        put(dcomp_fmt("<text x=\"%i\" y=\"42\">favoring trees in ", X + 70) + esc(b2) + "</text>\n");
    }
    put(dcomp_fmt("<text x=\"10\" y=\"%i\">Similarities (-) and Differences (X):</text>\n", UPSPACE - 80));
    put(dcomp_fmt("<text x=\"10\" y=\"%i\">Settings</text>\n", UPSPACE - 64));
    put(dcomp_fmt("<text x=\"10\" y=\"%i\">State Order</text>\n", UPSPACE - 48));
    put(dcomp_fmt("<text x=\"10\" y=\"%i\">Weights</text>\n", UPSPACE - 32));
    for (size_t col = 0; col < drawn.size(); ++col) column_header(drawn[col], static_cast<int>(col));
    for (int t = 0; t < nt; ++t) {
        text_at(10, UPSPACE + 16 * t, taxon_colour(t), taxname[t]);
        for (size_t col = 0; col < drawn.size(); ++col) cell(drawn[col], static_cast<int>(col), t);
    }
    // Drawn after all the cells, since SVG paints later elements over earlier ones. Bits 1 and 2
    // of show_critical turn on the ellipses and bit 4 the frames; both also need the tree lengths
    // in complens.
    if (lens && (show_critical & 3))
        for (int t = 0; t < nt; ++t)
            for (size_t col = 0; col < drawn.size(); ++col)
                if (!dcomp_is_landmark(drawn[col])) critical_ellipses(drawn[col], static_cast<int>(col), t);
    if (lens && (show_critical & 4)) length_frames();
    put("</g>\n</svg>\n");
    // Cleared before the commit, so that put no longer holds the stream once the writer finishes
    // the file.
    svgfp = nullptr;
    if (!file.out.commit()) file_write_error(path.c_str());
}

}  // namespace zem
