// "apo" with "[", "]" or ">": the changes that all chosen trees agree on, found on the branch
// above each group of their strict consensus, drawn on the consensus or listed per consensus
// node beside the changes only some trees show. Each tree is optimized once; everything
// lives in the arena until the command ends.
#include "consensus/consensus.h"
#include "consensus/strict.h"
#include "data/data.h"
#include "data/symbols.h"
#include "display/consensus_match.h"
#include "display/display.h"
#include "display/state_labels.h"
#include "display/synapomorphies.h"
#include "display/text_tree.h"
#include "engine/collapse.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "links/ambaln.h"
#include "links/links.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

namespace {

// The strict consensus of the chosen trees and what finds its groups again in each of them.
struct common_frame {
    uint8_t* trees = nullptr;  // chosen trees (above 0)
    int chosen = 0;            // N
    uint8_t* nodes = nullptr;  // consensus nodes the list reports (above 0)
    int32_t* cons = nullptr;
    int32_t* cons_counts = nullptr;
    int32_t* reps = nullptr;
    int32_t* tree_counts = nullptr;
};

inline bool common_chosen(const uint8_t* marks, int i) { return static_cast<int8_t>(marks[i]) > 0; }

// The changes of homology common to the trees, for the base characters of sets of ambiguous
// homology (those in their own place, second field 0): per such character and reported node a
// bitset of nc/32+1 words (bit i for character i, bit nc for the character in its own place),
// all set at first. A tree where the node's homology does not change clears the bits of the
// set's later parts; one where it changes keeps only the positions the node takes there.
struct common_homology {
    int words = 0;
    int nodes = 0;
    int32_t* slot = nullptr;  // per character, its bitsets' slot, -1 when none
    uint32_t* bits = nullptr;

    static bool kept_for(int c) { return synapo_in_ambaln_set(c) && synapo_ambaln_second(c) == 0; }
    // Bitsets are kept when sets of ambiguous homology are in effect and some character of a
    // set is in its own place; nodes is the number of slots of nodes.
    void make(int node_slots) {
        if (!have_ambaln) return;
        int slots = 0;
        for (int c = 0; c < nc; ++c) slots += kept_for(c) && ambalnlist && ambalnlist[c];
        if (!slots) return;
        words = nc / 32 + 1;
        nodes = node_slots;
        slot = ram_low_array<int32_t>(static_cast<uint64_t>(nc));
        slots = 0;
        for (int c = 0; c < nc; ++c)
            slot[c] = kept_for(c) && ambalnlist && ambalnlist[c] ? slots++ : -1;
        const uint64_t n = static_cast<uint64_t>(slots) * static_cast<uint64_t>(nodes) *
                           static_cast<uint64_t>(words);
        bits = ram_low_array<uint32_t>(n);
        std::memset(bits, 0xFF, sizeof(uint32_t) * n);
    }
    bool has(int c) const { return bits && slot[c] >= 0; }
    uint32_t* of(int c, int x) const {
        return bits + (static_cast<size_t>(slot[c]) * static_cast<size_t>(nodes) +
                       static_cast<size_t>(x)) *
                          static_cast<size_t>(words);
    }
    static bool bit(const uint32_t* set, int i) { return (set[i / 32] >> (i % 32)) & 1u; }
    // Clears the bits of the later parts of c's set and of c in its own place.
    void clear_later(int c, int x) const {
        uint32_t* set = of(c, x);
        const ambaln_set_rec* s = ambalnlist[c];
        for (int l = 1; l < s->levels; ++l)
            for (int i = 0; i < s->groups[l] * s->group_size; ++i) {
                const int d = s->members[l][i];
                set[d / 32] &= ~(1u << (d % 32));
            }
        set[nc / 32] &= ~(1u << (nc % 32));
    }
    // The branch from p down to u of one tree holds the group of slot x.
    void update(int c, int x, int u, int p) const {
        int32_t above[33], below[33];
        int na = 0, nb = 0;
        ambaln_homology_text(c, p, 0, above, &na);
        ambaln_homology_text(c, u, p, below, &nb);
        if (!na) above[na++] = nc;
        if (!nb) below[nb++] = nc;
        for (int i = 0; i < na; ++i)
            for (int j = 0; j < nb; ++j)
                if (above[i] == below[j]) {
                    clear_later(c, x);
                    return;
                }
        uint32_t* set = of(c, x);
        std::vector<uint32_t> kept(static_cast<size_t>(words), 0);
        for (int j = 0; j < nb; ++j)
            if (below[j] >= 0 && below[j] <= nc)
                kept[static_cast<size_t>(below[j] / 32)] |= 1u << (below[j] % 32);
        for (int w = 0; w < words; ++w) set[w] &= kept[static_cast<size_t>(w)];
    }
    // A node missing from some tree has no common change of homology.
    void clear_node(int x) const {
        for (int c = 0; c < nc; ++c)
            if (has(c)) std::memset(of(c, x), 0, sizeof(uint32_t) * static_cast<size_t>(words));
    }
    // The later members of c's set whose bits are set at x, in increasing order.
    std::vector<int> later_members(int c, int x) const {
        std::vector<int> found;
        const uint32_t* set = of(c, x);
        const ambaln_set_rec* s = ambalnlist[c];
        for (int l = 1; l < s->levels; ++l)
            for (int i = 0; i < s->groups[l] * s->group_size; ++i)
                if (bit(set, s->members[l][i])) found.push_back(s->members[l][i]);
        std::sort(found.begin(), found.end());
        return found;
    }
    // The one position (a later member, or nc with own) that c takes at x in every tree, or -1.
    int single(int c, int x, bool own) const {
        std::vector<int> found = later_members(c, x);
        if (own && bit(of(c, x), nc)) found.push_back(nc);
        return found.size() == 1 ? found[0] : -1;
    }
};

// The common reports refuse rules that change the trees they summarize.
void common_check_collapse_rule() {
    if (get_collapse_rule() > 3)
        error_exit("Cannot calculate consensus for common mapping with swap-collapsing or rule 4");
}

// Reads the tree list (and, after an optional "/", the node list), then makes the consensus.
void common_read_and_build(common_frame& f) {
    f.trees = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(trees_in_mem));
    if (!parse_scope_list(f.trees, 0, trees_in_mem, "tree", nullptr)) {
        std::memset(f.trees, SCOPE_LISTED, static_cast<size_t>(trees_in_mem));
        f.chosen = trees_in_mem;
    } else {
        for (int t = 0; t < trees_in_mem; ++t) f.chosen += f.trees[t] == SCOPE_LISTED;
    }
    if (peek_nonblank() == '/') gtch();
    f.nodes = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nodz));
    if (!parse_scope_list(f.nodes, 0, nodz - 1, "taxon", nullptr))
        std::memset(f.nodes, SCOPE_LISTED, static_cast<size_t>(nodz));
    const uint64_t z = static_cast<uint64_t>(nodz);
    for (int v = 0; v < nodz; ++v) issupp[v] = 1;
    excluding_taxa = 0;
    int8_t* left_out = ram_low_array_zero<int8_t>(z);
    f.cons = ram_low_array<int32_t>(z);
    strict_consensus(mem_tree, f.cons, trees_in_mem, reinterpret_cast<int8_t*>(f.trees), left_out,
                     0);
    clear_progress_line();
    f.cons_counts = ram_low_array<int32_t>(z);
    f.reps = ram_low_array_zero<int32_t>(z);
    f.tree_counts = ram_low_array<int32_t>(z);
    terminals_below(f.cons, f.cons_counts);
    consensus_representatives(f.cons, f.reps);
}

// A consensus node that the reports go through: every present node but the root.
inline bool common_reported(const common_frame& f, int x) {
    return x != nt && (x > nt || f.cons[x] != 0);
}

// Character c changes on the branch from p down to u, the tree's node holding a consensus
// group (a terminal u with a missing cell of a character in its own place in a set of
// ambiguous homology takes the states its homology allows).
bool common_branch_change(int c, int u, int p) {
    if (synapo_is_landmark(c)) return synapo_landmark_moves(c, u, p);
    const bool own_place = synapo_in_ambaln_set(c) && synapo_ambaln_second(c) == 0;
    return synapo_state_changes(c, u, p, own_place);
}

// Per character: 1 when the plain rule (the sets share no state) decides its change alone, so
// that the loops over groups and characters test it in place; 0 for the others (landmarks,
// continuous characters, members of complexes or of sets of ambiguous homology) and for
// inactive characters.
uint8_t* common_plain_characters() {
    uint8_t* plain = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nc));
    for (int c = 0; c < nc; ++c)
        plain[c] = charcodes[c].active && !synapo_is_landmark(c) && !charcodes[c].continuous &&
                   !synapo_in_ambaln_set(c) && !is_complex_member(c);
    return plain;
}

// Merges a node's cell into a collected set: the union of the states, or for a continuous
// character the interval from the lower low value to the higher high value.
uint32_t common_merge(int c, uint32_t into, uint32_t cell, bool first) {
    if (first) return cell;
    if (!charcodes[c].continuous) return into | cell;
    const uint32_t lo = std::min(into & 0xFFFF, cell & 0xFFFF);
    const uint32_t hi = std::max(into >> 16, cell >> 16);
    return lo | (hi << 16);
}

// Prints an arbitrary state set of c as writestates prints a cell holding it: the set stands
// in terminal 0's cell for the call.
void write_state_set(uint32_t set, int c) {
    const bool wide = charcodes[c].continuous;
    const uint32_t kept = cell_of(c, 0);
    struct common_restore_cell {
        int c;
        uint32_t cell;
        bool wide;
        ~common_restore_cell() {
            if (wide)
                matrix4[0][c] = cell;
            else
                set_cell_at(0, c, cell);
        }
    } restore{c, kept, wide};
    if (wide)
        matrix4[0][c] = set;
    else
        set_cell_at(0, c, set);
    writestates(c, 0);
}

bool common_has_name(int c) { return charnames && charnames[c] && *charnames[c]; }

// The label of report "]": the changing characters, one a line, with their names.
std::string common_chars_label(const uint8_t* flags) {
    std::string text;
    for (int c = 0; c < nc; ++c) {
        if (!flags[c]) continue;
        if (!text.empty()) text += "\\";
        text += std::to_string(c);
        if (common_has_name(c)) text += std::string(":") + charnames[c];
    }
    return text;
}

// The changes of homology of report "[": for each base character, "|i" for each later
// member it is homologized with in every tree, then "@c" (after a comma when the label holds
// something already).
std::string common_homology_numbers(const common_homology& h, int x, bool filled) {
    std::string text;
    if (!h.bits) return text;
    for (int c = 0; c < nc; ++c) {
        if (!h.has(c) || !charcodes[c].active) continue;
        const std::vector<int> found = h.later_members(c, x);
        for (int i : found) {
            if (filled || !text.empty()) text += ",";
            text += "|" + std::to_string(i);
        }
        if (!found.empty()) text += "@" + std::to_string(c);
    }
    return text;
}

// A name within a set, cut to half the column width when a width is given.
std::string common_cut_name(std::string name, int width) {
    if (width && static_cast<int>(name.size()) > width / 2)
        name.resize(static_cast<size_t>(width / 2));
    return name;
}

// The label of report ">": the changing characters, one a line, each with its name (cut to
// keep the line within width when width is not 0) and the states collected at both ends; and
// for a base character of a set of ambiguous homology homologized in every tree with one
// later member (or kept in its own place), no other base character of its set taking it,
// "|member@character" with their names within the set.
std::string common_states_label(const uint8_t* flags, const uint32_t* node_sets,
                                const uint32_t* anc_sets, int width, const common_homology& h,
                                int x) {
    std::string text;
    char symbols[STATE_TEXT_MIN + 1];
    for (int c = 0; c < nc; ++c) {
        if (flags[c]) {
            if (!text.empty()) text += "\\";
            std::string states;
            if (!synapo_is_landmark(c) && !charcodes[c].continuous) {
                state_symbols(c, anc_sets[c], symbols, sizeof symbols);
                states = std::string(":") + symbols;
                state_symbols(c, node_sets[c], symbols, sizeof symbols);
                states += std::string(">") + symbols;
            }
            std::string line = std::to_string(c);
            if (common_has_name(c)) {
                line += ":";
                const char* name = charnames[c];
                if (!width) {
                    line += name;
                } else {
                    line += name[0];
                    for (size_t i = 1;
                         name[i] && static_cast<int>(line.size() + states.size()) < width; ++i)
                        line += name[i];
                }
            }
            text += line + states;
        }
        if (!h.has(c) || !charcodes[c].active) continue;
        const int single = h.single(c, x, true);
        bool alone = single >= 0;
        const ambaln_set_rec* s = ambalnlist[c];
        for (int i = 0; alone && i < s->groups[0] * s->group_size; ++i) {
            const int d = s->members[0][i];
            if (d != c && h.has(d) && common_homology::bit(h.of(d, x), single)) alone = false;
        }
        if (!alone) continue;
        if (!text.empty()) text += "\\";
        text += "|" + common_cut_name(ambaln_name_in_set(single == nc ? c : single), width);
        text += "@" + common_cut_name(ambaln_name_in_set(c), width);
    }
    return text;
}

}  // namespace

void common_synapomorphy_drawing(int kind) {
    require_trees();
    int width = 0;
    if (peek_nonblank() == '(') {
        gtch();
        width = std::max(read_int_arg(), 0);
        if (peek_nonblank() != ')') error_exit("Expected closing parenthesis");
        gtch();
        if (width > 255) error_exit("Column width cannot be more than 255");
    }
    common_check_collapse_rule();
    prepare_optimization();
    clear_node_labels();
    if (kind == 2 && have_ambaln) {
        bool in_set = false;
        for (int c = 0; c < nc && !in_set; ++c) in_set = synapo_in_ambaln_set(c);
        if (in_set) {
            warn_user("With characters of ambiguous homology, only available\noption is to map "
                      "using character states; ZEM will switch to \nthat option automatically. ");
            kind = 3;
        }
    }
    if (kind == 3) init_state_symbols();
    common_frame f;
    common_read_and_build(f);
    struct common_restore_names {
        ~common_restore_names() { restore_name_arrays(); }
    } names;
    const int used = f.cons[nt];
    const uint64_t cells = static_cast<uint64_t>(used) * static_cast<uint64_t>(nc);
    // Per node and character: still changing in every tree so far; for report ">" the sets
    // collected at the node and, from its branches, at its ancestor.
    uint8_t* flags = ram_low_array<uint8_t>(cells);
    for (int x = 0; x < used; ++x)
        for (int c = 0; c < nc; ++c)
            flags[static_cast<uint64_t>(x) * nc + c] = charcodes[c].active != 0;
    uint32_t* collected = kind == 3 ? ram_low_array_zero<uint32_t>(cells) : nullptr;
    const uint8_t* plain = common_plain_characters();
    common_homology homology;
    homology.make(used);
    int done = 0;
    for (int t = trees_in_mem - 1; t >= 0; --t) {
        if (!common_chosen(f.trees, t)) continue;
        report_progress(done++, f.chosen, "Optimizing");
        int32_t* tree = get_tree(t);
        terminals_below(tree, f.tree_counts);
        synapo_optimize(tree);
        for (int x = used - 1; x >= 0; --x) {
            if (!common_reported(f, x)) continue;
            uint8_t* row = flags + static_cast<uint64_t>(x) * nc;
            if (x < nt && !tree[x]) {
                std::memset(row, 0, static_cast<size_t>(nc));
                if (homology.bits) homology.clear_node(x);
                continue;
            }
            const int u = corresponding_node(tree, f.tree_counts, f.cons_counts, f.reps, x);
            const int p = tree[u];
            for (int c = nc - 1; c >= 0; --c) {
                // Changes of homology are followed in every tree, whether the states change
                // on the branch or not.
                if (homology.has(c) && charcodes[c].active) homology.update(c, x, u, p);
                if (!row[c]) continue;
                if (plain[c] ? (cell_at(u, c) & cell_at(p, c)) != 0
                             : !common_branch_change(c, u, p)) {
                    row[c] = 0;
                    continue;
                }
                if (!collected || synapo_is_landmark(c)) continue;
                collected[static_cast<uint64_t>(x) * nc + c] |= cell_of(c, u);
                collected[static_cast<uint64_t>(f.cons[x]) * nc + c] |= cell_of(c, p);
            }
        }
    }
    clear_progress_line();
    synapo_labels labels;
    labels.install();
    for (int x = 0; x < used; ++x) {
        if (!common_reported(f, x)) continue;
        const uint8_t* row = flags + static_cast<uint64_t>(x) * nc;
        std::string text;
        if (kind == 1) {
            text.assign(static_cast<size_t>(number_list_length(row, nc)), '\0');
            number_list_text(row, nc, text.data());
            text.resize(std::strlen(text.c_str()));
            text += common_homology_numbers(homology, x, !text.empty());
        } else if (kind == 2) {
            text = common_chars_label(row);
        } else {
            text = common_states_label(row, collected + static_cast<uint64_t>(x) * nc,
                                       collected + static_cast<uint64_t>(f.cons[x]) * nc, width,
                                       homology, x);
        }
        labels.set(x, text.c_str());
    }
    std::snprintf(treetitle, sizeof treetitle, "Synapomorphies common to %i trees", f.chosen);
    if (kind == 1) {
        draw_tree(f.cons, nt);
        return;
    }
    draw_tree_tags_unbroken(f.cons, nt);
}

namespace {

// One list line: character c with the states collected at the consensus ancestor and at the
// node, over the trees where it changes on the node's branch.
void print_common_change(uint32_t node_set, uint32_t anc_set, int c) {
    if (is_complex_member(c) && node_set == (1u << (8 * celldim - 1))) return;
    print_strings("       ");
    print_char_name_or_number(c);
    if (synapo_is_landmark(c)) {
        print_strings(" - landmark\n");
        return;
    }
    print_strings(": ");
    write_state_set(anc_set, c);
    print_strings(" --> ");
    write_state_set(node_set, c);
    print_strings(" \n");
}

}  // namespace

void common_synapomorphy_list() {
    common_check_collapse_rule();
    prepare_optimization();
    common_frame f;
    common_read_and_build(f);
    const int used = f.cons[nt];
    // The listed nodes get consecutive slots; per slot and character: the change is in every
    // tree so far (all), in some tree (some), and the sets collected at the node and at the
    // ancestor over the trees where it changes.
    int32_t* slot_of = ram_low_array<int32_t>(static_cast<uint64_t>(used));
    int slots = 0;
    for (int x = 0; x < used; ++x)
        slot_of[x] = common_chosen(f.nodes, x) && common_reported(f, x) ? slots++ : -1;
    const uint64_t cells = static_cast<uint64_t>(slots) * static_cast<uint64_t>(nc);
    uint8_t* all = ram_low_array<uint8_t>(cells);
    uint8_t* some = ram_low_array_zero<uint8_t>(cells);
    uint32_t* node_sets = ram_low_array_zero<uint32_t>(cells);
    uint32_t* anc_sets = ram_low_array_zero<uint32_t>(cells);
    uint8_t* missing = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(nt));
    std::memset(all, 1, static_cast<size_t>(cells));
    const uint8_t* plain = common_plain_characters();
    common_homology homology;
    homology.make(slots);
    int done = 0;
    for (int t = 0; t < trees_in_mem; ++t) {
        if (!common_chosen(f.trees, t)) continue;
        report_progress(done++, f.chosen, "Optimizing");
        int32_t* tree = get_tree(t);
        terminals_below(tree, f.tree_counts);
        synapo_optimize(tree);
        for (int x = 0; x < used; ++x) {
            if (slot_of[x] < 0) continue;
            const uint64_t base = static_cast<uint64_t>(slot_of[x]) * nc;
            if (x < nt && !tree[x]) {
                missing[x] = 1;
                std::memset(all + base, 0, static_cast<size_t>(nc));
                if (homology.bits) homology.clear_node(slot_of[x]);
                continue;
            }
            const int u = corresponding_node(tree, f.tree_counts, f.cons_counts, f.reps, x);
            const int p = tree[u];
            for (int c = 0; c < nc; ++c) {
                if (!plain[c] && !charcodes[c].active) continue;
                if (homology.has(c)) homology.update(c, slot_of[x], u, p);
                if (plain[c] ? (cell_at(u, c) & cell_at(p, c)) != 0
                             : !common_branch_change(c, u, p)) {
                    all[base + c] = 0;
                    continue;
                }
                if (!synapo_is_landmark(c)) {
                    const bool first = !some[base + c];
                    node_sets[base + c] =
                        common_merge(c, node_sets[base + c], cell_of(c, u), first);
                    anc_sets[base + c] = common_merge(c, anc_sets[base + c], cell_of(c, p), first);
                }
                some[base + c] = 1;
            }
        }
    }
    clear_progress_line();
    if (homology.bits)
        print_strings("\nN.B. Changes in homology for characters of ambiguous\nhomology shown only "
                      "when occuring in all trees\n");
    if (report_status) {
        print_newline();
        print_message("Synapomorphies common to", int_to_str(f.chosen), "trees");
        print_message("(Node numbers refer to nodes in consensus)");
    }
    print_strings(" \n");
    for (int x = 0; x < used; ++x) {
        if (slot_of[x] < 0) continue;
        check_user_interrupt(1);
        const uint64_t base = static_cast<uint64_t>(slot_of[x]) * nc;
        if (x < nt)
            print_message("  ", taxon_name_out(x), ":");
        else
            print_message("   Node", int_to_str(x), ":");
        bool printed = false;
        for (int c = 0; c < nc; ++c) {
            if (!charcodes[c].active) continue;
            // A base part homologized with one later part in every tree.
            if (homology.has(c) && ambalnlist[c]->levels > 1) {
                const int single = homology.single(c, slot_of[x], false);
                if (single >= 0) {
                    if (!printed) print_message("     All trees:");
                    printed = true;
                    print_strings("       ", ambaln_name_in_set(single).c_str(), "@",
                                  ambaln_name_in_set(c).c_str(), "\n");
                }
            }
            if (!all[base + c] || !some[base + c]) continue;
            if (!printed) print_message("     All trees:");
            printed = true;
            print_common_change(node_sets[base + c], anc_sets[base + c], c);
        }
        bool some_shown = false;
        for (int c = 0; c < nc; ++c) {
            if (!charcodes[c].active || all[base + c] || !some[base + c]) continue;
            if (!some_shown) {
                print_message("     Some trees:");
                if (x < nt && missing[x]) {
                    print_strings("       ", taxon_name_out(x), " is missing \n");
                }
            }
            some_shown = printed = true;
            print_common_change(node_sets[base + c], anc_sets[base + c], c);
        }
        if (!printed) {
            print_message("     All trees:");
            print_message(x < nt ? "       No autapomorphies:" : "       No synapomorphies");
        }
        print_strings(" \n");
    }
    clear_progress_line();
}

}  // namespace zem
