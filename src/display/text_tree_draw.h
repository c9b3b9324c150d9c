// What the plain and the multi-line text drawings share: the line characters, the output
// helpers and the preparation of the rows. Only display/text_tree*.cpp include it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zem::draw {

// The eight line characters of a drawing, one-byte strings.
struct line_set {
    const char* vertical;
    const char* tee_right;  // a middle branch
    const char* bottom;     // the last branch
    const char* top;        // the first branch
    const char* tee_left;   // the parent joins a vertical
    const char* horizontal;
    const char* tee_up;  // the last branch on the parent's row
    const char* cross;   // a middle branch on the parent's row
};
extern const line_set box_lines, ascii_lines;
extern const line_set* lines;  // the set of the drawing under way

extern const int32_t* ancf;  // the tree being drawn
extern int largest_node;     // its node count
extern int imat;             // the next free row

void put_n(const char* s, size_t n);
void put(const char* s);
void put_blanks(int n);
void put_repeated(const char* s, int n);
bool is_shrunk(int v);
const char* label_of(int node);
int leftmost_terminal(int v);
void end_row_with_name(int d);
void set_line_characters();
int prepare_drawing(const int32_t* tree, int node, int* rows);
void finish_drawing();

}  // namespace zem::draw
