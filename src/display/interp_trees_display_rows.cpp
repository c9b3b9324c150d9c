// The rows through which the interpreter and the tree commands call the display room: the SVG
// documents ended at exit, and the text drawing of a tree with its labels. Defines the rows
// only.
#include "interp/interp_rows.h"
#include "trees/trees_rows.h"
#include "display/text_tree.h"
#include "display/display.h"

namespace zem {

extern const interp_display_row interp_display_calls = {close_svg_file_at_exit};

extern const trees_display_row trees_display_calls = {draw_tree, clear_node_labels};

}  // namespace zem
