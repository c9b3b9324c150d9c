// The terminal and the display text buffer.
#pragma once

namespace zem {

extern int screen_width;   // 80 until a terminal says otherwise
extern int screen_size;

void screen_init();
void screen_end();
void screen_reset();
void text_buffer_alloc(int kb);
void buffer_append(const char* text);
void set_view_window(int delta);
void text_viewer(const char* search, const char* filename);
void cmd_cls();
void screen_clear();
void buffer_view_to_end();

}  // namespace zem
