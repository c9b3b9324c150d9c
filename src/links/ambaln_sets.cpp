// Sets of ambiguous homology: the set records, the reader of "xlinks ==", "xlinks =*", the
// activity check, the lookups of sets and the alignment status tables of a complex.
#include "links/ambaln.h"
#include "data/costs.h"
#include "data/data.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "links/links.h"
#include "links/pack_work.h"
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zem {

// Holds the records of the sets of ambiguous homology and reads them from input.
// alloc_ambaln_tables must run first; read_ambaln_sets then takes a free record, lets
// read_set_body fill it and has check_ambaln_groups test the result. The same facts are kept in
// three views: the records, ambalnlist (character to set) and antiambaln (character to record,
// level and group); check_ambaln_activity and refresh_ambaln_marks rebuild the last two from the
// records. A record's state is 0 when free, while 1 and 2 both mean in use, 2 serving as a passing
// mark.
ambaln_set_rec* ambalnbase = nullptr;
int32_t ambalnbassiz = 0;
ambaln_set_rec** ambalnlist = nullptr;
int32_t ambaln_max_levels = 5;
ambaln_status_rec* ambalnstat = nullptr;
char_aln_status_rec* charalnstat = nullptr;
int nuc_has_ambaln = 0;

namespace {

// The storage of one record: made when a record is first taken, so that a data set with many
// characters pays only for the sets it defines.
struct set_storage {
    char name[AMBALN_NAME_SIZE];
    std::vector<int32_t> group_costs, part_costs, groups;
    std::vector<uint32_t> allowed;
    std::vector<char> group_names;
    std::vector<std::vector<int32_t>> members, matches;
    // These point straight into the rows of members and matches, which must therefore not be
    // resized after make_storage.
    std::vector<int32_t*> member_rows, match_rows;
};

std::vector<ambaln_set_rec> records;
// Parallel to records: one index gives a record and its storage. An entry stays null until its
// record is first taken and is then kept for reuse when the set is freed.
std::vector<std::unique_ptr<set_storage>> storage;
std::vector<ambaln_set_rec*> list_storage;

// The alignment status tables of the complex being packed.
std::vector<ambaln_status_rec> status_storage;
std::vector<char_aln_status_rec> char_status_storage;
std::vector<std::vector<uint8_t>> count_storage;
std::vector<std::vector<int32_t>> candidate_storage;
std::vector<std::vector<int32_t*>> candidate_rows;

int max_groups() { return xlinks_allowed > 0 ? xlinks_allowed : 1; }

// Builds the tables of record r and points the record at them. The group limit is stored in
// max_groups, and the index functions use that stored value, not xlinks_allowed, so they agree
// with the sizes chosen here.
void make_storage(int r) {
    auto st = std::make_unique<set_storage>();
    const size_t L = static_cast<size_t>(ambaln_max_levels), G = static_cast<size_t>(max_groups());
    // Each pair of level and group has 32 slots, one per base group, matching the 32 bits of an
    // allowed mask; -1 means that no cost was given.
    st->group_costs.assign(L * G * 32, -1);
    if (allow_ustranscosts) st->part_costs.assign(L * G * L * G, -1);
    st->groups.assign(L, 0);
    st->allowed.assign(L * G, ~0u);
    st->group_names.assign(L * G * AMBALN_GROUP_NAME_SIZE, 0);
    st->members.assign(L, std::vector<int32_t>(static_cast<size_t>(nc), -1));
    st->matches.assign(L, std::vector<int32_t>(32, -1));
    for (auto& m : st->members) st->member_rows.push_back(m.data());
    for (auto& m : st->matches) st->match_rows.push_back(m.data());
    ambaln_set_rec& s = records[static_cast<size_t>(r)];
    s.max_groups = static_cast<int32_t>(G);
    s.name = st->name;
    s.group_costs = st->group_costs.data();
    s.part_costs = st->part_costs.empty() ? nullptr : st->part_costs.data();
    s.groups = st->groups.data();
    s.allowed = st->allowed.data();
    s.group_names = st->group_names.data();
    s.members = st->member_rows.data();
    s.realized_match = st->match_rows.data();
    // Moving the unique_ptr hands over ownership without moving the set_storage itself, so the
    // pointers taken above stay valid.
    storage[static_cast<size_t>(r)] = std::move(st);
}

// The set being read and the reader's state.
ambaln_set_rec* curambpt = nullptr;
// The reader's counters, zeroed by read_set_body: ambrdlevel is the level under way, curgpsiz the
// characters read so far in the open group, fragsingroup the default names already given to later
// groups.
int ambrdlevel = 0, baseat = 0, fragat = 0, fragsingroup = 0, baseread = 0, curgpsiz = 0;
std::vector<int> level_count;

// A realized set is undone before its record is given up, or its merged cells and changed weights
// would stay in the data. The record's tables are kept for the next set, and the characters that
// pointed at it are released.
void free_set(ambaln_set_rec& s) {
    if (s.state && s.realized) ambaln_undo_realization(s);
    s.state = 0;
    if (ambalnlist)
        for (int c = 0; c < nc; ++c)
            if (ambalnlist[c] == &s) ambalnlist[c] = nullptr;
}

// Every refusal while a set is read frees it first.
[[noreturn]] void set_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Formatting after the set is freed works because free_set leaves the name buffers alone: an
// argument may point at a group name of that very set. With curambpt cleared, the handler in
// read_ambaln_sets has nothing left to free.
void set_error(const char* fmt, ...) {
    if (curambpt) free_set(*curambpt);
    curambpt = nullptr;
    static char text[2048];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    error_exit(text);
}

const char* const cost_list_message =
    "The \"[\" symbol in non-base characters must be followed by\nlist of costs:G (where "
    "G=base group), for each group with cost\ndifferent from 1.\n";

// Reads a name up to a blank or the closer; a name ended by a blank must be followed by the
// closer. Returns 0 when the closer is missing.
bool read_delimited_name(char* out, int keep, int closer) {
    int c = read_nonblank();
    int n = 0;
    while (c != closer && c > ' ' && c != EOF) {
        // Characters beyond keep - 1 are read but dropped, so a long name is cut, not refused.
        if (n < keep - 1) out[n++] = static_cast<char>(c);
        c = gtch();
    }
    out[n] = 0;
    if (c == closer) return true;
    ungtch();
    // A blank ended the name, and the next thing must be the closer: with a closing parenthesis,
    // "ab )" is accepted and "ab cd)" is not.
    return read_nonblank() == closer;
}

// A base group by number or by the beginning of its name (case ignored); -1 when no name
// matches. The name runs to a blank or one of the enders.
int read_base_group(ambaln_set_rec& s, const char* enders, int* number_read, std::string& word) {
    int c = peek_nonblank();
    *number_read = 0;
    if (std::isdigit(c)) {
        *number_read = 1;
        // A number comes back unchecked; both callers compare it with groups[0] themselves.
        return read_int_arg();
    }
    word.clear();
    c = gtch();
    while (c > ' ' && !std::strchr(enders, c) && c != EOF) {
        word += static_cast<char>(c);
        c = gtch();
    }
    ungtch();
    // The first base group whose name begins with the word wins, so a prefix shared by two groups
    // picks the lower number. An empty word matches none.
    for (int b = 0; b < s.groups[0]; ++b)
        if (!word.empty() && !nocase_prefix_mismatch(word.c_str(), ambaln_group_name(s, 0, b)))
            return b;
    return -1;
}

// The set in use that holds character c: the table of sets in effect, else any record in use
// (a set of inactive characters or a realized one is not in that table, yet still holds them).
ambaln_set_rec* set_holding(int c) {
    // This table also covers the set being read, since read_set_character enters each character at
    // once. That is how a repeat within one set is found, and why the scan below may skip
    // curambpt.
    if (ambalnlist && ambalnlist[c]) return ambalnlist[c];
    for (int r = 0; r < ambalnbassiz; ++r) {
        ambaln_set_rec& s = ambalnbase[r];
        if (!s.state || &s == curambpt) continue;
        const int size = s.group_size;
        for (int l = 0; l < s.levels; ++l)
            for (int i = 0; i < s.groups[l] * size; ++i)
                if (s.members[l][i] == c) return &s;
    }
    return nullptr;
}

const char* group_of_char(ambaln_set_rec* s, int c) {
    if (!s) return "";
    // A set still being read has levels at 0, and group_size at 0 until its second base group
    // opens, so the reader's own counters stand in for them.
    for (int l = 0; l < (s->levels ? s->levels : ambrdlevel + 1); ++l) {
        int size = s->group_size ? s->group_size : curgpsiz;
        for (int g = 0; g < s->groups[l]; ++g)
            for (int p = 0; p < size; ++p)
                if (s->members[l][g * size + p] == c) return ambaln_group_name(*s, l, g);
    }
    return "";
}

// Closes the open group by comparing its length with group_size. A set with a single base group is
// refused here when its next level or its end is reached, because group_size is then still 0.
void end_group(ambaln_set_rec& s) {
    const int g = s.groups[ambrdlevel] - 1;
    if (curgpsiz != s.group_size || curgpsiz == 0)
        set_error("Error reading list of characters in group \"%s\" (i.e. group nr. %i).\nAll "
                  "groups of homology must have the same number of characters.\nIf some "
                  "characters have no equivalence, then define a column\n(e.g. all-0, or all "
                  "inapplicable) for the characters in question...",
                  ambaln_group_name(s, ambrdlevel, g), g);
}

void begin_group(ambaln_set_rec& s) {
    const int l = ambrdlevel, G = s.max_groups;
    if (s.groups[l] >= G)
        set_error("Cannot define more than %i groups per level\n(change to N with \"xlinks=N;\" "
                  "prior to reading data)",
                  G);
    // No level may have more groups than the one before it. It follows that no later level has
    // more groups than the base level, so each of its groups can be given a base group of its own.
    if (l > 0 && s.groups[l] + 1 > s.groups[l - 1]) {
        if (l == 1)
            set_error("For characters of uncertain homology, there cannot be more groups\nthan "
                      "for the level of known homologies (=level 0). Switching\ndefinitions (e.g. "
                      "inverting) might fix the problem\n");
        set_error("For a level of uncertain homology, there cannot be more groups\nthan for the "
                  "preceding level. Switching definitions (e.g. \ninverting) might fix the "
                  "problem\n");
    }
    // The first base group's length becomes the common length when the second one opens. This has
    // to come before end_group, which would otherwise compare that first group with 0.
    if (l == 0 && s.groups[0] == 1) s.group_size = curgpsiz;
    if (s.groups[l] > 0) end_group(s);
    const int g = s.groups[l]++;
    char* name = ambaln_group_name(s, l, g);
    if (l == 0) {
        // With n_comp_defd at 2, the third base group is called C2 unless the input names it.
        std::snprintf(name, AMBALN_GROUP_NAME_SIZE, "%c%i", 'A' + g, n_comp_defd);
        ++baseat;
    } else {
        ++fragat;
    }
    curgpsiz = 0;
}

void name_default_later_group(ambaln_set_rec& s) {
    char* name = ambaln_group_name(s, ambrdlevel, s.groups[ambrdlevel] - 1);
    // The letters go on after those of the base groups: with three base groups and n_comp_defd at
    // 2, the first unnamed later group is D2 and the next E2. fragsingroup runs on across levels,
    // so these default names differ within a set.
    std::snprintf(name, AMBALN_GROUP_NAME_SIZE, "%c%i", 'A' + s.groups[0] + fragsingroup,
                  n_comp_defd);
    ++fragsingroup;
}

// "{name}" at the start of a group.
void read_group_name(ambaln_set_rec& s) {
    gtch();
    char* name = ambaln_group_name(s, ambrdlevel, s.groups[ambrdlevel] - 1);
    char text[AMBALN_GROUP_NAME_SIZE];
    if (!read_delimited_name(text, AMBALN_GROUP_NAME_SIZE, '}'))
        set_error("Expected closing braces (%c) at this point", '}');
    std::memcpy(name, text, sizeof text);
    if (!text[0]) set_error("Expected a name for the group after \"{\"");
    // Some of these symbols end a word in read_base_group, so a group name holding one could not
    // be given in full when a cost or a non-homolog refers to it.
    for (const char* p = text; *p; ++p)
        if (std::strchr(";,'\"!&()/:<=>[]{|}", *p))
            set_error("Names of groups of ambiguous homology cannot hold quotes, \";\", \",\" or "
                      "the symbols of links (\"%c\" in \"%s\")",
                      *p, text);
}

void read_group_costs(ambaln_set_rec& s) {
    gtch();
    const int l = ambrdlevel, g = s.groups[l] - 1;
    if (l == 0) {
        if (!std::isdigit(peek_nonblank())) set_error("%s", cost_list_message);
        int k = read_int_arg();
        check_link_cost(k);
        if (read_nonblank() != ']')
            set_error("Costs for transition from inapplicable to a base group\nmust be indicated "
                      "as \"[ C ]\" for each group");
        // A base group has a single cost, that of arising, kept in slot 0 of its row.
        ambaln_group_cost(s, 0, g, 0) = k;
        return;
    }
    do {
        if (!std::isdigit(peek_nonblank())) set_error("%s", cost_list_message);
        int k = read_int_arg();
        check_link_cost(k);
        if (read_nonblank() != ':') set_error("%s", cost_list_message);
        int by_number = 0;
        std::string word;
        int b = read_base_group(s, "]", &by_number, word);
        if (!by_number && b < 0) set_error("No group named \"%s\" among base groups", word.c_str());
        if (b >= s.groups[0])
            set_error("Only %i groups (0-%i) in first level", s.groups[0], s.groups[0] - 1);
        // The new cost is held against the arising cost of all base groups, not just b, with 1 for
        // those left unset. Base costs of 5 and 3 admit up to 3; one unset base group brings the
        // limit down to 1.
        for (int x = 0; x < s.groups[0]; ++x) {
            int arise = ambaln_group_cost(s, 0, x, 0);
            if (arise < 0) arise = 1;
            if (k > arise)
                set_error("No cost for transitions between parts (e.g. %i) can be larger\nthan "
                          "the cost of origination of any part (i.e. %i)",
                          k, arise);
        }
        ambaln_group_cost(s, l, g, b) = k;
    } while (peek_nonblank() != ']');
    gtch();
}

void read_non_homologs(ambaln_set_rec& s) {
    gtch();
    if (ambrdlevel == 0)
        set_error("List of non-homologs can be given for groups of characters beyond the first");
    if (curgpsiz == 0) set_error("Did not expect \"!\" at this point (define some groups first)");
    const int g = s.groups[ambrdlevel] - 1, G0 = s.groups[0];
    uint32_t& mask = ambaln_allowed(s, ambrdlevel, g);
    for (int c = peek_nonblank(); c != '/' && c != '=' && c != ';'; c = peek_nonblank()) {
        int by_number = 0;
        std::string word;
        int b = read_base_group(s, "/=;", &by_number, word);
        if (by_number && b >= G0) set_error("Only %i groups (0-%i) in first level", G0, G0 - 1);
        if (!by_number && b < 0)
            set_error("Name not found among groups of first level: %s", word.c_str());
        mask &= ~(1u << b);
        // Bits of base groups that do not exist are still set from the initial mask and must be
        // left out of the count; 32 groups need their own case because a 32-bit shift by 32 is
        // undefined. With 3 base groups existing is 7: ruling out group 1 leaves 5, two choices,
        // and ruling out group 2 as well leaves 1, which is refused.
        const uint32_t existing = G0 >= 32 ? ~0u : (1u << G0) - 1;
        if (__builtin_popcount(mask & existing) < 2)
            set_error("The group of characters does not have ambiguous homology!");
    }
}

// Adds one character to the open group. It is entered in ambalnlist before the set is complete, so
// a refusal further on relies on free_set to clear that entry.
void read_set_character(ambaln_set_rec& s) {
    const int c = read_link_char();
    if (ambaln_set_rec* holder = set_holding(c)) {
        char label[300];
        if (charnames && charnames[c])
            std::snprintf(label, sizeof label, "%s (%i)", charnames[c], c);
        else
            std::snprintf(label, sizeof label, "%i", c);
        set_error("Error reading list of characters: cannot repeat any characters!\nCharacter "
                  "%s is already part of a group (\"%s\")",
                  label, group_of_char(holder, c));
    }
    int& count = level_count[static_cast<size_t>(ambrdlevel)];
    if (count >= nc) set_error("Error reading list of characters: cannot repeat any characters!");
    s.members[ambrdlevel][count++] = c;
    ambalnlist[c] = &s;
    ++curgpsiz;
}

// Gives a record the defaults of an unread set: invertible, no costs, every base group allowed, no
// matches. The state and the member rows are left as they were.
void reset_record(ambaln_set_rec& s) {
    const int L = ambaln_max_levels, G = s.max_groups;
    s.invert = 1;
    s.parts_inapp = 0;
    s.realized = 0;
    s.levels = 0;
    s.group_size = 0;
    std::snprintf(s.name, AMBALN_NAME_SIZE, "ALSET%u", static_cast<unsigned>(n_comp_defd));
    for (int i = 0; i < L * G * 32; ++i) s.group_costs[i] = -1;
    if (s.part_costs)
        for (int i = 0; i < L * G * L * G; ++i) s.part_costs[i] = -1;
    for (int i = 0; i < L * G; ++i) s.allowed[i] = ~0u;
    std::memset(s.group_names, 0, static_cast<size_t>(L * G * AMBALN_GROUP_NAME_SIZE));
    for (int l = 0; l < L; ++l) {
        s.groups[l] = 0;
        for (int b = 0; b < 32; ++b) s.realized_match[l][b] = -1;
    }
}

}  // namespace

// Entry [level][group][b] of a flat table. With 32 groups per level, level 1, group 2, base group
// 3 lies at (1 * 32 + 2) * 32 + 3 = 1091.
int32_t& ambaln_group_cost(ambaln_set_rec& s, int level, int group, int b) {
    return s.group_costs[(level * s.max_groups + group) * 32 + b];
}
uint32_t& ambaln_allowed(ambaln_set_rec& s, int level, int group) {
    return s.allowed[level * s.max_groups + group];
}
char* ambaln_group_name(ambaln_set_rec& s, int level, int group) {
    return s.group_names + (level * s.max_groups + group) * AMBALN_GROUP_NAME_SIZE;
}
// Null when no table of part costs was made, so callers must test for it. The table is square,
// with a row and a column for each pair of level and group: with 32 groups per level, level 1,
// group 2 has index 34.
int32_t* ambaln_part_cost(ambaln_set_rec& s, int l1, int g1, int l2, int g2) {
    if (!s.part_costs) return nullptr;
    const int G = s.max_groups, row = ambaln_max_levels * G;
    return s.part_costs + (l1 * G + g1) * row + (l2 * G + g2);
}
// At level 0 the answer is the arising cost of b, and group is ignored. A cost not given, stored
// as -1, counts as 1, while a given 0 stays 0.
int32_t ambaln_part_change_cost(ambaln_set_rec& s, int level, int group, int b) {
    int32_t v = level == 0 ? ambaln_group_cost(s, 0, b, 0) : ambaln_group_cost(s, level, group, b);
    return v < 0 ? 1 : v;
}

void check_ambaln_name(const char* name, const char* what) {
    if (!name[0]) error_printf("Expected a name for the %s", what);
    for (const char* p = name; *p; ++p)
        if (std::strchr(";,'\"!&()/:<=>[]{|}", *p))
            error_printf("Names of %ss of ambiguous homology cannot hold quotes, \";\", \",\" or "
                         "the symbols of links (\"%c\" in \"%s\")",
                         what, *p, name);
}

void alloc_ambaln_tables(int n) {
    // The saved realizations are keyed by the addresses of the records cleared next, so they go
    // first.
    ambaln_forget_realizations();
    records.clear();
    storage.clear();
    list_storage.clear();
    ambalnbase = nullptr;
    ambalnlist = nullptr;
    ambalnbassiz = 0;
    curambpt = nullptr;
    if (!allow_ambaln || !xlinks_allowed || n <= 0) return;
    // A set read by read_ambaln_sets has at least three characters, two base groups and a later
    // group of one character each, and sets share no characters. One record per three characters
    // is therefore enough: 10 characters make 3 records.
    ambalnbassiz = n / 3;
    records.assign(static_cast<size_t>(ambalnbassiz), ambaln_set_rec{});
    storage.resize(static_cast<size_t>(ambalnbassiz));
    list_storage.assign(static_cast<size_t>(n), nullptr);
    ambalnbase = records.empty() ? nullptr : records.data();
    ambalnlist = list_storage.data();
}

// r must lie within the records. The state is not touched, so a free record counts as in use only
// when the caller sets its state.
ambaln_set_rec& ambaln_take_record(int r) {
    if (!storage[static_cast<size_t>(r)]) make_storage(r);
    ambaln_set_rec& s = ambalnbase[r];
    reset_record(s);
    return s;
}

void ambaln_free_all() {
    for (int r = 0; r < ambalnbassiz; ++r) free_set(ambalnbase[r]);
}

ambaln_set_rec* ambaln_set_of(int c) {
    return allow_ambaln && ambalnlist && c >= 0 && c < nc ? ambalnlist[c] : nullptr;
}

// antiambaln has three entries per character, written by refresh_ambaln_marks: the record or -1,
// the level, and the group.
bool ambaln_later_level(int c) {
    return have_ambaln && antiambaln && c >= 0 && c < nc && antiambaln[3 * c] >= 0 &&
           antiambaln[3 * c + 1] > 0;
}

// Set numbers count the records in use and are not record indexes: with records 0 and 2 in use,
// the set in record 2 is number 1, and it becomes 0 when record 0 is freed. read_ambaln_set_ref
// and check_ambaln_set count in the same way.
int ambaln_set_index(const ambaln_set_rec* s) {
    int i = 0;
    for (int r = 0; r < ambalnbassiz; ++r) {
        if (!ambalnbase[r].state) continue;
        if (&ambalnbase[r] == s) return i;
        ++i;
    }
    return -1;
}

namespace {
void read_set_body(ambaln_set_rec& s);
}

// xlinks == [>[>]] [(name)] [{name}] [[costs]] chars [!groups] / ... = ... ;
void read_ambaln_sets() {
    int r = 0;
    while (r < ambalnbassiz && ambalnbase[r].state) ++r;
    if (r >= ambalnbassiz)
        error_printf("Cannot define more than %i groups of ambiguous homologies.\nTo define a new "
                     "group, undefine (some of) the existing ones...",
                     ambalnbassiz);
    if (!storage[static_cast<size_t>(r)]) make_storage(r);
    ambaln_set_rec& s = ambalnbase[r];
    reset_record(s);
    curambpt = &s;
    // Any refusal while reading (a character, a cost, a number) frees the set read so far, so
    // that no character is left pointing at a record not in use.
    try {
        read_set_body(s);
    } catch (const unwind&) {
        if (curambpt) free_set(*curambpt);
        curambpt = nullptr;
        throw;
    }
    curambpt = nullptr;
    // Reached after a successful read, so a refused set does not use up the number from which
    // default names are made.
    ++n_comp_defd;
}

namespace {
// Reads the definition symbol by symbol. Within a group the name comes first, then the costs, then
// the characters; group_named, group_costed and curgpsiz tell which of these can still come.
// levels and state are set at the end, before the set is checked as a whole.
void read_set_body(ambaln_set_rec& s) {
    ambrdlevel = baseat = fragat = fragsingroup = baseread = curgpsiz = 0;
    level_count.assign(static_cast<size_t>(ambaln_max_levels), 0);
    bool any_char = false;
    // Options before the first group.
    for (int c = peek_nonblank();; c = peek_nonblank()) {
        if (c == '>') {
            gtch();
            s.invert = 0;
            // Two adjacent symbols give 2, a single one leaves 0, and with none invert stays at
            // the 1 set by reset_record.
            if (gtch() == '>')
                s.invert = 2;
            else
                ungtch();
        } else if (c == '(') {
            gtch();
            char text[AMBALN_NAME_SIZE];
            if (!read_delimited_name(text, AMBALN_NAME_SIZE, ')'))
                set_error("Closing parenthesis expected...");
            if (!text[0]) set_error("Expected a name for the set after \"(\"");
            for (const char* p = text; *p; ++p)
                if (std::strchr(";,'\"!&()/:<=>[]{|}", *p))
                    set_error(
                        "Names of sets of ambiguous homology cannot hold quotes, \";\", \",\" "
                        "or the symbols of links (\"%c\" in \"%s\")",
                        *p, text);
            std::memcpy(s.name, text, sizeof text);
        } else {
            break;
        }
    }
    begin_group(s);
    bool group_named = false, group_costed = false;
    for (;;) {
        int c = peek_nonblank();
        if (c == ';') {
            end_group(s);
            break;
        }
        if (c == '>')
            set_error(
                "The \">\" symbol can be used to indicate a non-invertible\nhomology,\nbefore "
                "definition of any groups (i.e. right after the initial \"==\")");
        if (c == '(')
            set_error("Names for sets of ambiugous homolgy must be indicated before "
                      "\ndefinition of any groups (i.e. right after the initial \"==\")");
        // An opening brace after a name, costs or characters starts a new group by itself, so "/"
        // can be left out before a named group. The brace is not consumed here; the next turn
        // reads the name from it.
        if (c == '/' || (c == '{' && (curgpsiz > 0 || group_named || group_costed))) {
            if (c == '/') gtch();
            begin_group(s);
            group_named = group_costed = false;
            continue;
        }
        if (c == '=') {
            gtch();
            if (ambrdlevel + 1 >= ambaln_max_levels)
                set_error("Cannot set so many levels (current max. is %i, change with "
                          "\"hambaln^N;\")",
                          ambaln_max_levels);
            // The old level's last group must be closed while ambrdlevel still points at it;
            // begin_group on the new level finds no group there to close.
            end_group(s);
            ++ambrdlevel;
            baseread = 1;
            fragat = 0;
            begin_group(s);
            group_named = group_costed = false;
            continue;
        }
        if (c == '{' && !group_named && !group_costed && curgpsiz == 0) {
            read_group_name(s);
            group_named = true;
            continue;
        }
        if (c == '[' && curgpsiz == 0 && !group_costed) {
            read_group_costs(s);
            group_costed = true;
            continue;
        }
        if (c == '!') {
            read_non_homologs(s);
            continue;
        }
        if (c == EOF)
            set_error("Unexpected end of input while reading a set of ambiguous homology");
        // The default name waits for the first character, when it is certain that no name in
        // braces is coming.
        if (ambrdlevel > 0 && curgpsiz == 0 && !group_named) {
            name_default_later_group(s);
            group_named = true;
        }
        read_set_character(s);
        any_char = true;
    }
    (void)any_char;
    s.levels = ambrdlevel + 1;
    // In a fixed order, as many groups as base groups can be placed in just one way: 0 on 0, 1 on
    // 1 and so on.
    if (s.invert != 1)
        for (int l = 1; l < s.levels; ++l)
            if (s.groups[l] >= s.groups[0])
                set_error(
                    "Non-invertible groups of dubious homology with as many uncertain\nas base "
                    "groups of characters have no ambiguity in homology!");
    // check_ambaln_groups collects sets whose state is 1 and walks them by levels, so both must be
    // in place before the call.
    s.state = 1;
    check_ambaln_groups(-1);
}
}  // namespace

ambaln_set_rec* read_ambaln_set_ref(const char* after) {
    int c = peek_nonblank();
    if (std::isdigit(c)) {
        int n = read_int_arg();
        int i = 0;
        for (int r = 0; r < ambalnbassiz; ++r) {
            if (!ambalnbase[r].state) continue;
            if (i++ == n) return &ambalnbase[r];
        }
        error_printf("No alignment set %i", n);
    }
    std::string word;
    c = read_nonblank();
    while (c > ' ' && c != ';' && c != '>' && c != EOF) {
        word += static_cast<char>(c);
        c = gtch();
    }
    ungtch();
    // The sets in effect in character order, then the others in use (realized sets).
    std::vector<ambaln_set_rec*> order;
    for (int ch = 0; ch < nc && ambalnlist; ++ch) {
        ambaln_set_rec* s = ambalnlist[ch];
        if (s && s->state && std::find(order.begin(), order.end(), s) == order.end())
            order.push_back(s);
    }
    for (int r = 0; r < ambalnbassiz; ++r)
        if (ambalnbase[r].state &&
            std::find(order.begin(), order.end(), &ambalnbase[r]) == order.end())
            order.push_back(&ambalnbase[r]);
    // The first set in this order whose name begins with the word is taken, even if a later one
    // matches it in full.
    if (!word.empty())
        for (ambaln_set_rec* s : order)
            if (!nocase_prefix_mismatch(word.c_str(), s->name)) return s;
    if (admit_inner_typos == 1)
        for (ambaln_set_rec* s : order)
            if (typo_match(word.c_str(), s->name, "ambiguous homology set")) return s;
    error_printf("After \"%s\", expected the name of a set of characters of ambiguous\nhomology. "
                 "Name \"%s\" does not correspond to any defined set.",
                 after, word.c_str());
}

// Accepts h as a homolog of c when it is the base character at the same position in some base
// group. With base groups (0 1) and (2 3) and a later group (4 5), character 5 stands at position
// 1 and can refer to 1 or 3, while base character 0 can refer to itself alone.
void check_homolog_ref(int h, int c) {
    ambaln_set_rec* s = ambaln_set_of(c);
    if (!s)
        error_printf("Character %s has no ambiguous homology.\nAmbiguous homologies must be "
                     "defined *before*\nreferencing potential homologizations.",
                     link_char_name(c));
    // Where c stands in its set: its level and position.
    int level = -1, position = -1;
    for (int l = 0; l < s->levels && level < 0; ++l)
        for (int i = 0; i < s->groups[l] * s->group_size; ++i)
            if (s->members[l][i] == c) {
                level = l;
                position = i % s->group_size;
                break;
            }
    if (level == 0) {
        if (h != c) error_exit("For primary characters, only possible homologation is itself");
        return;
    }
    for (int b = 0; b < s->groups[0]; ++b)
        if (s->members[0][b * s->group_size + position] == h) return;
    char first[300];
    std::snprintf(first, sizeof first, "%s", link_char_name(c));
    error_printf("Character %s is not a possible homolog\nof character %s. There is no point in\n"
                 "defining rules that can never be fulfilled.",
                 first, link_char_name(h));
}

void mark_ambaln_parts_inapplicable() {
    if (!allow_ambaln)
        error_exit("Ambiguous homologies have not been allowed,\nenable with \"xlinks=32+;\" "
                   "prior to reading data");
    while (peek_nonblank() != ';') {
        if (peek_nonblank() == EOF) break;
        read_ambaln_set_ref("=*")->parts_inapp = 1;
    }
}

// Rebuilds ambalnlist from the records: a set with all its characters active is entered, one that
// is inactive or realized is left out, and a mixture is refused.
void check_ambaln_activity() {
    if (!ambalnlist) return;
    for (int c = 0; c < nc; ++c) ambalnlist[c] = nullptr;
    for (int r = 0; r < ambalnbassiz; ++r) {
        ambaln_set_rec& s = ambalnbase[r];
        if (!s.state) continue;
        s.state = 2;
        // Realizing a set can leave its later characters partly active, so it must be passed over
        // before the all-or-none test.
        if (s.realized) continue;
        int active = 0, total = 0;
        for (int l = 0; l < s.levels; ++l)
            for (int i = 0; i < s.groups[l] * s.group_size; ++i) {
                ++total;
                if (charcodes[s.members[l][i]].active) ++active;
            }
        if (active == 0) continue;
        if (active != total)
            error_exit("Characters in a set of ambiguous homology must be\nall active or all "
                       "inactive --cannot mix!");
        for (int l = 0; l < s.levels; ++l)
            for (int i = 0; i < s.groups[l] * s.group_size; ++i) ambalnlist[s.members[l][i]] = &s;
    }
}

ambaln_set_rec& check_ambaln_set(int n) {
    int i = 0;
    for (int r = 0; r < ambalnbassiz; ++r) {
        if (!ambalnbase[r].state) continue;
        if (i++ == n) return ambalnbase[r];
    }
    error_printf("No set %i of ambiguous homology", n);
}

// Takes the passing marks of earlier walks off the sets in use. A free record must stay at 0, or
// it would be taken for a set.
void ambaln_clear_written_marks() {
    for (int r = 0; r < ambalnbassiz; ++r)
        if (ambalnbase[r].state) ambalnbase[r].state = 1;
}

void refresh_ambaln_marks() {
    if (!antiambaln) return;
    for (int c = 0; c < nc; ++c)
        antiambaln[3 * c] = -1, antiambaln[3 * c + 1] = 0, antiambaln[3 * c + 2] = 0;
    for (int r = 0; r < ambalnbassiz; ++r) {
        ambaln_set_rec& s = ambalnbase[r];
        // Characters of a realized set keep the -1 written above, so ambaln_later_level answers
        // false for them.
        if (!s.state || s.realized) continue;
        for (int l = 0; l < s.levels; ++l)
            for (int i = 0; i < s.groups[l] * s.group_size; ++i) {
                int c = s.members[l][i];
                antiambaln[3 * c] = r;
                antiambaln[3 * c + 1] = l;
                antiambaln[3 * c + 2] = i / s.group_size;
            }
    }
}

// Checks sets and lays out their status tables: for curambpt when complex is negative, otherwise
// for the sets met among the members of that complex. The tables live in vectors shared by all
// calls, so the pointers in ambalnstat and charalnstat hold until the next call refills them.
void check_ambaln_groups(int complex) {
    std::vector<int32_t> members;
    if (complex < 0) {
        ambaln_set_rec& s = *curambpt;
        for (int l = 0; l < s.levels; ++l)
            for (int i = 0; i < s.groups[l] * s.group_size; ++i) members.push_back(s.members[l][i]);
    } else {
        const xnuc_rec& x = xnuc[complex];
        members.assign(x.member_list, x.member_list + x.num_members);
    }
    ambaln_clear_written_marks();
    std::vector<ambaln_set_rec*> sets;
    for (int c : members) {
        ambaln_set_rec* s = complex < 0 ? curambpt : ambalnlist[c];
        if (s && s->state == 1) {
            s->state = 2;
            sets.push_back(s);
            nuc_has_ambaln = 1;
        }
    }
    ambaln_clear_written_marks();
    status_storage.assign(sets.size(), ambaln_status_rec{0, -1, 0});
    char_status_storage.assign(static_cast<size_t>(nc), char_aln_status_rec{});
    ambalnstat = status_storage.data();
    charalnstat = char_status_storage.data();
    isagoodinapp.assign(static_cast<size_t>(nc), 0);
    count_storage.clear();
    candidate_storage.clear();
    candidate_rows.clear();
    thisnuclis.clear();
    inthisnuc = 0;
    for (size_t k = 0; k < sets.size(); ++k) {
        ambaln_set_rec& s = *sets[k];
        for (int l = 0; l < s.levels; ++l)
            for (int i = 0; i < s.groups[l] * s.group_size; ++i) {
                const int c = s.members[l][i];
                // Every character of the set is listed, whether or not it is a member of the
                // complex.
                thisnuclis.push_back(c);
                ++inthisnuc;
                char_aln_status_rec& st = charalnstat[c];
                st.set_status = &ambalnstat[k];
                st.level = static_cast<uint8_t>(l);
                st.group = static_cast<uint8_t>(i / s.group_size);
                st.position = static_cast<uint8_t>(i % s.group_size);
                if (l) continue;
                const int b = i / s.group_size, p = i % s.group_size;
                // A base group must stay allowed for at least one later group. With three base
                // groups and a single later group that rules out group 2, the characters of group
                // 2 have no homolog and the set is refused.
                bool possible = false;
                for (int ll = 1; ll < s.levels; ++ll)
                    for (int g = 0; g < s.groups[ll]; ++g)
                        if ((ambaln_allowed(s, ll, g) >> b) & 1u) possible = true;
                if (!possible) {
                    const char* gname = ambaln_group_name(s, 0, b);
                    char text[400];
                    std::snprintf(text, sizeof text,
                                  "In group %s (group %i of level 0), char. %i (%s)\ndoes not have "
                                  "any possible homologs. Please\nre-define ambiguities so that "
                                  "every base character\n(i.e. in level 0) has some possible "
                                  "homolog.",
                                  gname, b, c,
                                  charnames && charnames[c] ? charnames[c] : "unnamed");
                    if (complex < 0 && curambpt) free_set(*curambpt);
                    curambpt = nullptr;
                    error_exit(text);
                }
                count_storage.emplace_back(static_cast<size_t>(s.levels), 0);
                candidate_rows.emplace_back(static_cast<size_t>(s.levels), nullptr);
                for (int ll = 1; ll < s.levels; ++ll) {
                    // Counts and candidates take in all groups of the level, even those whose mask
                    // rules out this base group. The slot of level 0 stays empty.
                    count_storage.back()[static_cast<size_t>(ll)] =
                        static_cast<uint8_t>(s.groups[ll]);
                    candidate_storage.emplace_back();
                    for (int g = 0; g < s.groups[ll]; ++g)
                        candidate_storage.back().push_back(s.members[ll][g * s.group_size + p]);
                }
                // Growth of count_storage moves the inner vectors but not their buffers, so this
                // pointer holds.
                st.candidate_counts = count_storage.back().data();
                st.alignment = -1;
            }
        // The first character of each base group carries a mark, 2 for the first group and 1 for
        // the others.
        for (int b = 0; b < s.groups[0]; ++b)
            charalnstat[s.members[0][b * s.group_size]].first_mark = b == 0 ? 2 : 1;
        // The candidate rows point into storage that no longer grows for this set.
        (void)k;
    }
    // Candidates: rebuilt as pointers now that the storage stays put.
    size_t row = 0, cand = 0;
    for (ambaln_set_rec* sp : sets) {
        ambaln_set_rec& s = *sp;
        for (int i = 0; i < s.groups[0] * s.group_size; ++i) {
            char_aln_status_rec& st = charalnstat[s.members[0][i]];
            // row and cand step through the storage in the order it was filled, by set, base
            // character and level, so a change to the order of either pass must be made in both.
            auto& rows = candidate_rows[row++];
            for (int ll = 1; ll < s.levels; ++ll)
                rows[static_cast<size_t>(ll)] = candidate_storage[cand++].data();
            st.candidates = rows.data();
        }
    }
    if (complex < 0 || !ignore_invariant_chars) return;
    for (ambaln_set_rec* sp : sets) {
        ambaln_set_rec& s = *sp;
        for (int b = 0; b < s.groups[0]; ++b)
            for (int p = 0; p < s.group_size; ++p) {
                const int x = s.members[0][b * s.group_size + p];
                // The union takes in the characters at position p of all base groups and of the
                // later groups allowed on b. Masks 1 and 1 join to 1, a single state, and the
                // character is marked invariant; 1 and 2 join to 3, two states, and it is not.
                uint32_t states = charcodes[x].states_present;
                for (int l = 0; l < s.levels; ++l)
                    for (int g = 0; g < s.groups[l]; ++g)
                        if (l == 0 || ((ambaln_allowed(s, l, g) >> b) & 1u))
                            states |= charcodes[s.members[l][g * s.group_size + p]].states_present;
                charalnstat[x].invariant = __builtin_popcount(states) <= 1;
            }
    }
}

}  // namespace zem
