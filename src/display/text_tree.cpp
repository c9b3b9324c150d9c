// Text drawings of trees: one output row per terminal, nodes carrying their nodmsg labels,
// with plain or code-page-437 line characters. Prints only through the output path and keeps
// no state between drawings: the shared tree work arrays are rebuilt on every call.
#include "display/text_tree.h"
#include "data/data.h"
#include "display/display.h"
#include "display/text_tree_draw.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "trees/tree_repr.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace zem {

int32_t dotruesymtrees = 0;
int32_t heavy_first = 0;
char start_zooming[64] = "";
int32_t new_line_for_tags = 0;
int32_t max_multline_tag_width = 0;
int32_t store_treemsg = 0;
char treetitle[256] = "";
int32_t SVG_xmargin_left = 0, SVG_xmargin_top = 0, SVG_xmargin_right = 0, SVG_xmargin_bottom = 0;

namespace draw {

const line_set box_lines = {"\xB3", "\xC3", "\xC0", "\xDA", "\xB4", "\xC4", "\xC1", "\xC5"};
const line_set ascii_lines = {"|", "|", "`", ",", "|", "-", "-", "+"};
const line_set* lines = &ascii_lines;
const int32_t* ancf = nullptr;
int largest_node = 0;
int imat = 0;

// Pieces go to the pending line, which is sent on before it would overflow: a row of a deep
// tree can be far wider than one line of the output path.
void put_n(const char* s, size_t n) {
    while (n > 0) {
        size_t room = static_cast<size_t>(OUTLINE_SIZE - 8 - pending_length());
        if (room < 64) {
            flush_output_line();
            continue;
        }
        size_t k = n < room ? n : room;
        for (size_t i = 0; i < k; ++i) out_char(static_cast<unsigned char>(s[i]));
        s += k;
        n -= k;
    }
}

void put(const char* s) { put_n(s, std::strlen(s)); }

void put_blanks(int n) {
    while (n > 0) {
        int room = OUTLINE_SIZE - 8 - pending_length();
        if (room < 64) {
            flush_output_line();
            continue;
        }
        int k = n < room ? n : room;
        out_blanks(k);
        n -= k;
    }
}

void put_repeated(const char* s, int n) {
    for (int i = 0; i < n; ++i) put(s);
}

bool is_shrunk(int v) { return v >= nt && shrinkthenod && shrinkthenod[v] >= 0; }

// A node numbered beyond the tree's node count means the count entry is wrong.
const char* label_of(int node) {
    if (node >= largest_node) error_exit("\n\n\aCannot print message for node", int_to_str(node));
    return nodmsg ? nodmsg[node] : "";
}

int leftmost_terminal(int v) {
    while (v >= nt && lef[v] >= 0) v = lef[v];
    return v;
}

// The end of a terminal's row: a blank and the name (cut as max_namesize_on_output asks), or
// the group of a shrunk node after its two closing horizontals.
void end_row_with_name(int d) {
    if (is_shrunk(d)) {
        put(lines->horizontal);
        put(lines->horizontal);
        put(">>> ");
        put(tshrink[shrinkthenod[d]].name);
        put("\n");
        flush_output_line();
        return;
    }
    if (breakable) breakable = 1;
    const char* name = taxname && taxname[d] ? taxname[d] : "";
    if (max_namesize_on_output < 0) {
        put(" ");
        print_name_truncated(name);
        print_newline();
    } else {
        put(" ");
        size_t len = std::strlen(name);
        if (max_namesize_on_output > 0 && max_namesize_on_output < Namesize &&
            len > static_cast<size_t>(max_namesize_on_output))
            len = static_cast<size_t>(max_namesize_on_output);
        put_n(name, len);
        put("\n");
        flush_output_line();
    }
    if (breakable) breakable = 2;
}

int mark_shrunk_groups(const int32_t* tree) {
    if (!shrinkthenod) return 0;
    for (int v = nt; v < nodz; ++v) shrinkthenod[v] = -1;
    if (!have_some_shrinks || !tshrink) return 0;
    int hidden = 0;
    // The root never shows a group: a group of every taxon present leaves the tree drawn.
    for (int v = nt + 1; v < tree[nt]; ++v) {
        for (int s = 0; s < nt; ++s) {
            const shrink_group_rec& g = tshrink[s];
            if (!g.defined || !g.on || g.size != taxnum[v]) continue;
            bool all_in = true;
            for (int t = 0; t < nt && all_in; ++t) {
                if (tree[t] == 0 || !taxon_in_clade(tree, t, v)) continue;
                if (!((g.taxa[t / 32] >> (t % 32)) & 1u)) all_in = false;
            }
            if (!all_in) continue;
            shrinkthenod[v] = s;
            hidden += taxnum[v] - 1;
            break;
        }
    }
    return hidden;
}

void set_line_characters() { lines = linux_trees ? &ascii_lines : &box_lines; }

// Steps shared by both drawings: the zoom, the blank line and the title, the child order, the
// shrunk groups, and the rows of every node. Returns the node the drawing starts at; rows
// holds the number of rows.
int prepare_drawing(const int32_t* tree, int node, int* rows) {
    set_line_characters();
    if (start_zooming[0]) {
        int z = find_zoom_node(tree);
        if (z >= 0) node = z;
    }
    if (breakable) breakable = 2;
    print_newline();
    print_message(treetitle);
    ancf = tree;
    largest_node = tree[nt];
    anc_to_lefsis(tree);
    count_terminals(tree);
    for (int i = 0; i < largest_node; ++i) lineof[i] = 0;
    heavy_first_order(largest_node);
    mark_shrunk_groups(tree);
    imat = 0;
    assign_draw_lines(node);
    for (int t = 0; t < nt; ++t) doat[t] = lineof[t];
    int n = descendant_list(nodlist, tree, nt, nt);
    for (int i = n - 1; i >= 0; --i) {
        int v = nodlist[i];
        if (is_shrunk(v)) {
            doat[v] = lineof[leftmost_terminal(v)];
        } else {
            int first = lef[v], last = first;
            if (first < 0) {
                doat[v] = lineof[v];
                continue;
            }
            while (sis[last] >= 0) last = sis[last];
            doat[v] = (doat[first] + doat[last] + 1) / 2;
        }
    }
    // Nested groups would each count their terminals: the rows numbered are the true count.
    *rows = imat;
    return node;
}

void finish_drawing() {
    if (breakable) {
        breakable = 1;
        check_user_interrupt(1);
    }
}

}  // namespace draw

using namespace draw;

// ---------------------------------------------------------------------------------------
// Helpers other tree walkers share

void clear_node_labels() {
    if (!nodmsg) return;
    for (int i = 0; i < nodz; ++i)
        if (nodmsg[i]) nodmsg[i][0] = 0;
}

// Merge sort of one sister list by taxnum, stable: equal groups keep their order.
static int sort_sisters(int head, int length) {
    if (length < 2) return head;
    int half = length / 2, mid = head;
    for (int i = 1; i < half; ++i) mid = sis[mid];
    int second = sis[mid];
    sis[mid] = -1;
    int a = sort_sisters(head, half), b = sort_sisters(second, length - half);
    int first = -1, tail = -1;
    while (a >= 0 || b >= 0) {
        int take;
        if (b < 0 || (a >= 0 && taxnum[a] <= taxnum[b])) {
            take = a;
            a = sis[a];
        } else {
            take = b;
            b = sis[b];
        }
        if (tail < 0)
            first = take;
        else
            sis[tail] = take;
        tail = take;
    }
    sis[tail] = -1;
    return first;
}

void count_terminals(const int32_t* tree) {
    int n = tree[nt];
    for (int t = 0; t < nt; ++t) taxnum[t] = 1;
    for (int v = nt; v < n; ++v) taxnum[v] = 0;
    for (int t = 0; t < nt; ++t) {
        if (tree[t] == 0) continue;
        for (int a = tree[t];; a = tree[a]) {
            ++taxnum[a];
            if (a == nt) break;
        }
    }
    for (int v = nt; v < n; ++v) {
        int k = 0;
        for (int c = lef[v]; c >= 0; c = sis[c]) ++k;
        lef[v] = sort_sisters(lef[v], k);
        int previous = v;
        for (int c = lef[v]; c >= 0; c = sis[c]) {
            lineof[c] = previous;
            previous = c;
        }
    }
}

void heavy_first_order(int end) {
    if (!heavy_first) return;
    for (int v = nt; v < end; ++v) {
        int first = lef[v];
        if (first < 0 || sis[first] < 0 || sis[sis[first]] < 0) continue;
        int before = first;  // the child before the second-to-last one
        while (sis[sis[sis[before]]] >= 0) before = sis[before];
        int second_last = sis[before];
        if (taxnum[second_last] <= taxnum[first]) continue;
        sis[before] = sis[second_last];
        sis[second_last] = first;
        lef[v] = second_last;
    }
}

void assign_draw_lines(int node) {
    lineof[node] = imat;
    if (node < nt) {
        ++imat;
        return;
    }
    if (is_shrunk(node)) {
        lineof[leftmost_terminal(node)] = imat;
        ++imat;
        return;
    }
    for (int c = lef[node]; c >= 0; c = sis[c]) assign_draw_lines(c);
}

int find_zoom_node(const int32_t* tree) {
    char text[64];
    std::snprintf(text, sizeof text, "%s", start_zooming);
    if (!text[0]) return nt;
    int n = tree[nt];
    if (std::isdigit(static_cast<unsigned char>(text[0]))) {
        int v = std::atoi(text);
        if (v < 0 || v >= nodz) return -1;
        if (v < nt) return tree[v] != 0 ? v : -1;
        return v < n ? v : -1;
    }
    auto present = [&](int v) { return v != nt && (v >= nt || tree[v] != 0); };
    if (nodmsg)
        for (int v = 0; v < n; ++v)
            if (present(v) && nodmsg[v][0] && !nocase_prefix_mismatch(text, nodmsg[v])) return v;
    bool refused = false;
    if (admit_typos && nodmsg)
        for (int v = 0; v < n && !refused; ++v) {
            if (!present(v) || !nodmsg[v][0]) continue;
            int m = typo_match(text, nodmsg[v], "Group");
            if (m > 0) return v;
            if (m < 0) refused = true;
        }
    if (taxname)
        for (int t = 0; t < nt; ++t)
            if (tree[t] != 0 && !nocase_prefix_mismatch(text, taxname[t])) return t;
    if (admit_typos && !refused && taxname)
        for (int t = 0; t < nt; ++t) {
            if (tree[t] == 0) continue;
            int m = typo_match(text, taxname[t], "Taxon");
            if (m > 0) return t;
            if (m < 0) break;
        }
    print_formatted("N.B.: a zoom to branch labeled \"%s\" requested, but no\n      such branch "
                    "exists; showing whole tree\n",
                    text);
    return -1;
}

// ---------------------------------------------------------------------------------------
// The plain drawing

namespace {

// One drawing: the current node of each level (drawat) and the node whose label sets the
// width of each level's cells (kept in taxnum, free once the rows are known).
struct plain_drawing {
    const int32_t* tree;
    int start;
    bool narrow = narrow_tree != 0;

    void pad(int level) { put_blanks(static_cast<int>(std::strlen(label_of(taxnum[level])))); }
    void branch_and_label(int d) {
        if (!narrow) put_repeated(lines->horizontal, 2);
        put(label_of(d));
    }
    void terminal_branch_and_label(int d) {
        put_repeated(lines->horizontal, narrow ? 1 : 2);
        put(label_of(d));
    }
    int parent(int level, int d) const { return level == 0 ? -1 : tree[d]; }
    bool is_first(int p, int d) const { return p >= 0 && lef[p] == d; }
    bool is_internal(int d) const { return d >= nt && !is_shrunk(d); }

    // The label-width node of a level moves on to the sister whose subtree holds the row.
    void update_width_node(int level, int r) {
        if (level == 0) return;
        int w = taxnum[level];
        while (sis[w] >= 0 && lineof[sis[w]] <= r) w = sis[w];
        taxnum[level] = w;
    }
    void open_first_child(int level, int d, int r) {
        if (is_internal(d) && r == lineof[d]) {
            drawat[level + 1] = lef[d];
            taxnum[level + 1] = lef[d];
        }
    }
    void blank_cell(int level) {
        put_blanks(narrow ? 1 : 3);
        pad(level);
    }
    // The cell of a level whose current node lies below the row; h is the half-line.
    void cell_above(int level, int d, int r, int h) {
        int p = parent(level, d);
        if (p < 0 || (r != doat[p] && is_first(p, d))) {
            put_blanks(narrow ? 1 : 3);
        } else {
            put(r == doat[p] && h == 0 ? lines->tee_left : lines->vertical);
            if (!narrow) put_blanks(2);
        }
        pad(level);
    }

    void normal_loop(int rows) {
        int r = 0;
        while (r < rows) {
            for (int level = 0;; ++level) {
                int d = drawat[level];
                update_width_node(level, r);
                if (d < 0) {
                    blank_cell(level);
                    continue;
                }
                open_first_child(level, d, r);
                if (doat[d] > r) {
                    cell_above(level, d, r, 0);
                    continue;
                }
                int p = parent(level, d);
                drawat[level] = p < 0 ? -1 : sis[d];
                if (p < 0)
                    put(lines->tee_right);
                else if (is_first(p, d))
                    put(lines->top);
                else if (sis[d] >= 0)
                    put(r == doat[p] ? lines->cross : lines->tee_right);
                else
                    put(r == doat[p] ? lines->tee_up : lines->bottom);
                if (is_internal(d)) {
                    branch_and_label(d);
                    continue;
                }
                terminal_branch_and_label(d);
                end_row_with_name(d);
                ++r;
                break;
            }
        }
    }

    // Every row as two half-lines; a terminal's name always ends a second half-line.
    void symmetric_loop(int rows) {
        int r = 0, h = 0;
        while (r < rows) {
            for (int level = 0;; ++level) {
                int d = drawat[level];
                if (h == 0) update_width_node(level, r);
                if (d < 0) {
                    blank_cell(level);
                    continue;
                }
                open_first_child(level, d, r);
                if (doat[d] > r) {
                    cell_above(level, d, r, h);
                    continue;
                }
                int p = parent(level, d);
                bool internal = is_internal(d);
                bool first = is_first(p, d), last = p >= 0 && sis[d] < 0;
                bool on_parent_row = p >= 0 && r == doat[p];
                if (h == 0) {
                    bool stays = !first && (!internal || (last && on_parent_row));
                    if (!stays) drawat[level] = p < 0 ? -1 : sis[d];
                    const char* junction = nullptr;
                    if (p < 0)
                        junction = lines->tee_right;
                    else if (first)
                        junction = internal ? lines->top : nullptr;
                    else if (!last)
                        junction = on_parent_row ? (internal ? lines->cross : lines->tee_left)
                                                 : (internal ? lines->tee_right : lines->vertical);
                    else
                        junction = on_parent_row ? lines->tee_left
                                                 : (internal ? lines->bottom : lines->vertical);
                    if (junction) put(junction);
                    if (internal) {
                        branch_and_label(d);
                        continue;
                    }
                    print_newline();
                    h = 1;
                    break;
                }
                drawat[level] = p < 0 ? -1 : sis[d];
                if (p < 0)
                    put(lines->tee_right);
                else if (first)
                    put(lines->top);
                else if (!last)
                    put(lines->tee_right);
                else
                    put(lines->bottom);
                if (internal) {
                    branch_and_label(d);
                    continue;
                }
                terminal_branch_and_label(d);
                end_row_with_name(d);
                ++r;
                h = 0;
                break;
            }
        }
    }
};

}  // namespace

int draw_tree(const int32_t* tree, int node) {
    if (new_line_for_tags) return draw_tree_tags(tree, node);
    if (store_treemsg) return copy_labels_to_tags(tree);
    int rows = 0;
    node = prepare_drawing(tree, node, &rows);
    if (rows > 0) {
        plain_drawing d{tree, node};
        drawat[0] = node;
        taxnum[0] = node;
        // A terminal or a shrunk group drawn alone is one row: no half-lines.
        if (dotruesymtrees && d.is_internal(node))
            d.symmetric_loop(rows);
        else
            d.normal_loop(rows);
    }
    finish_drawing();
    return 1;
}

}  // namespace zem
