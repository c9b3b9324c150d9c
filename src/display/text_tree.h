// Text drawings of trees: draw_tree and its multi-line-tag variant, the drawing settings, the
// child-ordering helpers other tree walkers reuse, and the "lintrees" switch. Everything is
// printed through the output path; the drawing keeps no state between calls.
#pragma once
#include <cstdint>
#include "display/display_state.h"

namespace zem {

// Drawing settings ("tplot" and the tag command set them).
extern int32_t dotruesymtrees;          // symmetric (taller) drawings
extern int32_t heavy_first;             // in polytomies the second largest clade first
extern char start_zooming[64];          // label of the node drawings start at; empty: root
extern int32_t new_line_for_tags;       // labels may span lines (backslash separated)
extern int32_t max_multline_tag_width;  // 0, or the widest tag line printed
extern int32_t store_treemsg;           // drawings go into the tag store instead
// Margins of SVG tree files.
extern int32_t SVG_xmargin_left, SVG_xmargin_top, SVG_xmargin_right, SVG_xmargin_bottom;

// Draws the clade of node (nt: the whole tree) under treetitle, each node with its nodmsg
// label; returns the step to the next tree of a listing (1). Clobbers lef, sis, taxnum,
// lineof, doat, drawat, nodlist.
int draw_tree(const int32_t* tree, int node);
// The same with labels of several lines separated by backslashes.
int draw_tree_tags(const int32_t* tree, int node);
// draw_tree_tags with every label on lines of its own and no break of the drawing, the two
// switches put back afterwards (errors included): the reports that label branches with lists.
int draw_tree_tags_unbroken(const int32_t* tree, int node);
// Empties the label of every node.
void clear_node_labels();
// taxnum of every node, then every child list (lef/sis built from tree) sorted by increasing
// taxnum, stable; lineof[child] is left holding the previous sister (the parent for the first).
void count_terminals(const int32_t* tree);
// With heavy_first on, for nodes nt to end - 1 with three or more children, the second largest
// child goes first when it is larger than the first one.
void heavy_first_order(int end);
// The node named by start_zooming, or -1 (the whole tree).
int find_zoom_node(const int32_t* tree);
// Rows of the drawing from node down (preorder, sets lineof and advances the row counter).
void assign_draw_lines(int node);
// shrinkthenod of the internal nodes of tree that show a shrunk group that is on (taxnum of
// tree must be current); returns the terminals those nodes hide.
namespace draw {
int mark_shrunk_groups(const int32_t* tree);
}
// Multi-line labels: the widest line, and the number of lines.
int tag_width(const char* text);
int count_tag_lines(const char* text);

// lintrees [=|-|*] ;
void cmd_lintrees();
// naked [=|-|/] ;
void cmd_naked();

}  // namespace zem
