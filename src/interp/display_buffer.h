// The display text buffer: every line printed, kept in a ring of zero-terminated texts in one
// fixed block with blank runs compressed, and the viewer's window over it; the commands that
// show, size, save and clear it. No terminal calls here.
#pragma once
#include <string>

namespace zem {

constexpr int GIL_ROWS = 150; // lines the viewer's window table holds

extern int pressbuff; // blank runs are stored as the byte 1 and a count
extern int starlin;   // the first line still held
extern int atlin;     // the line being written
extern int maxlines;  // entries of the line table
extern int WINBUFSIZ; // lines held after the last append
extern int scrollpos; // minus the top line of the window, counted from starlin
extern int first_linout, last_linout;
extern char* gil[GIL_ROWS]; // the window's lines

void text_buffer_alloc(int kb);
void text_buffer_resize(int kb, int ask);
void text_buffer_clear();
void buffer_append(const char* text);

// Line i counted from the first line held (its stored bytes); i may be the open line.
const char* buffer_line(int i);
int buffer_line_count();
int buffer_size_kb();
int buffer_room();
int buffer_fill_percent();
long long buffer_text_size(int quiet);
int expanded_length(const char* text);
// The text of a stored line with its blank runs written out.
std::string expand_stored(const char* stored);
int lines_above_window();
int scroll_percent();
void set_view_window(int delta);
void buffer_view_to_end();
int nocase_starts_with(const char* text, const char* prefix);

void cmd_view();
void cmd_txtsize();
void cmd_svtxt();
void cmd_cls();
void cmd_clbuffer();
void cmd_screen();

} // namespace zem
