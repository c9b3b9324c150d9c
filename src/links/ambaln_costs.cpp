// User costs between the parts of a set of ambiguous homology ("cost >>"): reading them and
// writing them back as command text.
#include "data/costs.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "links/ambaln.h"
#include "links/links.h"
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

namespace {

// Reads costs between named parts of one set into the cost table of that set, and prints such
// tables as commands of the same form. Both directions first bring the links up to date and then
// pick sets through sets_in_effect, so only sets attached to characters are reached. The reader
// stops with an error on unusable input, whereas the writer stays silent when there is nothing to
// write.
const char* const no_sets_message =
    "Cannot read transformation costs between parts \nof ambiguous homology unless you have read "
    "data AND\ndefined groups of characters of ambiguous homology!";

// The sets in effect in character order, each once.
std::vector<ambaln_set_rec*> sets_in_effect() {
    check_ambaln_activity();
    // Marks left by an earlier walk would make a set look already listed, so they are cleared
    // before as well as after.
    ambaln_clear_written_marks();
    std::vector<ambaln_set_rec*> sets;
    for (int c = 0; c < nc; ++c) {
        ambaln_set_rec* s = ambalnlist[c];
        if (!s || s->state != 1) continue;
        // Several characters share one record; the mark makes the later ones fail the state test,
        // so the set is listed at its first character.
        s->state = 2;
        sets.push_back(s);
    }
    ambaln_clear_written_marks();
    return sets;
}

// A part by its exact name, level by level and group by group; false when none has it.
bool find_part(ambaln_set_rec& s, const char* name, int* level, int* group) {
    // The comparison is case-sensitive and the first match wins when names repeat. Without a
    // match, level and group keep their values.
    for (int l = 0; l < s.levels; ++l)
        for (int g = 0; g < s.groups[l]; ++g)
            if (!std::strcmp(ambaln_group_name(s, l, g), name)) {
                *level = l;
                *group = g;
                return true;
            }
    return false;
}

// Looks up the word now in cmdname, so it must be called before the next read_word replaces that
// word.
void read_part(ambaln_set_rec& s, int* level, int* group) {
    if (!find_part(s, cmdname, level, group))
        error_printf("There is no part called \"%s\" in group %s", cmdname, s.name);
    if (*level == 0)
        error_printf("The part called \"%s\" in group %s is at first level\nRemember that costs "
                     "cannot be defined for base parts!",
                     cmdname, s.name);
}

}  // namespace

// cost >> SET part part cost ... ;
void read_ambaln_costs() {
    if (!datatag) error_exit(no_sets_message);
    // have_ambaln is consulted only after the rebuild, so that it reflects the current links.
    links_rebuild();
    if (!have_ambaln) error_exit(no_sets_message);
    if (!allow_ustranscosts)
        error_exit("User-costs for transformations between parts have not been enabled!\nYou can "
                   "enable them prior to reading the data, with \"costs>>;\"");
    std::vector<ambaln_set_rec*> sets = sets_in_effect();
    // With no word after the command, nothing is changed and no error is raised.
    if (!read_word()) return;
    ambaln_set_rec* set = nullptr;
    for (ambaln_set_rec* s : sets)
        if (!set && !std::strcmp(s->name, cmdname)) set = s;
    if (!set) error_exit("Must give name of a group of characters with ambiguous homology");
    print_formatted("Reading user-transformation costs between parts of %s\n", set->name);
    while (read_word()) {
        int l1 = 0, g1 = 0, l2 = 0, g2 = 0;
        read_part(*set, &l1, &g1);
        if (!read_word()) error_exit("Expected a name of a part");
        read_part(*set, &l2, &g2);
        // Two different parts of the same level are accepted; only an identical level and group is
        // refused.
        if (l1 == l2 && g1 == g2) error_exit("Cannot define cost of transformation to itself!");
        // Requiring a digit catches a missing cost, and also a minus sign, before the number is
        // read.
        if (!std::isdigit(peek_nonblank())) error_exit("Cost expected after name of two parts");
        int v = read_int_arg();
        // The value is checked before it is stored. Entries are stored one by one as they are
        // read, not gathered until the list ends.
        check_link_cost(v);
        *ambaln_part_cost(*set, l1, g1, l2, g2) = v;
    }
}

void write_ambaln_costs() {
    links_rebuild();
    if (!have_ambaln || !allow_ustranscosts) return;
    for (ambaln_set_rec* sp : sets_in_effect()) {
        ambaln_set_rec& s = *sp;
        // Lines are collected first so that the heading is printed only for a set that has at
        // least one entry.
        std::vector<std::string> text;
        // Group names take 32 bytes each with their terminator, so two names, an int and the
        // separators stay below 90 characters.
        char line[200];
        for (int l1 = 0; l1 < s.levels; ++l1)
            for (int g1 = 0; g1 < s.groups[l1]; ++g1)
                for (int l2 = 0; l2 < s.levels; ++l2)
                    for (int g2 = 0; g2 < s.groups[l2]; ++g2) {
                        int v = *ambaln_part_cost(s, l1, g1, l2, g2);
                        // Negative entries and the cost 1 give no line, while 0 does: of the
                        // values -1, 0, 1 and 3, only 0 and 3 are written.
                        if (v < 0 || v == 1) continue;
                        std::snprintf(line, sizeof line, "   %s %s %i\n",
                                      ambaln_group_name(s, l1, g1), ambaln_group_name(s, l2, g2),
                                      v);
                        text.emplace_back(line);
                    }
        if (text.empty()) continue;
        print_formatted("cost >> %s \n", s.name);
        // The text goes through "%s" because a part name containing a percent sign would otherwise
        // be taken as a format.
        for (const std::string& t : text) print_formatted("%s", t.c_str());
        print_strings(";\n");
    }
}

}  // namespace zem
