// "apo" for each chosen tree: the characters (or, with "!", the landmark points) that change on
// every branch, drawn on the tree or listed node by node, and the change rule the consensus
// reports share. Labels live in the arena and are given back tree by tree.
#include "display/synapomorphies.h"
#include "data/data.h"
#include "data/symbols.h"
#include "data/taxa.h"
#include "display/display.h"
#include "display/report_switches.h"
#include "display/state_labels.h"
#include "display/text_tree.h"
#include "engine/engine.h"
#include "engine/fullopt.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "landmarks/landmarks.h"
#include "links/links.h"
#include "trees/treebuf.h"
#include "weights/weights.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

namespace {

// Value of charcodes[c].type that marks a landmark character; such characters are compared point
// by point with lm_point_changes, not by their state sets.
constexpr int SYNAPO_LANDMARK_TYPE = 16;

// The mark is read as signed, so only 1 to 127 count as chosen: a byte of 255 becomes -1 and is
// passed over, as 0 is.
inline bool synapo_chosen(const uint8_t* marks, int i) { return static_cast<int8_t>(marks[i]) > 0; }

// The alternative positions of a character of a set of ambiguous homology at a node, as text
// ("/(...)") and entries; no entry stands for the character in its own place (nc).
struct synapo_homology {
    std::string text;
    int32_t list[33];
    int count;
    void make(int c, int node, int parent) {
        text = ambaln_homology_text(c, node, parent, list, &count);
        if (count <= 0) {
            count = 1;
            list[0] = nc;
        }
    }
    // True when the two lists have an entry in common. Two nodes that both keep the character in
    // its own place match through nc; lists {4, 9} and {9} match through 9.
    bool shares(const synapo_homology& o) const {
        for (int i = 0; i < count; ++i)
            for (int j = 0; j < o.count; ++j)
                if (list[i] == o.list[j]) return true;
        return false;
    }
};

// The drawing of one tree: per branch the numbers of the characters (or of K's points) that
// change, then the notes of changes of homology.
void synapo_draw_tree(int t, int32_t* tree, int k, synapo_labels& labels, uint8_t* flags) {
    // The root's slot in the ancestor array holds the bound of the node numbers in use, not an
    // ancestor. That is why the loop must skip n == nt, and also the terminals whose ancestor is
    // 0, which are not in this tree.
    const int nn = tree[nt];
    const int conf = k >= 0 ? goestoland[k] : -1;
    const int points = k >= 0 ? gnumrecs[conf] : nc;
    synapo_homology at_node, at_anc;
    for (int n = 0; n < nn; ++n) {
        if (n == nt || (n < nt && !tree[n])) continue;
        const int p = tree[n];
        // The buffer is shared by all nodes, and inactive characters are skipped without writing
        // their flag, so marks of the previous node would show up here if it were not cleared.
        std::memset(flags, 0, static_cast<size_t>(points));
        std::string note;
        if (k >= 0) {
            for (int i = 0; i < points; ++i) flags[i] = lm_point_changes(n, p, conf, i) != 0;
        } else {
            for (int c = 0; c < nc; ++c) {
                if (!charcodes[c].active) continue;
                // True only for a character of an ambiguous-homology set whose second table entry
                // is 0. Only these get their missing cells replaced in the comparison and can add
                // a note of changed homology.
                const bool own_place = synapo_in_ambaln_set(c) && synapo_ambaln_second(c) == 0;
                flags[c] = synapo_state_changes(c, n, p, own_place);
                if (!own_place) continue;
                at_anc.make(c, p, 0);
                at_node.make(c, n, p);
                // A note needs one definite position at the node that the ancestor does not share;
                // with several alternatives left at the node nothing is noted.
                if (at_node.shares(at_anc) || at_node.count > 1) continue;
                const int entry = at_node.list[0] == nc ? c : at_node.list[0];
                note += "|" + std::to_string(entry) + "@" + std::to_string(c);
            }
        }
        std::string text;
        for (int i = 0; i < points; ++i)
            if (flags[i]) text += (text.empty() ? "" : ",") + std::to_string(i);
        labels.set(n, (text + note).c_str());
    }
    if (k >= 0)
        std::snprintf(treetitle, sizeof treetitle, "Landmarks (in char. %i) moving in tree %i", k,
                      t);
    else
        std::snprintf(treetitle, sizeof treetitle, "Synapomorphies for tree %i", t);
    draw_tree(tree, nt);
}

// The homology text less its opening "/", as the list prints a change of homology alone.
void synapo_print_homology_alone(int c, const std::string& text) {
    // Steps over the first character only when there is one, so an empty text stays empty.
    const char* shown = text.empty() ? "" : text.c_str() + 1;
    print_strings(" ");
    print_strings(std::strcmp(shown, "(=)") == 0 && synapo_ambaln_second(c) != 0 ? "[-]" : shown);
}

// The list of one tree: per node, each character that changes with its states at both ends.
// With "!" only character K is listed.
void synapo_list_tree(int t, const int32_t* tree, int k) {
    const int nn = tree[nt];
    print_strings(" \n");
    const std::string number = std::to_string(t);
    print_message("Tree", number.c_str(), ":");
    synapo_homology at_node, at_anc;
    for (int n = 0; n < nn; ++n) {
        if (n == nt || (n < nt && !tree[n])) continue;
        check_user_interrupt(1);
        const int p = tree[n];
        if (n < nt)
            print_message("   ", taxname[n], ":");
        else
            print_message("   Node", std::to_string(n).c_str(), ":");
        bool printed = false;
        for (int c = 0; c < nc; ++c) {
            // With K given, activity is not looked at: the caller has already restored the active
            // characters when the list is printed.
            if (k >= 0 ? c != k : !charcodes[c].active) continue;
            if (synapo_is_landmark(c)) {
                const int conf = goestoland[c];
                std::string moved;
                for (int i = 0; i < gnumrecs[conf]; ++i) {
                    if (!lm_point_changes(n, p, conf, i)) continue;
                    if (!moved.empty()) moved += ", ";
                    // Falls back to the point's number when names are switched off or the point
                    // has none.
                    const char* name = use_charnames ? state_name_or_null(c, i) : nullptr;
                    moved += name ? std::string(name) : std::to_string(i);
                }
                if (moved.empty()) continue;
                print_strings("      ");
                print_char_name_or_number(c);
                print_strings(": ", "point(s) ", moved.c_str(), " \n");
                printed = true;
                continue;
            }
            // Unlike the drawing, the list lets missing cells be replaced for every character, not
            // just those in their own place.
            const bool s = synapo_state_changes(c, n, p, true);
            bool h = false;
            if (synapo_in_ambaln_set(c)) {
                at_anc.make(c, p, 0);
                at_node.make(c, n, p);
                // Here a node with several alternatives still counts as changed if none is shared
                // with the ancestor, so the list can report changes of homology that the drawing
                // leaves out.
                h = !at_node.shares(at_anc);
            }
            if (!s && !h) continue;
            print_strings("      ");
            print_char_name_or_number(c);
            print_strings(": ");
            // A change of states prints the states at both ends, with the homology texts added if
            // those differ too; a change of homology alone prints just the two texts. The ancestor
            // comes first in both.
            if (s) {
                writestates(c, p);
                if (h) print_strings(" ", at_anc.text.c_str());
                print_strings(" --> ");
                writestates(c, n);
                if (h) print_strings(" ", at_node.text.c_str());
            } else {
                synapo_print_homology_alone(c, at_anc.text);
                print_strings(" --> ");
                synapo_print_homology_alone(c, at_node.text);
            }
            print_strings(" \n");
            printed = true;
        }
        if (!printed) print_message(n < nt ? "      No autapomorphies" : "      No synapomorphies");
    }
}

// With "!": reads the landmark character K.
int synapo_read_landmark_char() {
    // The range is tested before synapo_is_landmark uses the number as an index into charcodes.
    const int k = read_int_arg();
    if (k < 0) error_exit("Must give", "character", "number");
    if (k >= nc) error_exit("Character", "number", int_to_str(k), "?");
    if (!synapo_is_landmark(k))
        error_exit("Option \"apo!\" is applicable only to landmark characters");
    return k;
}

void synapo_per_tree(bool list, bool landmark) {
    prepare_optimization();
    if (!list) clear_node_labels();
    const int k = landmark ? synapo_read_landmark_char() : -1;
    uint8_t* trees = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(trees_in_mem));
    // When no tree list is given, every tree in memory is marked.
    if (!parse_scope_list(trees, 0, trees_in_mem, "tree", nullptr))
        std::memset(trees, SCOPE_LISTED, static_cast<size_t>(trees_in_mem));
    struct synapo_restore_names {
        ~synapo_restore_names() { restore_name_arrays(); }
    } names;
    synapo_labels labels;
    uint8_t* flags = nullptr;
    if (!list) {
        labels.install();
        // One flag per point of K's configuration or per character; the extra byte keeps the
        // request above zero.
        flags = static_cast<uint8_t*>(
            alloc_or_fail(static_cast<uint64_t>(k >= 0 ? gnumrecs[goestoland[k]] : nc) + 1));
        // The mark is taken again after flags is allocated. With the one set by install(), the
        // first release() would give back flags while the loop still uses it.
        labels.mark = ram_low_mark();
    }
    for (int t = 0; t < trees_in_mem; ++t) {
        if (!synapo_chosen(trees, t)) continue;
        int32_t* tree = get_tree(t);
        // Drops the labels of the previous tree before new ones are made, so arena use does not
        // grow with the number of trees.
        if (!list) labels.release();
        if (k >= 0) {
            struct synapo_restore_active {
                ~synapo_restore_active() { restore_characters(); }
            } restore;
            // Only K is active while the tree is optimized; the guard restores the characters at
            // the end of this block, before the tree is listed or drawn.
            hidden_chars = 1;
            activate_one_character(k);
            synapo_optimize(tree);
        } else {
            synapo_optimize(tree);
        }
        if (list)
            synapo_list_tree(t, tree, k);
        else
            synapo_draw_tree(t, tree, k, labels, flags);
    }
    clear_progress_line();
}

}  // namespace

// Down-pass first, then up-pass, with sw held in scope across both. The state sets left for the
// nodes are what synapo_state_changes compares, so this must run for a tree before it is listed or
// drawn.
void synapo_optimize(int32_t* tree) {
    report_switches sw;
    xdovodu_stat = 0;
    downpass_all_chars(tree);
    // The auto-weighted down-pass leaves the final sets already.
    if (!(dovodu && doautowt)) uppass_all_chars(tree);
}

// Points every node at one shared empty string, so that nodes without changes need no label of
// their own. The mark is set after both allocations, which therefore survive release().
void synapo_labels::install() {
    nodmsg = static_cast<char**>(alloc_or_fail(sizeof(char*) * static_cast<uint64_t>(nodz)));
    empty = static_cast<char*>(alloc_or_fail(1));
    *empty = 0;
    mark = ram_low_mark();
    for (int n = 0; n < nodz; ++n) nodmsg[n] = empty;
}

// Resetting the pointers belongs with the release: otherwise nodes without a new label would still
// point into memory given back.
void synapo_labels::release() {
    ram_release_low(mark);
    for (int n = 0; n < nodz; ++n) nodmsg[n] = empty;
}

// Copies the text, because callers pass a temporary string. An empty text allocates nothing and
// leaves the node on the shared empty string.
void synapo_labels::set(int node, const char* text) {
    if (!*text) return;
    const size_t size = std::strlen(text) + 1;
    char* label = static_cast<char*>(alloc_or_fail(size));
    std::memcpy(label, text, size);
    nodmsg[node] = label;
}

bool synapo_is_landmark(int c) { return charcodes[c].type == SYNAPO_LANDMARK_TYPE; }

// The table holds three integers per character; a negative first one means the character belongs
// to no set.
bool synapo_in_ambaln_set(int c) { return have_ambaln && antiambaln && antiambaln[3 * c] >= 0; }

// Reads the table without testing that it exists, so call it only for a character that passed
// synapo_in_ambaln_set.
int synapo_ambaln_second(int c) { return antiambaln[3 * c + 1]; }

bool synapo_landmark_moves(int c, int n, int p) {
    if (!goestoland || goestoland[c] < 0) return false;
    const int conf = goestoland[c];
    for (int i = 0; i < gnumrecs[conf]; ++i)
        if (lm_point_changes(n, p, conf, i)) return true;
    return false;
}

// Tells whether character c changes between node n and its ancestor p. The result is true only if
// the two share no state, so ambiguous sets that overlap are not counted; replace_missing lets a
// missing terminal take its set from ambaln_state_set.
bool synapo_state_changes(int c, int n, int p, bool replace_missing) {
    const char_code_rec& cc = charcodes[c];
    if (cc.type == SYNAPO_LANDMARK_TYPE) return synapo_landmark_moves(c, n, p);
    uint32_t x = cell_of(c, n);
    const uint32_t y = cell_of(c, p);
    if (cc.continuous) {
        // A continuous cell packs a range, minimum in the low 16 bits and maximum in the high 16.
        // Ranges 3-5 and 6-8 are a change because 6 > 5; 3-6 and 6-8 touch and are not.
        const uint32_t xlo = x & 0xFFFF, xhi = x >> 16, ylo = y & 0xFFFF, yhi = y >> 16;
        return xlo > yhi || ylo > xhi;
    }
    const bool in_set = synapo_in_ambaln_set(c);
    if (replace_missing && in_set && n < nt && x == MISSING) {
        const int64_t set = ambaln_state_set(c, n, p);
        // A negative result means no set is available, and the cell stays missing.
        if (set >= 0) x = static_cast<uint32_t>(set);
    }
    if (x & y) return false;
    if (!inappnucs) return true;
    // The top bit of a cell of celldim bytes; with celldim 4 it is bit 31.
    const uint32_t inapp = 1u << (8 * celldim - 1);
    // With inapplicables in use, a character with an isinnuc entry whose node set includes the
    // inapplicable state counts only in its own place within a set. Any other change counts unless
    // the character is in a set with a nonzero second entry.
    if (isinnuc && isinnuc[c] >= 0 && (x & inapp)) return in_set && synapo_ambaln_second(c) == 0;
    return !(in_set && synapo_ambaln_second(c) != 0);
}

void cmd_apo() {
    require_trees();
    bool list = false, landmark = false;
    int kind = 0;
    for (;;) {
        const int ch = peek_nonblank();
        if (ch == '-')
            list = true;
        else if (ch == '!')
            landmark = true;
        else if (ch == '[')
            kind = 1;
        else if (ch == ']' || ch == '>') {
            // These two cancel a "-" read before them, but a "-" that follows turns the list on
            // again, and the list then wins over the kind of drawing.
            kind = ch == ']' ? 2 : 3;
            list = false;
        } else
            break;
        // Only recognised option signs are consumed; the first other character is left for the
        // code that reads K or the tree list.
        gtch();
    }
    if (kind) {
        if (landmark) error_exit("Cannot use multiple trees for individual landmarks");
        if (list)
            common_synapomorphy_list();
        else
            common_synapomorphy_drawing(kind);
        return;
    }
    synapo_per_tree(list, landmark);
}

}  // namespace zem
