// "map": the state sets of chosen characters on chosen trees, drawn on the branches or listed
// where they change; final sets by default, down-pass sets (polytomies hard or soft) on
// request. Labels are made to the size of their text; nothing outlives the command but the
// sets the optimization left in the rows of the internal nodes.
#include "display/char_map.h"
#include "display/consensus_sets.h"
#include "data/data.h"
#include "data/minmax.h"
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
#include "interp/startup.h"
#include "landmarks/landmarks.h"
#include "links/ambaln.h"
#include "links/links.h"
#include "trees/tree_repr.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include "weights/soft_polytomies.h"
#include "weights/weights.h"
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

namespace {

// The character type that marks landmark data in charcodes. Such characters are never switched on
// for the optimization here and have no state sets to show.
constexpr int MAP_LANDMARK_TYPE = 16;

// Which sets end up in the rows of the internal nodes: those after the up-pass, those of the
// down-pass alone, or those of a down-pass with soft polytomies.
enum class map_sets { final_sets, downpass, soft_downpass };

// Marks are bytes read as signed, so only values 1 to 127 count as chosen. A byte of 255 reads as
// -1 and is treated like 0.
inline bool map_chosen(const uint8_t* marks, int i) { return static_cast<int8_t>(marks[i]) > 0; }

// The order of the tests matters: goestoland is indexed only when there are landmarks and the
// table exists. A negative entry means that c has no configuration.
bool map_is_landmark(int c) { return landnc && goestoland && goestoland[c] >= 0; }

// antiambaln holds three entries per character, so those of character 4 start at index 12. A
// negative first entry means that c belongs to no set, and the second is the index of its own
// alternative within the set.
bool map_in_ambaln_set(int c) { return have_ambaln && antiambaln && antiambaln[3 * c] >= 0; }

// Tests that every bit of INAPPSET is present; bits outside it make no difference. A plain nonzero
// test would accept cells holding just some of the states.
bool map_holds_all_applicable(uint32_t cell) { return (cell & INAPPSET) == INAPPSET; }

// The text is built in a local buffer and copied into the returned string, so no caller holds a
// pointer to the stack.
std::string map_state_text(int c, uint32_t cell) {
    char text[CONT_TEXT_MAX];
    state_text(c, cell, text, sizeof text);
    return text;
}

// The count that ambaln_homology_text hands back is dropped, as only the text is needed. p is the
// ancestor of n, because the text belongs to the branch between them.
std::string map_homology_text(int c, int n, int p) {
    int count = 0;
    return ambaln_homology_text(c, n, p, nullptr, &count);
}

// Optimizes the chosen characters (landmarks aside) on one tree; every active flag and switch
// comes back, errors included.
void map_optimize_tree(int32_t* tree, const uint8_t* chars, map_sets sets) {
    // Declared before any flag changes, so restore_characters() also runs when an optimization
    // ends in an error. Locals are destroyed in reverse order, hence the switches held by sw come
    // back first and the active flags after them.
    struct map_restore_active {
        ~map_restore_active() { restore_characters(); }
    } restore;
    hidden_chars = 1;
    // The loop below only ever sets flags to 1, so the characters that were not chosen depend on
    // this call to be off. It is given nc, which is one past the last character and thus none of
    // them.
    activate_one_character(nc);
    for (int c = 0; c < nc; ++c)
        if (map_chosen(chars, c) && charcodes[c].type != MAP_LANDMARK_TYPE) charcodes[c].active = 1;
    // Must be constructed before xdovodu_stat, dovodu or must_allocate_linksteps are touched,
    // since it keeps the values to put back.
    report_switches sw;
    xdovodu_stat = 0;
    switch (sets) {
    case map_sets::final_sets:
        // Without auto-weighting the final sets are found under equal weights, which also means
        // that the up-pass below runs. With auto-weighting dovodu keeps its value.
        if (!doautowt) dovodu = 0;
        // Shares the steps of complexes out to their members, so that the step count in each title
        // or list heading belongs to that one character.
        must_allocate_linksteps = 1;
        downpass_all_chars(tree);
        // The auto-weighted down-pass leaves the final sets already.
        if (!(dovodu && doautowt)) uppass_all_chars(tree);
        break;
    // With no up-pass, the internal rows keep the sets as the down-pass left them.
    case map_sets::downpass:
        downpass_all_chars(tree);
        break;
    case map_sets::soft_downpass:
        dovodu = 0;
        soft_length(tree);
        break;
    }
}

// Writes the global treetitle that is shown with the drawing. The steps come from the latest
// optimization, so the tree must have gone through map_optimize_tree first. For 5 steps of
// character 3 on tree 0 in down-pass mode, the title reads "Tree 0, char. 3 (5 steps) [down-pass
// states]", followed by the character's name if it has one.
void map_title(int t, int c, map_sets sets) {
    const char_code_rec& cc = charcodes[c];
    if (cc.continuous)
        std::snprintf(treetitle, sizeof treetitle, "Tree %i, char. %i (%.3f steps)", t, c,
                      cc.real_steps);
    else
        std::snprintf(treetitle, sizeof treetitle, "Tree %i, char. %i (%i steps)", t, c,
                      static_cast<int>(cc.scored_steps));
    std::string tail;
    if (sets == map_sets::soft_downpass)
        tail = " [down-pass, soft polytomies]";
    else if (sets == map_sets::downpass)
        tail = " [down-pass states]";
    if (charnames && charnames[c] && *charnames[c]) tail += std::string(" - ") + charnames[c];
    if (map_in_ambaln_set(c)) tail += " / ( Homologized to )";
    size_t used = std::strlen(treetitle);
    // The tail may hold a name of any length. Passing just the room left after the first part cuts
    // a long name short instead of writing past the title; used is below the buffer size, so there
    // is room for the terminator.
    std::snprintf(treetitle + used, sizeof treetitle - used, "%s", tail.c_str());
}

// The labels of a character drawn without state names, or of a continuous one.
void map_state_labels(const int32_t* tree, int c) {
    // The entry of the root, tree[nt], holds the number of nodes in use and not an ancestor, so
    // internal nodes run from nt to nn - 1.
    const int nn = tree[nt];
    for (int n = nt; n < nn; ++n) {
        std::string text = map_state_text(c, cell_at(n, c));
        if (have_ambaln) text += map_homology_text(c, n, tree[n]);
        set_state_label(n, text);
    }
    const bool in_set = map_in_ambaln_set(c);
    const bool complex_member = inappnucs && isinnuc && isinnuc[c] >= 0;
    for (int n = nt - 1; n >= 0; --n) {
        // A terminal with ancestor 0 is not in this tree and gets no label.
        if (!tree[n]) continue;
        const int p = tree[n];
        const uint32_t x = cell_at(n, c);
        std::string text;
        if (have_ambaln && x == MISSING && in_set && antiambaln[3 * c + 1] == 0) {
            int64_t set = ambaln_state_set(c, n, p);
            // A negative result means that no set could be given, and the label falls back to that
            // of MISSING.
            text = map_state_text(c, static_cast<uint32_t>(set < 0 ? MISSING : set)) +
                   map_homology_text(c, n, p);
        } else if (map_holds_all_applicable(x)) {
            if (!complex_member) {
                // An unknown terminal shows the states of its ancestor after "?=". If the
                // ancestor's text is "1", the label becomes "?=1", which keeps an inferred state
                // apart from an observed one.
                text = "?=" + map_state_text(c, cell_at(p, c));
                if (have_ambaln) text += map_homology_text(c, n, p);
            } else {
                // A member of a complex: a later part whose taxon has another alternative's
                // part shows absent, anything else unknown.
                text = have_ambaln && in_set && antiambaln[3 * c + 1] != 0 &&
                               other_alternative_applicable(c, n)
                           ? "[-]"
                           : "?";
            }
        } else {
            // Some applicable state is ruled out for this terminal, so its own cell says something
            // and is shown as it stands.
            text = map_state_text(c, x);
            if (have_ambaln) text += map_homology_text(c, n, p);
        }
        set_state_label(n, text);
    }
}

const char MAP_RANDOM_NOTE[] =
    "Note: nodes marked (*) can have multiple assignments; one selected randomly\n"
    "   (with current seed). Map alphanumeric codes to see all states, or enumerate\n"
    "   most parsimonious reconstructions one by one.\n";

// The drawings of one tree, one per chosen character. labels holds the command's own label
// array, empty holds its one-byte empty label and mark the arena's end above them.
void map_draw_tree(int t, const uint8_t* chars, map_sets sets, char* empty, char* mark) {
    int32_t* tree = get_tree(t);
    const int nn = tree[nt];
    // Done once per tree, as the tree stays the same for all of its characters.
    postorder_nodes(waglist, tree);
    // Declared outside the loop so that the storage is reused from one character to the next.
    // kept_char is -1 while there is nothing to put back.
    std::vector<uint32_t> kept_cells;
    int kept_char = -1;
    for (int c = 0; c < nc; ++c) {
        if (!map_chosen(chars, c)) continue;
        check_user_interrupt(1);
        // Landmark characters were left out of the optimization, so their cells hold nothing to
        // draw; the user is pointed to the command that maps them.
        if (map_is_landmark(c)) {
            std::snprintf(aprinbuf, sizeof aprinbuf, "Tree %i, char. %i is a landmark", t, c);
            print_strings(aprinbuf);
            std::snprintf(aprinbuf, sizeof aprinbuf, " (map with \"lmark map %i/%i\")\n", t, c);
            print_strings(aprinbuf);
            print_strings(" \n");
            continue;
        }
        // The labels of the previous character are given back first.
        ram_release_low(mark);
        // The old entries may point into the memory just released, so each one goes back to the
        // shared empty label, which lies below mark and survives. Nodes that get no label later
        // then print as blank.
        for (int n = 0; n < nodz; ++n) nodmsg[n] = empty;
        const char_code_rec& cc = charcodes[c];
        // Holds references, so it sees kept_char change after its construction. It runs at the end
        // of each character, on the continue after a plain drawing and on errors alike, and does
        // nothing while kept_char is -1. Without it, the next optimization would start from the
        // altered data of the terminals.
        struct map_restore_terminals {
            std::vector<uint32_t>& cells;
            int& character;
            ~map_restore_terminals() {
                if (character < 0) return;
                for (int n = 0; n < nt; ++n)
                    set_cell_at(n, character, cells[static_cast<size_t>(n)]);
                character = -1;
            }
        } restore_data{kept_cells, kept_char};
        bool tags = false;
        int resolved = 0;
        if (!use_charnames || cc.continuous) {
            // states_present has one bit per state. For 0b0110 the lowest set bit is 1 and this
            // branch is taken; for 0b0101 it is 0 and it is not. The test against zero comes first
            // because std::countr_zero(0) gives the full width of the word, which would pass as
            // well.
            map_state_labels(tree, c);
        } else if (cc.sankoff && cc.states_present && std::countr_zero(cc.states_present) > 0) {
            // Sets of a step-matrix character whose states start above 0 are resolved to one
            // state per node.
            seed_random();
            // The resolution writes one state into every cell it labels, terminals included;
            // the terminals' data are put back once the drawing is made.
            kept_cells.resize(static_cast<size_t>(nt));
            for (int n = 0; n < nt; ++n) kept_cells[static_cast<size_t>(n)] = cell_at(n, c);
            // Set only after all the terminals are copied and before they are overwritten. From
            // here on the guard puts the cells back.
            kept_char = c;
            resolved = label_tree_with_states(c, tree);
            tags = true;
        } else {
            for (int n = 0; n < nn; ++n) {
                if (n < nt && !tree[n]) continue;
                // Only the root and the nodes whose set differs from their ancestor's get a label,
                // so the drawing shows changes. The root is tested first because tree[nt] is the
                // node count, and using it as a row would read the wrong cell.
                if (n == nt || cell_at(n, c) != cell_at(tree[n], c)) node_states_label(n, c);
            }
        }
        map_title(t, c, sets);
        if (!tags) {
            draw_tree(tree, nt);
            continue;
        }
        draw_tree_tags_unbroken(tree, nt);
        if (resolved) print_strings(MAP_RANDOM_NOTE);
    }
}

// The changes on the branches of one tree, one block per chosen character.
void map_list_tree(int t, const uint8_t* chars) {
    // Prints a heading for each character, the states of its root, and then a line for each change
    // between a node and its ancestor. It reads the rows left by map_optimize_tree, so that call
    // must come first for the same tree.
    int32_t* tree = get_tree(t);
    const int nn = tree[nt];
    print_strings(" \n");
    std::string number = std::to_string(t);
    print_message("Tree", number.c_str(), ":");
    const int listed = descendant_list(nodlist, tree, 0, nt);
    std::vector<std::string> homology;
    for (int c = 0; c < nc; ++c) {
        if (!map_chosen(chars, c)) continue;
        check_user_interrupt(1);
        const char_code_rec& cc = charcodes[c];
        print_strings("   ");
        if (use_charnames && charnames && charnames[c] && *charnames[c]) {
            print_strings(charnames[c]);
            std::snprintf(aprinbuf, sizeof aprinbuf, " (%i)", c);
        } else {
            std::snprintf(aprinbuf, sizeof aprinbuf, "Char. %i", c);
        }
        print_strings(aprinbuf);
        // No optimization was done for landmarks here, so there are neither steps nor states to
        // list, just the pointer to the other command.
        if (map_is_landmark(c)) {
            print_strings(" is a landmark");
            std::snprintf(aprinbuf, sizeof aprinbuf, " (map with \"lmark map %i/%i\")\n", t, c);
            print_strings(aprinbuf);
            print_strings(" \n");
            continue;
        }
        if (cc.continuous)
            std::snprintf(aprinbuf, sizeof aprinbuf, " (%.3f steps)", cc.real_steps);
        else
            std::snprintf(aprinbuf, sizeof aprinbuf, " (%i steps)",
                          static_cast<int>(cc.scored_steps));
        print_strings(aprinbuf);
        print_strings(" \n");
        print_strings("     Root: ");
        writestates(c, nt);
        const bool in_set = map_in_ambaln_set(c);
        if (in_set) {
            // The texts of all nodes are made beforehand, because each is compared with its
            // ancestor's below. assign() also clears what the previous character left, and
            // terminals absent from the tree keep an empty text.
            homology.assign(static_cast<size_t>(nn), std::string());
            for (int i = 0; i < nn; ++i)
                if (i >= nt || tree[i]) homology[i] = map_homology_text(c, i, tree[i]);
            print_strings(" ");
            print_strings(homology[nt].c_str());
        }
        print_strings(" \n");
        for (int k = 0; k < listed; ++k) {
            const int n = nodlist[k];
            // The root has no ancestor to compare with, and its states are already on the "Root:"
            // line.
            if (n == nt) continue;
            const int p = tree[n];
            uint32_t x = cell_at(n, c);
            const uint32_t y = cell_at(p, c);
            // Two nodes may hold the same states but under different homologies. That counts as a
            // change too, so the states alone do not decide whether a line is printed.
            const bool differ = in_set && homology[n] != homology[p];
            if (x == y && !differ) continue;
            if (n < nt && map_holds_all_applicable(x)) {
                if (!in_set || antiambaln[3 * c + 1] == 0) continue;
                int64_t set = ambaln_state_set(c, n, p);
                // A negative result or MISSING names no definite states, so the terminal is left
                // out of the list.
                if (set < 0 || static_cast<uint32_t>(set) == MISSING) continue;
                x = static_cast<uint32_t>(set);
            }
            if (n < nt)
                std::snprintf(aprinbuf, sizeof aprinbuf, "     %s: ", taxname[n]);
            else
                std::snprintf(aprinbuf, sizeof aprinbuf, "     Node %i: ", n);
            print_strings(aprinbuf);
            if (x == y) {
                if (differ) {
                    print_strings(" ");
                    // With no states printed before it, the text goes out without its first
                    // character. An empty text keeps offset 0, since offset 1 would point past its
                    // terminator.
                    print_strings(homology[p].c_str() + (homology[p].empty() ? 0 : 1));
                }
                print_strings(" -> ");
                if (differ) {
                    print_strings(" ");
                    print_strings(homology[n].c_str() + (homology[n].empty() ? 0 : 1));
                }
            } else {
                writestates(c, p);
                if (differ) {
                    print_strings(" ");
                    print_strings(homology[p].c_str());
                }
                print_strings(" -> ");
                writestates(c, n);
                if (differ) {
                    print_strings(" ");
                    print_strings(homology[n].c_str());
                }
            }
            print_strings(" \n");
        }
    }
}

}  // namespace

// members[l] is one flat list of groups[l] times group_size characters: 2 groups of 3 give 6 cells
// to test. The search stops at the first cell that lacks an applicable state. Without a set for c,
// or without antiambaln, the answer is 0.
int other_alternative_applicable(int c, int taxon) {
    const ambaln_set_rec* s = ambalnlist ? ambalnlist[c] : nullptr;
    if (!s || !antiambaln) return 0;
    const int own = antiambaln[3 * c + 1];
    for (int l = 0; l < s->levels; ++l) {
        if (l == own) continue;
        const int members = s->groups[l] * s->group_size;
        for (int i = 0; i < members; ++i)
            if (!map_holds_all_applicable(cell_at(taxon, s->members[l][i]))) return 1;
    }
    return 0;
}

// The two lists are read from the same input, so their order is fixed: trees, the slash,
// characters. An empty tree list is turned into all trees here, while an empty character list
// leaves its marks at zero. Both arrays stay in the arena, and the caller must take its own mark
// after this call if it releases memory.
bool read_map_lists(uint8_t** trees, uint8_t** chars) {
    *trees = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(trees_in_mem));
    if (!parse_scope_list(*trees, 0, trees_in_mem, "tree", nullptr))
        std::memset(*trees, SCOPE_LISTED, static_cast<size_t>(trees_in_mem));
    if (peek_nonblank() == '/') gtch();
    *chars = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nc));
    return parse_scope_list(*chars, 0, nc, "character", charnames) != 0;
}

// After the options, either the multiple-tree forms take over or the lists are read and checked.
// Each chosen tree is then optimized once for all chosen characters and drawn or listed before the
// next one, because the next optimization overwrites the rows that the output is read from.
void cmd_map() {
    require_trees();
    bool consensus = false, list = false;
    map_sets sets = map_sets::final_sets;
    for (;;) {
        int ch = peek_nonblank();
        if (ch == '[')
            consensus = true;
        else if (ch == '-')
            list = true;
        else if (ch == ':') {
            // A ':' never undoes a '!', so ":!" and "!:" both end as soft down-pass sets.
            if (sets == map_sets::final_sets) sets = map_sets::downpass;
        } else if (ch == '!')
            sets = map_sets::soft_downpass;
        else
            break;
        gtch();
    }
    // Tested after the loop, so the options may come in either order.
    if (consensus && sets != map_sets::final_sets)
        error_exit("Can't do down-pass states for multiple trees");
    if (consensus) {
        if (list)
            superset_list();
        else
            superset_drawing();
        return;
    }
    prepare_optimization();
    if (sets != map_sets::final_sets) links_option_guard("mapping/saving downpass states is");
    clear_node_labels();
    uint8_t *trees, *chars;
    if (!read_map_lists(&trees, &chars)) std::memset(chars, SCOPE_LISTED, static_cast<size_t>(nc));
    // Both selections are checked before anything is optimized, so an empty one ends in an error
    // and not in silent, empty output.
    bool any = false;
    for (int t = 0; t < trees_in_mem && !any; ++t) any = map_chosen(trees, t);
    if (!any) error_exit("No trees specified");
    any = false;
    for (int c = 0; c < nc && !any; ++c) any = map_chosen(chars, c);
    if (!any) error_exit("No character specified");
    // Declared before nodmsg is pointed at the command's own arena array, so that
    // restore_name_arrays() runs on every later exit, including the error below.
    struct map_restore_names {
        ~map_restore_names() { restore_name_arrays(); }
    } names;
    char* empty = nullptr;
    if (!list) {
        // The command's own label array, every entry on one empty label to begin with.
        nodmsg = ram_low_array<char*>(static_cast<uint64_t>(nodz));
        empty = ram_low_array<char>(1);
        *empty = 0;
        // Only drawings are refused; the listing form skips this test and can show state names
        // together with homologies.
        if (have_ambaln && use_charnames)
            for (int c = 0; c < nc; ++c)
                if (map_chosen(chars, c) && map_in_ambaln_set(c))
                    error_exit("Sorry, with sets of characters of ambiguous homology,\nyou cannot "
                               "map characters onto trees using state names.");
    }
    // The marks, the label array and the empty label lie below this point and last for the whole
    // command. What is allocated above it can be given back for each tree and character.
    char* mark = ram_low_mark();
    for (int t = 0; t < trees_in_mem; ++t) {
        if (!map_chosen(trees, t)) continue;
        ram_release_low(mark);
        map_optimize_tree(get_tree(t), chars, sets);
        if (list)
            map_list_tree(t, chars);
        else
            map_draw_tree(t, chars, sets, empty, mark);
    }
    clear_progress_line();
}

}  // namespace zem
