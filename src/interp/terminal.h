// The terminal: its size, its key modes and single keys, through the terminal library.
// Only terminal.cpp talks to that library; everything else calls the functions below.
#pragma once
#include "interp/display_buffer.h"
#include "interp/viewer.h"

namespace zem {

extern int screen_width; // 80 until a terminal says otherwise
extern int screen_size;
extern void* mywin; // the terminal's screen once set up, null before and without one

// Sets the terminal up on the standard error stream (at start-up and after a shell
// command); without a terminal, in the background or in a slave it does nothing.
void screen_init();
// Gives the terminal its own mode back (line input, echo).
void screen_end();
// The same after leaving character-at-a-time input.
void screen_reset();
// Keys one at a time, no echo, keypad codes, and a refresh (the job monitors).
void screen_raw_keys();
// Keys one at a time, no echo, keypad codes, without touching what the screen shows.
void screen_key_mode();
// Re-reads rows and columns from the terminal; returns the columns.
int screen_measure();
void screen_update();
// Clears the screen through the terminal's own sequence; nothing without a terminal.
void screen_clear();
void screen_set_escdelay(int ms);
// One key: keypad codes through the terminal library, else one byte of the standard input;
// -1 at the end of the input.
int screen_get_key();
int screen_is_set_up();

// Keypad keys, told apart from plain characters.
enum class term_key {
    other, up, down, left, right, page_up, page_down, home, end, backspace, del, resize
};
term_key screen_key_kind(int code);

// Writes text straight to the screen (the viewer's frames and questions).
void term_write(const char* text);

} // namespace zem
