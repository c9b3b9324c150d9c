// Tree display settings and the SVG file closed at exit.
#pragma once
#include <cstdint>
#include <string>
#include "data/taxa.h"
#include "display/display_state.h"

namespace zem {

// Ends every open SVG document; the name of one not all written, or an empty text.
std::string close_svg_file_at_exit();

void alloc_shrink_nodes();
void alloc_tree_tags();
// While tags are connected, drawings hand their tree and labels to the tag store instead: the
// first tree becomes the tag tree, later ones add their labels group by group.
int copy_labels_to_tags(const int32_t* tree);
// No tags defined, every text empty.
void clear_tree_tags();
// Appends text to the node's tag after the separator in force (ends the command when full).
void append_tag_text(int node, const char* text);
// Whether a tag holds text to show: joining the labels of several trees leaves the nodes that
// had none in any of them a tag made only of separators ("/", "//"), which is drawn and listed
// as no tag.
bool tag_has_text(const char* tag);
// The tags as they are drawn and listed: txtrmsg, with those that hold no text emptied (valid
// until the tags change).
char** shown_tags();
// The subtree of a node of the tag tree in parenthetical form, children by number.
void print_tag_tree(int node);
// Whether the present nodes of tree carry labels (nodmsg), or tags (multi-line only), of
// different numbers of lines.
int labels_differ_in_line_count(const int32_t* tree);
int tags_differ_in_line_count(const int32_t* tree);
// ttags [options] ;
void cmd_ttags();
// lmbox FILE TREE CHAR [options] [= nodes] ;
void cmd_lmbox();
// Refuses a step of scale marks or graph ticks that would make more than 100,000 of them over
// the span (or could not move a value at all).
[[noreturn]] void scale_step_too_small();
void check_mark_count(double span, double step);
// The help text of "barplot", printed under its title by the help printer.
void barplot_help();
// barplot open|close|plot|usmax|usmin|font|title|reset|legend|divide|graph|heatmap ... ;
void cmd_barplot();
}  // namespace zem
