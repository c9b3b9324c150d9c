// Bit counts and lowest/highest bits through byte tables, option matching, and small string
// and block helpers that return the end of what they wrote.
#include "interp/bits.h"
#include "interp/input.h"
#include "interp/names.h"
#include <cctype>
#include <unistd.h>

namespace zem {

// Answers bit questions about 32-bit words from three lookup tables, which build_bit_tables must
// fill before lowest_bit, highest_bit or bit_count is called. The command side compares typed
// words with option names, exactly or through typo_match, depending on admit_inner_typos. The copy
// and fill helpers return the position after their data, so calls can be chained; they check no
// bounds, so the caller provides the room.
unsigned char tmems[65536];
unsigned char lobix[256];
unsigned char hibix[256];
int admit_inner_typos = 0;

void build_bit_tables() {
    // entry(i+1) = entry(i) + 1 - (trailing one bits of i)
    tmems[0] = 0;
    for (unsigned i = 0; i + 1 < 65536; ++i) {
        int trailing = 0;
        for (unsigned v = i; v & 1; v >>= 1) ++trailing;
        // Adding 1 clears the trailing ones and sets the next bit: i = 7 has 3 ones, all trailing,
        // so entry 8 is 3 + 1 - 3 = 1.
        tmems[i + 1] = static_cast<unsigned char>(tmems[i] + 1 - trailing);
    }
    // i & -i keeps the lowest set bit, and the ones below it count its index: 12 gives 4, then 3,
    // then 2. Entry 0 becomes 8.
    for (int i = 0; i < 256; ++i) lobix[i] = tmems[((i & -i) - 1) & 0xFF];
    int p = 1, v = -1;
    for (int i = 0; i < 256; ++i) {
        if (p <= i) {
            ++v;
            p *= 2;
        }
        // Entry 0 stores -1 as 255, the mark highest_bit tests for an empty byte.
        hibix[i] = static_cast<unsigned char>(v);
    }
}

int lowest_bit(uint32_t w) {
    for (int b = 0; b < 4; ++b, w >>= 8)
        if (w & 0xFF) return 8 * b + lobix[w & 0xFF];
    return 32;
}

int highest_bit(uint32_t w) {
    for (int b = 3; b >= 0; --b) {
        unsigned byte = (w >> (8 * b)) & 0xFF;
        if (hibix[byte] != 255) return 8 * b + hibix[byte];
    }
    return -1;
}

int bit_count(uint32_t w) { return tmems[w >> 16] + tmems[w & 0xFFFF]; }

// Returns 0 for a match, so a typed prefix of the option matches, and so does an empty word when
// typos are off.
int match_option(const char* typed, const char* option) {
    if (admit_inner_typos == 1) return typo_match(typed, option, "option") ? 0 : 1;
    for (; *typed; ++typed, ++option)
        if (*typed != *option)
            return static_cast<signed char>(*typed) - static_cast<signed char>(*option);
    return 0;
}

int find_option_in_table(const char* typed, const char* const* names, int n) {
    // Without this test an empty word would match the first name.
    if (!*typed) return -1;
    for (int i = 0; i < n; ++i)
        if (match_option(typed, names[i]) == 0) return i;
    return -1;
}

int compare_nocase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int ca = std::tolower(static_cast<unsigned char>(*a));
        int cb = std::tolower(static_cast<unsigned char>(*b));
        // Gives 0 when both strings end together, and a negative value when b is longer.
        if (!*a) return -cb;
        if (ca != cb) return ca - cb;
    }
}

int str_length(const char* s) {
    int n = 0;
    while (s[n]) ++n;
    return n;
}

char* str_end(char* s) {
    while (*s) ++s;
    return s;
}

// Returns the address of the copied terminator, where a further copy appends.
char* copy_str_end(const char* src, char* dst) {
    while ((*dst = *src++)) ++dst;
    return dst;
}

unsigned char* fill_bytes(int n, int value, unsigned char* dst) {
    for (int i = 0; i < n; ++i) *dst++ = static_cast<unsigned char>(value);
    return dst;
}

unsigned char* fill_byte_sequence(int n, int start, unsigned char* dst) {
    // Values wrap after 255: start 254 with n = 3 writes 254, 255, 0.
    for (int i = 0; i < n; ++i) *dst++ = static_cast<unsigned char>((start + i) & 0xFF);
    return dst;
}

int32_t* fill_ints(int n, int32_t value, int32_t* dst) {
    for (int i = 0; i < n; ++i) *dst++ = value;
    return dst;
}

int32_t* copy_ints(int n, const int32_t* src, int32_t* dst) {
    for (int i = 0; i < n; ++i) *dst++ = *src++;
    return dst;
}

int stream_is_terminal(FILE* f) { return f && isatty(fileno(f)) ? 1 : 0; }

int input_stream_is_terminal() { return stream_is_terminal(input_file()); }

void strip_comments(char* text) {
    char* out = text;
    const char* in = text;
    while (*in) {
        if (in[0] == '/' && in[1] == '*') {
            // the '*' of the opening counts toward the closing "*/"
            const char* p = in + 1;
            while (*p && !(p[0] == '*' && p[1] == '/')) ++p;
            if (!*p) break;  // unclosed: the rest goes
            in = p + 2;
            continue;
        }
        *out++ = *in++;
    }
    *out = 0;
}

static char ctostrval[4];

// The result lies in one shared buffer, valid until the next call.
const char* quote_char(int c) {
    ctostrval[0] = '\'';
    ctostrval[1] = static_cast<char>(c);
    ctostrval[2] = '\'';
    ctostrval[3] = 0;
    return ctostrval;
}

void lowercase_in_place(char* text) {
    for (; *text; ++text) *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}

}  // namespace zem
