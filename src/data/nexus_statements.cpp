// The taxon and character statements of a NEXUS file (delete, undelete, exclude, include,
// ctype, weights, usertype) and the ASSUMPTIONS block. They change the settings of the data in
// memory; they read only through the NEXUS reader's lexer, never past the file.
#include "data/ccode.h"
#include "data/costs.h"
#include "data/data.h"
#include "data/matrix_reader.h"
#include "data/minmax.h"
#include "data/name_store.h"
#include "data/nexus_reader.h"
#include "data/smatrix.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/names.h"
#include "interp/output.h"
#include "trees/treebuf_state.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

// Turns the statements of a NEXUS file into changes to taxon activity, character settings and step
// matrices. run_nexus_statement picks the handler and first has a waiting matrix built, so a
// handler works on the new data. Handlers share read_nexus_list, which fills an array of flags
// numbered from 1 that they then apply, print and, for characters, follow with a recalculation of
// the minimum and maximum steps. A usertype must be defined before a ctype statement can name it,
// since ctype copies its costs into the characters. Each handler reads its own closing ";", so the
// caller can go straight on to the next word.
int nexus_usertype_count = 0;

namespace {

using namespace nexus;

// Errors of a list read inside "ctype" carry the NEXUS prefix like the statement's own.
bool list_errors_prefixed = false;

// The prefix depends on a flag because the list reader serves several statements, and only
// nexus_ctype turns it on.
template <class... T> [[noreturn]] void list_error(const T&... s) {
    if (list_errors_prefixed) error_exit("Error reading NEXUS file:", s...);
    error_exit(s...);
}

// Digits from the file; the character after them is given back.
long long read_digits() {
    // Accumulation stops once the value reaches 1000000000, so a long run of digits is still
    // consumed but cannot overflow. With no digit at hand the result is 0 and nothing is consumed.
    long long v = 0;
    int c = raw();
    for (; c >= '0' && c <= '9'; c = raw())
        if (v < 1000000000) v = 10 * v + (c - '0');
    unread(c);
    return v;
}

int read_list_number(int n, const char* kind) {
    long long v = read_digits();
    // The bound is checked before narrowing to int. A 0 passes; read_nexus_list clears the slot it
    // lands in.
    if (v > n) list_error("No", kind, int_to_str(v));
    return static_cast<int>(v);
}

// The end of a range after "N-": a number, "." (the last element, consumed), or nothing
// before a blank or a delimiter (the last element too).
int read_range_end(int n, const char* kind) {
    int c = peek();
    if (c >= '0' && c <= '9') return read_list_number(n, kind);
    if (c == '.') raw();
    return n;
}

// A word that selects nothing must end in an error: an empty word consumes no punctuation, so
// returning would make the list loop meet the same character forever.
void select_by_name(uint8_t* flags, int n, const char* kind, char** names) {
    bool quoted;
    std::string word = read_token(&quoted);
    // Only the bare word selects everything, in upper or lower case; a quoted 'all' is looked up
    // as a name.
    if (!quoted && lower(word) == "all") {
        std::memset(flags + 1, 1, static_cast<size_t>(n));
        return;
    }
    if (!names) {
        if (word.empty()) list_error("Expecting", kind, "number");
        list_error("Expecting", kind, "number, not", word.c_str());
    }
    if (word.empty()) list_error("Expected a", kind, "name");
    bool found = false;
    // The search does not stop at the first match, so one word flags each element whose name it
    // matches.
    for (int i = 0; i < n; ++i)
        if (names[i] && nocase_prefix_mismatch(word.c_str(), names[i]) == 0) {
            flags[i + 1] = 1;
            found = true;
        }
    if (!found) list_error("No", kind, "named", word.c_str());
}

// The numbers (from 1) of the flagged elements, each followed by a blank, after the heading;
// long lists are sent in pieces.
void print_flagged(const char* heading, const uint8_t* flags, int n) {
    out_str(heading);
    for (int k = 1; k <= n; ++k) {
        if (!flags[k]) continue;
        out_str(int_to_str(k));
        out_char(' ');
        // Flushing while 64 places remain leaves room for the next number and its blank.
        if (pending_length() > OUTLINE_SIZE - 64) flush_output_line();
    }
    out_newline();
    flush_output_line();
}

void release_locks() {
    ram_unlock(&opttag);
    ram_unlock(&schtag);
}

// A null result makes select_by_name refuse character words other than "all" and ask for a number.
char** character_names() { return names_defined() ? charnames : nullptr; }

void nexus_include_exclude(int value) {
    require_data("including/excluding characters");
    release_locks();
    std::vector<uint8_t> flags(static_cast<size_t>(nc) + 1);
    read_nexus_list(flags.data(), nc, "character", character_names());
    for (int k = 1; k <= nc; ++k) {
        if (!flags[k]) continue;
        set_char_active(k - 1, value);
        charcodes[k - 1].stale = 1;
    }
    print_flagged("", flags.data(), nc);
    character_settings_changed();
    calc_minmax_steps();
}

// The type before ":" in a ctype item: up to a blank, ":", "," or ";", or quoted; the ":" is
// consumed, written apart or not.
std::string read_ctype_name() {
    std::string type;
    int c = next_char();
    // The quote is given back so that read_token sees the whole quoted text and turns its blanks
    // into "_", just as nexus_usertype did when storing the name.
    if (c == '\'' || c == '"') {  // a quoted usertype name, read as the usertype stored it
        unread(c);
        type = read_token();
        c = raw();
    }
    while (c && !std::isspace(c) && c != ':' && c != ';' && c != ',' && c != '[') {
        type += static_cast<char>(c);
        c = raw();
    }
    if (type.empty()) {
        unread(c);
        nexus::error("Expected character type after \"ctype\"");
    }
    if (c != ':') {
        // The delimiter goes back before peeking because it may be the "[" of a comment, which
        // peek can only skip whole. In "ord [x] : 1-3" the name ends at the blank, and peek then
        // passes the comment and finds the ":".
        unread(c);
        if (peek() != ':') {
            char text[160];
            std::snprintf(text, sizeof text, "expected ':' after %s", type.c_str());
            nexus::error(text);
        }
        raw();
    }
    return type;
}

// The match is exact, including case, unlike the test for "ordered" and "unordered". All slots are
// searched, and the lowest defined one with the name wins.
int find_usertype(const std::string& type) {
    for (int u = 0; u < NUM_STEP_MATRICES; ++u)
        if (defstepmat[u] && type == stepmatrixname[u]) return u;
    char text[160];
    std::snprintf(text, sizeof text, "type %s is not defined", type.c_str());
    nexus::error(text);
}

// The costs must be in place before check_state_tree_costs looks at the character. Additive is
// cleared because the character now follows its cost table. The loops stop at the smaller of
// maxstate and STEP_MATRIX_STATES to stay inside the matrix.
void apply_usertype(int c, int u) {
    char_code_rec& cc = charcodes[c];
    if (!cc.costs) error_exit("Sankoff characters have been disabled");
    for (int i = 0; i < maxstate && i < STEP_MATRIX_STATES; ++i)
        for (int j = 0; j < maxstate && j < STEP_MATRIX_STATES; ++j)
            cost_of(c, i, j) = stepmatrix[u][i][j];
    set_char_sankoff(c, 1);
    cc.additive = 0;
    cc.state_tree = static_cast<uint8_t>(check_state_tree_costs(c));
}

// One cost of a usertype row: "i" forbidden (1000, as in cost statements), "-" 0, a number;
// "." only on the diagonal, which is 0 whatever is written.
int read_usertype_cost(bool diagonal) {
    int c = next_char();
    if (c == 'i') return 1000;
    if (c == '-') return 0;
    if (c == '.' && diagonal) return 0;
    if (c >= '0' && c <= '9') {
        // The first digit goes back so that read_digits takes the whole number. Costs therefore
        // need a blank between them: "12" is twelve, not 1 and 2.
        unread(c);
        return static_cast<int>(read_digits());
    }
    unread(c);
    nexus::error("expected cost");
}

}  // namespace

// With n = 10, "2-4 9-. ;" flags 2, 3, 4, 9 and 10 and returns 0. The flags are cleared on entry,
// so a caller can reuse one array for successive lists. An empty list flags nothing.
int read_nexus_list(uint8_t* flags, int n, const char* kind, char** names) {
    std::memset(flags, 0, static_cast<size_t>(n) + 1);
    for (;;) {
        int c = peek();
        if (c == ';' || c == 0) {
            raw();
            return 0;
        }
        if (c == ',') {
            raw();
            return 1;
        }
        // The first character alone decides between number and name, so a name that starts with a
        // digit has to be quoted.
        if ((c < '0' || c > '9') && c != '-') {
            select_by_name(flags, n, kind, names);
            continue;
        }
        int first = 0, last;
        // A leading "-" leaves first at 0 and stays unread for the range test below: "-5" becomes
        // 0 to 5, which selects 1 to 5 once slot 0 is cleared.
        if (c != '-') first = read_list_number(n, kind);
        if (peek() == '-') {
            raw();
            last = read_range_end(n, kind);
        } else {
            last = first;
        }
        // A range may be written backwards; "7-3" selects the same elements as "3-7".
        if (first > last) std::swap(first, last);
        for (int k = first; k <= last; ++k) flags[k] = 1;
        flags[0] = 0;
    }
}

void nexus_delete_taxa(int value) {
    require_data("deleting/undeleting taxa");
    release_locks();
    std::vector<uint8_t> flags(static_cast<size_t>(nt) + 1);
    read_nexus_list(flags.data(), nt, "taxon", taxname);
    // Tested before taxact is touched, so a refused deletion of the outgroup changes nothing.
    if (!value && flags[static_cast<size_t>(outgroup) + 1])
        error_exit("Cannot deactivate", taxname[outgroup], "(it is current outgroup)");
    for (int k = 1; k <= nt; ++k)
        if (flags[k]) taxact[k - 1] = static_cast<uint8_t>(value);
    print_flagged(value ? "Undeleting: " : "Deleting: ", flags.data(), nt);
    if (value) return;
    int active = 0;
    for (int t = 0; t < nt; ++t) active += taxact[t] != 0;
    if (active >= 4) return;
    // Too few taxa left makes every taxon active again, including those that were inactive before
    // this statement.
    for (int t = 0; t < nt; ++t) taxact[t] = 1;
    error_exit("Cannot have less than 4 active taxa");
}

void nexus_exclude() { nexus_include_exclude(0); }
void nexus_include() { nexus_include_exclude(1); }

void nexus_ctype() {
    require_data("setting character types");
    release_locks();
    std::vector<uint8_t> flags(static_cast<size_t>(nc) + 1);
    // The destructor clears the prefix flag on normal return and when an exception unwinds, so
    // later lists in other statements do not inherit it.
    struct unprefix {
        ~unprefix() { list_errors_prefixed = false; }
    } guard;
    list_errors_prefixed = true;
    // One pass per item: in "ordered: 1-3, unordered: 4;" the first list ends at "," and asks for
    // another pass, the second ends at ";" and stops. The built-in types are tried before the
    // usertypes.
    for (bool more = true; more;) {
        std::string type = read_ctype_name();
        int kind = -1;  // 1 ordered, 0 unordered, else the usertype's slot in `user`
        int user = -1;
        if (nocase_prefix_mismatch(type.c_str(), "ordered") == 0)
            kind = 1;
        else if (nocase_prefix_mismatch(type.c_str(), "unordered") == 0)
            kind = 0;
        else
            user = find_usertype(type);
        more = read_nexus_list(flags.data(), nc, "character", character_names()) != 0;
        std::string heading = kind == 1   ? "Ordered characters: "
                              : kind == 0 ? "Unordered characters: "
                                          : "Type \"" + type + "\" characters: ";
        for (int k = 1; k <= nc; ++k) {
            if (!flags[k]) continue;
            int c = k - 1;
            if (kind >= 0)
                set_char_additive(c, kind);
            else
                apply_usertype(c, user);
            charcodes[c].stale = 1;
        }
        print_flagged(heading.c_str(), flags.data(), nc);
    }
    character_settings_changed();
    calc_minmax_steps();
}

void nexus_weights() {
    require_data("setting character weights");
    release_locks();
    std::vector<uint8_t> flags(static_cast<size_t>(nc) + 1);
    // Items read as weight, ":", list. "2: 1-3, 1: 4;" gives characters 1 to 3 weight 2, then
    // character 4 weight 1.
    for (bool more = true; more;) {
        int c = peek();
        if (c < '0' || c > '9') nexus::error("expected character weight");
        int w = static_cast<int>(read_digits());
        if (peek() != ':') nexus::error("expected ':' after character weight");
        raw();
        more = read_nexus_list(flags.data(), nc, "character", character_names()) != 0;
        for (int k = 1; k <= nc; ++k) {
            if (!flags[k]) continue;
            charcodes[k - 1].weight = static_cast<uint32_t>(w);
            charcodes[k - 1].stale = 1;
        }
        char heading[48];
        std::snprintf(heading, sizeof heading, "Character weight %i: ", w);
        print_flagged(heading, flags.data(), nc);
    }
    character_settings_changed();
    calc_minmax_steps();
}

void nexus_usertype() {
    if (!allow_sankoff) error_exit("Sankoff characters have been disabled");
    if (nexus_usertype_count >= NUM_STEP_MATRICES)
        error_exit("Cannot define more than 32 usertypes");
    int u = nexus_usertype_count;
    std::string name = read_token();
    if (name.empty()) nexus::error("expected name of usertype");
    std::snprintf(stepmatrixname[u], STEP_MATRIX_NAME_SIZE, "%s", name.c_str());
    // The slot stays undefined until the whole matrix is read, and the count grows only at the
    // end, so a definition that fails is not found by ctype and its slot is used again.
    defstepmat[u] = 0;
    std::string quoted_name = "\"" + name + "\"";
    expect_equals(quoted_name.c_str());
    if (peek() < '0' || peek() > '9') nexus::error("expected number of states of usertype");
    long long n = read_digits();
    if (n > 31) nexus::error("can' define usertypes over 32 states");
    std::vector<int> state(static_cast<size_t>(n));
    // States are single characters and may be run together, but a blank must part them from the
    // count before them. Each has to map to exactly one state bit that fits the matrix.
    for (auto& s : state) {
        int c = next_char();
        uint32_t set = c > 0 && c < 256 ? tmpmask[c] : 0;
        if (bit_count(set) != 1 || lowest_bit(set) >= STEP_MATRIX_STATES)
            nexus::error("expected list of (single) states");
        s = lowest_bit(set);
    }
    // States the statement does not list keep these defaults: cost 1 between different states
    // below maxstate, 0 elsewhere.
    for (int i = 0; i < STEP_MATRIX_STATES; ++i)
        for (int j = 0; j < STEP_MATRIX_STATES; ++j)
            stepmatrix[u][i][j] = i == j || i >= maxstate || j >= maxstate ? 0 : 1;
    // Rows and columns follow the order of the listed states, not their numbers. If the list gives
    // state 1 then state 0, the costs ". 5 3 ." store 5 from row 1 to column 0 and 3 from row 0 to
    // column 1. Diagonal entries are read too, to keep the place in the rows.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            int cost = read_usertype_cost(i == j);
            int si = state[static_cast<size_t>(i)], sj = state[static_cast<size_t>(j)];
            stepmatrix[u][si][sj] = si == sj ? 0 : cost;
        }
    skip_statement();
    defstepmat[u] = 1;
    ++nexus_usertype_count;
}

bool run_nexus_statement(const std::string& word, bool assumptions) {
    void (*statement)() = nullptr;
    if (word == "delete" && !assumptions)
        statement = [] { nexus_delete_taxa(0); };
    else if (word == "undelete" && !assumptions)
        statement = [] { nexus_delete_taxa(1); };
    else if (word == "ctype")
        statement = nexus_ctype;
    else if (word == "exclude")
        statement = nexus_exclude;
    else if (word == "include")
        statement = nexus_include;
    else if (word == "weights")
        statement = nexus_weights;
    else if (word == "usertype" && assumptions)
        statement = nexus_usertype;
    if (!statement) return false;
    // Building a waiting matrix also resets nexus_usertype_count, so this has to come before the
    // handler picks a slot or sizes its flags.
    make_nexus_data();
    statement();
    return true;
}

void read_nexus_assumptions() {
    std::string w;
    bool quoted;
    while (next_block_word(&w, &quoted)) {
        // A handled statement has already consumed its ";", and skipping here as well would
        // swallow the statement after it. Quoted words are never taken as statement names.
        if (!quoted && run_nexus_statement(lower(w), true)) continue;
        skip_statement();
    }
}

}  // namespace zem
