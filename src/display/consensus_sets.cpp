// Characters on the strict consensus of several stored trees: each group of the consensus is
// found in every chosen tree (climbing from its representative terminal to the node with as
// many terminals below it), and "map [" / "map [-" give it the union of the final sets that
// node has in each tree, drawn on the consensus or listed where it changes.
#include "display/consensus_sets.h"
#include "display/consensus_match.h"
#include "consensus/strict.h"
#include "data/data.h"
#include "data/symbols.h"
#include "data/taxa.h"
#include "display/char_map.h"
#include "display/display.h"
#include "display/state_labels.h"
#include "display/text_tree.h"
#include "engine/complex_state.h"
#include "engine/collapse.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "landmarks/landmarks.h"
#include "links/links.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace zem {

void consensus_groups(consensus_groups_rec& g, const uint8_t* tree_flags) {
    const uint64_t slots = static_cast<uint64_t>(nodz);
    g.tree = ram_low_array_zero<int32_t>(slots);
    g.sizes = ram_low_array_zero<int32_t>(slots);
    g.representative = ram_low_array_zero<int32_t>(slots);
    g.tree_sizes = ram_low_array_zero<int32_t>(slots);
    int8_t* flags = ram_low_array_zero<int8_t>(static_cast<uint64_t>(trees_in_mem));
    for (int t = 0; t < trees_in_mem; ++t)
        flags[t] = static_cast<int8_t>(tree_flags[t]) > 0 ? 1 : 0;
    int8_t* absent = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
    for (int v = 0; v < nodz; ++v) issupp[v] = 1;
    strict_consensus(mem_tree, g.tree, trees_in_mem, flags, absent, 0);
    clear_progress_line();
    terminals_below(g.tree, g.sizes);
    consensus_representatives(g.tree, g.representative);
}

void consensus_groups_tree(consensus_groups_rec& g, const int32_t* tree) {
    terminals_below(tree, g.tree_sizes);
}

int consensus_corresponding_node(const consensus_groups_rec& g, const int32_t* tree, int x) {
    return corresponding_node(tree, g.tree_sizes, g.sizes, g.representative, x);
}

namespace {

constexpr int SUPERSET_LANDMARK_TYPE = 16;

inline bool superset_chosen(const uint8_t* marks, int i) {
    return static_cast<int8_t>(marks[i]) > 0;
}

bool superset_is_landmark(int c) {
    return charcodes[c].type == SUPERSET_LANDMARK_TYPE || (landnc && goestoland && goestoland[c] >= 0);
}

bool superset_in_ambaln_set(int c) { return have_ambaln && antiambaln && antiambaln[3 * c] >= 0; }

// The alternative positions that the nodes of the consensus take in any tree, for the
// characters of sets of ambiguous homology: per such character and node one bitset of
// nc/32+1 words (bit i for character i, bit nc for the character in its own place).
struct superset_homology {
    int words = 0;
    int32_t* slot = nullptr;  // per character, its bitsets' slot, -1 outside sets
    uint32_t* bits = nullptr;
    uint32_t* of(int c, int node) const {
        return bits + (static_cast<size_t>(slot[c]) * static_cast<size_t>(nodz) +
                       static_cast<size_t>(node)) *
                          static_cast<size_t>(words);
    }
    // Sets the bits of the alternative positions of c at node (its parent given).
    void add(int c, int node, int parent) {
        int32_t entries[33];
        int count = 0;
        ambaln_homology_text(c, node, parent, entries, &count);
        uint32_t* set = of(c, node);
        for (int i = 0; i < count; ++i)
            if (entries[i] >= 0 && entries[i] <= nc)
                set[entries[i] / 32] |= 1u << (entries[i] % 32);
    }
    bool same(int c, int a, int b) const {
        return std::memcmp(of(c, a), of(c, b), sizeof(uint32_t) * static_cast<size_t>(words)) == 0;
    }
    bool any(int c, int node) const {
        const uint32_t* set = of(c, node);
        for (int w = 0; w < words; ++w)
            if (set[w]) return true;
        return false;
    }
    // " /(...)" (list, names when names are on) or "/(...)" (drawing, numbers only).
    std::string entries(int c, int node, bool list) const {
        const uint32_t* set = of(c, node);
        std::string text;
        for (int i = 0; i <= nc; ++i) {
            if (!((set[i / 32] >> (i % 32)) & 1u)) continue;
            text += text.empty() ? (list ? " /(" : "/(") : ",";
            if (i == nc) {
                text += "=";
                continue;
            }
            text += std::to_string(i);
            if (list && use_charnames) text += ":" + ambaln_name_in_set(i);
        }
        if (!text.empty()) text += ")";
        return text;
    }
};

// What both variants share: the chosen trees and characters, the consensus and its groups.
struct superset_setup {
    uint8_t* trees = nullptr;
    uint8_t* chars = nullptr;
    int ntrees = 0;  // N of the titles
    int nchars = 0;
    consensus_groups_rec groups;
    superset_homology homology;  // bits null when no chosen character is in a set
};

// The bitsets are kept only when a chosen character belongs to a set of ambiguous homology;
// then every character of a set gets them.
void superset_homology_tables(superset_setup& s) {
    if (!have_ambaln) return;
    bool chosen = false;
    for (int c = 0; c < nc && !chosen; ++c)
        chosen = superset_chosen(s.chars, c) && superset_in_ambaln_set(c);
    if (!chosen) return;
    superset_homology& h = s.homology;
    h.words = nc / 32 + 1;
    h.slot = ram_low_array<int32_t>(static_cast<uint64_t>(nc));
    int slots = 0;
    for (int c = 0; c < nc; ++c) h.slot[c] = superset_in_ambaln_set(c) ? slots++ : -1;
    h.bits = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(slots) *
                                          static_cast<uint64_t>(nodz) *
                                          static_cast<uint64_t>(h.words));
}

void superset_read(superset_setup& s) {
    require_trees();
    if (get_collapse_rule() > 3)
        error_exit("Cannot calculate consensus for super-sets with swap-collapsing or rule 4");
    prepare_optimization();
    clear_node_labels();
    if (!read_map_lists(&s.trees, &s.chars))
        std::memset(s.chars, SCOPE_LISTED, static_cast<size_t>(nc));
    s.ntrees = 0;
    for (int t = 0; t < trees_in_mem; ++t) s.ntrees += s.trees[t] == SCOPE_LISTED;
    s.nchars = 0;
    for (int c = 0; c < nc; ++c) {
        if (!superset_chosen(s.chars, c)) s.chars[c] = SCOPE_UNLISTED;
        s.nchars += s.chars[c] != SCOPE_UNLISTED;
    }
    if (!s.nchars) error_exit("No character specified");
    if (!s.ntrees) error_exit("No trees specified");
}

// The super-sets of the taken characters at every group of the consensus, left in the matrix
// rows of the consensus's internal nodes. Drawing: the chosen characters are the active ones
// for each optimization, and those active at the start are made active again after it.
void superset_compute(superset_setup& s, const uint8_t* was_active) {
    const bool drawing = was_active != nullptr;
    consensus_groups_rec& g = s.groups;
    const int cn = g.tree[nt];
    const size_t width = static_cast<size_t>(nc);
    const size_t rows = static_cast<size_t>(nodz - nt);
    uint32_t* sets = ram_low_array_zero<uint32_t>(rows * width);
    // An empty interval for the continuous characters: low end 0xFFFF, high end 0.
    for (size_t r = 0; r < rows; ++r)
        for (int c = 0; c < num_continuous_chars; ++c) sets[r * width + c] = 0xFFFFu;
    auto taken = [&](int c) {
        if (!superset_chosen(s.chars, c) || !charcodes[c].active) return false;
        return drawing || !superset_is_landmark(c);
    };
    int done = 0;
    for (int t = trees_in_mem - 1; t >= 0; --t) {
        if (!superset_chosen(s.trees, t)) continue;
        report_progress(done++, s.ntrees, "Optimizing");
        int32_t* tree = get_tree(t);
        consensus_groups_tree(g, tree);
        if (drawing) {
            for (int c = 0; c < nc; ++c)
                charcodes[c].active = superset_chosen(s.chars, c) && !superset_is_landmark(c);
            optimize_tree(tree);
            for (int c = 0; c < nc; ++c)
                if (was_active[c]) charcodes[c].active = 1;
        } else {
            optimize_tree(tree);
        }
        for (int x = cn - 1; x >= nt; --x) {
            const int u = consensus_corresponding_node(g, tree, x);
            uint32_t* row = sets + static_cast<size_t>(x - nt) * width;
            for (int c = nc - 1; c >= 0; --c) {
                if (!taken(c)) continue;
                const uint32_t cell = cell_at(u, c);
                if (s.homology.bits && superset_in_ambaln_set(c)) s.homology.add(c, u, tree[u]);
                if (c < num_continuous_chars) {
                    const uint32_t lo = std::min(row[c] & 0xFFFFu, cell & 0xFFFFu);
                    const uint32_t hi = std::max(row[c] >> 16, cell >> 16);
                    row[c] = lo | (hi << 16);
                } else {
                    row[c] |= cell;
                }
            }
        }
        // The terminals' alternative positions in this tree, each narrowed by the states of
        // its own parent here (the union over the trees is what a terminal can take).
        if (s.homology.bits)
            for (int i = 0; i < nt; ++i) {
                if (!tree[i] || !g.tree[i]) continue;
                for (int c = 0; c < nc; ++c)
                    if (taken(c) && superset_in_ambaln_set(c)) s.homology.add(c, i, tree[i]);
            }
    }
    clear_progress_line();
    for (int n = nt; n < nodz; ++n)
        for (int c = 0; c < nc; ++c)
            set_cell_at(n, c, sets[static_cast<size_t>(n - nt) * width + static_cast<size_t>(c)]);
}

}  // namespace

void superset_list() {
    superset_setup s;
    superset_read(s);
    superset_homology_tables(s);
    consensus_groups(s.groups, s.trees);
    superset_compute(s, nullptr);
    const superset_homology& hom = s.homology;
    const int32_t* cons = s.groups.tree;
    const int listed = descendant_list(nodlist, cons, 0, nt);
    int k = 0;
    for (int c = 0; c < nc; ++c) {
        if (!superset_chosen(s.chars, c) || !charcodes[c].active) continue;
        report_progress(k++, s.nchars, "Doing list");
        print_strings("   ");
        print_char_name_or_number(c);
        if (superset_is_landmark(c)) {
            print_strings("(landmark)\n");
            print_newline();
            continue;
        }
        print_strings(" (super-sets from ", int_to_str(s.ntrees), " trees):");
        print_newline();
        print_strings("     Root: ");
        writestates(c, nt);
        print_newline();
        for (int i = 0; i < listed; ++i) {
            const int n = nodlist[i];
            if (n == nt) continue;
            const int p = cons[n];
            const uint32_t x = cell_at(n, c), y = cell_at(p, c);
            if (n < nt && x == MISSING) continue;
            const bool in_set = hom.bits && superset_in_ambaln_set(c);
            const bool same = !in_set || hom.same(c, n, p);
            if (x == y && same) continue;
            print_strings("     ");
            if (n < nt)
                print_strings(taxon_name_out(n), ": ");
            else
                print_strings("Node ", int_to_str(n), ": ");
            if (x != y) writestates(c, p);
            if (!same) print_strings(hom.entries(c, p, true).c_str());
            print_strings(" -> ");
            if (x != y) writestates(c, n);
            if (!same) print_strings(hom.entries(c, n, true).c_str());
            print_newline();
            reset_number_pool();
        }
    }
    clear_progress_line();
    restore_name_arrays();
}

void superset_drawing() {
    superset_setup s;
    superset_read(s);
    for (int c = 0; c < nc; ++c)
        if (use_charnames && superset_chosen(s.chars, c) && superset_in_ambaln_set(c))
            error_exit("Sorry, with sets of characters of ambiguous homology,\nyou cannot map "
                       "characters onto trees using state names.");
    // The activity of every character comes back when the command ends, however it ends.
    uint8_t* was_active = ram_low_array<uint8_t>(static_cast<uint64_t>(nc));
    for (int c = 0; c < nc; ++c) was_active[c] = charcodes[c].active;
    struct superset_restore {
        ~superset_restore() {
            restore_characters();
            restore_name_arrays();
        }
    } restore;
    hidden_chars = 1;
    activate_one_character(nc);
    superset_homology_tables(s);
    consensus_groups(s.groups, s.trees);
    superset_compute(s, was_active);
    const superset_homology& hom = s.homology;
    const int32_t* cons = s.groups.tree;
    const int nn = cons[nt];
    // The command's own labels, each made to the size of its text and given back before the
    // next character's.
    nodmsg = ram_low_array<char*>(static_cast<uint64_t>(nodz));
    char* empty = ram_low_array<char>(1);
    *empty = 0;
    char* mark = ram_low_mark();
    char text[CONT_TEXT_MAX];
    auto label_text = [&](int c, uint32_t cell) {
        state_text(c, cell, text, sizeof text);
        return std::string(text);
    };
    int k = 0;
    for (int c = 0; c < nc; ++c) {
        if (!superset_chosen(s.chars, c) || !charcodes[c].active) continue;
        report_progress(k++, s.nchars, "Drawing trees");
        ram_release_low(mark);
        for (int n = 0; n < nodz; ++n) nodmsg[n] = empty;
        if (!use_charnames) {
            const bool in_set = hom.bits && superset_in_ambaln_set(c);
            auto entries = [&](int n) { return in_set ? hom.entries(c, n, false) : std::string(); };
            for (int n = nn - 1; n >= nt; --n) {
                const uint32_t x = cell_at(n, c);
                if (in_set && x == MISSING)
                    set_state_label(n, "?");
                else
                    set_state_label(n, label_text(c, x) + entries(n));
            }
            const bool complex_member = inappnucs && isinnuc && isinnuc[c] >= 0;
            for (int n = nt - 1; n >= 0; --n) {
                if (!cons[n]) continue;
                const uint32_t x = cell_at(n, c);
                if (x != MISSING) {
                    set_state_label(n, label_text(c, x) + entries(n));
                } else if (in_set && antiambaln[3 * c + 1] == 0) {
                    // A base part whose taxon lacks it: the states its homologs allow.
                    const int64_t set = ambaln_state_set(c, n, cons[n]);
                    const uint32_t states = static_cast<uint32_t>(set < 0 ? MISSING : set);
                    set_state_label(n, label_text(c, states) + entries(n));
                } else if (!complex_member) {
                    set_state_label(n, "?=" + label_text(c, cell_at(cons[n], c)) + entries(n));
                } else {
                    set_state_label(n, in_set && antiambaln[3 * c + 1] != 0 &&
                                               other_alternative_applicable(c, n)
                                           ? "[-]"
                                           : "?");
                }
            }
        } else {
            for (int n = 0; n < nn; ++n) {
                if (n < nt && !cons[n]) continue;
                if (n == nt || cell_at(n, c) != cell_at(cons[n], c)) node_states_label(n, c);
            }
        }
        if (charnames && charnames[c] && *charnames[c])
            std::snprintf(treetitle, sizeof treetitle, "Char. %i - %s (super-sets from %i trees):",
                          c, charnames[c], s.ntrees);
        else
            std::snprintf(treetitle, sizeof treetitle, "Char. %i (super-sets from %i trees):", c,
                          s.ntrees);
        clear_progress_line();
        draw_tree(cons, nt);
    }
    clear_progress_line();
}

}  // namespace zem
