// The landmark box diagrams of "lmbox": the settings kept from one call to the next, the state
// of the drawing, and the steps of the command around the reconstruction of the character.
#pragma once
#include <cstdint>
#include <vector>

namespace zem {

// Marks in the boxes (letters of the option "lines"): lines down to the floor of 3-D boxes,
// grid, frame, displacement from the ancestor, points joined in order, point numbers, the
// user's lines, lines to the descendants, the ancestor's configuration.
extern int show_connectors, display_the_grid, display_the_frame, show_apolines, showlines,
    show_numbers, show_user_connectors, show_descendant_states, show_ances_config;
// The views of 3-D boxes: tilts and rotations from first to last in count views (the two
// counts are made equal by every drawing).
extern int lmbox_tilt_first, lmbox_tilt_last, lmbox_tilt_count;
extern int lmbox_rot_first, lmbox_rot_last, lmbox_rot_count;
// Per call: 2-D frames enlarged to hold every point.
extern int bigframe;
// The box being drawn: its size and centre, the configuration's dimensions.
extern int64_t lboxwid, lboxhei;
extern int64_t curxpos, curypos;
extern int lmbox_is3d;

// What one call asks for besides the settings.
struct lmbox_call {
    int box_size = 0;            // 0 means 120
    std::vector<int8_t> chosen;  // one per node of the tree; drawn when positive
    int chosen_count = 0;
};

// Reads the options and the node list of "lmbox" (what follows the character number) for the
// tree given.
void lmbox_read_options(const int32_t* tree, lmbox_call& call);
// Writes the file SVG_filename with the boxes of the character on the tree, whose landmark
// positions and descendant lists (lef, sis) the last optimization left; prints the file name.
void lmbox_write(const int32_t* tree, int character, const lmbox_call& call);
// The box of one node at curxpos, curypos; 3-D configurations go to draw_landmark_box3d.
void draw_landmark_box(const int32_t* tree, int node);
void draw_landmark_box3d(int node, const int32_t* tree);

}  // namespace zem
