// "recons": every most parsimonious reconstruction of a discrete character on a stored tree,
// drawn one by one. The internal nodes are walked from the root down, breadth-first; each takes
// in turn every state that is optimal given its ancestor's state and its children's down-pass
// sets, so the drawings come in lexicographic order of the states along that walk.
#include "display/reconstructions.h"
#include "data/costs.h"
#include "data/data.h"
#include "data/symbols.h"
#include "data/taxa.h"
#include "display/char_map.h"
#include "display/display.h"
#include "display/state_labels.h"
#include "display/text_tree.h"
#include "engine/engine.h"
#include "engine/fullopt.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/dispatch.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "links/complex_opt.h"
#include "links/links.h"
#include "trees/tree_repr.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include "weights/autowt.h"
#include "weights/weights.h"
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zem {

int32_t all_nuc_together = 1, choose_a_random_rec = 0, skip_inapplicables = 1;
int32_t lab_nam_wid = 10, lab_stat_wid = 10;

namespace {

constexpr int RECONS_LANDMARK_TYPE = 16;

// Per node slot: the state assigned to a reached internal node (one bit), else the node's
// final set (a terminal's cell); the down-pass sets; the saved final sets of the character.
uint32_t* reconsp = nullptr;
uint32_t* bufdnpass = nullptr;
uint32_t* bufmatstates = nullptr;
// The internal nodes, root first, breadth-first; the children of every node of the tree.
int32_t* reconlist = nullptr;
int32_t* recons_first_child = nullptr;
int32_t* recons_next_sibling = nullptr;
int32_t* recons_tree = nullptr;
int32_t reconsnodz = 0, reconslim = 0, reconsdone = 0;

// The complex warning is given once per run.
bool recons_complex_warned = false;
// Set when the time-out has passed: every pending level returns at once.
bool recons_stopped = false;
uint32_t recons_visits = 0;
// The command's label array, its empty label, and the arena's end above them (each drawing's
// labels are given back before the next is made).
char* recons_empty_label = nullptr;
char* recons_label_mark = nullptr;

inline bool recons_chosen(const uint8_t* marks, int i) { return static_cast<int8_t>(marks[i]) > 0; }

// The states a reconstruction may give: below the character's state count, as far as a cell
// (and, for step matrices, a cost row) holds them.
int recons_state_count(int c) {
    const char_code_rec& cc = charcodes[c];
    int n = static_cast<int>(cc.num_states);
    if (n > 8 * celldim) n = 8 * celldim;
    if (cc.sankoff && n > maxstate) n = maxstate;
    return n < 0 ? 0 : n;
}

void recons_read_options() {
    skip_inapplicables = 1;
    choose_a_random_rec = 0;
    all_nuc_together = 1;
    for (;;) {
        const int ch = peek_nonblank();
        if (ch != '[' && ch != '*' && ch != '(' && ch != '|') return;
        gtch();
        if (ch == '|') {
            all_nuc_together = 0;
        } else if (ch == '*') {
            choose_a_random_rec = 1;
        } else if (ch == '[') {
            skip_inapplicables = 0;
        } else {
            // A width that is refused leaves the one in force.
            const int names = read_int_arg();
            if (names <= 0) error_exit("Expected character name width (width > 0 )");
            lab_nam_wid = names;
            const int next = peek_nonblank();
            if (next != ':' && next != ')')
                error_exit("Syntax for Character:State name widths is \"(CxS)\"");
            gtch();
            if (next == ')') continue;
            const int states = read_int_arg();
            if (states <= 0) error_exit("Expected state name width (width > 0 )");
            lab_stat_wid = states;
            if (peek_nonblank() != ')') error_exit("Expected closing parenthesis");
            gtch();
        }
    }
}

// The children of every node of the tree, as first child and next sibling.
void recons_link_children(const int32_t* tree) {
    const int nn = tree[nt];
    for (int n = 0; n < nodz; ++n) recons_first_child[n] = recons_next_sibling[n] = -1;
    for (int n = nn - 1; n >= 0; --n) {
        if (n == nt || (n < nt && !tree[n])) continue;
        const int p = tree[n];
        recons_next_sibling[n] = recons_first_child[p];
        recons_first_child[p] = n;
    }
}

// The time-out and the user's keys, polled at every drawing (and now and then while the
// enumeration walks branches that draw nothing).
void recons_poll() {
    check_user_interrupt(1);
    if (recons_stopped || !mytimeout) return;
    if (static_cast<long long>(seconds_since(startime)) < static_cast<long long>(mytimeout))
        return;
    recons_stopped = true;
    clear_progress_line();
    print_newline();
    print_strings("Interrupting reconstructions (time is out!)\n");
    print_newline();
}

// The states of least cost so far: state s joins them on a tie and replaces them when cheaper.
void recons_keep_least(long long cost, int s, long long* least, uint32_t* best) {
    if (cost < *least) {
        *least = cost;
        *best = 1u << s;
    } else if (cost == *least) {
        *best |= 1u << s;
    }
}

// The down-pass sets of character c on the tree, kept in bufdnpass; the final sets go into
// reconsp first.
void recons_prepare_character(int c) {
    int32_t* tree = recons_tree;
    reconslim = tree[nt] - nt;
    for (int i = 0; i < nodz; ++i) reconsp[i] = cell_at(i, c);
    char_code_rec& cc = charcodes[c];
    struct recons_pass_switches {
        char_code_rec& cc;
        uint8_t active = cc.active;
        int xstat = xdovodu_stat;
        ~recons_pass_switches() {
            cc.active = active;
            xdovodu_stat = xstat;
        }
    } kept{cc};
    xdovodu_stat = 0;
    cc.active = 1;
    postorder_nodes(nodlist, tree);
    chardownpass(tree, c);
    // A two-state additive character whose states are not neighbours: its down-pass sets
    // span every state between their ends.
    if (cc.additive && cc.two_state)
        for (int i = nt; i < nodz; ++i) set_cell_at(i, c, recons_widened_set(c, cell_at(i, c)));
    for (int i = 0; i < nodz; ++i) bufdnpass[i] = cell_at(i, c);
}

}  // namespace

uint32_t recons_widened_set(int c, uint32_t set) {
    const char_code_rec& cc = charcodes[c];
    if (!set || !cc.additive || !cc.two_state) return set;
    const int lo = std::countr_zero(set), hi = std::bit_width(set) - 1;
    return (hi >= 31 ? ~0u : (2u << hi) - 1) & (~0u << lo);
}

// The states of node that are optimal given the state assigned to its ancestor.
uint32_t recons_allowed_states(int t, int node, int c) {
    (void)t;
    const uint32_t above = reconsp[recons_tree[node]];
    const uint32_t down = bufdnpass[node];
    if (above == down) return down;
    const int a = std::countr_zero(above);
    const char_code_rec& cc = charcodes[c];
    const int n = recons_state_count(c);
    uint32_t best = 0;
    if (cc.sankoff) {
        if (!cc.costs || a >= maxstate) return 0;
        const uint32_t* below = cost_matrix && cost_matrix[c]
                                    ? cost_matrix[c] + static_cast<size_t>(node) * maxstate
                                    : nullptr;
        long long least = 100000000;
        for (int s = n - 1; s >= 0; --s) {
            long long cost = static_cast<long long>(cost_of(c, a, s)) + (below ? below[s] : 0);
            recons_keep_least(cost, s, &least, &best);
        }
        return best;
    }
    long long least = 10000000;
    for (int s = n - 1; s >= 0; --s) {
        long long cost = cc.additive ? std::llabs(static_cast<long long>(a) - s) : s != a;
        for (int k = recons_first_child[node]; k >= 0 && cost <= least;
             k = recons_next_sibling[k]) {
            const uint32_t set = bufdnpass[k];
            if ((set >> s) & 1u) continue;
            if (!cc.additive) {
                ++cost;
                continue;
            }
            const uint32_t higher = s >= 31 ? 0 : set >> (s + 1);
            if (higher)
                cost += std::countr_zero(higher) + 1;
            else
                cost += s - (std::bit_width(set) - 1);
        }
        recons_keep_least(cost, s, &least, &best);
    }
    return best;
}

// Draws the reconstruction that reconsp holds.
int recons_show(int t, int c) {
    const int32_t* tree = recons_tree;
    const int nn = tree[nt];
    for (int i = nt; i < nn; ++i) set_cell_at(i, c, reconsp[i]);
    ram_release_low(recons_label_mark);
    for (int n = 0; n < nodz; ++n) nodmsg[n] = recons_empty_label;
    const char_code_rec& cc = charcodes[c];
    auto present = [tree](int n) { return n >= nt || tree[n] != 0; };
    bool tags = false;
    char text[CONT_TEXT_MAX];
    if (!use_charnames) {
        for (int n = nt; n < nn; ++n) {
            state_text(c, cell_at(n, c), text, sizeof text);
            set_state_label(n, text);
        }
        for (int n = 0; n < nt; ++n) {
            if (!present(n)) continue;
            const uint32_t x = cell_at(n, c);
            if (x == MISSING) {
                state_text(c, cell_at(tree[n], c), text, sizeof text);
                set_state_label(n, std::string("?=") + text);
            } else {
                state_text(c, x, text, sizeof text);
                set_state_label(n, text);
            }
        }
    } else if (cc.sankoff && cc.states_present && std::countr_zero(cc.states_present) > 0) {
        tags = true;
        for (int n = 0; n < nn; ++n)
            if (present(n)) cell_state_label(n, c, 0);
    } else {
        for (int n = 0; n < nn; ++n)
            if (present(n) && (n == nt || cell_at(n, c) != cell_at(tree[n], c)))
                node_states_label(n, c);
    }
    std::snprintf(treetitle, sizeof treetitle, "Tree %i, char. %i, reconstruction %i", t, c,
                  reconsdone);
    if (charnames && charnames[c] && *charnames[c]) {
        // A name too long for the title is cut.
        const size_t used = std::strlen(treetitle);
        std::snprintf(treetitle + used, sizeof treetitle - used, " - %s", charnames[c]);
    }
    if (tags) {
        draw_tree_tags_unbroken(tree, nt);
    } else {
        draw_tree(tree, nt);
    }
    ++reconsdone;
    recons_poll();
    return 1;
}

// Gives node reconlist[reconsnodz] each of its candidate states in turn and draws, or goes on
// to the next node of the list.
int recons_enumerate(int t, int c) {
    const int node = reconlist[reconsnodz++];
    uint32_t candidates;
    int top = 31;
    if (node == nt) {
        recons_prepare_character(c);
        // The final set of a two-state additive character holds only the two states present,
        // though every state between them may be optimal at the root as well.
        candidates = recons_widened_set(c, reconsp[nt]);
    } else {
        candidates = recons_allowed_states(t, node, c);
        // States above the highest of the node's final set are not tried.
        top = std::bit_width(reconsp[node]) - 1;
    }
    if ((++recons_visits & 0xFFFFu) == 0) recons_poll();
    const uint32_t kept = reconsp[node];
    for (int s = 0; s <= top && !recons_stopped; ++s) {
        if (!((candidates >> s) & 1u)) continue;
        reconsp[node] = 1u << s;
        if (reconsnodz == reconslim)
            recons_show(t, c);
        else
            recons_enumerate(t, c);
    }
    reconsp[node] = kept;
    --reconsnodz;
    return 1;
}

namespace {

// Every reconstruction of the chosen characters on one tree; the final sets of each character
// are back in the internal rows afterwards, errors and interruptions included.
void recons_tree_characters(int t, const uint8_t* chars) {
    {
        struct recons_restore_active {
            ~recons_restore_active() { restore_characters(); }
        } restore;
        hidden_chars = 1;
        activate_one_character(nc);
        for (int c = 0; c < nc; ++c)
            if (recons_chosen(chars, c)) charcodes[c].active = 1;
        recons_tree = get_tree(t);
        if (!(dovodu && doautowt)) optimize_tree(recons_tree);
    }
    const int nn = recons_tree[nt];
    descendant_list(reconlist, recons_tree, nt, nt);
    recons_link_children(recons_tree);
    for (int c = 0; c < nc && !recons_stopped; ++c) {
        if (!recons_chosen(chars, c)) continue;
        if (inappnucs && isinnuc && isinnuc[c] >= 0) continue;
        reconsnodz = 0;
        reconsdone = 0;
        for (int i = nt; i < nn; ++i) bufmatstates[i] = cell_at(i, c);
        struct recons_restore_sets {
            int c, nn;
            ~recons_restore_sets() {
                for (int i = nt; i < nn; ++i) set_cell_at(i, c, bufmatstates[i]);
            }
        } restore{c, nn};
        if (dovodu && doautowt)
            autowt_map_char(t, c);
        else
            recons_enumerate(t, c);
    }
}

}  // namespace

void cmd_recons() {
    recons_read_options();
    require_trees();
    prepare_optimization();
    clear_node_labels();
    uint8_t *trees, *chars;
    if (!read_map_lists(&trees, &chars))
        for (int c = 0; c < nc; ++c) chars[c] = charcodes[c].continuous ? 0 : SCOPE_LISTED;
    bool complexes = false, warned = false;
    for (int c = 0; c < nc; ++c) {
        if (!recons_chosen(chars, c)) continue;
        if (inappnucs && isinnuc && isinnuc[c] >= 0) {
            complexes = true;
            if (!recons_complex_warned) {
                recons_complex_warned = true;
                warn_user("Some characters are linked in complexes. Character\ncomplexes will "
                          "be reconstructed as units, first");
            }
        }
        const char_code_rec& cc = charcodes[c];
        if (cc.continuous || cc.type == RECONS_LANDMARK_TYPE) {
            chars[c] = SCOPE_UNLISTED;
            if (!warned) {
                warned = true;
                warn_user("Cannot do reconstructions for continuous/landmark\ncharacter(s); "
                          "those will be ignored");
            }
        }
    }
    int chosen_trees = 0, chosen_chars = 0;
    for (int t = 0; t < trees_in_mem; ++t) chosen_trees += recons_chosen(trees, t);
    for (int c = 0; c < nc; ++c) chosen_chars += recons_chosen(chars, c);
    if (!chosen_trees) error_exit("No trees specified");
    if (!chosen_chars) error_exit("No (discrete) character specified");
    const uint64_t slots = static_cast<uint64_t>(nodz);
    reconsp = ram_low_array<uint32_t>(slots);
    reconlist = ram_low_array<int32_t>(slots);
    bufdnpass = ram_low_array<uint32_t>(slots);
    bufmatstates = ram_low_array<uint32_t>(slots);
    recons_first_child = ram_low_array<int32_t>(slots);
    recons_next_sibling = ram_low_array<int32_t>(slots);
    struct recons_restore_names {
        ~recons_restore_names() {
            restore_name_arrays();
            recons_tree = nullptr;
        }
    } names;
    // The command's own labels, each made to the size of its text.
    nodmsg = ram_low_array<char*>(slots);
    recons_empty_label = ram_low_array<char>(1);
    *recons_empty_label = 0;
    for (int n = 0; n < nodz; ++n) nodmsg[n] = recons_empty_label;
    recons_label_mark = ram_low_mark();
    recons_stopped = false;
    recons_visits = 0;
    if (complexes) {
        list_nuc_reconstructions(trees, chars);
        if (userstop) recons_stopped = true;
    }
    for (int t = 0; t < trees_in_mem && !recons_stopped; ++t)
        if (recons_chosen(trees, t)) recons_tree_characters(t, chars);
    clear_progress_line();
}

}  // namespace zem
