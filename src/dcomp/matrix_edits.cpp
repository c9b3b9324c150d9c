// Editing cells of the loaded matrix ("xread ="): single cells, lists of characters and taxa,
// continuous values and ranges, single landmark points, and random missing entries.
#include "data/costs.h"
#include "data/data.h"
#include "data/matrix_reader.h"
#include "data/minmax.h"
#include "dcomp/dcomp.h"
#include "display/display.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "landmarks/landmarks.h"
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zem {

namespace {

// A continuous cell holds the lower bound in its low 16 bits and the upper bound in its high 16
// bits, in thousandths. Typed values stop at 65.000, stored as 65000, so the upper halves used
// here, 65535 and 65534, can't come from a number.
constexpr uint32_t CONT_MISSING_CELL = 0xFFFF0000u;
constexpr uint32_t CONT_STAR_CELL = 0xFFFE0000u;

// goestoland gives the configuration of a landmark character and is negative for the others; a
// null table means that no character is a landmark one.
bool edit_is_landmark(int c) { return goestoland && goestoland[c] >= 0; }
bool edit_is_continuous(int c) { return charcodes[c].continuous != 0; }

[[noreturn]] void edit_mixed_list() {
    error_exit("Sorry, if using lists of characters (and a non-missing state)\nall of the "
               "characters must of the same format (continuous, discrete, or landmark)");
}

// The point of landmark character ch named or numbered inside "(" ")".
int edit_read_point(int ch) {
    int points = gnumrecs[goestoland[ch]];
    bool named = charnames && charnames[ch] && *charnames[ch];
    if (!next_is_char('('))
        error_printf("For landmark configs.(e.g. ch. %i) you must specify the individual landmark "
                     "in parentheses", ch);
    int c = peek_nonblank();
    int point;
    // A leading digit means a landmark number; otherwise the word is looked up in the character's
    // state names, which here hold the names of its landmarks.
    if (std::isdigit(c)) {
        point = read_int_arg();
    } else {
        if (c == ';' || !charnames || !statenames || !statenames[ch])
            error_printf("Specify landmark number (config. %i has %i landmarks)", ch, points);
        read_command_word();
        std::string word = cmdname;
        bool inside = word[0] == ':';
        point = -1;
        for (int i = 0; i < points && point < 0; ++i) {
            const char* name = statenames[ch][i];
            if (!name) continue;
            // After a leading ':' the rest of the word may occur anywhere in a name; without it
            // the word is matched from the start of the name. The first landmark that fits is
            // taken.
            if (inside ? contains_nocase(name, word.c_str() + 1)
                       : !nocase_prefix_mismatch(word.c_str(), name))
                point = i;
        }
        if (point < 0 && admit_typos && input_is_terminal_signed())
            for (int i = 0; i < points && point < 0; ++i)
                if (statenames[ch][i] && typo_match(word.c_str(), statenames[ch][i],
                                                    "landmark configuration"))
                    point = i;
        if (point < 0) {
            if (named)
                error_printf("No landmark called %s in config. %i (%s)", word.c_str(), ch,
                             charnames[ch]);
            error_printf("No landmark called %s in config. %i", word.c_str(), ch);
        }
    }
    if (point < 0 || point >= points) {
        if (named)
            error_printf("Must specify a landmark (0-%i) for config. %i (%s)", points - 1, ch,
                         charnames[ch]);
        error_printf("Must specify a landmark (0-%i) for config. %i", points - 1, ch);
    }
    if (!next_is_char(')')) error_exit("Needs closing parenthesis after landmark");
    charcodes[ch].stale = 1;
    return point;
}

// A coordinate: an optional sign, then an unsigned decimal.
double edit_read_coordinate(int ch) {
    // The sign is taken off first, which frees a negative v to mean that no proper number
    // followed: "-2.5" is read as 2.5 and negated on return.
    bool negative = next_is_char('-');
    double v = read_float_arg();
    if (v < 0)
        error_printf("Expected a coordinate for landmark config. %i, found '%c'", ch,
                     peek_nonblank());
    return negative ? -v : v;
}

// Stores the point (or every point, when point is -1) of taxon t in character ch's
// configuration; xyz null makes it missing.
void edit_store_point(int t, int ch, int point, const double* xyz) {
    int conf = goestoland[ch];
    land_conf_rec& r = land_matrix[t][conf];
    if (!r.points) {
        if (!xyz) return;  // an absent configuration holds nothing but missing points
        error_printf("Taxon %i has no space for config. %i", t, ch);
    }
    // The range is half open: point 2 gives 2 up to 3, and -1 in a configuration of 8 points gives
    // 0 up to 8.
    int first = point < 0 ? 0 : point, end = point < 0 ? gnumrecs[conf] : point + 1;
    for (int p = first; p < end; ++p) {
        if (xyz) {
            for (int k = 0; k < 3; ++k) r.points[p][k] = xyz[k];
        } else {
            // A missing point is marked in its first coordinate; the other two are just set to 0.
            r.points[p][0] = LM_MISSING;
            r.points[p][1] = r.points[p][2] = 0;
        }
    }
    // Coordinates stored in a configuration whose count is 0 raise it to the full number of
    // points; storing missing points leaves count alone.
    if (xyz && r.count == 0) r.count = gnumrecs[conf];
}

// The list of "[" items "]" (empty: every item) or one number.
void edit_read_items(std::vector<uint8_t>& marks, int end, const char* kind, char* const* names,
                     const char* unclosed) {
    if (next_is_char('[')) {
        if (!parse_scope_list(marks.data(), 0, end, kind, names))
            for (auto& m : marks) m = SCOPE_LISTED;
        if (!next_is_char(']')) error_exit(unclosed);
        return;
    }
    int n = read_int_arg();
    // kind serves both as the word for messages and as the switch between the two checks, which
    // must come before n is used as an index into marks.
    if (kind[0] == 'c')
        check_character_number(n);
    else
        check_taxon_number(n);
    marks[static_cast<size_t>(n)] = SCOPE_LISTED;
}

// What the state part of an edit says.
struct edit_state {
    int kind = 0;        // 1 discrete, 8 continuous, 16 landmark (of the first character)
    int missing = 0;     // the state began with "?" or "*": that character, else 0
    uint32_t set = 0;    // discrete: the state set
    uint32_t cont = 0;   // continuous: the cell
    double xyz[3] = {0, 0, 0};
};

void edit_read_discrete(edit_state& s, int ch, int taxon) {
    int c = read_nonblank();
    if (c == ';' || c <= 0) error_exit("You must specify a state");
    if (c == '?' || c == '*') s.missing = c;
    // Masks are joined into one set up to the ';', which is consumed, and brackets are skipped, so
    // "[01];" and "01;" give the same set. missing is filled only when "?" or "*" comes first.
    for (; c != ';'; c = read_nonblank()) {
        if (c <= 0) error_exit("You must specify a state");
        if (c == '[' || c == ']') continue;
        uint32_t set = c < 257 ? tmpmask[c] : 0;
        if (!set) error_printf("Found alien char. for ch. %i, taxon %i: '%c'", ch, taxon, c);
        s.set |= set;
    }
}

void edit_read_continuous(edit_state& s) {
    int c = peek_nonblank();
    if (c == '?' || c == '*') {
        read_nonblank();
        s.missing = c;
        s.cont = c == '?' ? CONT_MISSING_CELL : CONT_STAR_CELL;
        return;
    }
    // With y starting as x, a single value gives a range of zero width; two values may come in
    // either order. The closing ';' is only peeked at here, not consumed as in edit_read_discrete.
    double x = read_float_arg(), y = x;
    c = peek_nonblank();
    if (x < 0 || (c != '-' && c != ';'))
        error_printf("Expected real number or '-', found '%c'", c);
    if (c == '-') {
        read_nonblank();
        y = read_float_arg();
        c = peek_nonblank();
        if (y < 0 || c != ';') error_printf("Found unexpected '%c'", c);
    }
    double low = x < y ? x : y, high = x < y ? y : x;
    if (high > 65.0) error_printf("Maximum value for continuous characters is 65.000, not %.3f", high);
    // The small addition keeps a product such as 1000.9999999999 from being cut to 1000; decimals
    // past the third are dropped, not rounded. "1.5-2.25" gives 1500 in the low half and 2250 in
    // the high half.
    auto thousandths = [](double v) { return static_cast<uint32_t>(v * 1000 + 1e-6); };
    s.cont = thousandths(low) | (thousandths(high) << 16);
}

void edit_read_landmark(edit_state& s, int ch) {
    int c = peek_nonblank();
    if (c == '?' || c == '*') {
        read_nonblank();
        s.missing = c;
        return;
    }
    s.xyz[0] = edit_read_coordinate(ch);
    if (!next_is_char(','))
        error_printf("Coordinates for landmark characters (e.g. %i) must be separated by commas", ch);
    s.xyz[1] = edit_read_coordinate(ch);
    bool third = next_is_char(',');
    // The number of values must fit the configuration's dimensions; with two, xyz[2] keeps its 0.
    if (third && landims[goestoland[ch]] == 2)
        error_printf("Cannot specify a Z coordinate for a 2-dimensional config. (e.g. %i)", ch);
    if (!third && landims[goestoland[ch]] == 3)
        error_printf("3-dimensional landmarks (e.g. %i) require 3 values to be specified", ch);
    if (third) s.xyz[2] = edit_read_coordinate(ch);
}

// The edit is over: the search data go, and the steps are brought up to date unless asked not to.
void finish_edit(bool skip_minmax) {
    // With skip_minmax the stale marks set by the callers are left standing.
    ccodetag = 0;
    release_search_locks();
    defined_ref = 0;
    if (!skip_minmax) calc_minmax_steps();
}

}  // namespace

void random_missing_entries(bool skip_minmax) {
    double pc = read_float_arg();
    double pt = read_float_arg();
    // Stated as negated ranges so that a NaN is refused too.
    if (!(pc > 0 && pc <= 1) || !(pt > 0 && pt <= 1))
        error_exit("Probability for char,tax must be 0 < P <= 1");
    seed_random();
    // Chances are counted in ten-thousandths: 0.25 becomes 2500, and 1 becomes 10000, above the
    // highest draw of 9999, so it always hits. Below 0.0001 the limit is 0 and nothing is picked.
    // Characters are drawn first, then taxa within a drawn character, so 0.5 and 0.1 blank about
    // 5% of the cells outside landmark characters.
    int limc = static_cast<int>(pc * 10000), limt = static_cast<int>(pt * 10000);
    for (int c = 0; c < nc; ++c) {
        if (edit_is_landmark(c)) continue;
        if (limc <= std::rand() % 10000) continue;
        uint32_t missing = edit_is_continuous(c) ? CONT_MISSING_CELL : MISSING;
        for (int t = 0; t < nt; ++t)
            if (std::rand() % 10000 < limt) {
                if (celldim == 4)
                    matrix4[t][c] = missing;
                else
                    set_cell_at(t, c, missing);
            }
        charcodes[c].stale = 1;
    }
    finish_edit(skip_minmax);
}

void edit_matrix() {
    require_data("editing data");
    bool skip_minmax = next_is_char('!');
    // Edits no cell: all characters are marked stale and the steps are recomputed, even after "!".
    if (next_is_char('=')) {
        for (int c = 0; c < nc; ++c) charcodes[c].stale = 1;
        finish_edit(false);
        return;
    }
    if (next_is_char('?')) {
        random_missing_entries(skip_minmax);
        return;
    }
    // The rest is read in a fixed order: characters, the point of a landmark character, taxa,
    // state. The lowest-numbered character listed decides how the state is read.
    std::vector<uint8_t> chars(static_cast<size_t>(nc), SCOPE_UNLISTED);
    std::vector<uint8_t> taxa(static_cast<size_t>(nt), SCOPE_UNLISTED);
    edit_read_items(chars, nc, "character", charnames,
                    "Expected closing brackets to end character list");
    std::vector<int> listed;
    for (int c = 0; c < nc; ++c)
        if (chars[static_cast<size_t>(c)] == SCOPE_LISTED) listed.push_back(c);
    if (listed.empty()) error_exit("Must give character number");
    int first = listed[0];
    int point = -1;
    if (edit_is_landmark(first)) {
        if (listed.size() > 1) error_exit("Cannot specify several landmark configurations together");
        point = edit_read_point(first);
    }
    edit_read_items(taxa, nt, "taxon", taxname, "Expected closing brackets to end taxon list");
    std::vector<int> rows;
    for (int t = 0; t < nt; ++t)
        if (taxa[static_cast<size_t>(t)] == SCOPE_LISTED) rows.push_back(t);
    // A list can be parsed and still select no taxon; the state is then left unread.
    if (rows.empty()) return;
    edit_state s;
    if (edit_is_landmark(first)) {
        s.kind = 16;
        edit_read_landmark(s, first);
    } else if (edit_is_continuous(first)) {
        s.kind = 8;
        edit_read_continuous(s);
    } else {
        s.kind = 1;
        edit_read_discrete(s, first, rows[0]);
    }
    ccodetag = 0;
    release_search_locks();
    for (int c : listed) {
        if (edit_is_landmark(c)) {
            // A list whose first character is not a landmark one gets past this line only with "?"
            // or "*"; the point passed is then -1, and the whole configuration becomes missing.
            if (s.kind != 16 && !s.missing) edit_mixed_list();
            if (s.kind == 16 && c != first && !s.missing)
                error_exit("Sorry, landmark coordinates can't be specified for multiple landmarks "
                           "(except as missing)");
            for (int t : rows)
                edit_store_point(t, c, c == first ? point : -1, s.missing ? nullptr : s.xyz);
        } else if (edit_is_continuous(c)) {
            if (s.kind != 8 && !s.missing) edit_mixed_list();
            // When the first character is continuous its cell is ready in cont, missing or not.
            // Under another kind only "?" or "*" gets this far, and it is turned into the
            // continuous cell for that symbol.
            uint32_t cell = s.kind == 8 ? s.cont
                                        : (s.missing == '*' ? CONT_STAR_CELL : CONT_MISSING_CELL);
            for (int t : rows) matrix4[t][c] = cell;
        } else {
            if (s.kind != 1 && !s.missing) edit_mixed_list();
            // After a first character of another kind, the symbol's own mask is used if it has
            // one, else MISSING.
            uint32_t set = s.kind == 1 ? s.set : (tmpmask[s.missing] ? tmpmask[s.missing] : MISSING);
            for (int t : rows) set_cell_at(t, c, set);
        }
        charcodes[c].stale = 1;
    }
    finish_edit(skip_minmax);
}

}  // namespace zem
