// Text drawings whose node labels span several lines (lines separated by backslashes): the
// rows and child order of the plain drawing, with each label written down its branch. Prints
// only through the output path; the per-node counts live for one drawing.
#include "data/data.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "display/text_tree_draw.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "trees/treebuf.h"
#include <cstring>
#include <vector>

namespace zem {

using namespace draw;

// Draws a tree with labels of several lines by letting one row take as many output lines as its
// labels need. draw_tree_tags has prepare_drawing lay out the rows, tag_drawing measures the
// labels, and its loop then writes each output line cell by cell, one cell per level. The walk
// shares drawat (the node a level stands at) and taxnum (the node that sizes its blank cell),
// while the printed counts tell a node's first line from later ones. The count made here has to
// agree with the split in tag_line: "a\b" is two lines, "a\" one.
int count_tag_lines(const char* text) {
    int n = 1;
    for (const char* p = text; *p; ++p) {
        if (*p != '\\') continue;
        const char* q = p + 1;
        while (*q == ' ') ++q;
        if (*q) ++n;
    }
    return n;
}

// Blanks count, even trailing ones that tag_line drops, so no printed line is wider than the
// result; "ab\cde" gives 3.
int tag_width(const char* text) {
    int widest = 0, length = 0;
    for (const char* p = text;; ++p) {
        if (*p == '\\' || !*p) {
            if (length > widest) widest = length;
            length = 0;
            if (!*p) break;
        } else {
            ++length;
        }
    }
    return widest;
}

namespace {

// Line k (from 1) of a label: blanks at the end and one final backslash do not make a line.
void tag_line(const char* text, int k, const char** start, size_t* length) {
    size_t end = std::strlen(text);
    while (end > 0 && text[end - 1] == ' ') --end;
    if (end > 0 && text[end - 1] == '\\') --end;
    size_t from = 0;
    // For k = 2 in "ab\cde", from stops at the backslash (2), steps to 3 and the line is "cde". If
    // the label has fewer lines, from ends at end + 1 and the clamp below gives an empty line.
    for (int line = 1; line < k && from <= end; ++line) {
        while (from < end && text[from] != '\\') ++from;
        ++from;
    }
    if (from > end) from = end;
    size_t to = from;
    while (to < end && text[to] != '\\') ++to;
    *start = text + from;
    *length = to - from;
}

struct tag_drawing {
    const int32_t* tree;
    bool narrow = narrow_tree != 0;
    std::vector<int32_t> width, total, printed;  // printed: 2 once nothing is left

    // Needs largest_node of the current tree, which sizes the vectors. The total is at least 1, so
    // an empty label still has a first line.
    explicit tag_drawing(const int32_t* t) : tree(t) {
        size_t n = static_cast<size_t>(largest_node);
        width.assign(n, 0);
        total.assign(n, 1);
        printed.assign(n, 0);
        for (int v = 0; v < largest_node; ++v) {
            const char* text = nodmsg ? nodmsg[v] : "";
            int w = tag_width(text);
            // The limit cuts long lines and does not wrap them, so the line count is unaffected.
            if (max_multline_tag_width > 0 && max_multline_tag_width < w)
                w = max_multline_tag_width;
            width[v] = w;
            total[v] = count_tag_lines(text);
        }
    }

    bool is_internal(int d) const { return d >= nt && !is_shrunk(d); }
    void pad(int v) {
        // Called only for its range check, before width is indexed.
        label_of(v);
        put_blanks(width[v]);
    }
    void print_tag_line(int d, bool first_line) {
        const char* start;
        size_t length;
        tag_line(label_of(d), printed[d] + 1, &start, &length);
        if (max_multline_tag_width > 0 && length > static_cast<size_t>(max_multline_tag_width))
            length = static_cast<size_t>(max_multline_tag_width);
        put_n(start, length);
        int rest = width[d] - static_cast<int>(length);
        if (first_line) {
            // A terminal label that fills its width gets one extra horizontal to part it from the
            // name; nothing follows the name, so no column shifts.
            if (d < nt && rest == 0 && width[d] > 0) rest = 1;
            put_repeated(lines->horizontal, rest);
        } else {
            put_blanks(rest);
        }
        ++printed[d];
    }

    // After a terminal's line: 1 when the next line repeats the row.
    bool row_goes_on(int level, int d) {
        if (printed[d] < total[d]) return true;
        // Label lines an ancestor still has do not hold the row here: they continue beside the
        // sister's rows.
        if (level > 0 && sis[d] >= 0) {
            drawat[level] = sis[d];
            return false;
        }
        // A finished last child climbs until an ancestor has label lines left, which repeats the
        // row, or has a sister to move to. Ancestors that are last children themselves become -1
        // on the way.
        for (int lv = level - 1; lv >= 0; --lv) {
            int a = drawat[lv];
            if (a < 0) continue;  // a finished last child, moved on by an earlier climb
            if (printed[a] < total[a]) return true;
            bool last = lv == 0 || sis[a] < 0;
            drawat[lv] = lv == 0 ? -1 : sis[a];
            if (!last || lv == 0) break;
        }
        drawat[level] = -1;
        return false;
    }

    void loop(int rows) {
        int r = 0;
        bool repeat = false;
        while (r < rows) {
            // Only a terminal or shrunk group at its row ends this loop, so finished levels still
            // write a blank cell and pass on.
            for (int level = 0;; ++level) {
                int d = drawat[level];
                // Children open on the first pass over the clade's first row; a repeated line must
                // keep the levels as row_goes_on left them.
                if (d >= 0 && !repeat && is_internal(d) && r == lineof[d]) {
                    drawat[level + 1] = lef[d];
                    taxnum[level + 1] = lef[d];
                }
                if (d < 0) {
                    put_blanks(narrow ? 1 : 3);
                    pad(taxnum[level]);
                    continue;
                }
                int p = level == 0 ? -1 : tree[d];
                bool first_child = p >= 0 && lef[p] == d, last = p < 0 || sis[d] < 0;
                if (doat[d] > r) {
                    if (p < 0 || (r != doat[p] && first_child)) {
                        put_blanks(narrow ? 1 : 3);
                    } else {
                        // The parent's cell, further left, has already updated printed[p] on this
                        // line, so at most 1 means its first label line is here and the branch
                        // joins; on repeats a plain vertical passes.
                        put(r == doat[p] && printed[p] <= 1 ? lines->tee_left : lines->vertical);
                        if (!narrow) put_blanks(2);
                    }
                    pad(d);
                    continue;
                }
                bool first_line = printed[d] == 0, internal = is_internal(d);
                if (first_line) {
                    if (p < 0)
                        put(lines->tee_right);
                    else if (first_child)
                        put(lines->top);
                    else if (!last)
                        put(r == doat[p] ? lines->cross : lines->tee_right);
                    else
                        put(r == doat[p] ? lines->tee_up : lines->bottom);
                } else if (first_child) {
                    put(printed[p] == 1 ? lines->tee_left : lines->vertical);
                } else {
                    put(last ? " " : lines->vertical);
                }
                int branch = internal ? (narrow ? 0 : 2) : (narrow ? 1 : 2);
                if (first_line)
                    put_repeated(lines->horizontal, branch);
                else
                    put_blanks(branch);
                // With a one-line label, printed goes 0 to 1 on the first line, then to 2 on the
                // next, so children stop seeing the parent's first line.
                if (printed[d] < total[d]) {
                    print_tag_line(d, first_line);
                } else {
                    pad(d);
                    // Past the first line; a label of three lines or more is not drawn again.
                    if (printed[d] < 2) printed[d] = 2;
                }
                if (internal) continue;
                if (first_line)
                    end_row_with_name(d);
                else
                    print_newline();
                repeat = row_goes_on(level, d);
                // r counts rows, not output lines, so it waits until the row's labels allow the
                // next one.
                if (!repeat) ++r;
                break;
            }
        }
    }
};

}  // namespace

int draw_tree_tags(const int32_t* tree, int node) {
    if (store_treemsg) return copy_labels_to_tags(tree);
    int rows = 0;
    // Must come before tag_drawing, which reads largest_node, and before taxnum is reused below,
    // since the child order and shrunk groups need its terminal counts.
    node = prepare_drawing(tree, node, &rows);
    if (rows > 0) {
        tag_drawing d(tree);
        drawat[0] = node;
        taxnum[0] = node;
        d.loop(rows);
    }
    finish_drawing();
    return 1;
}

int draw_tree_tags_unbroken(const int32_t* tree, int node) {
    // Saves both switches on construction, so it has to precede the assignments; the destructor
    // runs after the drawing in the return statement has finished.
    struct unbroken_tag_switches {
        int b = breakable, l = new_line_for_tags;
        ~unbroken_tag_switches() {
            breakable = b;
            new_line_for_tags = l;
        }
    } kept;
    breakable = 0;
    new_line_for_tags = 1;
    return draw_tree_tags(tree, node);
}

}  // namespace zem
