// User costs of combinations of linked characters ("xlinks :") and serial homologs
// ("xlinks *"): their readers, and the listing of user costs as command text that reads back.
#include "data/data.h"
#include "data/matrix_reader.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "links/links.h"
#include <bit>
#include <cstring>
#include <vector>

namespace zem {

namespace {

// Turns one side of a change into the byte kept in a cost entry: a special code for "-" or "?",
// otherwise the number of the state. The caller must have read the character already, since c
// decides how the state is read.
uint8_t read_cost_state(int c) {
    int p = peek_nonblank();
    if (p == '-') {
        gtch();
        return UCOST_INAPP;
    }
    if (p == '?') {
        gtch();
        return UCOST_ANY;
    }
    uint32_t set = read_link_state_name(c);
    // A symbol can stand for several states, while an entry has room for one number. So the mask
    // must have exactly one bit, and its position is the state: mask 8 gives 3.
    if (std::popcount(set) != 1)
        error_exit("For specific costs, must specify single states for each member of the "
                   "complex!");
    return static_cast<uint8_t>(std::countr_zero(set));
}

// 1 when the name, printed whole, is read back as this item by the prefix match of names.
bool name_reads_back(const char* name, char* const* all, int count, int self) {
    if (!name || !name[0] || std::strlen(name) > 10 || !can_read_links_as_names) return false;
    // These symbols, and blanks, would end the word early or be taken as link syntax when the
    // listing is read again.
    for (const char* p = name; *p; ++p)
        if (*p <= 32 || std::strchr("!&()/:;<=>[]{|}?~-", *p)) return false;
    // read_link_char takes a leading digit as the start of a character number, so such a name
    // could not be reached.
    if (name[0] >= '0' && name[0] <= '9') return false;
    if (std::strlen(name) == 1) return false;  // a single letter may be read as a symbol
    // A name that begins another item's name matches both on reading and stops with an ambiguity
    // error: with "leg" and "Legs" present, "leg" is printed as a number. Equal names fail in the
    // same way.
    for (int j = 0; j < count; ++j)
        if (j != self && all[j] && !nocase_prefix_mismatch(name, all[j])) return false;
    return true;
}

void print_cost_char(int c) {
    if (charnames && name_reads_back(charnames[c], charnames, nc, c))
        print_formatted(" %-10s", charnames[c]);
    else
        print_formatted(" %-10i", c);
}

// Reverses read_cost_state. The state number is the fallback whenever the name is missing or would
// not read back.
void print_cost_state(int c, uint8_t code) {
    if (code == UCOST_ANY) {
        print_strings("?");
        return;
    }
    if (code == UCOST_INAPP) {
        print_strings(" - ");
        return;
    }
    char** names = statenames ? statenames[c] : nullptr;
    int count = static_cast<int>(charcodes[c].num_states);
    if (charnames && names && code < count && name_reads_back(names[code], names, count, code))
        print_formatted(" %s ", names[code]);
    else
        print_formatted("%i", code);
}

}  // namespace

// Reads statements such as "3 0 > 1 4 1 > 2 = 5": a change for each character of the combination,
// then its cost. Statements follow one another until ";", which is left unread. A ";" at the very
// start asks for the listing instead.
void read_complex_user_costs() {
    check_link_name_chars(1);
    if (peek_nonblank() == ';') {
        list_complex_user_costs();
        return;
    }
    if (!LinkList)
        error_exit("You cannot define links (you need to enable links before reading data)");
    for (;;) {
        int c = read_link_char();
        // The record is filled in place in the slot just past the last counted one, so there must
        // be room before anything is written.
        if (numuscosdefs[c] >= xlinks_allowed)
            error_printf("Current settings allow up to %i individual costs per character\nTo "
                         "allow more, use the \"xlinks=\" command before reading dataset",
                         xlinks_allowed);
        // The first character named owns the record, and the other characters appear only in its
        // entries.
        user_cost_rec& rec = nucusercosts[c][numuscosdefs[c]];
        rec.n_entries = 0;
        rec.cost = -1;
        rec.cost_kind = 0;
        rec.applies = 0;
        int ch = c;
        for (;;) {
            uint8_t a = read_cost_state(ch);
            int sep = read_nonblank();
            if (sep != '>' && sep != '<') error_exit("Expected symbol \">\" (or \"<\") for costs");
            uint8_t b = read_cost_state(ch);
            user_cost_entry& e = rec.entries[rec.n_entries++];
            e.ch = ch;
            // Entries are kept in the forward direction: "1 < 0" is stored as from 0 to 1, so the
            // listing needs no "<".
            e.from = sep == '>' ? a : b;
            e.to = sep == '>' ? b : a;
            int next = peek_nonblank();
            if (next == '=') {
                gtch();
                break;
            }
            if (next == ';')
                error_exit("Syntax error: cannot finish a cost statement without specifying "
                           "costs");
            // Tested after "=", so a combination of exactly max_nucusercosts characters is still
            // accepted.
            if (rec.n_entries >= max_nucusercosts)
                error_printf("Individual costs can be defined for complexes with up to %i "
                             "characters",
                             max_nucusercosts);
            ch = read_link_char();
            for (int k = 0; k < rec.n_entries; ++k)
                if (rec.entries[k].ch == ch)
                    error_exit("Cannot include a character twice in a user cost!");
        }
        // Refused only when no member changes: "3 0 > 0 4 1 > 1" fails, but "3 0 > 0 4 1 > 2"
        // passes. "?" on both sides does not count as identical, since it names no particular
        // state.
        bool same = true;
        for (int k = 0; k < rec.n_entries; ++k)
            if (rec.entries[k].from != rec.entries[k].to || rec.entries[k].from == UCOST_ANY)
                same = false;
        if (same) error_exit("You cannot define a cost for two identical sets of states!");
        // The sign goes to cost_kind and the number stays non-negative, so "+5" and "5" share the
        // cost 5 but differ in kind.
        int s = peek_nonblank();
        if (s == '+' || s == '-') {
            gtch();
            rec.cost_kind = s == '+' ? 1 : -1;
        }
        int v = read_int_arg();
        if (v < 0) error_exit("Expected cost for set of transformations");
        check_link_cost(v);
        rec.cost = v;
        // Counting the record comes last, so a statement that fails on the way is never listed or
        // counted.
        ++numuscosdefs[c];
        if (peek_nonblank() == ';') return;
    }
}

// Prints each record as a separate "xlinks :" statement closed by ";", in the order of owners and
// then of definition. Without links or cost counts it prints nothing.
void list_complex_user_costs() {
    if (!LinkList || !numuscosdefs) return;
    for (int c = 0; c < nc; ++c) {
        for (int r = 0; r < numuscosdefs[c]; ++r) {
            const user_cost_rec& rec = nucusercosts[c][r];
            print_strings("xlinks : \n");
            for (int k = 0; k < rec.n_entries; ++k) {
                const user_cost_entry& e = rec.entries[k];
                print_strings("    ");
                print_cost_char(e.ch);
                print_cost_state(e.ch, e.from);
                print_strings(" > ");
                print_cost_state(e.ch, e.to);
                print_newline();
            }
            print_strings("     = ");
            if (rec.cost_kind > 0) print_strings("+");
            if (rec.cost_kind < 0) print_strings("-");
            print_formatted("%i ; \n", rec.cost);
        }
    }
}

// Reads an optional "(states)", two or more characters, and an optional "/ steps", then stores
// them as one LINK_SERIAL definition under the first character.
void read_serial_homologs() {
    uint32_t streak = 0;
    if (peek_nonblank() == '(') {
        gtch();
        // States here are single symbols looked up one by one, so "(01)" means states 0 and 1,
        // unlike the numbers in link definitions.
        for (int ch = read_nonblank(); ch != ')'; ch = read_nonblank()) {
            if (ch == ';') error_exit("Unrecognized state: ;");
            uint32_t m = tmpmask[static_cast<unsigned char>(ch)];
            if (!m) error_printf("Unrecognized state: %c", ch);
            streak |= m;
        }
    }
    check_link_name_chars(0);
    int c = read_link_char();
    if (!LinkList || !LinkList[c].defs)
        error_exit("You cannot define links (you need to enable links before reading data)");
    if (LinkList[c].count >= xlinks_allowed)
        error_printf("You cannot describe more than %i conditions for a superordinate\ncharacter "
                     "(change with \"xlinks=N\", prior to reading data)",
                     xlinks_allowed);
    // The owner is the first member of the list, so it counts towards the limit: with 5 allowed,
    // four more characters can follow.
    std::vector<int> homologs{c};
    for (int p = peek_nonblank(); p != '/' && p != ';'; p = peek_nonblank()) {
        if (static_cast<int>(homologs.size()) >= xlinks_allowed)
            error_printf("You cannot link more than %i serial homologs\n(change with "
                         "\"xlinks=N\", prior to reading data)",
                         xlinks_allowed);
        homologs.push_back(read_link_char());
    }
    if (homologs.size() < 2) error_exit("No linked character(s) specified!");
    for (size_t a = 0; a < homologs.size(); ++a)
        for (size_t b = a + 1; b < homologs.size(); ++b)
            if (homologs[a] == homologs[b]) error_exit("Cannot repeat serial homologs");
    // Stays -1 when no "/" is given, which keeps that case apart from an explicit 0.
    int v = -1;
    if (peek_nonblank() == '/') {
        gtch();
        v = read_int_arg();
        if (v < 0) error_exit("Give number of joint steps beyond which cost is reduced");
        check_link_cost(v);
        if (static_cast<uint32_t>(v) <= charcodes[c].weight)
            warn_user("For parsimony, reducing steps to joint changes in serial homologs\nstarting "
                      "from low numbers of steps is allowed only to test its effect! \nThis is "
                      "not advised, as it can produce implicit violations\nof the triangle "
                      "inequality in the individual characters,\neven for only two serial "
                      "homologs.");
    }
    // The slot is touched only after all checks have passed, and count is raised after the fields
    // are set.
    link_entry_rec& e = LinkList[c];
    link_def_rec& ld = e.defs[e.count];
    ld.kind = LINK_SERIAL;
    ld.mode = streak;
    ld.start_exclusion = ld.from_set = ld.to_set = ld.change_mask = 0;
    // sup holds the whole list, owner included at index 0, and penalty holds the number of steps
    // rather than a signed penalty.
    ld.n_sup = static_cast<int32_t>(homologs.size());
    for (size_t k = 0; k < homologs.size(); ++k) ld.sup[k] = homologs[k];
    ld.penalty = v;
    ld.allowed = 0xFFFFFFFFu;
    ld.n_sons = 0;
    ld.cond[0] = ld.son_cond[0] = 0;
    ld.check_memo = 0;
    ++e.count;
    e.saved_count = static_cast<uint8_t>(e.count);
    have_xlinks = 1;
}

}  // namespace zem
