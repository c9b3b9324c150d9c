// The commands "incltax", "tnodes" and "tplot": tables and drawings of stored trees and the
// drawing settings. The drawings themselves are display/text_tree's; the stored trees are
// only read here, never changed.
#include "display/tree_listings.h"
#include "data/data.h"
#include "display/display_state.h"
#include "display/text_tree.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/tables.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include <cctype>
#include <cstdio>
#include <cstring>

namespace zem {

namespace {

// The trees listed next in the command; all of them when none is given.
uint8_t* read_tree_list(int32_t* given) {
    // Reports which taxa are in stored trees, how many nodes or forks the trees have, and draws
    // them or writes them in parentheses. A command reads its options, gets a zeroed mark per tree
    // from the list parser, and fills in a default when no list was given. The marked trees are
    // mostly visited through a shared loop, where the result of the printing or drawing call
    // decides how far to move on. The forms of tplot that change margins, drawing order or initial
    // zoom store their values in shared settings and return before any tree is needed.
    uint8_t* marks = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(trees_in_mem));
    *given = parse_scope_list(marks, 0, trees_in_mem, "tree", treegroupname);
    return marks;
}

void mark_all(uint8_t* marks, int value) {
    for (int i = 0; i < trees_in_mem; ++i) marks[i] = static_cast<uint8_t>(value);
}

// Listed trees in increasing order, each passed to fn, which returns the step to the next
// one; a step of 0 or less ends the listing.
template <class F> void for_listed_trees(const uint8_t* marks, F fn) {
    // Only the exact value SCOPE_LISTED counts, so other marks are passed over. After a step
    // larger than 1 the search resumes at that index and may still have to skip unlisted trees.
    for (int i = 0; i < trees_in_mem;) {
        if (marks[i] != SCOPE_LISTED) {
            ++i;
            continue;
        }
        int step = fn(i);
        if (step <= 0) break;
        i += step;
    }
}

}  // namespace

// incltax [ [ | ] ] [trees] ;
void cmd_incltax() {
    require_trees();
    int c = peek_nonblank();
    bool excluded = c == ']';
    if (c == '[' || c == ']') read_nonblank();
    int32_t given;
    uint8_t* marks = read_tree_list(&given);
    if (!given) mark_all(marks, SCOPE_LISTED);
    int32_t* values = ram_low_array<int32_t>(static_cast<uint64_t>(nt));
    // The table switch is shared by other commands, so its old value is kept and put back after
    // the listing.
    int was_taxtable = istaxtable;
    istaxtable = 1;
    for_listed_trees(marks, [&](int n) {
        const int32_t* tree = get_tree(n);
        int count = 0;
        for (int t = 0; t < nt; ++t) {
            bool in = tree[t] != 0;
            // The comparison flips the meaning for "]": a taxon with a zero ancestor is not in the
            // tree, so in is false, differs from excluded = true, and is marked. Without "]" the
            // same taxon stays empty.
            values[t] = in != excluded ? TABLE_X : TABLE_EMPTY;
            if (values[t] == TABLE_X) ++count;
        }
        if (!excluded)
            std::snprintf(tabletitle, sizeof tabletitle, "Taxa included in tree %i (%i taxa)", n,
                          count);
        else
            std::snprintf(tabletitle, sizeof tabletitle, "%s from tree %i (%i taxa)",
                          count ? "Taxa excluded" : "No taxa excluded", n, count);
        int step = printable(0, nt, values);
        print_newline();
        return step;
    });
    istaxtable = was_taxtable;
}

// tnodes [*] [/] [trees] ;
void cmd_tnodes() {
    require_trees();
    bool forks = next_is_char('*');
    int32_t given;
    uint8_t* marks = read_tree_list(&given);
    if (!given) {
        // The slash is looked for only when no list was read, and then it selects the last tree
        // alone.
        if (next_is_char('/')) {
            mark_all(marks, 0);
            marks[trees_in_mem - 1] = SCOPE_LISTED;
        } else {
            mark_all(marks, SCOPE_LISTED);
        }
    }
    if (!forks) {
        int32_t* values = ram_low_array<int32_t>(static_cast<uint64_t>(trees_in_mem));
        for (int i = 0; i < trees_in_mem; ++i)
            values[i] = marks[i] == SCOPE_LISTED ? get_tree(i)[nt] - nt - 1 : TABLE_DASH;
        std::snprintf(tabletitle, sizeof tabletitle, "Nodes in trees");
        printable(0, trees_in_mem, values);
        print_newline();
        return;
    }
    // One array serves the whole listing, since children_count refills it for each tree before the
    // table is printed from nt up to the last node.
    int32_t* values = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    for_listed_trees(marks, [&](int n) {
        const int32_t* tree = get_tree(n);
        children_count(tree, values);
        std::snprintf(tabletitle, sizeof tabletitle, "Forks in tree %i", n);
        int step = printable(nt, tree[nt], values);
        print_newline();
        return step;
    });
}

namespace {

// tplot =L T R B ;   (or "<", "/", ">", "\" each before one value)
void read_svg_margins() {
    // The order of these pointers must match the order of the symbols below, because the position
    // of a symbol in its string is used as the index here.
    int32_t* margin[4] = {&SVG_xmargin_left, &SVG_xmargin_top, &SVG_xmargin_right,
                          &SVG_xmargin_bottom};
    int next = 0;
    for (;;) {
        int c = peek_nonblank();
        if (c == ';') break;
        if (std::isdigit(c)) {
            if (next > 3) error_exit("Too many values for margins");
            *margin[next++] = read_int_arg();
            continue;
        }
        const char* symbols = "</>\\";
        // strchr also finds the terminating zero of its string, so a zero character has to be
        // ruled out before the call.
        const char* at = c ? std::strchr(symbols, c) : nullptr;
        if (!at)
            error_exit("Must give numbers (left/top/right/bottom),\nor use symbols <, /, <, and "
                       "\\ for the same.");
        read_nonblank();
        int which = static_cast<int>(at - symbols);
        int value = read_int_arg();
        if (value < 0) error_printf("Symbol \"%c\" must be followed by margin value", c);
        *margin[which] = value;
        // A plain number after a symbol goes to the side that follows: "/ 5 8" sets the top to 5
        // and the right to 8. After the bottom the order starts again at the left.
        next = (which + 1) % 4;
    }
    print_formatted("Margins for SVG files are %i/%i/%i/%i (left,top,right,bottom)\n",
                    SVG_xmargin_left, SVG_xmargin_top, SVG_xmargin_right, SVG_xmargin_bottom);
}

// tplot +|- [+|-] ;
void read_drawing_order(int c) {
    dotruesymtrees = c == '+';
    print_strings(dotruesymtrees ? "Drawing trees symmetrically" : "Drawing trees asymmetrycally",
                  " \n");
    // The second sign is optional; any other character is left unread and the clade order stays as
    // it was.
    int d = peek_nonblank();
    if (d != '+' && d != '-') return;
    read_nonblank();
    heavy_first = d == '+';
    print_strings(heavy_first ? "Drawing second largest clade first"
                              : "Drawing trees with clades increasing in size",
                  " \n");
}

// tplot :label ;   The text runs to the ";", which stays for the command loop.
void read_initial_zoom() {
    char text[64];
    int n = 0;
    int c = read_nonblank();
    while (c != ';' && c > 0) {
        // Text beyond 63 characters is dropped but still read, so that the input ends up at the
        // semicolon in either case.
        if (n < 63) text[n++] = static_cast<char>(c);
        c = gtch();
    }
    ungtch();
    while (n > 0 && std::isspace(static_cast<unsigned char>(text[n - 1]))) --n;
    text[n] = 0;
    // The extra byte copies the terminator, and with an empty text it clears the zoom set before.
    std::memcpy(start_zooming, text, static_cast<size_t>(n) + 1);
    if (!n)
        print_strings("No initial zoom for tree displays\n");
    else
        print_formatted("Defined initial zoom for tree displays: \"%s\"\n", start_zooming);
}

// The listed trees as a block that "tread" reads back.
void write_parenthetical(const uint8_t* marks) {
    // The trees are counted beforehand because the heading states the number and the loop must
    // recognize the last tree, which ends with a semicolon instead of an asterisk.
    int count = 0;
    for (int i = 0; i < trees_in_mem; ++i)
        if (marks[i] == SCOPE_LISTED) ++count;
    print_formatted("Tread 'set of %i trees'", count);
    print_newline();
    int written = 0;
    for (int i = 0; i < trees_in_mem; ++i) {
        if (marks[i] != SCOPE_LISTED) continue;
        // print_group_members receives just a node number, so the tree has to be set here before
        // each call.
        plotted_tree = get_tree(i);
        print_group_members(nt);
        ++written;
        print_strings(written < count ? " *" : " ; ", " \n");
    }
    clear_progress_line();
    print_newline();
}

}  // namespace

// tplot [*] [/] [:label] [trees] ;   tplot +|- [+|-] ;   tplot =L T R B ;
void cmd_tplot() {
    int c = peek_nonblank();
    if (c == '=') {
        read_nonblank();
        read_svg_margins();
        return;
    }
    if (c == '+' || c == '-') {
        read_nonblank();
        read_drawing_order(c);
        return;
    }
    clear_node_labels();
    bool parenthetical = false, last_only = false;
    // The two signs may come in either order or be repeated. The loop leaves c at the first other
    // character, still unread, which the test for a colon below relies on.
    for (;;) {
        c = peek_nonblank();
        if (c == '*')
            parenthetical = true;
        else if (c == '/')
            last_only = true;
        else
            break;
        read_nonblank();
    }
    if (c == ':') {
        read_nonblank();
        read_initial_zoom();
        return;
    }
    require_trees();
    // Drawings get node numbers as labels unless naked trees are asked for. The parenthetical form
    // skips this, so its labels stay as cleared above.
    if (!nakedtree && !parenthetical && nodmsg)
        for (int i = 0; i < nodz; ++i)
            std::snprintf(nodmsg[i], static_cast<size_t>(2 * Namesize), "%i", i);
    int32_t given;
    uint8_t* marks = read_tree_list(&given);
    // With "/" and no list only the last tree is drawn; with a list, the last tree is added to
    // those listed.
    if (!given) mark_all(marks, last_only ? 0 : SCOPE_LISTED);
    int last = trees_in_mem - 1;
    if (last_only) marks[last] = SCOPE_LISTED;
    if (parenthetical) {
        write_parenthetical(marks);
        return;
    }
    for_listed_trees(marks, [&](int n) {
        int32_t* tree = get_tree(n);
        if (last_only && n == last)
            std::snprintf(treetitle, sizeof treetitle, "Tree %i (last tree in memory):", n);
        else
            std::snprintf(treetitle, sizeof treetitle, "Tree %i:", n);
        plotted_tree = tree;
        // The result of draw_tree is the step for the loop, so a drawing that returns 0 or less
        // ends the listing.
        return draw_tree(tree, nt);
    });
}

}  // namespace zem
