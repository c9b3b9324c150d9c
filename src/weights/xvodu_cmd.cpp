// The "xvodu" command and its reports: reads the options, changes the definitions of extended
// implied weighting and prints what it did. The sets' arithmetic is in weight_sets.cpp; no
// scoring here beyond calling full optimization for the set reports.
#include "weights/xvodu_cmd.h"
#include "data/data.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "interp/tables.h"
#include "parallel/parallel.h"
#include "search/sectors.h"
#include "trees/treebuf.h"
#include "weights/weight_sets.h"
#include "weights/weights.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zem {

namespace {

// Characters listed next in the command: marks per character (SCOPE_LISTED, SCOPE_REMOVED or
// 0) and what the list reader returned.
struct char_list {
    uint8_t* marks = nullptr;
    // Zero means that no list was given, which callers may treat as an error or as meaning
    // everything. It does not tell how many characters are marked as listed.
    int32_t given = 0;
    bool listed(int c) const { return marks[c] == SCOPE_LISTED; }
    bool removed(int c) const { return marks[c] == SCOPE_REMOVED; }
};

char_list read_char_list() {
    char_list l;
    // The marks come zeroed from the arena, so characters the list doesn't mention are neither
    // listed nor removed; nothing here frees them.
    l.marks = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nc) + 1);
    l.given = parse_scope_list(l.marks, 0, nc, "character", charnames);
    return l;
}

// Either sign is enough: a sector recursion in this process, or a slave at work on a sector.
bool in_sector_run() { return ss_recurse_level || (iamslave && slave_running_a_sector); }

// Some character of constant weight or in a set: extended implied weighting is still needed.
bool sets_or_constant_weights() {
    for (int c = 0; c < nc; ++c)
        if (xdovodu_fixwt_user[c] || xdovodu_isinset_user[c] >= 0) return true;
    return false;
}

void print_using_line() {
    print_strings(xdovodu_stat ? "U" : "Not u", "sing extended implied weighting");
    print_newline();
}

// Set membership and constant weight exclude each other, so joining a set clears the
// constant-weight flag. With s = -1 the character ends up in neither.
void put_in_set(int c, int s) {
    xdovodu_isinset_user[c] = s;
    xdovodu_fixwt_user[c] = 0;
}

// A subset scheme of one to three groups: per group the positions (bits 0 to 2) it holds.
std::vector<uint32_t> read_subset_scheme() {
    // The scheme "12:3" gives the groups 3 and 4: positions one and two are bits 0 and 1, position
    // three is bit 2. The result keeps the order typed, which later decides the set numbers.
    std::vector<uint32_t> groups;
    uint32_t seen = 0;
    for (int i = 0; i < 3; ++i) {
        uint32_t g = read_subset_group(i > 0);
        if (!g) break;
        // Catches a position named in two groups, as in "12:2", where the second group shares bit
        // 1 with the first.
        if (g & seen) error_exit("Sub-sets must be mutually exclusive");
        seen |= g;
        groups.push_back(g);
    }
    return groups;
}

// The subset of a scheme that holds codon position p (0 to 2), or -1.
int subset_of_position(const std::vector<uint32_t>& scheme, int p) {
    // With the groups 3 and 4, position 2 tests bit 4 and gives index 1. A scheme such as "1:2"
    // leaves position 2 without a group, and the result is -1.
    for (int i = 0; i < static_cast<int>(scheme.size()); ++i)
        if (scheme[i] & (1u << p)) return i;
    return -1;
}

int read_set_size() {
    int n = read_int_arg();
    if (n <= 0) error_exit("Must give set-size (one or larger!)");
    return n;
}

// "/" N [x F] characters: constant weights.
void constant_weights() {
    double read = read_float_arg();
    // A fraction is dropped, so 2.7 is stored as 2 steps.
    int n = static_cast<int>(read);
    if (read < 0 || n < 0)
        error_exit("Expected number of steps to equate with constant-weight characters");
    xdovodu_eqsteps = n;
    double factor = 1.0;
    if (next_is_char('x')) {
        factor = read_float_arg();
        if (!(factor > 0)) error_exit("Expected factor, greater than 0");
    }
    xdovodu_user_factor = factor;
    char_list l = read_char_list();
    for (int c = 0; c < nc; ++c) {
        if (l.listed(c)) {
            // The reverse of put_in_set: a character given a constant weight leaves its set.
            // Removing the constant weight later does not put it back there.
            xdovodu_isinset_user[c] = -1;
            xdovodu_fixwt_user[c] = 1;
        } else if (l.removed(c)) {
            xdovodu_fixwt_user[c] = 0;
        }
    }
    // Counted over all characters, not just this list, because flags set by earlier commands stay
    // in force.
    int fixed = 0;
    for (int c = 0; c < nc; ++c) fixed += xdovodu_fixwt_user[c] ? 1 : 0;
    print_formatted("Sets: %i characters of constant weight, %i characters of variable weights",
                    fixed, nc - fixed);
    print_newline();
}

// "!" characters: they leave their sets and constant weights.
void clear_sets() {
    print_strings("Clearing weighting sets");
    print_newline();
    char_list l = read_char_list();
    for (int c = 0; c < nc; ++c)
        if (l.listed(c)) put_in_set(c, -1);
    // Characters leaving may empty a set, so the renumbering has to follow the changes.
    renumber_sets_when_allowed();
}

// "[" characters, then ";" (one set), "=" N (sets of N) or "/" scheme (codon positions).
void sets_from_list() {
    char_list l = read_char_list();
    // The terminator is only peeked at, so a ';' stays in the input, while '=' and '/' are
    // consumed before their arguments are read.
    int d = peek_nonblank();
    if (d == ';') {
        // New sets are numbered after the existing ones: the old count is the new set's number.
        int s = xdovodu_numsets++;
        for (int c = 0; c < nc; ++c)
            if (l.listed(c)) put_in_set(c, s);
    } else if (d == '=') {
        gtch();
        int size = read_set_size();
        // Fills sets in order of character number, skipping unlisted ones. With size 2 and
        // characters 4, 7 and 9 listed, 4 and 7 share a set and 9 starts the next, so the last set
        // may be smaller.
        int in_set = 0;
        for (int c = 0; c < nc; ++c) {
            if (!l.listed(c)) continue;
            if (in_set == size) in_set = 0;
            if (in_set == 0) ++xdovodu_numsets;
            put_in_set(c, xdovodu_numsets - 1);
            ++in_set;
        }
    } else if (d == '/') {
        gtch();
        // Both stay -1 when nothing is listed, and the test c >= 0 then keeps the two loops below
        // from running.
        int first = -1, last = -1;
        for (int c = 0; c < nc; ++c)
            if (l.listed(c)) {
                if (first < 0) first = c;
                last = c;
            }
        // Codon positions are counted from the first listed character, so a gap would shift the
        // reading of those after it.
        for (int c = first; c >= 0 && c <= last; ++c)
            if (!l.listed(c))
                error_exit("The \"/\" option requires a set of contiguous characters!");
        std::vector<uint32_t> scheme = read_subset_scheme();
        for (int c = first; c >= 0 && c <= last; ++c) {
            // With first at 10, character 12 has position 2 and character 13 is back at position
            // 0.
            int i = subset_of_position(scheme, (c - first) % 3);
            if (i >= 0) put_in_set(c, xdovodu_numsets + i);
        }
        // The count grows only after the loop, since the loop uses the old count as the number of
        // the first group.
        xdovodu_numsets += static_cast<int>(scheme.size());
    }
    renumber_sets_when_allowed();
    print_formatted("Weighting sets: %i sets for group-weighting defined", xdovodu_numsets);
    print_newline();
}

// "]" then ";" (a set per block), "=" N (sets of N within blocks) or "/" scheme (codon
// positions within blocks). The numbering starts again from 0.
void sets_from_blocks() {
    int d = peek_nonblank();
    int size = 0;
    std::vector<uint32_t> scheme;
    if (d == '=') {
        gtch();
        size = read_set_size();
    } else if (d == '/') {
        gtch();
        scheme = read_subset_scheme();
    } else if (d != ';') {
        d = 0;
    }
    int next = 0;
    if (d) {
        int in_set = 0, block_start = 0;
        for (int c = 0; c < nc; ++c) {
            // The test for character 0 comes first, so charcodes is not read at -1.
            bool new_block = c == 0 || charcodes[c].block != charcodes[c - 1].block;
            if (new_block) {
                block_start = c;
                // Starting the fill again at each block keeps a set from reaching across two
                // blocks. With size 2 and blocks of 3 and 2 characters, the sets hold 2, 1 and 2.
                in_set = 0;
            }
            if (d == ';') {
                if (new_block) ++next;
                put_in_set(c, next - 1);
            } else if (d == '=') {
                if (in_set == size) in_set = 0;
                if (in_set == 0) ++next;
                put_in_set(c, next - 1);
                ++in_set;
            } else {
                // In this branch next is the first set number of the current block, not the count.
                // With two groups and two blocks, the first block uses 0 and 1 and the second 2
                // and 3; the addition after the loop makes the count 4.
                if (new_block && c > 0) next += static_cast<int>(scheme.size());
                int i = subset_of_position(scheme, (c - block_start) % 3);
                if (i >= 0) put_in_set(c, next + i);
            }
        }
        if (d == '/' && nc > 0) next += static_cast<int>(scheme.size());
    }
    xdovodu_numsets = next;
    renumber_sets_when_allowed();
    print_formatted("Sets: %i sets for group-weighting defined", xdovodu_numsets);
    print_newline();
}

// ")" : one concavity for all characters again.
void single_concavity() {
    multik_is_on = 0;
    // Extended weighting stays on while a character is in a set or has a constant weight, because
    // those still depend on it.
    if (xdovodu_stat && !sets_or_constant_weights()) {
        print_strings("Turning extended implied weighting OFF (no longer needed)");
        print_newline();
        xdovodu_stat = 0;
    }
    print_strings("Using a single weighting function for all characters");
    print_newline();
}

void bad_model_values() {
    error_exit("Factor f for predicting homoplasy in missing entries must be 0 <= f <= 1\nand "
               "base k must be 0 < k <= 1000");
}

// "(" "*" or "=": the missing-entry model.
void missing_entry_model(int how) {
    multik_equalize = how == '=' ? 1 : 0;
    int d = peek_nonblank();
    // Without a number the factor in force is kept, so the cap or k can be changed alone.
    double f = std::isdigit(d) || d == '.' ? read_float_arg() : multik_missfactor;
    if (next_is_char('<')) {
        double cap = read_float_arg();
        if (cap < 1) error_exit("Maximum proportion must be >= 1");
        multik_maxprop = cap;
    }
    double k = konk;
    if (next_is_char('/')) k = read_float_arg();
    // Both values are tested before either is stored, so a bad one leaves konk and
    // multik_missfactor as they were. Writing !(k > 0) also refuses a value that is not a number.
    if (f < 0 || f > 1 || !(k > 0) || k > 1000) bad_model_values();
    // The k given here becomes the general concavity, whereas the one after a character list goes
    // to the listed characters only.
    konk = k;
    multik_missfactor = f;
    if (f > 0) {
        xdovodu_stat = 1;
        multik_is_on = 1;
        print_formatted("Missing entries will be assumed to have %.1f%% the homoplasy of "
                        "\nobserved entries; homoplasy in missing entries not to be\n",
                        100 * f);
        print_formatted("increased beyond %.3f times observed homoplasy\n", multik_maxprop);
        set_extended_iw_concavities();
        return;
    }
    multik_is_on = 0;
    // A factor of 0 gives no reason for extended weighting by itself, so it stays on only for sets
    // or constant weights.
    if (!sets_or_constant_weights()) xdovodu_stat = 0;
    print_strings("Missing entries will be assumed to have NO homoplasy");
}

// "(" : concavities of characters.
void character_concavities() {
    int d = peek_nonblank();
    if (d == ';') {
        dovodu = 1;
        xdovodu_stat = 1;
        multik_is_on = 1;
        int unset = 0;
        // A stored k that is not above 0 counts as unset. Filling these in gives every character a
        // usable concavity, while values the user has set are kept.
        for (int c = 0; c < nc; ++c)
            if (!(multik_userk[c] > 0)) {
                multik_userk[c] = konk;
                ++unset;
            }
        print_strings("Will use individual concavities for implied weights analyses");
        print_newline();
        if (unset) {
            print_formatted("(note: set concavity for %i previously unset characters to default)",
                            unset);
            print_newline();
        }
    } else if (d == '*' || d == '=') {
        gtch();
        missing_entry_model(d);
    } else {
        char_list l = read_char_list();
        if (!l.given) error_exit("Must provide list of characters to apply a k value...");
        // Counted apart from l.given because a list can be given and still mark no character as
        // listed, for instance when it only removes some.
        int listed = 0;
        for (int c = 0; c < nc; ++c) listed += l.listed(c) ? 1 : 0;
        if (!listed) error_exit("No characters in list");
        multik_equalize = 0;
        double k = konk;
        if (next_is_char('/')) k = read_float_arg();
        if (!(k > 0) || k > 1000) error_exit("Individual k values must be 0 < k <= 1000");
        multik_is_on = 1;
        xdovodu_stat = 1;
        // Individual values replace the missing-entry model, so its factor and multik_equalize are
        // both cleared.
        multik_missfactor = 0;
        for (int c = 0; c < nc; ++c)
            if (l.listed(c)) multik_userk[c] = k;
        print_formatted("Set concavity for %i character(s) to %.6f", listed, k);
    }
    print_newline();
}

// ---- Set reports ("&") -------------------------------------------------------------------------

enum report_bits : unsigned {
    REPORT_STEPS = 1,
    REPORT_SCORES = 2,
    REPORT_HOMOPLASY = 4,
    REPORT_SIZE = 8,
    REPORT_COST = 16,
    REPORT_KVALUE = 32,
};

// Accepts abbreviations. Only the typed word is lowered, so the word compared with must be in
// lower case; an empty word matches nothing.
bool is_prefix_nocase(const char* word, const char* of) {
    size_t n = std::strlen(word);
    if (n == 0 || n > std::strlen(of)) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(word[i])) != of[i]) return false;
    return true;
}

unsigned read_report_words() {
    // The first match wins, so the order settles short forms: "s" means steps, "sc" scores and
    // "si" size.
    static const struct {
        const char* word;
        unsigned bit;
    } words[] = {{"steps", REPORT_STEPS},         {"scores", REPORT_SCORES},
                 {"homoplasy", REPORT_HOMOPLASY}, {"size", REPORT_SIZE},
                 {"cost", REPORT_COST},           {"kvalue", REPORT_KVALUE}};
    unsigned chosen = 0;
    for (;;) {
        int d = peek_nonblank();
        // These characters begin the tree list or end the command, so they are left in the input
        // for set_reports.
        if (d == '{' || d == ';' || std::isdigit(d)) break;
        if (read_word() == 0) break;
        unsigned bit = 0;
        for (const auto& w : words)
            if (is_prefix_nocase(cmdname, w.word)) {
                bit = w.bit;
                break;
            }
        if (!bit) error_exit("Unidentified string in \"xvodu\" options:", cmdname);
        chosen |= bit;
    }
    return chosen ? chosen : REPORT_SIZE;
}

// The packed record of defined set s, or null (no record: the set is shown as -1).
const weight_set_rec* packed_record(int s, bool scored) {
    // When nothing was scored, xdovodu_matchsets is not read at all; otherwise it leads from the
    // user's set number to the packed one, which must lie within the packed count.
    if (!scored) return nullptr;
    int p = xdovodu_matchsets[s];
    return p >= 0 && p < xdovodu_numpacksets ? &xdovodu_setlist[p] : nullptr;
}

double set_concavity(const weight_set_rec& set) { return set.k > 0 ? set.k : konk; }

// The value a report shows for one set.
double report_value(unsigned bit, const weight_set_rec& set) {
    // Guards the average against a set with no active characters.
    double n = set.n > 0 ? set.n : 1;
    double h = set.h / n;
    switch (bit) {
    case REPORT_KVALUE:
        return set_concavity(set);
    case REPORT_COST: {
        // The rise of h / (h + k) for one more step. With konk 3 and average homoplasy 1 it is 2/5
        // - 1/4 = 0.15.
        if (!multik_is_on) return (h + 1) / (h + 1 + konk) - h / (konk + h);
        double k = set_concavity(set);
        // The last factor makes the first step cost the same whatever k is: with h 0, k 7 and konk
        // 3, 1/8 * 8/4 = 0.25, which is also 1/(1 + konk).
        return ((h + 1) / (k + h + 1) - h / (k + h)) * (k + 1) / (konk + 1);
    }
    case REPORT_HOMOPLASY:
        return h;
    case REPORT_SCORES:
        return set.fit;
    default:
        // Steps are shown as the undivided sum. Size also ends up here, but its report prints the
        // separate integer array.
        return set.h;
    }
}

void score_tree_for_report(int tree) {
    // The flag is raised only around this one scoring call and lowered again, so later scorings
    // are not affected by the report.
    must_allocate_linksteps = 1;
    full_tree_score(get_tree(tree));
    must_allocate_linksteps = 0;
}

void set_reports() {
    unsigned chosen = read_report_words();
    print_newline();
    prepare_optimization();
    uint8_t* trees = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(trees_in_mem) + 1);
    int32_t given = parse_scope_list(trees, 0, trees_in_mem, "tree", treegroupname);
    std::vector<int> listed;
    for (int i = 0; i < trees_in_mem; ++i)
        if (!given || trees[i] == SCOPE_LISTED) listed.push_back(i);
    // The sets are scored only while extended implied weighting is in force; otherwise no set
    // has a packed record in use.
    bool scored = dovodu && xdovodu_stat;
    // Must come before packed_record, which reads the matches to find each set's record.
    if (scored) match_weighting_sets();
    if (!xdovodu_numsets) error_exit("No weighting sets defined...");
    int sets = xdovodu_numsets;
    double* values = ram_low_array<double>(static_cast<uint64_t>(sets) + 10);
    int32_t* sizes = ram_low_array<int32_t>(static_cast<uint64_t>(sets) + 10);
    // Reports appear in this order, not in the order typed. Those marked once do not depend on the
    // tree, so the first listed tree is enough for them.
    static const struct {
        unsigned bit;
        const char* header;
        bool once;
    } reports[] = {
        {REPORT_KVALUE, "Concavity for weighting sets", true},
        {REPORT_COST, "Cost of adding a step to an average character in the set", false},
        {REPORT_SIZE, "Number of active characters in weighting sets", true},
        {REPORT_HOMOPLASY, "Average homoplasy for weighting sets", false},
        {REPORT_SCORES, "Sums of scores for weighting sets", false},
        {REPORT_STEPS, "Sums of steps for weighting sets", false},
    };
    for (const auto& r : reports) {
        if (!(chosen & r.bit)) continue;
        if (!r.once) {
            print_strings(r.header);
            print_newline();
        }
        for (int tree : listed) {
            // The sets' h and fit belong to the tree scored last, so each tree is scored just
            // before its values are copied out.
            score_tree_for_report(tree);
            for (int s = 0; s < sets; ++s) {
                const weight_set_rec* set = packed_record(s, scored);
                // A set without a packed record is still shown, as -1 here or as a dash in the
                // size table, so that rows keep the user's numbering.
                values[s] = set ? report_value(r.bit, *set) : -1.0;
                sizes[s] = set ? static_cast<int32_t>(set->n) : TABLE_DASH;
            }
            ischartable = 0;
            if (r.once)
                std::snprintf(tabletitle, sizeof tabletitle, "%s", r.header);
            else
                std::snprintf(tabletitle, sizeof tabletitle, "For tree %i", tree);
            if (r.bit == REPORT_SIZE)
                printable(0, sets, sizes);
            else
                printable_floats(0, sets, values);
            if (r.once) break;
        }
    }
}

}  // namespace

[[noreturn]] void subset_scheme_error() {
    error_exit("Expected scheme of subsets (e.g. \"12:3\" or \"1:2:3\")");
}

uint32_t read_subset_group(int after_first) {
    // Returns 0 only when no ':' follows an earlier group, which ends the scheme. For "12:3" the
    // first call gives 3 and leaves the ':', and the second consumes it and gives 4.
    if (after_first) {
        if (peek_nonblank() != ':') return 0;
        gtch();
    }
    int c = read_nonblank();
    if (c < '1' || c > '3') subset_scheme_error();
    uint32_t group = 1u << (c - '1');
    for (int digits = 1; digits < 3; ++digits) {
        c = gtch();
        if (c < '1' || c > '3') {
            // The character that ended the digits goes back, so the check below and the next call
            // can see it.
            ungtch();
            break;
        }
        group |= 1u << (c - '1');
    }
    // Peeked, not read: ':' is for the next group and ';' for the end of the command.
    c = peek_nonblank();
    if (c != ':' && c != ';') subset_scheme_error();
    return group;
}

void xvodu_report(int with_membership) {
    print_using_line();
    // The factor is shown only while one of these blocks is locked. cmd_xvodu unlocks both for any
    // option other than a plain ';', so the line is left out after such a call until one is locked
    // again.
    if (xdovodu_stat && (ram_tag_holds_lock(&opttag) || ram_tag_holds_lock(&schtag))) {
        print_formatted("Unit-step in constant-weight characters (with current K settings): %.6f",
                        xdovodu_factor);
        print_newline();
    }
    if (!xdovodu_stat || !with_membership) return;
    print_newline();
    int32_t* values = ram_low_array<int32_t>(static_cast<uint64_t>(nc) + 10);
    bool any_fixed = false;
    int in_none = 0;
    for (int c = 0; c < nc; ++c) {
        if (xdovodu_fixwt_user[c]) {
            values[c] = TABLE_X;
            any_fixed = true;
        } else if (xdovodu_isinset_user[c] >= 0) {
            values[c] = xdovodu_isinset_user[c];
        } else {
            values[c] = TABLE_DASH;
            ++in_none;
        }
    }
    // When there are constant-weight characters, they count as one more set in the title: two
    // defined sets are announced as three.
    if (any_fixed)
        std::snprintf(tabletitle, sizeof tabletitle,
                      "Set-membership (X=fixed, -=none), %i sets (%i chars in no set)",
                      xdovodu_numsets + 1, in_none);
    else
        std::snprintf(tabletitle, sizeof tabletitle,
                      "Set-membership (-=none), %i sets (%i chars in no set)", xdovodu_numsets,
                      in_none);
    ischartable = 1;
    printable(0, nc, values);
    print_newline();
}

void cmd_xvodu() {
    int c = read_nonblank();
    require_data("using extended implied weighting");
    if (!userdef_fitf)
        error_exit("For extended implied weighting, read data with implied weighting ON");
    // A plain report returns before the unlocking below, so asking for it doesn't disturb the
    // locked blocks.
    if (c == ';') {
        xvodu_report(1);
        return;
    }
    // Done for every other option, even those that only report, and before the sector check, so a
    // refused command has already unlocked both blocks.
    ram_unlock(&opttag);
    ram_unlock(&schtag);
    // Just the options that change sets or concavities are refused; switching with '-' or '=' and
    // the reports '*' and '&' stay open within a sector.
    if (std::strchr(")(!/[]", c) && in_sector_run())
        error_exit("Cannot change set definitions or k's within sectorial searches!");
    switch (c) {
    case '-':
        xdovodu_stat = 0;
        print_using_line();
        break;
    case '=':
        // Tested before xdovodu_stat is set, so a refusal leaves the setting as it was.
        if (dovodu && doautowt)
            error_exit("Sorry, can't use both extended implied weighting and auto-weighted "
                       "optimization");
        xdovodu_stat = 1;
        print_using_line();
        break;
    case '*':
        write_weighting_sets();
        break;
    case '&':
        set_reports();
        break;
    case ')':
        single_concavity();
        break;
    case '(':
        character_concavities();
        break;
    case '!':
        clear_sets();
        break;
    case '/':
        constant_weights();
        break;
    case '[':
        sets_from_list();
        break;
    case ']':
        sets_from_blocks();
        break;
    default:
        break;
    }
}

}  // namespace zem
