// The line editor of typed commands and the command history it recalls from.
#pragma once

namespace zem {

constexpr int HISTORY_ENTRIES = 56;
constexpr int HISTORY_LINE = 256;  // a line of at most 255 characters and its end

// The ring of the last command lines. Once full, `start` is where the next line goes (the
// oldest entry, at ring position start modulo 56); `recall` is the position the next Up or
// Down key moves from.
struct history_ring_rec {
    char entry[HISTORY_ENTRIES][HISTORY_LINE];
    int count;
    int start;
    int recall;
    int loaded;
};
extern history_ring_rec cmd_history;

// Reads the history file into the ring (at the first edited line of a run).
void history_load();
// Writes the ring to the history file, oldest entry first (by "exit" and its synonyms).
void history_save();
// Consumes the "*" that follows "clbuffer" and empties the command history.
void history_clear();
// A line accepted by the editor: stored unless an equal line is held.
void history_store(const char* line);

// The line being edited: what a key does to it and to the screen.
struct line_editor_state {
    char line[HISTORY_LINE] = {};
    int cursor = 0;
    int end = 0;
    const char* prompt = "";
    int completing = 0;      // the last key was Tab
    int next_match = 0;      // where a further Tab goes on searching
    char prefix[HISTORY_LINE] = {};

    // Acts on one key code (a character or a keypad code); 1 at the line end.
    int key(int code);
    // Hands the line back with its line end (storing it unless blank); returns its length.
    int accept(char* out);
    void erase_line_display() const;
    void redraw_line() const;
    void replace_line(const char* text, int cursor_at);
    void complete();
};

// Reads one typed line into the buffer, ending with a line end; returns its length, 0 at the
// end of the input. A line holds at most 255 characters.
int line_editor(char* buffer, int size, const char* prompt);

}  // namespace zem
