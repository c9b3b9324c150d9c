// "hambaln": the maximum number of levels of sets of ambiguous homology, and one alignment of
// a set realized in the matrix ("=") or undone ("-"). Undoing puts back, verbatim, every cell,
// weight and activity that the realization changed.
#include "data/data.h"
#include "data/minmax.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "links/ambaln.h"
#include "links/links.h"
#include "macro/expr_args.h"
#include "macro/named/numeric_helpers.h"
#include "macro/macro.h"
#include "macro/macro_state.h"
#include "macro/macro_store.h"
#include <cctype>
#include <cstdio>
#include <map>
#include <vector>

namespace zem {

namespace {

// What a realization changed: the cells (in the order written, first value kept) and the
// weight and activity of every character of the set.
struct saved_cell {
    // The value is the cell as it stood before the write, so putting it back needs no knowledge of
    // the alignment.
    int t, c;
    uint32_t value;
};
struct saved_realization {
    std::vector<saved_cell> cells;
    std::vector<int> chars;
    std::vector<uint32_t> weights;
    std::vector<uint8_t> active;
};
// Keyed by the record's address, so the entries must go before the records do; alloc_ambaln_tables
// sees to it by calling ambaln_forget_realizations first.
std::map<const ambaln_set_rec*, saved_realization> saved;

// Makes an empty entry for a set not seen before; undoing such a set changes no cell, weight or
// activity.
saved_realization& saved_of(const ambaln_set_rec& s) { return saved[&s]; }

bool realized_unscored(uint32_t cell) { return (cell & INAPPSET) == INAPPSET; }

int realized_member(const ambaln_set_rec& s, int level, int group, int p) {
    return s.members[level][group * s.group_size + p];
}

// Called once the cells, weights and activities have their final values, because the step counts
// depend on them.
void refresh_after_change() {
    ram_unlock(&opttag);
    ram_unlock(&schtag);
    ccodetag = 0;
    calc_minmax_steps();
}

const char* variable_name() {
    return usvarname && usvarname[liststart] ? usvarname[liststart] : int_to_str(liststart);
}

// The checks of one alignment: false when the set is to be skipped.
bool alignment_fits(ambaln_set_rec& s) {
    const int G0 = s.groups[0];
    // In a non-invertible set a later base group may not carry a smaller group number: 0, -1, 1
    // passes, while 1, -1, 0 gets the set skipped.
    if (s.invert != 1)
        for (int l = 1; l < s.levels; ++l)
            for (int b = 0; b < G0; ++b)
                for (int b2 = b + 1; b2 < G0; ++b2) {
                    int m = s.realized_match[l][b], m2 = s.realized_match[l][b2];
                    if (m >= 0 && m2 >= 0 && m2 < m) return false;
                }
    for (int l = 1; l < s.levels; ++l) {
        int count = 0;
        for (int b = 0; b < G0; ++b) {
            int m = s.realized_match[l][b];
            if (m >= G0)
                error_printf("Sorry, alignment is badly formed in \"%s\".\nAll values must be "
                             "0-%i (or negative for no match)",
                             variable_name(), G0 - 1);
            if (m >= 0) ++count;
        }
        // The count and the once-each test work together. With 3 base groups and 2 groups at the
        // level, 1, -1, 0 passes both; 0, 0, -1 has the right count but uses group 0 twice; 0, 2,
        // -1 also counts 2, yet leaves group 1 out.
        if (count != s.groups[l])
            error_printf("Too many or too few matches specified in \"%s\" for level %i (need %i "
                         "groups)",
                         variable_name(), l, s.groups[l]);
        for (int g = 0; g < s.groups[l]; ++g) {
            int times = 0;
            for (int b = 0; b < G0; ++b)
                if (s.realized_match[l][b] == g) ++times;
            if (times != 1)
                error_printf("Every group of every level should be specified once\n(and only "
                             "once) in variable \"%s\"",
                             variable_name());
        }
    }
    // A match ruled out by the set's definition is not treated as an input error: the set is
    // skipped and the command goes on.
    for (int l = 1; l < s.levels; ++l)
        for (int b = 0; b < G0; ++b) {
            int g = s.realized_match[l][b];
            if (g >= 0 && !((ambaln_allowed(s, l, g) >> b) & 1u)) return false;
        }
    return true;
}

// The level count sizes the tables that make_storage builds and enters their index arithmetic, so
// it has to stay fixed once data are read. Without a digit n becomes -1 and is refused like the
// low values; 2 to 64 are accepted.
void options_levels() {
    gtch();
    if (datatag)
        error_exit("Maximum number of levels for possible homologies\ncan be changed only before "
                   "reading dataset...");
    int n = std::isdigit(peek_nonblank()) ? read_int_arg() : -1;
    if (n <= 1) error_exit("Expected maximum level for possible homologies, 2-n");
    if (n > 64) error_exit("Cannot set more than 64 levels of possible homologies");
    ambaln_max_levels = n;
    print_formatted("Setting maximum levels of possible homologies to %i\n", n);
}

void unrealize_listed() {
    gtch();
    ram_unlock(&opttag);
    ram_unlock(&schtag);
    for (int c = peek_nonblank(); c != ';' && c != EOF; c = peek_nonblank()) {
        std::vector<ambaln_set_rec*> sets;
        // A digit or a point starts a range of set numbers, anything else a name. Undoing a
        // realization frees no record, so the numbers keep their meaning through the rest of the
        // command.
        if (std::isdigit(c) || c == '.') {
            read_scope_range(0, ambaln_base_count() - 1, "alignment set");
            for (int i = scopis[0]; i <= scopis[1]; ++i) sets.push_back(&check_ambaln_set(i));
        } else {
            sets.push_back(read_ambaln_set_ref("="));
        }
        for (ambaln_set_rec* s : sets) {
            if (!s->realized) continue;
            print_formatted("Un-realizing homology of \"%s\"\n", s->name);
            unrealize_ambaln_set(*s);
        }
    }
}

// Reads pairs of a set and a macro variable, with a row of the variable per level and a column per
// base group. State 2 marks the sets this command has already handled, which is why the marks are
// cleared first.
void realize_listed() {
    gtch();
    if (!domacros) error_exit("To run \"hambaln >\", macros must be ON");
    ram_unlock(&opttag);
    ram_unlock(&schtag);
    ambaln_clear_written_marks();
    for (int c = peek_nonblank(); c != ';' && c != EOF; c = peek_nonblank()) {
        ambaln_set_rec& s = *read_ambaln_set_ref("=");
        if (s.state == 2) {
            char text[400];
            std::snprintf(text, sizeof text,
                          "An alignment for set \"%s\" was realized already; this realization\n"
                          "will be lost if you realize the set again (with different matches)",
                          s.name);
            warn_user(text);
        }
        s.state = 2;
        // An earlier realization must be undone before a new one: realize_ambaln_set starts a
        // fresh record and would otherwise save the merged cells as the originals. A set skipped
        // further down is thus left unrealized.
        if (s.realized) unrealize_ambaln_set(s);
        const int cell = read_alignment_variable_name();
        check_two_dim_array(s.levels, s.groups[0],
                            "Command \"hambaln\" can't use specified variable;\nit");
        read_alignment_variable(cell, s.realized_match, s.levels, s.groups[0]);
        if (s.levels >= 2 && !alignment_fits(s)) {
            print_formatted("Skipping set \"%s\" (realization violates constraints)\n", s.name);
            continue;
        }
        print_formatted("Realizing homology for set \"%s\"\n", s.name);
        realize_ambaln_set(s);
    }
}

}  // namespace

// hambaln ^N ;   hambaln - sets ;   hambaln = set variable ... ;
void cmd_hambaln() {
    switch (peek_nonblank()) {
    case '^':
        options_levels();
        return;
    case '-':
        if (!datatag) require_data("un-realizing alignments");
        unrealize_listed();
        return;
    case '=':
        if (!datatag) require_data("realizing alignments");
        realize_listed();
        return;
    default:
        return;
    }
}

// Turns the alignment in realized_match into plain matrix data. Aligned cells are copied to the
// base characters, and the first character of each matched later group becomes a marker: state 1
// (cell 2) in taxa of that level, state 0 (cell 1) in taxa with base data. Every cell change must
// pass through write, or undoing would miss it.
void realize_ambaln_set(ambaln_set_rec& s) {
    saved_realization& keep = saved_of(s);
    keep = saved_realization{};
    for (int l = 0; l < s.levels; ++l)
        for (int i = 0; i < s.groups[l] * s.group_size; ++i) {
            const int c = s.members[l][i];
            keep.chars.push_back(c);
            keep.weights.push_back(charcodes[c].weight);
            keep.active.push_back(charcodes[c].active);
        }
    auto write = [&](int t, int c, uint32_t v) {
        keep.cells.push_back({t, c, cell_at(t, c)});
        set_cell_at(t, c, v);
    };
    const int G0 = s.groups[0];
    // A taxon's level is the lowest one where it has a scored character, or -1 if it has none. It
    // is found for all taxa before the first write, since copying into base characters would make
    // later-level taxa look like base ones.
    std::vector<int> level(static_cast<size_t>(nt), -1);
    for (int t = 0; t < nt; ++t)
        for (int l = 0; l < s.levels && level[static_cast<size_t>(t)] < 0; ++l)
            for (int i = 0; i < s.groups[l] * s.group_size; ++i)
                if (!realized_unscored(cell_at(t, s.members[l][i]))) {
                    level[static_cast<size_t>(t)] = l;
                    break;
                }
    for (int l = 1; l < s.levels; ++l)
        for (int t = 0; t < nt; ++t) {
            if (level[static_cast<size_t>(t)] != l) continue;
            for (int b = 0; b < G0; ++b) {
                const int g = s.realized_match[l][b];
                if (g < 0) continue;
                for (int p = 0; p < s.group_size; ++p)
                    write(t, realized_member(s, 0, b, p), cell_at(t, realized_member(s, l, g, p)));
                // This follows the copy because position 0 of the group is itself one of the
                // sources.
                write(t, realized_member(s, l, g, 0), 2);
            }
        }
    // All later characters are switched off before the markers are switched on below; the base
    // characters keep the activity they had.
    for (int l = 1; l < s.levels; ++l)
        for (int i = 0; i < s.groups[l] * s.group_size; ++i) charcodes[s.members[l][i]].active = 0;
    for (int l = 1; l < s.levels; ++l)
        for (int b = 0; b < G0; ++b) {
            const int g = s.realized_match[l][b];
            if (g < 0) continue;
            char_code_rec& cc = charcodes[realized_member(s, l, g, 0)];
            cc.active = 1;
            if (ambaln_group_cost(s, 0, b, 0) >= 0)
                cc.weight = static_cast<uint32_t>(ambaln_group_cost(s, 0, b, 0));
        }
    // A cost given for this very match replaces the base group's cost set above. With 5 for the
    // base group and 2 for the match the marker weighs 2; with no cost for the match it keeps 5;
    // with neither it keeps its old weight.
    for (int l = 1; l < s.levels; ++l)
        for (int b = 0; b < G0; ++b) {
            const int g = s.realized_match[l][b];
            if (g >= 0 && ambaln_group_cost(s, l, g, b) >= 0)
                charcodes[realized_member(s, l, g, 0)].weight =
                    static_cast<uint32_t>(ambaln_group_cost(s, l, g, b));
        }
    for (int t = 0; t < nt; ++t) {
        if (level[static_cast<size_t>(t)] != 0) continue;
        for (int l = 1; l < s.levels; ++l)
            for (int g = 0; g < s.groups[l]; ++g) write(t, realized_member(s, l, g, 0), 1);
    }
    s.realized = 1;
    refresh_after_change();
}

void ambaln_forget_realizations() { saved.clear(); }

void unrealize_ambaln_set(ambaln_set_rec& s) {
    ambaln_undo_realization(s);
    refresh_after_change();
}

// free_set calls this directly, without the calc_minmax_steps pass that unrealize_ambaln_set adds.
void ambaln_undo_realization(ambaln_set_rec& s) {
    saved_realization& keep = saved_of(s);
    // Running backwards puts the earliest saved value back last, so a cell written more than once
    // would still return to its original.
    for (size_t i = keep.cells.size(); i-- > 0;)
        set_cell_at(keep.cells[i].t, keep.cells[i].c, keep.cells[i].value);
    for (size_t i = 0; i < keep.chars.size(); ++i) {
        charcodes[keep.chars[i]].weight = keep.weights[i];
        charcodes[keep.chars[i]].active = keep.active[i];
    }
    // With the record emptied, a repeated undo has nothing to put back and cannot overwrite later
    // changes.
    keep = saved_realization{};
    s.realized = 0;
    ram_unlock(&opttag);
    ram_unlock(&schtag);
    ccodetag = 0;
}

}  // namespace zem
