// The terminal through ncurses: set-up on the standard error stream, key modes, single keys
// and the clear sequence. This is the only file that includes <ncurses.h>; nothing here
// writes text for the user except through term_write.
#include "interp/terminal.h"
#include "interp/startup.h"
#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <ncurses.h>
#include <term.h>

namespace zem {

int screen_width = 80;
int screen_size = 24;
void* mywin = nullptr;

static SCREEN* the_screen = nullptr;

static void read_window_size() {
    int rows = getmaxy(stdscr) - getbegy(stdscr);
    int cols = getmaxx(stdscr) - getbegx(stdscr);
    if (rows > 0) screen_size = rows;
    if (cols > 0) screen_width = cols;
}

// ncurses catches a change of window size; a read of the standard input that the signal
// interrupts must go on rather than end the input.
static void keep_reads_restartable() {
    struct sigaction sa {};
    if (sigaction(SIGWINCH, nullptr, &sa) != 0) return;
    if (sa.sa_handler == SIG_DFL || sa.sa_handler == SIG_IGN) return;
    sa.sa_flags |= SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
}

// Gives the terminal its own mode back without moving the cursor: endwin only while the
// terminal is in program mode, else just the saved line mode.
static void leave_program_mode() {
    if (!isendwin())
        endwin();
    else
        reset_shell_mode();
}

void screen_init() {
    if (inbground || iamslave) return;
    if (!isatty(fileno(stderr))) return;
    if (the_screen) {
        refresh();
        read_window_size();
        endwin();
        return;
    }
    use_env(TRUE);
    slk_init(2);
    // The screen is the standard error stream: the standard output may carry the log.
    SCREEN* s = newterm(nullptr, stderr, stdin);
    if (!s) return;
    the_screen = s;
    set_term(s);
    mywin = stdscr;
    read_window_size();
    refresh();
    keep_reads_restartable();
    // Typed lines are read in the terminal's own line mode.
    endwin();
}

void screen_end() {
    if (the_screen) leave_program_mode();
}

void screen_reset() {
    if (!the_screen) return;
    nocbreak();
    echo();
    leave_program_mode();
}

void screen_key_mode() {
    if (!the_screen) return;
    nodelay(stdscr, FALSE);
    keypad(stdscr, TRUE);
    noecho();
    cbreak();
}

void screen_raw_keys() {
    if (!the_screen) return;
    screen_key_mode();
    refresh();
}

int screen_measure() {
    if (the_screen) read_window_size();
    return screen_width;
}

void screen_update() {
    if (the_screen && !isendwin()) doupdate();
}

static int put_to_stderr(int c) { return std::fputc(c, stderr); }

void screen_clear() {
    if (!the_screen) return;
    const char* seq = tigetstr("clear");
    if (!seq || seq == reinterpret_cast<const char*>(-1)) return;
    std::fflush(stderr);
    tputs(seq, screen_size > 0 ? screen_size : 1, put_to_stderr);
    std::fflush(stderr);
}

void screen_set_escdelay(int ms) {
    if (the_screen) set_escdelay(ms);
}

int screen_get_key() {
    std::fflush(stderr);
    if (the_screen) {
        int c = getch();
        return c == ERR ? -1 : c;
    }
    unsigned char c;
    return read(fileno(stdin), &c, 1) == 1 ? c : -1;
}

int screen_is_set_up() { return the_screen != nullptr; }

term_key screen_key_kind(int code) {
    switch (code) {
    case KEY_UP:
        return term_key::up;
    case KEY_DOWN:
        return term_key::down;
    case KEY_LEFT:
        return term_key::left;
    case KEY_RIGHT:
        return term_key::right;
    case KEY_PPAGE:
        return term_key::page_up;
    case KEY_NPAGE:
        return term_key::page_down;
    case KEY_HOME:
    case KEY_FIND:
    case KEY_A1:
        return term_key::home;
    case KEY_END:
    case KEY_SELECT:
    case KEY_C1:
    case 0610:
        return term_key::end;
    case KEY_BACKSPACE:
        return term_key::backspace;
    case KEY_DC:
        return term_key::del;
    case KEY_RESIZE:
        return term_key::resize;
    default:
        return term_key::other;
    }
}

void term_write(const char* text) { std::fputs(text, stderr); }

} // namespace zem
