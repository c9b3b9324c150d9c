// The terminal. The size is read from the standard error's terminal when there is one;
// without a terminal the width stays at 80 columns so that piped runs still print.
#include "interp/terminal.h"
#include <sys/ioctl.h>
#include <unistd.h>
#include <cstdio>

namespace zem {

int screen_width = 80;
int screen_size = 24;
static int screen_is_set_up = 0;

void screen_init() {
    struct winsize ws {};
    if (isatty(fileno(stderr)) && ioctl(fileno(stderr), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) {
        screen_width = ws.ws_col;
        screen_size = ws.ws_row;
        screen_is_set_up = 1;
    }
}

void screen_end() { screen_is_set_up = 0; }
void screen_reset() { screen_is_set_up = 0; }
void text_buffer_alloc(int) {}
void buffer_append(const char*) {}
void set_view_window(int) {}
void text_viewer(const char*, const char*) {}
void cmd_cls() { screen_clear(); }

// Clears the screen when there is a terminal to clear; a redirected stream gets nothing.
void screen_clear() {
    if (!isatty(fileno(stderr))) return;
    std::fputs("\033[H\033[2J", stderr);
    std::fflush(stderr);
}

void buffer_view_to_end() {}

}  // namespace zem
