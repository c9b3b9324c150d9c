// The SVG drawing of the tag tree: its persisting settings, the layout that places every node,
// the colour codes read from the tags, and the command's "&" option. Only display/ includes it.
#pragma once
#include <cstdint>
#include <vector>

namespace zem {

// Settings of tag-tree drawings; all but the last three persist from call to call.
extern int32_t svg_taxfontsize, svg_fontsize, svg_penwidth, svg_thickness, svg_bleng, svg_bspan,
    svg_txtsep, svg_legup;
extern int32_t svg_user_shift_plot, global_SVG_label_shift, svg_as_colors;
// The last colour code parsed.
extern int32_t UserSVGColor[3];
extern int32_t is_dashed_line, user_pen_width;
extern const char* const svg_color_codes[12];

// Outputs of the layout, per node (nodz entries; xpos and ypos live until the command ends).
extern int32_t *xpos, *ypos;
extern int32_t truly_multiline_tree;
extern std::vector<int32_t> stored_multiline_height;

// The width in pixels of a legend as drawn in the legends' font: its widest line, colour codes
// left out (a leading "(...)" and a line's "{...}"), lines cut as tag_line_end cuts them.
int32_t tag_legend_pixels(const char* text);
// End of the line starting at text (cut after max_multline_tag_width characters in a
// multi-line layout), and the start of the next line.
const char* tag_line_end(const char* text);
const char* next_tag_line(const char* text);
// The length ":L" of node which's colour code (-1: the pen text of additions) in pixels, or -1.
int32_t colour_code_length(int which);
void layout_tag_tree_svg(int colours);
void find_terminal_above(const int32_t* tree);
int32_t place_multiline_rows(int node);
void shift_subtree_down(int node, int32_t d);
void prepare_multiline_layout(const int32_t* tree, int ignored, int32_t span, int32_t text_height,
                              char* const* texts);

// The codes of "ttags &+": the pen (later the text of "text") and the fill of "rect".
extern char svg_plus_pen_text[1026], svg_plus_fill_text[256];
// "ttags &+": entered after the "+", with a drawing left open by "xysave".
void svg_add_element();

// Colour codes of the tags (which -1: the pen code of an addition, -2 its fill code).
int tag_colour_index(int node);
int tag_slash_offset(int node);
void parse_colour_code(int which);
int32_t colour_code_thickness(int node);
int user_colour_is_white();
const char* parse_line_colour(const char* text);

// "ttags &": entered after the "&".
void write_tag_tree_svg();

}  // namespace zem
