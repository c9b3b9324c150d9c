// Links written back as commands ("vlinks *", "vlinks **"): the sets of ambiguous homology
// with their names, costs and non-homolog lists, every definition in the nested or the
// single-level syntax, the serial homologs and the costs between parts, as text that
// "xlinks" and "cost" read back into the same records.
#include "data/costs.h"
#include "data/data.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "links/ambaln.h"
#include "links/links.h"
#include <cctype>
#include <cstring>
#include <string>

namespace zem {

namespace {

// Builds command text in one shared buffer: the writers append to it, and flush_text prints what
// has gathered and empties it. write_links_as_commands is the way in; it settles on nested or
// single-level syntax, then has the sets, the ordinary definitions and the serial homologs written
// in that order. Text reaches the output only at a flush, so a flush must come before anything
// that prints directly.
std::string out;

void put(const char* s) { out += s; }
void putf(const char* fmt, int v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    out += buf;
}

// Sends the text line by line, so that no line of the output path overflows.
void flush_text() {
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        // An unfinished last line ends at its last character, since the substr calls below include
        // the character at end.
        if (end == std::string::npos) end = out.size() - 1;
        // Very long lines (a group of many characters) go in pieces; blanks separate items.
        while (end - start > 1000) {
            // The piece keeps its blank, so an item is split only when no blank lies within reach.
            // A cut is at most start + 1000, which is below end here, so start never passes end
            // and the unsigned difference cannot wrap.
            size_t cut = out.rfind(' ', start + 1000);
            if (cut == std::string::npos || cut <= start) cut = start + 1000;
            print_formatted("%s", out.substr(start, cut - start + 1).c_str());
            start = cut + 1;
        }
        print_formatted("%s", out.substr(start, end - start + 1).c_str());
        start = end + 1;
    }
    out.clear();
}

bool is_link_char(int c) {
    return !charcodes[c].continuous && charcodes[c].type != 16 && LinkList && LinkList[c].defs;
}

bool is_comparison(char c) { return c == '!' || c == '=' || c == '@'; }

// A state list of character c from a bit set.
void put_states(int c, uint32_t set) {
    // Bits run from state 0 upwards, so a set of 5 writes states 0 and 2. The bound of 32 keeps
    // the shift within the width of the set.
    for (int s = 0; s < 8 * celldim && s < 32; ++s)
        if ((set >> s) & 1u) write_link_state(c, s);
}

// 1 when some condition compares characters, 2 when some rule keeps states from a character
// becoming applicable (which only the single-level syntax can say), 0 when neither.
int needs_single_level() {
    // A comparison returns 1 at once because it outranks the other case; 2 is only remembered
    // while the scan goes on, as a later definition may still hold a comparison.
    int need = 0;
    for (int c = 0; c < nc; ++c) {
        if (!is_link_char(c)) continue;
        for (int d = 0; d < LinkList[c].count; ++d) {
            const link_def_rec& ld = LinkList[c].defs[d];
            if (ld.kind & LINK_SERIAL) continue;
            for (const char* t : {ld.cond, ld.son_cond})
                for (const char* p = t; p && *p; ++p)
                    if (is_comparison(*p)) return 1;
            if (!(ld.kind & 3) && ld.n_sons <= 0 && !ld.allowed && ld.start_exclusion) need = 2;
        }
    }
    return need;
}

// Whether a group name reads back inside "{ }": printable, without blanks, quotes, the
// symbols of links or a backslash (default names past 26 groups run into those).
bool name_reads_back(const char* name) {
    if (!name[0]) return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        if (*p <= ' ' || *p >= 127 || std::strchr(";,'\"!&()/:<=>[]{|}\\", *p)) return false;
    return true;
}

// The name of base group b as it reads back: its name, or its number when the name would not
// read back, would read as a number, or an earlier base group's name begins with the same text
// (names are matched by their beginnings).
std::string base_group_ref(ambaln_set_rec& s, int b) {
    const char* name = ambaln_group_name(s, 0, b);
    if (!name_reads_back(name) || std::isdigit(static_cast<unsigned char>(name[0])))
        return std::to_string(b);
    // Only earlier groups matter: with group 0 named "abc" and group 1 named "ab", group 1 is
    // written as 1, while group 0 keeps its name.
    for (int x = 0; x < b; ++x)
        if (!nocase_prefix_mismatch(name, ambaln_group_name(s, 0, x))) return std::to_string(b);
    return name;
}

void write_set(ambaln_set_rec& s) {
    // The arrow depends on invert: 1 gives "==", 2 gives "==>>", and other values give "==>".
    put("xlinks ==");
    if (s.invert != 1) put(">");
    if (s.invert == 2) put(">");
    out += std::string(" (") + s.name + " )\n  ";
    // One bit for each base group, so 3 groups give 7. Shifting by 32 would be undefined, hence
    // the separate case.
    const uint32_t existing = s.groups[0] >= 32 ? ~0u : (1u << s.groups[0]) - 1;
    for (int l = 0; l < s.levels; ++l) {
        if (l) put("\n = \n  ");
        for (int g = 0; g < s.groups[l]; ++g) {
            if (g) put(" / ");
            // A name that would not read back is left out: reading gives the group a default.
            const char* name = ambaln_group_name(s, l, g);
            if (name_reads_back(name)) out += std::string("{") + name + " } ";
            if (l > 0) {
                bool any = false;
                for (int b = 0; b < s.groups[0]; ++b) {
                    int v = ambaln_group_cost(s, l, g, b);
                    // Costs of -1 and 1 are left out, and the bracket opens only at the first cost
                    // that is written. Costs 1, 3 and -1 against three base groups give just "[3:"
                    // with the second group's name and "]".
                    if (v == -1 || v == 1) continue;
                    if (!any) put("[");
                    any = true;
                    putf("%i:", v);
                    out += base_group_ref(s, b) + " ";
                }
                if (any) put("] ");
            } else if (ambaln_group_cost(s, 0, g, 0) != -1) {
                // A base group has a single cost, kept at index 0, so it is written without a
                // group name.
                putf("[%i ] ", ambaln_group_cost(s, 0, g, 0));
            }
            // Members of a level lie in one flat array, group_size to a group: with a size of 3,
            // group 2 starts at index 6.
            for (int p = 0; p < s.group_size; ++p) {
                write_link_char(s.members[l][g * s.group_size + p]);
                put(" ");
            }
            // The mask drops bits beyond the last base group, which the complement would otherwise
            // turn on. With 3 base groups and allowed bits 5, only group 1 is listed after "!".
            const uint32_t banned = ~ambaln_allowed(s, l, g) & existing;
            if (l > 0 && banned) {
                put("! ");
                for (int b = 0; b < s.groups[0]; ++b)
                    if ((banned >> b) & 1u) out += base_group_ref(s, b) + " ";
            }
        }
    }
    put("\n;\n");
    if (s.parts_inapp) out += std::string("xlinks =* ") + s.name + " ;\n";
    if (!allow_ustranscosts || !s.part_costs || s.levels < 2) return;
    // Gathered apart from the main buffer so that the "cost" header appears only when at least one
    // cost was found.
    std::string costs;
    // Both loops start at level 1, leaving out the base groups, and visit each pair in both
    // orders, so the cost from one group to another may differ from the cost back.
    for (int l1 = 1; l1 < s.levels; ++l1)
        for (int g1 = 0; g1 < s.groups[l1]; ++g1)
            for (int l2 = 1; l2 < s.levels; ++l2)
                for (int g2 = 0; g2 < s.groups[l2]; ++g2) {
                    int v = *ambaln_part_cost(s, l1, g1, l2, g2);
                    // A negative value means no cost is recorded for this pair.
                    if (v < 0) continue;
                    costs += std::string("     ") + ambaln_group_name(s, l1, g1) + " " +
                             ambaln_group_name(s, l2, g2) + " " + std::to_string(v) + "\n";
                }
    if (costs.empty()) return;
    out += std::string("cost >> ") + s.name + "\n" + costs + ";\n";
}

void write_sets() {
    if (!allow_ambaln || !ambalnbase) return;
    check_ambaln_activity();
    bool some = false;
    for (int c = 0; c < nc && !some; ++c) some = ambalnlist[c] != nullptr;
    if (!some) return;
    ambaln_clear_written_marks();
    for (int r = 0; r < ambalnbassiz; ++r) {
        ambaln_set_rec& s = ambalnbase[r];
        if (s.state != 1) continue;
        // Marks the record as written. The marks are cleared before the loop, because records in
        // any state but 1 are passed over.
        s.state = 2;
        write_set(s);
    }
}

// The terms of a condition text with the operators met before each.
void write_terms(const char* text, const int32_t* chars, uint8_t* const* sets,
                 uint8_t* const* from_sets, const link_def_rec& ld, bool sons, bool single) {
    // Plain conditions list only states; the others may also hold "from > to" changes, picked out
    // by change_mask.
    const bool plain = !(ld.kind & 4) && ld.mode == 0;
    bool compared = false;
    const char* p = text;
    while (*p) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) {
            if (is_comparison(*p)) compared = true;
            char op[8];
            std::snprintf(op, sizeof op, " %c ", *p);
            put(op);
            ++p;
            continue;
        }
        // The digits are an index into chars and the set arrays, not a character number: with
        // chars 4 and 7, the text "0&1" writes characters 4 and 7.
        int k = 0;
        while (std::isdigit(static_cast<unsigned char>(*p))) k = k * 10 + (*p++ - '0');
        // Covers both sides of a comparison: the left term sees the operator ahead of it, the
        // right one has it in compared. In "0=1&2", terms 0 and 1 get no states and term 2 does,
        // since compared is reset after each term.
        const bool in_comparison = compared || is_comparison(*p);
        write_link_char(chars[k]);
        const uint32_t set = link_set_get(sets[k]);
        if (sons) {
            put(" ");
            if (!compared) put_states(chars[k], set);
        } else if (in_comparison) {
        } else if (!plain && ((ld.change_mask >> k) & 1u)) {
            // Each side shows "-" for an empty set, so that neither side of the ">" is left blank.
            put(" / ");
            uint32_t from = link_set_get(from_sets[k]);
            if (from)
                put_states(chars[k], from);
            else
                put("-");
            put(" > ");
            if (set)
                put_states(chars[k], set);
            else
                put("-");
        } else if (!single) {
            // The nested syntax puts a colon before the states, the single-level one below only a
            // blank; in both, "-" stands for an empty set.
            if (set) {
                put(" :");
                put_states(chars[k], set);
            } else {
                put(" :- ");
            }
        } else {
            if (set) {
                put(" ");
                put_states(chars[k], set);
            } else {
                put(" - ");
            }
        }
        compared = false;
    }
    // A closing parenthesis was already followed by a blank when written as an operator. Testing
    // for empty text first keeps the index from going below zero.
    if (!sons && !plain && (!*text || text[std::strlen(text) - 1] != ')')) put(" ");
}

void write_definition(int c, const link_def_rec& ld, bool single) {
    const bool plain = !(ld.kind & 4) && ld.mode == 0;
    write_terms(ld.cond, ld.sup, ld.sup_sets, ld.sup_from_sets, ld, false, single);
    if (plain) put("\n      ");
    const int kind = static_cast<int>(ld.kind & 3);
    // Without sons, the definition concerns the states of c itself; with sons, the branch after it
    // lists them with their own condition text.
    if (kind == 0 && ld.n_sons <= 0) {
        put("<");
        if (ld.penalty)
            putf("%+i ", ld.penalty);
        else
            put(" ");
        write_link_char(c);
        if (!ld.allowed) {
            put(" -");
            // The excluded states can be said only in the single-level syntax, which is why
            // needs_single_level looks for this same combination.
            if (single && ld.start_exclusion) {
                put("!");
                put(" ");
                put_states(c, ld.start_exclusion);
            } else {
                put(" ");
            }
        } else {
            put(" ");
            put_states(c, ld.allowed);
        }
        put(">\n   ");
    } else if (kind == 0) {
        put(single ? "<" : "{");
        if (ld.penalty) putf("%+i ", ld.penalty);
        // son_sets fills both set parameters because the branch for sons never reads from_sets.
        write_terms(ld.son_cond, ld.sons, ld.son_sets, ld.son_sets, ld, true, single);
        put(single ? " >\n" : " }\n");
    } else {
        // Bit 2 of kind doubles the brackets at both ends, so the closing ones below must test the
        // same flag.
        const bool twice = (ld.kind & 2) != 0;
        if (twice) put("[");
        putf("[%+i ", ld.penalty);
        write_link_char(c);
        put(" ");
        // With a mode, from_set and to_set hold character numbers instead of state bits, and bits
        // 2 and 4 put "!" before the first and second. Mode 6 thus gives "@!" and one character,
        // then "> !" and the other.
        if (ld.mode && allow_ambaln) {
            put("@");
            if (ld.mode & 2) put("!");
            write_link_char(static_cast<int>(ld.from_set));
            put(" > ");
            if (ld.mode & 4) put("!");
            write_link_char(static_cast<int>(ld.to_set));
            put(" ]");
            if (twice) put("]");
        } else {
            if (ld.from_set)
                put_states(c, ld.from_set);
            else
                put("-");
            put(" > ");
            if (ld.to_set)
                put_states(c, ld.to_set);
            else
                put("-");
            put(" ");
            if (twice) put("]");
            put("]\n   ");
        }
    }
}

void write_definitions(bool single) {
    bool any = false;
    for (int c = 0; c < nc; ++c) {
        if (!is_link_char(c)) continue;
        for (int d = 0; d < LinkList[c].count; ++d) {
            const link_def_rec& ld = LinkList[c].defs[d];
            if (ld.kind & LINK_SERIAL) continue;
            // All definitions share one command, opened at the first one that is not serial, so a
            // matrix with only serial links gets no empty command.
            if (!any) put(single ? "xlinks =\n   " : "xlinks\n   ");
            any = true;
            write_definition(c, ld, single);
        }
    }
    if (!any) return;
    put(";");
    // The buffer must go out before print_newline, or the line break would come ahead of the text
    // it should follow.
    flush_text();
    print_newline();
}

void write_serial_homologs() {
    for (int c = 0; c < nc; ++c) {
        if (!is_link_char(c)) continue;
        for (int d = 0; d < LinkList[c].count; ++d) {
            const link_def_rec& ld = LinkList[c].defs[d];
            if (!(ld.kind & LINK_SERIAL)) continue;
            put("xlinks *");
            // For a serial link, mode is a bit set of states, written as symbols with no blanks
            // between them; zero leaves out the parentheses.
            if (ld.mode) {
                put("(");
                for (int s = 0; s < 32; ++s)
                    if ((ld.mode >> s) & 1u) out += link_state_symbol(c, s);
                put(") ");
            }
            for (int h = 0; h < ld.n_sup; ++h) {
                if (h) put(" ");
                write_link_char(ld.sup[h]);
            }
            // Every threshold given is written, so that 0 and 1 do not read back as automatic.
            if (ld.penalty >= 0) putf(" /%i", ld.penalty);
            put(";\n");
        }
    }
}

}  // namespace

void write_link_char(int c) {
    // No blank follows the character, so callers add their own separator, unlike write_link_state,
    // which ends each state with one.
    if (use_charnames && charnames && charnames[c])
        out += charnames[c];
    else
        out += std::to_string(c);
}

void write_link_state(int c, int s) {
    // The state number is checked against num_states before statenames is indexed; a state without
    // a name is written as its number.
    if (use_charnames && charnames && statenames && statenames[c] &&
        s < static_cast<int>(charcodes[c].num_states) && statenames[c][s]) {
        out += statenames[c][s];
        out += " ";
    } else {
        putf("%i ", s);
    }
}

void write_links_as_commands() {
    bool single = false;
    // An extra "*" asks for the single-level syntax outright; it is consumed here, and the
    // definitions are then not examined, so no warning appears.
    if (peek_nonblank() == '*') {
        gtch();
        single = true;
    } else if (int need = needs_single_level(); need == 2) {
        single = true;
    } else if (need == 1) {
        warn_user("When conditions have character-to-character comparisons\n(i.e. \"=\", \"!\", "
                  "or \"@\" options), the links cannot\nbe saved in the default format.\nThe "
                  "\"xlinks=\" format (i.e. \"vlinks**\") will be used instead.");
        single = true;
    }
    // Drops anything left in the buffer by an earlier call that did not reach its last flush.
    out.clear();
    if (nc > 0) {
        write_sets();
        flush_text();
        write_definitions(single);
        write_serial_homologs();
        flush_text();
    }
    write_ambaln_costs();
}

}  // namespace zem
