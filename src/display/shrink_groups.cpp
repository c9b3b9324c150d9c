// Shrunk groups: the command "tshrink", which names groups of taxa that drawings show as one
// terminal, switches them on and off, lists them as a command, and saves trees in
// parenthetical form with the groups written as names. The drawings do the marking.
#include "data/data.h"
#include "display/display.h"
#include "display/shrink_groups.h"
#include "display/text_tree.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/bits.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "trees/tree_repr.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include <cctype>
#include <cstdio>
#include <cstring>

namespace zem {

// Takes the slot from a number, from "+" (the running counter nexshrink) or from a group name. All
// three move nexshrink, so the form used here decides which slot a later "+" gets.
int select_shrink_group() {
    int c = peek_nonblank();
    if (std::isdigit(c)) {
        int n = read_int_arg();
        if (n < 0 || n >= nt)
            error_printf("Shrink error: must specify a number between %i and %i", 0, nt);
        // The counter stays on the slot just named, so after "5" a "+" also returns 5 and only
        // then moves to 6.
        nexshrink = n;
        return n;
    }
    if (c == '+') {
        read_nonblank();
        // After "/" or "!" the counter starts again from slot 0.
        int slot = nexshrink >= 0 && nexshrink < nt ? nexshrink : 0;
        // The counter wraps at the last slot: with nt = 10, "+" at slot 9 returns 9 and leaves
        // nexshrink at 0.
        nexshrink = slot + 1 < nt ? slot + 1 : 0;
        return slot;
    }
    read_word();
    // Undefined slots are skipped, and the lowest slot whose name matches wins.
    for (int s = 0; s < nt; ++s)
        if (tshrink[s].defined && !match_option(cmdname, tshrink[s].name)) {
            nexshrink = s;
            return s;
        }
    error_printf("Shrink error: no group of taxa named %s", cmdname);
}

// Writes the defined groups in the form cmd_tshrink reads back: one "=slot name taxa" line each,
// closed by ";".
void print_shrink_settings() {
    print_strings("tshrink\n");
    for (int s = 0; s < nt; ++s) {
        const shrink_group_rec& g = tshrink[s];
        if (!g.defined) continue;
        print_strings("=", int_to_str(s), " ", g.name, " ");
        // Membership is one bit per taxon in 32-bit words: taxon 37 is bit 5 of word 1.
        for (int t = 0; t < nt; ++t)
            if ((g.taxa[t / 32] >> (t % 32)) & 1u) print_taxon_name(t);
        print_newline();
    }
    print_strings(";");
    print_newline();
}

// Builds the descendant lists and terminal counts of this tree before the marking.
// print_shrunk_tree walks the same lists, so it must follow this call for the same tree.
int mark_shrunk_nodes(const int32_t* tree) {
    anc_to_lefsis(tree);
    terminals_below(tree, taxnum);
    return draw::mark_shrunk_groups(tree);
}

// Recursive walk along lef and sis, where a negative entry ends a list. A marked node is written
// as its group name and not entered, so its taxa do not appear. Only descendants are tested, so
// the starting node is always written out in parentheses.
void print_shrunk_tree(int node) {
    print_strings("(");
    for (int c = lef[node]; c >= 0; c = sis[c]) {
        if (c < nt)
            print_taxon_name(c);
        else if (shrinkthenod && shrinkthenod[c] >= 0)
            print_strings(" ", tshrink[shrinkthenod[c]].name, " ");
        else
            print_shrunk_tree(c);
    }
    print_strings(")");
}

void save_shrunk_trees() {
    char* mark = ram_low_mark();
    uint8_t* marks = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(trees_in_mem) + 1);
    // With no list given, all trees are saved.
    if (!parse_scope_list(marks, 0, trees_in_mem, "tree", nullptr))
        for (int i = 0; i < trees_in_mem; ++i) marks[i] = SCOPE_LISTED;
    print_strings("tread\n'trees with shrunken clades'");
    print_newline();
    for (int i = 0; i < trees_in_mem; ++i) {
        if (marks[i] != SCOPE_LISTED) continue;
        report_progress(i, trees_in_mem, "Saving");
        // Marks and descendant lists are rebuilt for each tree, as they describe one tree at a
        // time.
        mark_shrunk_nodes(mem_tree[i]);
        print_shrunk_tree(nt);
        print_newline();
    }
    clear_progress_line();
    print_strings(";");
    print_newline();
    ram_release_low(mark);
}

namespace {

// Both flags are tested because "[" can set on for a slot that holds no group.
void count_shrinks_on() {
    have_some_shrinks = 0;
    for (int s = 0; s < nt; ++s) have_some_shrinks += tshrink[s].defined && tshrink[s].on;
}

// "=N name taxa", repeated: each slot gets the group, defined and on.
void define_shrink_groups() {
    char* mark = ram_low_mark();
    uint8_t* marks = ram_low_array<uint8_t>(static_cast<uint64_t>(nt));
    while (peek_nonblank() == '=') {
        read_nonblank();
        int slot = select_shrink_group();
        int length = read_word();
        if (length >= Namesize) error_exit("Shrink error: name too long");
        // Copied out of the shared cmdname before the taxon list is read, so the name does not
        // depend on what that parsing leaves in the buffer.
        std::string name = cmdname;
        // The marks are reused for each "=", so the previous group's taxa must be cleared first.
        std::memset(marks, 0, static_cast<size_t>(nt));
        parse_scope_list(marks, 0, nt, "taxon", taxname);
        shrink_group_rec& g = tshrink[slot];
        // Rounded up to whole words: 33 taxa need 2. All are zeroed, since a redefined slot still
        // holds its old members.
        int words = (nt + 31) / 32, size = 0;
        for (int w = 0; w < words; ++w) g.taxa[w] = 0;
        for (int t = 0; t < nt; ++t)
            if (marks[t] == SCOPE_LISTED) {
                g.taxa[t / 32] |= 1u << (t % 32);
                ++size;
            }
        std::snprintf(g.name, static_cast<size_t>(Namesize), "%s", name.c_str());
        g.size = size;
        g.on = 1;
        g.defined = 1;
    }
    ram_release_low(mark);
}

// "[" on, "]" off, "-" undefined: for the groups listed, or, with none, the list of the
// groups on ("[") or off ("]").
void switch_shrink_groups(int option) {
    if (peek_nonblank() == ';') {
        if (option == '-') return;
        std::snprintf(aprinbuf, sizeof aprinbuf, "tshrink %c ", option);
        print_strings(aprinbuf);
        for (int s = 0; s < nt; ++s)
            if (tshrink[s].defined && tshrink[s].on == (option == '['))
                print_strings(tshrink[s].name, " ");
        print_strings(";");
        print_newline();
        return;
    }
    for (int c = peek_nonblank(); c != ';' && c != EOF; c = peek_nonblank()) {
        int from;
        if (c == '.') {
            read_nonblank();
            from = 0;
        } else {
            from = select_shrink_group();
        }
        int to = from;
        if (gtch() == '.') {
            int d = gtch();
            ungtch();
            // "3.7" covers slots 3 to 7, while "3." with no digit after it runs to the last slot.
            // The digit was put back, so the whole number is read here.
            to = std::isdigit(d) ? read_int_arg() : nt - 1;
        } else {
            ungtch();
        }
        // An upper bound beyond the last slot is cut off at nt, and a descending range such as
        // "7.3" changes nothing.
        for (int s = from; s <= to && s < nt; ++s) {
            if (option == '[') tshrink[s].on = 1;
            if (option == ']') tshrink[s].on = 0;
            if (option == '-') {
                tshrink[s].defined = 0;
                tshrink[s].on = 0;
            }
        }
    }
}

}  // namespace

// tshrink [!|+|;|*L|/|=N name L ...|[L|]L|-L] ;
void cmd_tshrink() {
    // "!" and "+" are handled before data are required, so they can be given ahead of a dataset;
    // the other forms need data and the allocated group table.
    int c = peek_nonblank();
    if (c == '!' || c == '+') {
        read_nonblank();
        if (c == '!') {
            allow_shrinkings = 0;
            have_some_shrinks = 0;
            nexshrink = -1;
        } else if (allow_shrinkings == 0) {
            // Only 0 becomes 2; a value already set is kept. The group operations below demand 1,
            // so "+" alone does not enable them.
            allow_shrinkings = 2;
        }
        print_strings(c == '!' ? "Not a" : "A", "llowing shrinking of tree-groups");
        print_newline();
        if (datatag) print_strings("N.B. this will only save memory when reading a new dataset!\n");
        return;
    }
    require_data("shrinking trees");
    if (allow_shrinkings != 1 || !tshrink) error_exit("No memory was allocated for shrinking trees!");
    if (c == ';') {
        print_shrink_settings();
        return;
    }
    if (c == '*') {
        read_nonblank();
        save_shrunk_trees();
        return;
    }
    // Clearing does not end the command: the next character is read again, so "/ =0 name taxa"
    // empties the table and defines a group in one go.
    if (c == '/') {
        read_nonblank();
        for (int s = 0; s < nt; ++s) tshrink[s].defined = tshrink[s].on = 0;
        have_some_shrinks = 0;
        // With -1 the next "+" starts from slot 0.
        nexshrink = -1;
        c = peek_nonblank();
    }
    if (c == '=') {
        define_shrink_groups();
    } else if (c == '[' || c == ']' || c == '-') {
        read_nonblank();
        switch_shrink_groups(c);
    } else {
        return;
    }
    // Defining and switching change only the flags of single slots, so the total is recounted once
    // after either.
    count_shrinks_on();
}

}  // namespace zem
