// The text layer of the macro reader: the end-of-text step that every reader of the shared
// pointer goes through (next input line, end of a splice, next pass of a loop body), its five
// forms, pushing back, and placing expansion texts in the splice buffer. No expansion here.
#pragma once
#include <cstddef>
#include <cstring>

namespace zem {

inline bool macro_is_white(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

extern int interrupted_loop;  // a slave's master stopped its loop

// Whether the text copied from `from` up to `end` ends with `word` (copies of loop and
// iterator bodies look for their opening and closing words so).
inline bool copied_text_ends_with(const char* from, const char* end, const char* word) {
    size_t n = std::strlen(word);
    return static_cast<size_t>(end - from) >= n && std::memcmp(end - n, word, n) == 0;
}

// While it lives, "$", quotes and "#" are read as plain characters, so that a body is copied
// as written; the three switches come back as they were.
struct literal_reading_on {
    int dollars, quotes, sectsch;
    literal_reading_on();
    ~literal_reading_on();
    literal_reading_on(const literal_reading_on&) = delete;
    literal_reading_on& operator=(const literal_reading_on&) = delete;
};

// The end-of-text step with the pointer on a NUL: the next character, consumed (a) or not
// (c, e). Between loop passes a blank is given that is no character of any text.
int macro_next_char_a();
int macro_next_char_c();
int macro_next_char_d();
int macro_next_char_e();
// The next non-blank character, not consumed; a newline skipped outside loops counts a line.
int macro_next_char_b();
char* macro_unget_char();
// The character at the read pointer, not consumed, for a look-ahead after a character just
// read: at the end of a block of a file the next block is read first (the pointer moves to
// its start, and a step back still reaches the character before). 0 at the end of any other
// text (a splice, a loop body, a file used up).
int macro_peek_char();
// 1 when the last character given was the blank between loop passes.
int last_char_was_pass_blank();
void clear_pass_blank();

// Expansion texts. The text becomes the splice and reading goes on at its start; when the
// pointer was inside an earlier splice, the rest of that splice follows the text and the older
// resume point stays. A literal text is read as it stands, with no expansion of any kind.
void splice_text(const char* text, size_t len, bool literal);
bool in_literal_splice();
bool in_splice_buffer(const char* p);

// A loop whose "stop" was read inside the splice buffer keeps the rest of that splice for the
// moment it finishes.
void keep_splice_tail_for_loop(int level, const char* from);

}  // namespace zem
