// The listing of links in words ("vlinks" with no option or a complex number): a summary of
// the complexes and every definition of their characters, with conditions indented by their
// parentheses. Reads the link tables; changes nothing.
#include "data/costs.h"
#include "data/data.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "links/ambaln.h"
#include "links/links.h"
#include <cctype>
#include <string>

namespace zem {

namespace {

// Writes nothing when no character names are loaded, when c is out of range or when c itself has
// no name, so callers can print the number and then call this unconditionally.
void print_name_of(int c) {
    if (charnames && c >= 0 && c < nc && charnames[c]) print_strings(charnames[c]);
}

void print_states(int c, uint32_t set) {
    // Bit s of the set stands for state s. The scan ends at 8 * celldim states and never passes
    // 32, since shifting a 32-bit set by 32 or more is undefined.
    for (int s = 0; s < 8 * celldim && s < 32; ++s)
        if ((set >> s) & 1u) print_link_state_narrow(c, s);
}

// One term of a condition text: what precedes it and what it is.
struct cond_term {
    char connector = 0;         // '&', '|' or 0 for the first
    // Added to the nesting depth before the term is printed, opens raising it and closes lowering
    // it, so the term itself is indented at its new depth.
    int opens = 0, closes = 0;  // parentheses between the connector and the term
    // Kept apart from closes because it must lower the depth only once the term has been printed.
    int closes_after = 0;       // parentheses after the term, up to the next connector
    int first = 0;              // number of the term
    // Holds one character per entry of others, at the same index; the two-character "@!" is
    // therefore stored as '#'.
    std::string ops;            // "=" / "!" of a chain, "@" or "@!" of a homology pair
    std::vector<int> others;    // further numbers of a chain or pair
};

// Cuts a condition text into its terms in one pass from left to right. The numbers gathered are
// positions in the definition's list of characters, not character numbers; the callers look them
// up in ld.sons or ld.sup. Characters that are neither digits, connectors nor parentheses are
// skipped without a message.
std::vector<cond_term> split_condition(const char* text) {
    std::vector<cond_term> terms;
    cond_term cur;
    const char* p = text;
    while (*p) {
        char c = *p;
        if (c == '&' || c == '|') {
            // The connector starts a new term, so parentheses that follow it are counted for the
            // term to its right: in "0&(1|2)" the opening one goes to term 1.
            cur = cond_term{};
            cur.connector = c;
            ++p;
        } else if (c == '(') {
            ++cur.opens;
            ++p;
        } else if (c == ')') {
            // After a finished term cur is empty, so a parenthesis met now, before any connector
            // or opening one, belongs to the term just stored. In "(0|1)&2" it becomes
            // closes_after of term 1.
            if (!terms.empty() && cur.connector == 0 && cur.opens == 0)
                ++terms.back().closes_after;
            else
                ++cur.closes;
            ++p;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            int n = 0;
            while (std::isdigit(static_cast<unsigned char>(*p))) n = n * 10 + (*p++ - '0');
            cur.first = n;
            // A chain is read as one term however long it is: "0=1!2" gives first 0, ops "=!" and
            // others 1 and 2.
            while (*p == '=' || *p == '!' || *p == '@') {
                if (*p == '@') {
                    cur.ops.push_back(*p++);
                    // Merging the two characters keeps ops and others in step, and keeps a negated
                    // homology pair distinct from the '!' of a chain of differences.
                    if (*p == '!') cur.ops.back() = '#', ++p;
                } else {
                    cur.ops.push_back(*p++);
                }
                int m = 0;
                while (std::isdigit(static_cast<unsigned char>(*p))) m = m * 10 + (*p++ - '0');
                cur.others.push_back(m);
            }
            terms.push_back(cur);
            cur = cond_term{};
        } else {
            ++p;
        }
    }
    return terms;
}

// Prints the numbers of a chain after its first operator, whose words the caller has already
// written; hence nothing precedes entry 0. An '=' further on only adds a comma, while '!' needs
// its own words, with son choosing the verb form that suits "must" in the subordinate block.
void print_chain_rest(const cond_term& t, const int32_t* chars, bool son) {
    for (size_t k = 0; k < t.others.size(); ++k) {
        if (k > 0)
            print_strings(t.ops[k] == '=' ? ", " : son ? "but differ from " : "but differs from ");
        print_formatted("%i ", chars[t.others[k]]);
        print_name_of(chars[t.others[k]]);
    }
}

// Prints the subordinate side of a definition, one term per line, with d as the current
// parenthesis depth and two blanks per level. For "(0|1)&2" terms 0 and 1 and the OR between them
// stand at 4 blanks, then the AND and term 2 at 2 blanks.
void print_subordinate_block(const link_def_rec& ld) {
    std::vector<cond_term> terms = split_condition(ld.son_cond);
    int d = 0;
    for (size_t k = 0; k < terms.size(); ++k) {
        const cond_term& t = terms[k];
        if (k > 0) {
            print_newline();
            // The connector is indented before the term's own parentheses are counted, which lines
            // it up with the expression it joins and not with the inside of the next group.
            out_blanks(2 * (d + 1));
            print_strings(t.connector == '|' ? "OR \n" : "AND \n");
        }
        d += t.opens - t.closes;
        int c = ld.sons[t.first];
        if (t.ops.empty()) {
            if (k == 0 && d != 0) print_strings("AND\n");
            out_blanks(2 * (d + 1));
            print_formatted("Char. %i ", c);
            print_name_of(c);
            print_strings(" must have \n    ");
            out_blanks(2 * (d + 1));
            print_states(c, link_set_get(ld.son_sets[t.first]));
        } else if (t.ops[0] == '=' || t.ops[0] == '!') {
            out_blanks(2 * (d + 1));
            print_formatted("Char. %i ", c);
            print_name_of(c);
            print_strings(t.ops[0] == '=' ? "must equal " : "must differ from ");
            print_chain_rest(t, ld.sons, true);
        } else {
            out_blanks(2 * (d + 1));
            print_formatted("Char. %i ", c);
            print_name_of(c);
            print_strings(t.ops[0] == '#' ? "musn't be a homolog of " : "must be a homolog of ");
            print_formatted("%i ", ld.sons[t.others[0]]);
            print_name_of(ld.sons[t.others[0]]);
        }
        // Lowering the depth last lets the next connector be printed at the outer level.
        d -= t.closes_after;
    }
}

// Prints the "when" side of a definition, with the same depth bookkeeping as the subordinate block
// but on ld.sup and with four blanks per level. A definition without such characters is
// unconditional and gets no text here.
void print_condition_part(const link_def_rec& ld) {
    if (ld.n_sup <= 0) return;
    std::vector<cond_term> terms = split_condition(ld.cond);
    int d = 0;
    for (size_t k = 0; k < terms.size(); ++k) {
        const cond_term& t = terms[k];
        bool when_blanks = false;
        if (k == 0) {
            if (t.ops.empty()) {
                out_blanks(6 + 4 * (d + 1));
                print_strings("when \n");
            } else {
                print_strings("      when \n      ");
                // The string just printed already ends with the six blanks of the new line, so the
                // chain or pair branch must not add them again for this first term.
                when_blanks = true;
            }
        } else {
            print_newline();
            out_blanks(6 + 4 * (d + 1));
            print_strings(t.connector == '|' ? "OR \n" : "AND \n");
        }
        d += t.opens - t.closes;
        int c = ld.sup[t.first];
        const int indent = 4 * (d + 1);
        if (t.ops.empty()) {
            out_blanks(6 + indent);
            print_formatted("ch. %i", c);
            if (charnames && charnames[c]) print_formatted(" %s", charnames[c]);
            uint32_t set = link_set_get(ld.sup_sets[t.first]);
            // The bits of change_mask follow positions in ld.sup, so one condition can mix terms
            // about a change with terms about a state. For a change, sup_from_sets gives the state
            // left and sup_sets the state reached.
            if ((ld.kind & 4) && ((ld.change_mask >> t.first) & 1u)) {
                print_strings(" has changes\n         ");
                out_blanks(indent);
                uint32_t from = link_set_get(ld.sup_from_sets[t.first]);
                // An empty set means inapplicable, on either side of the change and also in the
                // plain state test below.
                if (from)
                    print_states(c, from);
                else
                    print_strings("inapplicable");
                print_strings(" > ");
                if (set)
                    print_states(c, set);
                else
                    print_strings("inapplicable");
            } else if (set) {
                print_strings(" has \n         ");
                out_blanks(indent);
                print_states(c, set);
            } else {
                print_strings(" is\n         ");
                out_blanks(indent);
                print_strings("inapplicable");
            }
        } else {
            if (!when_blanks) out_blanks(6);
            out_blanks(indent);
            print_formatted("ch. %i ", c);
            print_name_of(c);
            if (t.ops[0] == '=' || t.ops[0] == '!') {
                print_strings(t.ops[0] == '=' ? "equals " : "differs from ");
                print_chain_rest(t, ld.sup, false);
            } else {
                print_strings(t.ops[0] == '#' ? "is not a homolog of " : "is a homolog of ");
                print_formatted("%i ", ld.sup[t.others[0]]);
                print_name_of(ld.sup[t.others[0]]);
            }
        }
        d -= t.closes_after;
    }
}

void print_serial_set(int c, const link_def_rec& ld) {
    print_formatted("Chars. %i ", c);
    print_name_of(c);
    // Starts at 1 because c has been printed in the place of entry 0. With three entries the
    // result reads as c, then a comma and the second, then "and" and the third.
    for (int h = 1; h < ld.n_sup; ++h) {
        print_strings(h == ld.n_sup - 1 ? "and " : ", ");
        print_formatted("%i ", ld.sup[h]);
        print_name_of(ld.sup[h]);
    }
    print_newline();
    print_strings("    ", "joint parallel changes ");
    // The sign of penalty carries the meaning: a positive value is the number of steps beyond
    // which changes are merged, zero merges without a limit, and a negative one merges when
    // possible. Below -1 its size is also shown, so -3 prints "(last limit 3)".
    if (ld.penalty > 0) print_formatted("beyond %i steps ", ld.penalty);
    print_strings("merged");
    if (ld.penalty < 0) {
        print_strings(" when possible");
        if (ld.penalty < -1) print_formatted(" (last limit %i)", -ld.penalty);
    }
    // In a serial definition mode is a set of states, unlike in the cost definitions below, where
    // it is a group of flags.
    if (ld.mode) {
        print_strings(" - streaks for state(s) ");
        print_states(c, ld.mode);
    }
}

// The order of the tests decides how the fields are read. Serial sets come first, as they use
// penalty and mode in their own way; then definitions with a subordinate block; then those on c
// alone, which are a change cost if kind is set, a restriction if allowed is not empty, and
// otherwise inapplicability.
void print_definition(int c, const link_def_rec& ld) {
    if (ld.kind & LINK_SERIAL) {
        print_serial_set(c, ld);
        return;
    }
    if (ld.n_sons > 0) {
        print_subordinate_block(ld);
        print_newline();
        print_condition_part(ld);
        return;
    }
    print_formatted("Char. %i ", c);
    print_name_of(c);
    print_newline();
    if (ld.kind) {
        print_strings("  changes ");
        // With mode 0, from_set and to_set are sets of states, where empty means inapplicable.
        // With any other mode they hold character numbers, and bits 2 and 4 of mode negate the
        // homology on the "from" and the "to" side.
        if (ld.mode == 0) {
            if (ld.from_set)
                print_states(c, ld.from_set);
            else
                print_strings("inapplicable ");
            print_strings(" -> ");
            if (ld.to_set)
                print_states(c, ld.to_set);
            else
                print_strings("inapplicable ");
            print_formatted(" costs %+i\n", ld.penalty);
        } else {
            // link_char_name() writes into one buffer: the first name is copied out first.
            const std::string from_name = link_char_name(static_cast<int>(ld.from_set));
            print_strings(ld.mode & 2 ? "from non-homolog of " : "from homolog of ",
                          from_name.c_str(), "\n", "  ",
                          ld.mode & 4 ? "to non-homolog of " : "to homolog of ",
                          link_char_name(static_cast<int>(ld.to_set)), "\n");
            print_formatted("  costs %+i\n", ld.penalty);
        }
    } else if (ld.allowed) {
        // A penalty of zero makes the restriction absolute; any other value is the cost of having
        // a state outside the allowed set.
        if (ld.penalty)
            print_formatted("  Penalized (cost=%i) if not having state(s):\n ", ld.penalty);
        else
            print_strings("  Can only have state(s):\n ");
        for (int s = 0; s < 8 * celldim && s < 32; ++s)
            if ((ld.allowed >> s) & 1u) {
                print_strings("    ");
                print_link_state_narrow(c, s);
            }
        print_newline();
    } else {
        print_strings("  is inapplicable");
        if (ld.start_exclusion) {
            print_strings(" (and can't start as");
            if (!(charnames && statenames && statenames[c])) print_strings(" ");
            print_states(c, ld.start_exclusion);
            print_strings(")");
        }
        print_strings("...\n");
    }
    print_condition_part(ld);
}

void print_blanks(int n) {
    for (int i = 0; i < n; ++i) print_strings(" ");
}

// One set of ambiguous homology: its levels, groups, members (marked as shown), costs of
// groups other than 1, forbidden homologs and costs between parts of later levels.
void print_ambaln_set(ambaln_set_rec& s, std::vector<uint8_t>& shown) {
    print_formatted("   Groups of %i chars., in %i levels", s.group_size, s.levels);
    print_formatted(", %s ", s.name);
    bool invertible_matters = false;
    // Inversion is reported only when some level after the first has more than one group.
    for (int l = 1; l < s.levels; ++l)
        if (s.groups[l] > 1) invertible_matters = true;
    if (invertible_matters) {
        if (s.invert == 1) {
            print_strings("(invertible");
        } else {
            print_strings("(non-invertible");
            if (s.invert == 2) print_strings(", adjacent");
        }
        print_strings(s.parts_inapp ? ", all-inapplicable) " : ")");
    } else if (s.parts_inapp) {
        print_strings("(all-inapplicable) ");
    }
    print_newline();
    const int G0 = s.groups[0];
    for (int l = 0; l < s.levels; ++l) {
        print_formatted("      Level %i\n", l);
        for (int g = 0; g < s.groups[l]; ++g) {
            print_formatted("         Group %i: %-20s ", g, ambaln_group_name(s, l, g));
            for (int p = 0; p < s.group_size; ++p) {
                // The members of a level lie in one flat array, group after group: with groups of
                // 3, position 1 of group 2 is entry 7.
                const int m = s.members[l][g * s.group_size + p];
                print_strings(" ");
                print_link_char_label(m);
                print_strings("  ");
                // Lets list_complex_sets pass over the other members of this set when its scan
                // reaches them.
                shown[m] = 1;
            }
            if (l == 0) {
                // First-level groups have a single cost, in column 0, whereas groups of later
                // levels have one for each first-level group. Values of -1 and 1 are left out in
                // both cases.
                const int v = ambaln_group_cost(s, 0, g, 0);
                if (v != -1 && v != 1) print_formatted(" - into/out = %i", v);
                print_newline();
                continue;
            }
            print_newline();
            bool other = false;
            // A first pass only finds out whether there is an exception to report, so that the
            // heading is not printed above an empty list.
            for (int b = 0; b < G0; ++b) {
                const int v = ambaln_group_cost(s, l, g, b);
                if (v != -1 && v != 1) other = true;
            }
            if (other) {
                print_blanks(41);
                print_strings("Into/out of group is unity, except:\n");
                print_blanks(41);
                bool sep = false;
                for (int b = 0; b < G0; ++b) {
                    const int v = ambaln_group_cost(s, l, g, b);
                    if (v == -1 || v == 1) continue;
                    if (sep) print_strings(", ");
                    sep = true;
                    print_formatted("%i=%s", v, ambaln_group_name(s, 0, b));
                }
                print_newline();
            }
            // Bit b stands for group b of the first level, and a clear bit forbids that homology.
            // With all bits set there is nothing to report.
            const uint32_t mask = ambaln_allowed(s, l, g);
            if (mask != ~0u) {
                print_blanks(41);
                print_strings("Cannot be homolog(s) of group ");
                bool sep = false;
                for (int b = 0; b < G0; ++b) {
                    if ((mask >> b) & 1u) continue;
                    if (sep) print_strings(", ");
                    sep = true;
                    print_strings(ambaln_group_name(s, 0, b));
                }
                print_newline();
            }
        }
    }
    // These costs are between parts of levels 1 and up, so a set with a single level has none.
    if (!allow_ustranscosts || !s.part_costs || s.levels < 2) return;
    bool header = false;
    for (int l1 = 1; l1 < s.levels; ++l1)
        for (int g1 = 0; g1 < s.groups[l1]; ++g1)
            for (int l2 = 1; l2 < s.levels; ++l2)
                for (int g2 = 0; g2 < s.groups[l2]; ++g2) {
                    // The loops visit ordered pairs, so the costs of A > B and B > A are looked up
                    // and printed separately. Negative entries are skipped, and the heading waits
                    // for the first entry that is printed.
                    const int v = *ambaln_part_cost(s, l1, g1, l2, g2);
                    if (v < 0) continue;
                    if (!header) {
                        print_blanks(6);
                        print_strings(
                            "User-defined transformation costs between second-level parts:\n");
                    }
                    header = true;
                    print_blanks(9);
                    print_formatted("%s > %s: %i\n", ambaln_group_name(s, l1, g1),
                                    ambaln_group_name(s, l2, g2), v);
                }
}

// The sets of ambiguous homology that complex k holds; whether one was printed.
bool list_complex_sets(int k, int& closing) {
    if (!allow_ambaln || !ambalnbase || !ambalnlist) return false;
    std::vector<uint8_t> shown(nc, 0);
    // State 2 marks a set as printed. The mark lives in the shared set record, not in this
    // function, so it has to be cleared before each scan for an earlier listing not to hide sets
    // from this one.
    ambaln_clear_written_marks();
    bool printed = false;
    for (int c = 0; c < nc; ++c) {
        if (isinnuc[c] != k || !ambalnlist[c] || shown[c] || ambalnlist[c]->state == 2) continue;
        ambaln_set_rec& s = *ambalnlist[c];
        s.state = 2;
        if (!printed) print_strings(", groups of ambiguous (=dynamic) homology:\n\n");
        printed = true;
        print_ambaln_set(s, shown);
        closing = 1;
    }
    return printed;
}

// Lists the sets of ambiguous homology first and then the link definitions, character by
// character. closing reports to list_links_summary what was found: 0 for nothing, 1 for sets or
// definitions, 2 for user-defined costs; a definition listed later sets it back to 1.
void list_one_complex(int k, int& closing) {
    print_formatted("\nComplex %i (%i characters)", k, xnuc[k].num_members);
    const bool sets = list_complex_sets(k, closing);
    bool first = true;
    for (int c = 0; c < nc; ++c) {
        if (isinnuc[c] != k || charcodes[c].continuous || charcodes[c].type == 16) continue;
        if (numuscosdefs[c]) closing = 2;
        if (!LinkList[c].count) continue;
        // The heading is held back until a character with definitions turns up. Without sets it
        // continues the line that names the complex; after sets it needs a line of its own.
        if (first) print_strings(sets ? "\nConditions for interactions:\n" : ", conditions:\n");
        first = false;
        print_newline();
        for (int d = 0; d < LinkList[c].count; ++d) {
            print_definition(c, LinkList[c].defs[d]);
            print_newline();
        }
        closing = 1;
    }
}

}  // namespace

void print_complex_summary(int with_top) {
    print_newline();
    print_strings("Summary: \n");
    if (inappnucs == 1)
        print_strings("  One Complex");
    else
        print_formatted("  %i Complexes", inappnucs);
    print_strings(" of linked/inapplicable characters");
    print_newline();
    for (int k = 0; k < inappnucs; ++k) {
        if (with_top)
            print_formatted("    Complex %i (top %i): ", k, xnuc[k].primary_char);
        else
            print_formatted("    Complex %i: ", k);
        // Membership is stored per character, so the whole list is scanned for each complex and
        // the members come out in ascending order.
        for (int c = 0; c < nc; ++c)
            if (isinnuc[c] == k) print_formatted("%i, ", c);
        print_newline();
    }
    print_newline();
}

// Without a number it prints the summary and then every complex; with one, only that complex and
// no summary. Both cases share the loop over first to end - 1, so complex 2 gives the range 2 to
// 3.
void list_links_summary() {
    int first = 0, end = inappnucs;
    bool summary = true;
    // Testing for a digit means an argument with a minus sign is not read here, which is why only
    // the upper bound is checked.
    if (std::isdigit(peek_nonblank())) {
        int n = read_int_arg();
        if (n >= inappnucs) {
            // Handled apart because the message below would otherwise give the range as 0 to -1.
            if (!inappnucs) error_exit("No character complexes are defined or in effect\n");
            error_printf("Only %i complexes (0-%i) have been defined\n", inappnucs, inappnucs - 1);
        }
        first = n;
        end = n + 1;
        summary = false;
    }
    if (summary) {
        if (!inappnucs) {
            print_strings("No character links are in effect\n");
            return;
        }
        print_complex_summary(true);
    }
    int closing = 0;
    for (int k = first; k < end; ++k) list_one_complex(k, closing);
    if (closing == 0) print_strings("No character links are in effect\n");
    if (closing == 2)
        print_strings("   all the costs for the complex are user-defined\n   (you can view costs "
                      "with \"vlink*;\" or \"vlink=;\")\n");
}

}  // namespace zem
