// The "smatrix" command: step-matrix definitions, their listing and saved form, applying them
// to characters, the ban of unobserved states, and the forms "&" and "|" of complexes.
// Defining a matrix never touches a character; statements are read with the readers of
// data/costs.cpp, not a second copy.
#include "data/smatrix.h"
#include "data/complexes.h"
#include "data/costs.h"
#include "data/data.h"
#include "data/matrix_reader.h"
#include "data/minmax.h"
#include "data/symbols.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/run_state.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zem {

// Keeps up to 32 numbered tables of transformation costs and copies them into the cost rows of
// characters on request. The command looks at the first character after its name and branches to
// defining, applying, listing, banning or converting complexes. A definition fills only the table,
// its name and its defstepmat flag. Applying copies the values, so redefining a matrix leaves
// characters as they were until it is applied again. The ban writes straight into the cost rows
// and uses no table.
int32_t stepmatrix[NUM_STEP_MATRICES][STEP_MATRIX_STATES][STEP_MATRIX_STATES];
char stepmatrixname[NUM_STEP_MATRICES][STEP_MATRIX_NAME_SIZE];

// ---------------------------------------------------------------------------------------
// Definition

static void set_unit_costs(int m) {
    // Pairs that no statement mentions keep cost 1. The zero diagonal set here stays, because the
    // statements skip a state paired with itself.
    for (int i = 0; i < STEP_MATRIX_STATES; ++i)
        for (int j = 0; j < STEP_MATRIX_STATES; ++j) stepmatrix[m][i][j] = i == j ? 0 : 1;
}

// "(" name ")": a name ended by a blank or by the length limit skips the rest up to ")".
static void read_matrix_name(int m) {
    read_nonblank();
    // The smaller of the two limits leaves room for the terminating zero, so the copy of n + 1
    // bytes below fits a row of stepmatrixname: at most 31 characters are kept.
    int limit = std::min(Namesize - 1, STEP_MATRIX_NAME_SIZE - 1);
    int c = read_nonblank();
    char name[STEP_MATRIX_NAME_SIZE];
    int n = 0;
    while (c > 32 && c != ')' && c != ';' && n < limit) {
        name[n++] = static_cast<char>(c);
        c = gtch();
    }
    name[n] = 0;
    // The rest up to ")" is skipped; a ";" is never swallowed, it ends the command.
    while (c != ')' && c != ';' && c != 0) c = gtch();
    // Whatever ended the name other than ")" goes back to the input, so that a ";" is still there
    // to stop the statement loop of define_step_matrix.
    if (c != ')') ungtch();
    if (n == 0)
        std::snprintf(stepmatrixname[m], STEP_MATRIX_NAME_SIZE, "StepMatrix_%i", m);
    else
        std::memcpy(stepmatrixname[m], name, static_cast<size_t>(n) + 1);
}

// One symbol or a bracketed set; no state numbers of several digits here.
static uint32_t read_matrix_states(bool to_set) {
    int c = read_nonblank();
    if (c == 0) cost_syntax_error(0);
    return read_cost_symbol_set(c, to_set, false);
}

// Sets one cost for every pair from the left set to the right set; ">" sets that direction only,
// "/" both. With states 0 and 1 on the left, 1 and 2 on the right and ">", the entries 0 to 1, 0
// to 2 and 1 to 2 change, while 1 to 1 is skipped. A later statement overwrites an earlier one for
// the same pair.
static void read_matrix_statement(int m) {
    uint32_t from = read_matrix_states(false);
    int sep = gtch();
    if (sep != '>' && sep != '/') cost_syntax_error(sep);
    uint32_t to = read_matrix_states(true);
    int32_t cost = read_cost_value();
    for (int a = 0; a < STEP_MATRIX_STATES; ++a) {
        if (!(from & (1u << a))) continue;
        for (int b = 0; b < STEP_MATRIX_STATES; ++b) {
            if (b == a || !(to & (1u << b))) continue;
            stepmatrix[m][a][b] = cost;
            if (sep == '/') stepmatrix[m][b][a] = cost;
        }
    }
}

static void define_step_matrix() {
    read_nonblank();
    int m = read_int_arg();
    // The number indexes three arrays below, so it is checked before the name is stored.
    if (m < 0 || m >= NUM_STEP_MATRICES)
        error_exit("Can't have more than", "32", "step-matrices defined");
    if (peek_nonblank() == '(') read_matrix_name(m);
    // The flag is down while the statements are read: if one of them ends the command, the
    // half-filled matrix counts as undefined and can be neither applied nor listed.
    defstepmat[m] = 0;
    set_unit_costs(m);
    while (peek_nonblank() != ';') read_matrix_statement(m);
    defstepmat[m] = 1;
}

// ---------------------------------------------------------------------------------------
// Applying

// The matrix a name or number stands for; ends the command when there is none.
static int find_step_matrix(const char* name) {
    // A leading digit means a number, and whatever follows the digits is ignored, so "3abc"
    // selects matrix 3. A matrix whose name starts with a digit can therefore be reached only by
    // its number.
    if (std::isdigit(static_cast<unsigned char>(name[0]))) {
        long n = 0;
        // Stopping once n reaches 1000 keeps it at 9999 or less, so a long row of digits cannot
        // overflow and still fails the range test.
        for (const char* p = name; std::isdigit(static_cast<unsigned char>(*p)) && n < 1000; ++p)
            n = n * 10 + (*p - '0');
        // The range test must come first, since it guards the index into defstepmat.
        if (n >= NUM_STEP_MATRICES || !defstepmat[n])
            error_printf("No step-matrix number %i has been defined", static_cast<int>(n));
        return static_cast<int>(n);
    }
    int found = -1, matches = 0;
    // Counting down leaves the lowest matching number in found. If matrices 2 and 5 both match,
    // the warning names 2 and 2 is returned.
    for (int m = NUM_STEP_MATRICES - 1; m >= 0; --m) {
        if (!defstepmat[m] || !equal_nocase(name, stepmatrixname[m])) continue;
        found = m;
        ++matches;
    }
    if (!matches) error_exit(name, "doesn't match any step-matrix name");
    if (matches > 1)
        warn_user(name,
                  "is an ambiguous abbreviation for a step matrix name\n\n  It will be applied "
                  "to char.",
                  int_to_str(found));
    return found;
}

static void apply_step_matrix(uint8_t* marks) {
    read_nonblank();
    int c = read_nonblank();
    int n = 0;
    while (c > 32 && c != ';' && n < Namesize - 1) {
        cmdname[n++] = static_cast<char>(c);
        c = gtch();
    }
    cmdname[n] = 0;
    if (c == ';') ungtch();
    if (n == 0) error_exit("Must use \"=N (name) costs;\" or \"+name chars.;\"");
    // The name is resolved before the character list is read, so an unknown matrix ends the
    // command with no character changed.
    int m = find_step_matrix(cmdname);
    if (!parse_scope_list(marks, 0, nc, "character", charnames))
        error_exit("Must specify character(s) to apply step-matrix");
    for (int ch = nc - 1; ch >= 0; --ch) {
        if (marks[ch] != SCOPE_LISTED) continue;
        char_code_rec& cc = charcodes[ch];
        release_search_locks();
        // Only a character already under Sankoff costs is marked stale. Nothing here sets the
        // sankoff flag: another character that has cost rows gets the new costs but is not
        // switched over.
        if (cc.sankoff) {
            cc.stale = 1;
            ccodetag = 0;
        }
        if (!cc.costs) continue;
        // The copy is bounded by the states in use as well as by the matrix size, so entries of
        // the matrix at or above maxstate are not copied.
        for (int i = 0; i < maxstate && i < STEP_MATRIX_STATES; ++i)
            for (int j = 0; j < maxstate && j < STEP_MATRIX_STATES; ++j)
                cost_of(ch, i, j) = stepmatrix[m][i][j];
        // The flag is derived from the costs, so it is worked out again after they change.
        cc.state_tree = static_cast<uint8_t>(check_state_tree_costs(ch));
    }
    // Once after the loop is enough, as the copied costs of all listed characters are in place by
    // then.
    calc_minmax_steps();
}

// ---------------------------------------------------------------------------------------
// Listing and saving

static void start_entry_line() {
    print_newline();
    print_strings("    ");
}

void list_step_matrices(int opt) {
    gtch();
    bool saving = opt == '*';
    int w = 0;
    // Continuous characters count their range in thousandths, and landmark configurations
    // their points, not states: they are left out.
    for (int c = 0; c < nc; ++c)
        if (!charcodes[c].continuous && charcodes[c].type != 16)
            w = std::max(w, static_cast<int>(charcodes[c].num_states));
    // The widest character counted sets how many rows and columns are printed; entries for states
    // at or above w are left out.
    w = std::min(w, STEP_MATRIX_STATES);
    char buf[32];
    for (int m = 0; m < NUM_STEP_MATRICES; ++m) {
        if (!defstepmat[m]) continue;
        if (saving)
            print_strings("smatrix =", int_to_str(m), " ", "(", stepmatrixname[m], ")");
        else
            print_strings("Step-matrix ", int_to_str(m), " (", stepmatrixname[m], "): ");
        start_entry_line();
        int entries = 0;
        for (int i = 0; i < w; ++i)
            for (int j = 0; j < w; ++j) {
                if (j == i) continue;
                int32_t c = stepmatrix[m][i][j], r = stepmatrix[m][j][i];
                // A pair with equal costs both ways is printed once, from its lower state, with
                // "/". Unequal costs give two entries: 3 from 0 to 1 and 1 back print as 0>1 with
                // 3 and later 1>0 with 1.
                if (j < i && c == r) continue;
                int sep = j > i && c == r ? '/' : '>';
                // States from 10 up are printed as their symbols, because the statement reader
                // takes no state numbers of several digits.
                int len = i <= 9 ? std::snprintf(buf, sizeof buf, " %2i", i)
                                 : std::snprintf(buf, sizeof buf, " %c", state_mask[i]);
                len += j <= 9 ? std::snprintf(buf + len, sizeof buf - len, "%c%-2i", sep, j)
                              : std::snprintf(buf + len, sizeof buf - len, "%c%c ", sep,
                                              state_mask[j]);
                std::snprintf(buf + len, sizeof buf - len, " %-4i", c);
                print_strings(buf);
                if (++entries % 6 == 0) start_entry_line();
            }
        if (saving) print_strings(";");
        print_newline();
    }
}

// ---------------------------------------------------------------------------------------
// The ban of unobserved states

void ban_unobserved_states() {
    release_cost_locks();
    user_maxstate = 0;
    for (int c = 0; c < nc; ++c) {
        char_code_rec& cc = charcodes[c];
        if (!cc.sankoff || !cc.costs) continue;
        // Collects the states of all taxa as one bit mask; a cell with several states counts for
        // each of them. Cells 1, 2 and 8 give 11, so states 0, 1 and 3 are observed, and with four
        // states only state 2 is banned.
        uint32_t observed = 0;
        for (int t = 0; t < nt; ++t) {
            uint32_t cell = cell_at(t, c);
            // A missing cell shows no state. A character missing in every taxon thus has an empty
            // mask, and changes between any two of its states are forbidden.
            if (cell != MISSING) observed |= cell;
        }
        cc.cont_max = -1;
        int n = std::min(static_cast<int>(cc.num_states), maxstate);
        bool first = true;
        for (int i = 0; i < n; ++i) {
            if (observed & (1u << i)) continue;
            for (int j = 0; j < n; ++j) {
                // Staying in an unobserved state keeps its cost; only changes to and from it are
                // forbidden.
                if (j == i) continue;
                cost_of(c, i, j) = FORBIDDEN_COST;
                cost_of(c, j, i) = FORBIDDEN_COST;
            }
            // The costs are already written at this point, so turning reports off silences the
            // messages but not the ban.
            if (!report_status) continue;
            if (first) {
                out_str("Char. ");
                out_str(int_to_str(c));
                if (charnames && charnames[c] && *charnames[c]) {
                    out_str(" (");
                    out_str(charnames[c]);
                    out_str(")");
                }
                print_strings(" forbidding changes to/from state(s):\n");
                first = false;
            }
            out_str("    ");
            out_str(int_to_str(i));
            if (const char* name = state_name_or_null(c, i)) {
                out_str(" (");
                out_str(name);
                out_str(")");
            }
            print_newline();
        }
        if (!first) print_newline();
    }
}

// ---------------------------------------------------------------------------------------
// The command

void cmd_smatrix() {
    require_data("reading a step-matrix");
    if (!allow_sankoff) error_exit("Sankoff costs have been disabled (use \"cost >;\" to enable)");
    check_not_resampling();
    // Applying a step-matrix and the ban pop the search locks, which frees the arena above
    // them; the list marks must outlive that.
    std::vector<uint8_t> marks(static_cast<size_t>(nc) + 1, 0);
    // The character is only peeked at. Each branch must consume it, either here or at the start of
    // the function it calls, as listing, applying and defining do.
    int c = peek_nonblank();
    switch (c) {
    case '<':
        read_nonblank();
        ban_unobserved_states();
        break;
    case '&':
        read_nonblank();
        // Renaming rebuilds the name store at the arena's low end: nothing taken here is
        // given back.
        convert_complexes();
        return;
    case '|':
        read_nonblank();
        restore_complexes(0);
        return;
    case ';':
    case '*':
        list_step_matrices(c);
        break;
    case '+':
        apply_step_matrix(marks.data());
        break;
    case '=':
        define_step_matrix();
        break;
    default:
        error_exit("Must use \"=N (name) costs;\" or \"+name chars.;\"");
    }
}

}  // namespace zem
