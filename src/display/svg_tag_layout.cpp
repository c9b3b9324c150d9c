// Positions of the nodes of the tag tree's SVG drawing: branch widths from the legends (or the
// lengths of colour codes), one row per terminal, and the placement of multi-line legends so
// that they do not overlap. Writes nothing.
#include "data/data.h"
#include "display/display.h"
#include "display/svg_output.h"
#include "display/svg_tag_tree.h"
#include "display/text_tree.h"
#include "display/text_tree_draw.h"
#include "trees/tree_repr.h"
#include "trees/tree_tags.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zem {

// Turns the tag tree into pixel coordinates. layout_tag_tree_svg measures the branches, sums them
// from a node up to the root for xpos, and then fills ypos in one of two ways. When the legends
// agree in their number of lines, terminals take evenly spaced rows and groups sit midway between
// their outer children. When the numbers differ and multitag_position is set,
// prepare_multiline_layout walks the tree depth first while nowaty moves down the page. xpos and
// ypos must be allocated before the layout runs, and the line helpers also serve the drawing code,
// so that measured and drawn lines are cut alike.
int32_t* xpos = nullptr;
int32_t* ypos = nullptr;
int32_t truly_multiline_tree = 0;
std::vector<int32_t> stored_multiline_height;

namespace {

// For a node, the last terminal that comes before its subtree in drawing order, or -1 when nothing
// lies above it.
std::vector<int32_t> lastinsis;
// nowaty is the next free y while rows are being placed; the other two hold the caller's spacings
// so that the recursion need not pass them on.
int32_t nowaty = 0, use_bspan = 0, use_text_height = 0;

const char* tag_of(int node) {
    return txtrmsg && tag_has_text(txtrmsg[node]) ? txtrmsg[node] : "";
}

}  // namespace

// Returns the end of the line that starts at text: its backslash, the closing null, or the width
// limit. The limit counts bytes and applies only while truly_multiline_tree is set.
const char* tag_line_end(const char* text) {
    bool limited = truly_multiline_tree && max_multline_tag_width > 0;
    int i = 0;
    for (; text[i] && text[i] != '\\'; ++i)
        if (limited && i == max_multline_tag_width) break;
    return text + i;
}

// Without a further separator this gives the terminating null, not a null pointer, so callers test
// the character it points at.
const char* next_tag_line(const char* text) {
    const char* p = std::strchr(text, '\\');
    return p ? p + 1 : text + std::strlen(text);
}

// Width of the widest line of a legend. A leading "(...)" colour code takes no room, and one that
// is never closed leaves no legend, hence 0.
int32_t tag_legend_pixels(const char* text) {
    if (text[0] == '(') {
        const char* close = std::strchr(text, ')');
        if (!close) return 0;
        text = close + 1;
    }
    int32_t widest = 0;
    for (const char* p = text;;) {
        const char* e = tag_line_end(p);
        const char* start = p;
        // A "{...}" before a line sets its colour and is not drawn, so it is not measured; the
        // search stays within this line.
        if (*p == '{') {
            const char* close = static_cast<const char*>(std::memchr(p, '}', e - p));
            if (close) start = close + 1;
        }
        widest =
            std::max(widest, svg_text_width(start, static_cast<size_t>(e - start), svg_fontsize));
        // Searched from p and not from e: what the width limit cuts off is dropped, not measured
        // as another line.
        const char* separator = std::strchr(p, '\\');
        if (!separator) break;
        p = separator + 1;
    }
    return widest;
}

// Branch length from the number after ":" in a colour code, in units of svg_bleng: "(255,0,0:1.5)"
// with svg_bleng 20 gives 30. A result of -1 means that the code sets no length.
int32_t colour_code_length(int which) {
    const char* text = tag_of(which);
    if (which >= 0) {
        if (text[0] != '(') return -1;
        ++text;
    }
    size_t end = std::strcspn(text, ")");
    const char* colon = static_cast<const char*>(std::memchr(text, ':', end));
    if (!colon) return -1;
    return static_cast<int32_t>(std::atof(colon + 1) * svg_bleng);
}

// Moves a node and everything below it by d, with a list of pending nodes in place of recursion.
void shift_subtree_down(int node, int32_t d) {
    std::vector<int> pending{node};
    while (!pending.empty()) {
        int v = pending.back();
        pending.pop_back();
        ypos[v] += d;
        if (v >= nt)
            for (int c = lef[v]; c >= 0; c = sis[c]) pending.push_back(c);
    }
}

// Fills lastinsis in two sweeps. For the tree (A (B C)) the result is -1 for A, A for the group (B
// C), A for B and B for C.
void find_terminal_above(const int32_t* tree) {
    int used = tree[nt];
    std::vector<int32_t> last_below(static_cast<size_t>(used));
    for (int v = 0; v < used; ++v) {
        int last = v;
        if (v >= nt)
            for (int c = lef[v]; c >= 0; c = sis[c]) last = c;
        last_below[static_cast<size_t>(v)] = last;
    }
    int n = descendant_list(nodlist, tree, nt, nt);
    // Backwards, so that a group's last child already knows its own last terminal when the group
    // looks it up.
    for (int i = n - 1; i >= 0; --i) {
        int v = nodlist[i];
        last_below[static_cast<size_t>(v)] = last_below[static_cast<size_t>(last_below[v])];
    }
    lastinsis.assign(static_cast<size_t>(nodz), -1);
    for (int i = 0; i < n; ++i) {
        int v = nodlist[i], before = -1;
        for (int c = lef[v]; c >= 0; c = sis[c]) {
            // A first child has above it whatever its parent has; a later one has the last
            // terminal of the sister before it. Parents must therefore be handled before their
            // children.
            lastinsis[static_cast<size_t>(c)] =
                before < 0 ? lastinsis[static_cast<size_t>(v)] : last_below[before];
            before = c;
        }
    }
}

// Places the subtree of node, children first, and moves nowaty below it. With text height 13,
// position 1 and two terminals with one-line tags, the terminals land at 13 and 39 and their
// parent at 26.
int32_t place_multiline_rows(int node) {
    // Taken before the children are placed, so that for a group c is the top of its whole subtree.
    int32_t c = nowaty, children = 0;
    bool internal = node >= nt;
    if (internal)
        for (int k = lef[node]; k >= 0; k = sis[k]) children += place_multiline_rows(k);
    int32_t h = stored_multiline_height[static_cast<size_t>(node)] * use_text_height, e = 0;
    switch (multitag_position) {
    case 1: {
        int t = lastinsis[static_cast<size_t>(node)];
        // The legend stands above the branch, so its full height comes first. ypos[t] is consulted
        // as well as nowaty because moving a subtree down can carry its terminals past the
        // recorded value.
        c = h + (t == -1 ? c : std::max(ypos[t] + use_text_height, c));
        break;
    }
    case 2:
        e = h;
        break;
    case 3:
        c += h / 2;
        e = h / 2;
        break;
    default:
        break;
    }
    if (!internal || lef[node] < 0) {
        ypos[node] = c;
    } else {
        int first = lef[node], last = first;
        while (sis[last] >= 0) last = sis[last];
        ypos[node] = ypos[first] + (ypos[last] - ypos[first]) / 2;
        // The legend needs more room than the midpoint leaves. The whole subtree moves, which
        // keeps the node centred on its children.
        if (ypos[node] < c) shift_subtree_down(node, c - ypos[node]);
    }
    nowaty = std::max(nowaty, ypos[node] + e + use_text_height);
    return std::max({h, use_bspan, children});
}

void prepare_multiline_layout(const int32_t* tree, int, int32_t span, int32_t text_height,
                              char* const* texts) {
    truly_multiline_tree = 1;
    use_bspan = span;
    use_text_height = text_height;
    find_terminal_above(tree);
    int used = tree[nt];
    // One line is the least a node takes, also for terminals that are not in the tree and are
    // skipped below.
    stored_multiline_height.assign(static_cast<size_t>(nodz), 1);
    for (int v = 0; v < used; ++v) {
        if (v < nt && tree[v] == 0) continue;
        stored_multiline_height[static_cast<size_t>(v)] =
            std::max(1, count_tag_lines(texts[v] ? texts[v] : ""));
    }
    nowaty = 0;
    place_multiline_rows(nt);
}

namespace {

// Shrunk groups that are on: the group's node shows the record, the nodes below it are hidden
// (-2). A group found around an earlier one hides it.
void mark_svg_shrunk_groups() {
    for (int v = 0; v < nodz; ++v) shrinkthenod[v] = -1;
    if (!allow_shrinkings || !tshrink) return;
    draw::mark_shrunk_groups(txtr);
    int used = txtr[nt];
    // Starts past the root, which is never shrunk. The numbering of nested groups does not matter:
    // an inner group met first is hidden later by the outer one, and one met second is already -2
    // and is skipped.
    for (int v = nt + 1; v < used; ++v) {
        if (shrinkthenod[v] < 0) continue;
        for (int u = 0; u < used; ++u) {
            if (u == v || (u < nt && txtr[u] == 0)) continue;
            for (int a = u; a != nt; a = txtr[a])
                if (txtr[a] == v) {
                    shrinkthenod[u] = -2;
                    break;
                }
        }
    }
}

}  // namespace

void layout_tag_tree_svg(int colours) {
    const int32_t* tree = txtr;
    int used = tree[nt];
    anc_to_lefsis(tree);
    count_terminals(tree);
    for (int v = 0; v < used; ++v) lineof[v] = 0;
    heavy_first_order(used);
    mark_svg_shrunk_groups();
    draw::imat = 0;
    assign_draw_lines(nt);

    bool use_lengths = false;
    for (int k = used - 1; k >= 0; --k) {
        const char* tag = tag_of(k);
        // A branch holds its legend: it starts 6 pixels past the parent, and the node's own
        // name or legend 6 pixels past the node.
        if (!colours) {
            branchlen[k] = tag_legend_pixels(tag) + 8;
            continue;
        }
        int32_t length = colour_code_length(k);
        const char* slash = std::strchr(tag, '/');
        if (length >= 0) {
            branchlen[k] = length;
            // A single length anywhere switches the whole tree to exact lengths, without svg_bleng
            // as the least width.
            use_lengths = true;
        } else {
            branchlen[k] = slash ? tag_legend_pixels(slash + 1) + 8 : 8;
        }
    }
    auto present = [&](int v) { return v >= nt || tree[v] != 0; };
    for (int k = used - 1; k >= 0; --k) {
        // Branches of 40 and 8 pixels with svg_bleng 20 put a node at 40 + 20 = 60, or at 48 when
        // lengths are in use.
        int32_t x = 0;
        if (k != nt && present(k))
            for (int a = k; a != nt; a = tree[a])
                x += use_lengths ? branchlen[a] : std::max(branchlen[a], svg_bleng);
        xpos[k] = x;
    }

    truly_multiline_tree = 0;
    bool multi = false;
    if (new_line_for_tags) {
        // Finding two tags with different line counts is enough; equal counts fit the regular
        // rows.
        int lines = -1;
        for (int k = used - 1; k >= 0 && !multi; --k) {
            if (!present(k)) continue;
            int n = count_tag_lines(tag_of(k));
            if (lines >= 0 && n != lines) {
                multi = multitag_position != 0;
                break;
            }
            lines = n;
        }
    }
    if (multi) {
        prepare_multiline_layout(tree, 0, svg_bspan, svg_txtsep, shown_tags());
    } else {
        for (int t = 0; t < nt; ++t) ypos[t] = lineof[t] * svg_bspan;
        int n = descendant_list(nodlist, tree, nt, nt);
        for (int i = n - 1; i >= 0; --i) {
            int v = nodlist[i];
            int first = lef[v], last = first;
            if (first < 0) {
                ypos[v] = 0;
                continue;
            }
            // The nodes below a shrunk group are hidden, so the group takes the row of its
            // leftmost terminal instead of a midpoint.
            if (shrinkthenod[v] >= 0) {
                ypos[v] = ypos[draw::leftmost_terminal(v)];
                continue;
            }
            while (sis[last] >= 0) last = sis[last];
            ypos[v] = (ypos[first] + ypos[last]) / 2;
        }
    }
    for (int k = used - 1; k >= 0; --k) {
        // The root's own branch is drawn to its left, so the tree moves right by that width,
        // leaving 5 pixels plus the user's shift before it.
        xpos[k] += branchlen[nt] + 5 + svg_user_shift_plot;
        ypos[k] += 25;
    }
}

}  // namespace zem
