// Arguments and small edits of "lmark": a configuration or a landmark by number or name, the
// lines between landmarks that the diagrams draw, the ambiguity choices of the grid passes and
// the exchange of two coordinate axes in the data.
#include "data/data.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "landmarks/landmarks.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace zem {

namespace {

// Reads the arguments that name a configuration or a landmark, and carries out the small edits
// that use them: connecting lines, ambiguity choices and swapped axes. Numbers and names go
// through lm_parse_config and then lm_parse_landmark, since a landmark number has meaning only
// within its configuration. The results go into the shared tables connectlist and usambchoice, or
// straight into the points of land_matrix, so the data must have been read first.
constexpr int LM_MAX_CONNECTIONS = 3000;

// The first of the names (indexed as the items 0 .. n - 1, skipping those refused) that
// begins with the word, or contains its rest when it starts with ":"; then the typo-tolerant
// match; -1 when none.
template <class Accept>
int lm_match_name(const char* word, char* const* names, int n, Accept accept) {
    bool inside = word[0] == ':';
    for (int i = 0; i < n; ++i) {
        if (!accept(i) || !names[i]) continue;
        if (inside ? contains_nocase(names[i], word + 1) : !nocase_prefix_mismatch(word, names[i]))
            return i;
    }
    // The tolerant match starts only after the whole list has failed the plain one, so a near miss
    // early in the list cannot win over a proper match further on.
    if (!admit_typos) return -1;
    for (int i = 0; i < n; ++i)
        if (accept(i) && names[i] && typo_match(word, names[i], "landmark configuration")) return i;
    return -1;
}

}  // namespace

// Returns the character number, not the configuration index; callers still go through goestoland.
// A leading digit means a number, anything else a name.
int lm_parse_config() {
    int c = peek_nonblank();
    if (std::isdigit(c)) {
        int n = read_int_arg();
        check_character_number(n);
        if (goestoland[n] < 0) error_printf("Char. %i is not a landmark configuration!", n);
        return n;
    }
    if (!charnames || c == ';') error_exit("Give a landmark configuration");
    read_command_word();
    std::string word = cmdname;
    int found = lm_match_name(word.c_str(), charnames, nc, [](int i) { return goestoland[i] >= 0; });
    if (found < 0) error_exit("No landmark configuration called", word.c_str());
    return found;
}

// Returns the landmark's number within its configuration, from 0 to points - 1. ch must already be
// a landmark character, as lm_parse_config ensures.
int lm_parse_landmark(int ch) {
    int points = gnumrecs[goestoland[ch]];
    int c = peek_nonblank();
    if (std::isdigit(c)) {
        int n = read_int_arg();
        if (n >= points) error_printf("Character %i has only %i points", ch, points);
        return n;
    }
    bool named = charnames && charnames[ch] && *charnames[ch];
    if (!statenames || !statenames[ch] || c == ';') {
        if (named)
            error_printf("Specify a landmark (0-%i) for config. %i (%s)", points - 1, ch,
                         charnames[ch]);
        error_printf("Specify a landmark (0-%i) for config. %i", points - 1, ch);
    }
    read_command_word();
    std::string word = cmdname;
    int found = lm_match_name(word.c_str(), statenames[ch], points, [](int) { return true; });
    if (found >= 0) return found;
    if (named)
        error_printf("No landmark called %s in config. %i (%s)", word.c_str(), ch, charnames[ch]);
    error_printf("No landmark called %s in config. %i", word.c_str(), ch);
}

// Replaces the whole list of connecting lines. Landmarks joined by "-" form a chain: "0-1-2"
// stores the pair 0, 1, then sees another "-" and goes on from previous, storing 1, 2. A "/"
// changes the configuration and clears previous, so no chain runs across two configurations.
void lm_connect() {
    warn_user("Connections have effect only on diagrams\nCommand driven versions do not display "
              "diagrams on screen.\nConnections will be used only on SVG diagrams.");
    numuserconnexs = 0;
    int ch = lm_parse_config();
    int previous = -1;
    while (peek_nonblank() != ';') {
        if (numuserconnexs >= LM_MAX_CONNECTIONS)
            error_printf("Sorry, cannot define more than %i connecting lines", LM_MAX_CONNECTIONS);
        if (peek_nonblank() == '/') {
            read_nonblank();
            ch = lm_parse_config();
            previous = -1;
            continue;
        }
        int a;
        if (peek_nonblank() == '-') {
            if (previous < 0) error_exit("Connections cannot start with \"-\"");
            a = previous;
        } else {
            a = lm_parse_landmark(ch);
        }
        if (read_nonblank() != '-') error_exit("Landmarks to connect must be separated by \"-\"");
        int b = lm_parse_landmark(ch);
        if (a == b) error_printf("Cannot connect a landmark %i with itself!", a);
        // Pairs are stored as global point numbers: landmark 2 of a configuration whose points
        // start at 5 becomes 7.
        int base = cumrecs[goestoland[ch]];
        connectlist[numuserconnexs][0] = base + a;
        connectlist[numuserconnexs][1] = base + b;
        ++numuserconnexs;
        previous = b;
    }
}

void lm_write_ambig() {
    print_newline();
    print_strings("lmark ambig * . / ");
    for (int c = 0; c < nc; ++c) {
        if (goestoland[c] < 0 || !usambchoice[c]) continue;
        char letters[4] = {0, 0, 0, 0};
        // The first letter sits in the lowest byte, as lm_ambig packed it: 0x787A gives "zx".
        // Unused bytes are 0 and end the string.
        for (int i = 0; i < 3; ++i)
            letters[i] = static_cast<char>((static_cast<uint32_t>(usambchoice[c]) >> (8 * i)) & 0xFF);
        print_newline();
        // A "/" closes each group so that the listing reads back as one command.
        std::snprintf(aprinbuf, sizeof aprinbuf, "%s: %i / ", letters, c);
        print_strings(aprinbuf);
    }
    print_newline();
    print_strings(";");
    print_newline();
}

// Without arguments it lists the present choices. Otherwise it reads groups of letters and
// characters; "*" leaves code at 0, which clears the choice of the characters listed after it.
void lm_ambig() {
    // The connections of "connect" belong to the diagrams and stay.
    if (peek_nonblank() == ';') {
        lm_write_ambig();
        return;
    }
    int assigned = 0;
    std::vector<uint8_t> chars(nc);
    for (;;) {
        int c = peek_nonblank();
        uint32_t code = 0;
        if (c == '*') {
            read_nonblank();
        } else if (c > 0 && std::strchr("xyzXYZ", c)) {
            bool given[3] = {false, false, false};
            for (int i = 0; i < 3; ++i) {
                // Read without skipping blanks, so the letters must stand together. The case is
                // kept in code, but the axis is found from the lower-case letter, so "xX" is
                // refused as a repeat.
                c = gtch();
                int axis = std::tolower(c) - 'x';
                if (c <= 0 || axis < 0 || axis > 2) {
                    ungtch();
                    break;
                }
                if (given[axis]) error_printf("Cannot set %c-coordinate again", 'x' + axis);
                given[axis] = true;
                code |= static_cast<uint32_t>(c) << (8 * i);
            }
        } else {
            break;
        }
        if (peek_nonblank() == ':') read_nonblank();
        // The marks are cleared for each group; otherwise the characters of an earlier group would
        // take this group's code as well.
        chars.assign(nc, 0);
        parse_scope_list(chars.data(), 0, nc, "character", charnames);
        for (int h = 0; h < nc; ++h)
            if (chars[h] && chars[h] != SCOPE_REMOVED) {
                usambchoice[h] = static_cast<int>(code);
                ++assigned;
            }
        int end = peek_nonblank();
        if (end == ';') break;
        read_nonblank();
        if (end == '/' && peek_nonblank() == ';') break;
    }
    if (assigned) {
        print_strings("Ambiguity choices set");
        print_newline();
    } else {
        warn_user("No characters were set for ambiguity");
        print_newline();
    }
}

// Expects lower-case axis letters, since 'x' is subtracted from them. Sorting the two makes b the
// higher axis, so a test of b alone shows whether z is involved: "z" and "x" give a = 0, b = 2.
void lm_swap_axes(int first, int second) {
    if (first == second) error_printf("Can't swap %c with itself", std::toupper(first));
    if (first > second) std::swap(first, second);
    int a = first - 'x', b = second - 'x';
    for (int conf = 0; conf < landnc; ++conf) {
        // Configurations without a third dimension hold 0 as z, and a swap would put that filler
        // in place of a real coordinate.
        if (b == 2 && landims[conf] != 3) continue;
        for (int t = 0; t < nt; ++t) {
            land_conf_rec& r = land_matrix[t][conf];
            if (!r.points || !r.count) continue;
            for (int p = 0; p < r.count; ++p) {
                double* pt = r.points[p];
                if (pt[0] < LM_MISSING_BELOW) continue;
                std::swap(pt[a], pt[b]);
            }
        }
    }
    ram_unlock(&opttag);
    std::snprintf(aprinbuf, sizeof aprinbuf, "Swapped %c-%c coordinates", first, second);
    print_strings(aprinbuf);
    print_newline();
}

}  // namespace zem
