// The full-screen viewer of the display buffer: paging, sideways shifting, going to a line
// and searching.
#pragma once
#include <string>

namespace zem {

extern int viewer_shift; // the first column shown

// Opens the viewer on the buffer, first searching for a text when one is given; with a file
// name the status line names the file instead of counting lines.
void text_viewer(const char* search, const char* filename);

// Frame pieces, kept apart from the terminal so that they can be checked on their own.
// The shift for a window of `rows` lines of gil: moved to the smallest indentation (less 3)
// when it lies left of it, never beyond the longest line less 10.
int viewer_adjust_shift(int shift, int rows);
// One row of the frame: the stored line from column `shift`, at most `width` characters.
std::string viewer_row(const char* stored, int shift, int width);
// Searches for a text from the window's top line (after the shift there); on a hit, puts
// that line at the top and the shift on the hit and returns 1.
int viewer_find(const char* text);

} // namespace zem
