// The listing of links in words ("vlinks" with no option or a complex number): a summary of
// the complexes and every definition of their characters, with conditions indented by their
// parentheses. Reads the link tables; changes nothing.
#include "data/data.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "links/links.h"
#include <cctype>
#include <string>

namespace zem {

namespace {

void print_name_of(int c) {
    if (charnames && c >= 0 && c < nc && charnames[c]) print_strings(charnames[c]);
}

void print_states(int c, uint32_t set) {
    for (int s = 0; s < 8 * celldim && s < 32; ++s)
        if ((set >> s) & 1u) print_link_state_narrow(c, s);
}

// One term of a condition text: what precedes it and what it is.
struct cond_term {
    char connector = 0;         // '&', '|' or 0 for the first
    int opens = 0, closes = 0;  // parentheses between the connector and the term
    int closes_after = 0;       // parentheses after the term, up to the next connector
    int first = 0;              // number of the term
    std::string ops;            // "=" / "!" of a chain, "@" or "@!" of a homology pair
    std::vector<int> others;    // further numbers of a chain or pair
};

std::vector<cond_term> split_condition(const char* text) {
    std::vector<cond_term> terms;
    cond_term cur;
    const char* p = text;
    while (*p) {
        char c = *p;
        if (c == '&' || c == '|') {
            cur = cond_term{};
            cur.connector = c;
            ++p;
        } else if (c == '(') {
            ++cur.opens;
            ++p;
        } else if (c == ')') {
            if (!terms.empty() && cur.connector == 0 && cur.opens == 0)
                ++terms.back().closes_after;
            else
                ++cur.closes;
            ++p;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            int n = 0;
            while (std::isdigit(static_cast<unsigned char>(*p))) n = n * 10 + (*p++ - '0');
            cur.first = n;
            while (*p == '=' || *p == '!' || *p == '@') {
                if (*p == '@') {
                    cur.ops.push_back(*p++);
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

void print_chain_rest(const cond_term& t, const int32_t* chars, bool son) {
    for (size_t k = 0; k < t.others.size(); ++k) {
        if (k > 0)
            print_strings(t.ops[k] == '=' ? ", " : son ? "but differ from " : "but differs from ");
        print_formatted("%i ", chars[t.others[k]]);
        print_name_of(chars[t.others[k]]);
    }
}

void print_subordinate_block(const link_def_rec& ld) {
    std::vector<cond_term> terms = split_condition(ld.son_cond);
    int d = 0;
    for (size_t k = 0; k < terms.size(); ++k) {
        const cond_term& t = terms[k];
        if (k > 0) {
            print_newline();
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
        d -= t.closes_after;
    }
}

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
            if ((ld.kind & 4) && ((ld.change_mask >> t.first) & 1u)) {
                print_strings(" has changes\n         ");
                out_blanks(indent);
                uint32_t from = link_set_get(ld.sup_from_sets[t.first]);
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
    for (int h = 1; h < ld.n_sup; ++h) {
        print_strings(h == ld.n_sup - 1 ? "and " : ", ");
        print_formatted("%i ", ld.sup[h]);
        print_name_of(ld.sup[h]);
    }
    print_newline();
    print_strings("    ", "joint parallel changes ");
    if (ld.penalty > 0) print_formatted("beyond %i steps ", ld.penalty);
    print_strings("merged");
    if (ld.penalty < 0) {
        print_strings(" when possible");
        if (ld.penalty < -1) print_formatted(" (last limit %i)", -ld.penalty);
    }
    if (ld.mode) {
        print_strings(" - streaks for state(s) ");
        print_states(c, ld.mode);
    }
}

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

void list_one_complex(int k, int& closing) {
    print_formatted("\nComplex %i (%i characters)", k, xnuc[k].num_members);
    bool first = true;
    for (int c = 0; c < nc; ++c) {
        if (isinnuc[c] != k || charcodes[c].continuous || charcodes[c].type == 16) continue;
        if (numuscosdefs[c]) closing = 2;
        if (!LinkList[c].count) continue;
        if (first) print_strings(", conditions:\n");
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
        for (int c = 0; c < nc; ++c)
            if (isinnuc[c] == k) print_formatted("%i, ", c);
        print_newline();
    }
    print_newline();
}

void list_links_summary() {
    int first = 0, end = inappnucs;
    bool summary = true;
    if (std::isdigit(peek_nonblank())) {
        int n = read_int_arg();
        if (n >= inappnucs) {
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
