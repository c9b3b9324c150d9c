// The entry points of auto-weighted optimization for the rest of the program: the tree form,
// the score of a tree (search or report mode) and of one character, the printed mapping of
// every best reconstruction, the count of given transformations, and the supported nodes.
#include "data/data.h"
#include "data/symbols.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "engine/collapse.h"
#include "engine/packed.h"
#include "interp/args.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "trees/treebuf.h"
#include "weights/autowt.h"
#include "weights/autowt_internal.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zem {

namespace {

// autowt_map_char sets these two before it enumerates, because autowt_print_reconstruction takes
// no arguments yet needs the tree and its node count for each drawing.
const int32_t* autowt_map_tree = nullptr;
int autowt_map_nint = 0;
// The texts of the labels of the drawing being made.
std::vector<std::string> autowt_map_labels;

// Undoes what an earlier count, map or clip call left in the shared mode variables. A mode
// therefore has to be set after autowt_form_for, which calls this.
void autowt_clear_modes() {
    autowt_mode_map = autowt_mode_count = autowt_mode_stored = 0;
    autowt_clip_node = autowt_clip_parent = -1;
    autowt_sets = autowt_sets_work;
}

[[noreturn]] void autowt_refuse_polytomous() {
    error_exit("Auto-weighted optimization can't be done on polytomous trees");
}

// The record of a character in report mode (one per character) or -1.
int autowt_record_of(int character) {
    if (!autowt_search_mode) return character < autowt_nchars ? character : -1;
    for (int r = 0; r < autowt_nchars; ++r)
        if (mycharcodes[r].character == character) return r;
    return -1;
}

// The dichotomy check must come first: building the form takes two children for granted at each
// listed node and would index with -1 if one had a single child.
int autowt_form_for(const int32_t* tree, int mode) {
    autowt_check_dichotomous(tree);
    int nint = autowt_tree_form(nodlist, tree);
    autowt_mode_search = mode;
    autowt_clear_modes();
    return nint;
}

double autowt_score_record(const int32_t* tree, int r, int nint) {
    autowt_char_rec& rec = mycharcodes[r];
    char_code_rec& cc = charcodes[rec.character];
    if (!cc.active) {
        cc.score = 0;
        rec.current_score = 0;
        return 0;
    }
    double s = autowt_optimize_char(tree, r, nint);
    cc.score = s;
    rec.current_score = s;
    // Both stored scores are unweighted; the weight goes only into the returned value. A score of
    // 2.5 under weight 3 is stored as 2.5 and returned as 7.5.
    return rec.weight * s;
}

char autowt_state_symbol(int c, int state) {
    const int type = charcodes[c].type;
    if (type == 2) return dna_mask[state];
    if (type == 4) return prot_mask[state];
    return state_mask[state];
}

}  // namespace

// Climbs from each terminal in the tree towards the root T, counting children in nodfork. A climb
// ends at a node already seen, but only after adding to its count, so each branch is counted once.
// The seen marks overwrite autowt_chain_buf.
void autowt_check_dichotomous(const int32_t* tree) {
    const int T = autowt_ntax, nodes = autowt_nodes;
    int32_t* seen = autowt_chain_buf;
    for (int v = 0; v < nodes; ++v) nodfork[v] = seen[v] = 0;
    for (int t = 0; t < T; ++t) {
        if (tree[t] == 0) continue;
        for (int x = t;;) {
            int a = tree[x];
            if (a < T || a >= nodes) autowt_refuse_polytomous();
            ++nodfork[a];
            if (a == T || seen[a]) break;
            seen[a] = 1;
            x = a;
        }
    }
    // The root is tested apart because climbs end there without marking it. Nodes that no climb
    // reached are passed over below, so unused node numbers do not cause a refusal.
    if (nodfork[T] != 2) autowt_refuse_polytomous();
    for (int v = T + 1; v < nodes; ++v)
        if (seen[v] && nodfork[v] != 2) autowt_refuse_polytomous();
}

int autowt_tree_form(int32_t* list, const int32_t* tree) {
    return autowt_clip_form(list, tree, -1, -1);
}

// Fills lef, rig and sis and lists the internal nodes, ancestors before descendants, from the
// root. With T = 3, node 4 joining terminals 0 and 1, and root 3 joining 4 and 2, the list is 3,
// 4, the children of 4 are 0 and 1, those of 3 are 4 and 2, and 2 is returned. A clade of T or
// more is a second starting point of the list.
int autowt_clip_form(int32_t* list, const int32_t* tree, int clade, int carried) {
    const int T = autowt_ntax, nodes = autowt_nodes;
    for (int v = 0; v < nodes; ++v) {
        nodfork[v] = 0;
        lef[v] = sis[v] = -1;
    }
    for (int t = T - 1; t >= 0; --t) {
        if (tree[t] == 0) continue;
        for (int x = t;;) {
            int a = tree[x];
            if (nodfork[a] == 0) {
                lef[a] = x;
            } else {
                sis[x] = lef[a];  // joined in front: children stay in any fixed order
                lef[a] = x;
            }
            // A node that already had a child has its upward path linked, so the climb can end
            // there. Ending at carried keeps that node unlinked from anything above it.
            if (nodfork[a]++ > 0 || a == T || a == carried) break;
            x = a;
        }
    }
    int n = 0;
    list[n++] = T;
    if (clade >= T) list[n++] = clade;
    // Here sis is still a chain of children ending in -1. The next pass makes two sisters point at
    // each other, and a walk like this one would then not end, so the list must be complete first.
    for (int i = 0; i < n; ++i) {
        int v = list[i];
        for (int x = lef[v]; x >= 0; x = sis[x])
            if (x >= T) list[n++] = x;
    }
    for (int i = 0; i < n; ++i) {
        int v = list[i];
        int l = lef[v], r = sis[l];
        rig[v] = r;
        sis[l] = r;
        sis[r] = l;
    }
    // The carried node breaks the ancestors-first order: it is listed last, with the clade as both
    // of its children.
    if (carried >= T) {
        lef[carried] = rig[carried] = clade;
        list[n++] = carried;
    }
    // nodlist is kept in step with lef, rig and sis even when the caller wants the list elsewhere.
    // A caller passing nodlist itself needs no copy, and memcpy does not allow overlap.
    if (list != nodlist) std::memcpy(nodlist, list, sizeof(int32_t) * static_cast<size_t>(n));
    return n;
}

// Counts terminals from the lef and rig of the form built last, so a form must exist. Walking the
// list backwards has both children summed before their parent.
void autowt_subtree_sizes(int32_t* sizes) {
    const int T = autowt_ntax;
    int32_t* list = autowt_node_list;
    int n = 0;
    list[n++] = T;
    for (int i = 0; i < n; ++i) {
        int v = list[i];
        if (lef[v] >= T) list[n++] = lef[v];
        if (rig[v] >= T) list[n++] = rig[v];
    }
    for (int t = 0; t < T; ++t) sizes[t] = 1;
    for (int i = n - 1; i >= 0; --i) sizes[list[i]] = sizes[lef[list[i]]] + sizes[rig[list[i]]];
}

double autowt_tree_score(const int32_t* tree, int mode) {
    // A stop that was already pending is set aside during the scoring and put back at the end;
    // otherwise a stop raised meanwhile stays in userstop.
    const int kept = userstop;
    userstop = 0;
    int nint = autowt_form_for(tree, mode);
    if (mode) autowt_subtree_sizes(tnodsize);
    double total = 0;
    // A stop leaves the characters after it with their first reconstruction, so the total is
    // still a score of the tree; the stop stays for the caller.
    for (int r = 0; r < autowt_nchars; ++r) total += autowt_score_record(tree, r, nint);
    if (kept) userstop = kept;
    return total;
}

double autowt_char_score(const int32_t* tree, int character) {
    int r = autowt_record_of(character);
    if (r < 0) return 0;
    int nint = autowt_form_for(tree, 0);
    return autowt_score_record(tree, r, nint);
}

int autowt_count_changes(int direction, int character, uint32_t from, uint32_t to,
                         const int32_t* tree) {
    int r = autowt_record_of(character);
    if (r < 0 || !charcodes[character].active) return 0;
    int nint = autowt_form_for(tree, 0);
    // Set after autowt_form_for, which would clear it, and switched off again once the
    // optimization is done.
    autowt_mode_count = 1;
    autowt_count_dir = direction;
    autowt_count_from = from;
    autowt_count_to = to;
    // The starting value is returned as it stands if the optimization does not change it: 0 for
    // '+', 10000000 for any other direction.
    autowt_count_result = direction == '+' ? 0 : 10000000;
    double s = autowt_optimize_char(tree, r, nint);
    autowt_mode_count = 0;
    charcodes[character].score = s;
    mycharcodes[r].current_score = s;
    return autowt_count_result;
}

void autowt_print_reconstruction() {
    const int r = autowt_cur_char, c = mycharcodes[r].character;
    print_formatted("\nCharacter %i, reconstruction %i:", c, autowt_recon_number);
    int32_t steps = 0;
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            int32_t n = autowt_counts[i * 16 + j];
            if (i == j || n < 1 || n > AUTOWT_FORBIDDEN_ABOVE) continue;
            print_formatted("\n    %c -> %c: %i changes", autowt_state_symbol(c, i),
                            autowt_state_symbol(c, j), n);
            // Only the printed changes count towards the steps: 3 changes of cost 2 add 6.
            steps += n * autowt_cost[i * 16 + j];
        }
    print_formatted("\n    score: %.6f (steps: %i)", autowt_cost_now, steps);
    std::snprintf(treetitle, sizeof treetitle, "    Mapping of char. %i, rec. %i", c,
                  autowt_recon_number);
    // Raised only after the heading and the title have used it, so both show the same number.
    ++autowt_recon_number;
    autowt_node_sets(autowt_out, 0, autowt_map_nint);
    // Each label is made to the size of its text.
    char text[CONT_TEXT_MAX];
    // The resize comes before any pointer is taken: nodmsg points into these strings, and growing
    // the vector later could move them.
    autowt_map_labels.resize(static_cast<size_t>(nodz));
    for (int v = 0; v < autowt_nodes; ++v) {
        uint32_t set = v < autowt_ntax          ? cell_of(c, v)
                       : autowt_out[v] == AUTOWT_ALL ? MISSING
                                                     : autowt_out[v];
        state_text(c, set, text, sizeof text);
        autowt_map_labels[static_cast<size_t>(v)] = text;
        nodmsg[v] = autowt_map_labels[static_cast<size_t>(v)].data();
    }
    print_newline();
    draw_tree(autowt_map_tree, nt);
    // Rebuilds the shared form for the mapped tree after the drawing, so that the enumeration goes
    // on with lef, rig, sis and nodlist describing that tree.
    autowt_tree_form(nodlist, autowt_map_tree);
    // Every drawing is a point where the user may stop a long enumeration.
    check_user_interrupt(1);
}

int autowt_map_char(int tree_number, int character) {
    const int32_t* tree = mem_tree[tree_number];
    int r = autowt_record_of(character);
    if (r < 0) return 1;
    int nint = autowt_form_for(tree, 0);
    autowt_score_record(tree, r, nint);
    if (!charcodes[character].active || autowt_work_end <= 0) return 1;
    // The labels of the drawings go into a table of their own; the user's stay as they were.
    char* himark = ram_high_mark();
    char** saved_labels = nodmsg;
    static char no_label[1] = "";
    nodmsg = ram_high_array<char*>(static_cast<uint64_t>(nodz));
    for (int v = 0; v < nodz; ++v) nodmsg[v] = no_label;
    autowt_map_tree = tree;
    autowt_map_nint = nint;
    autowt_mode_map = 1;
    for (int k = 0; k < autowt_work_end; ++k) autowt_final[autowt_work_list[k]] = 0;
    autowt_recon_number = 0;
    autowt_enumerate();
    autowt_mode_map = 0;
    // The user's table goes back before the high memory is released, because until then nodmsg
    // points into that memory.
    nodmsg = saved_labels;
    ram_release_high(himark);
    print_newline();
    return 1;
}

// Flags a node when some record tells it from its ancestor, reading autowt_sets as the last
// optimization left them. Sets 3 and 2 differ, which is enough below rule 3, but they share a
// state, so from rule 3 on they give no support. The root and its direct descendants are flagged
// without comparison.
void autowt_mark_supported_nodes(const int32_t* tree, int32_t* flags) {
    const int T = autowt_ntax;
    flags[T] = 1;
    for (int n = autowt_nodes - 1; n > T; --n) {
        flags[n] = 0;
        int p = tree[n] & 0x7fffffff;
        if (p == T) {
            flags[n] = 1;
            continue;
        }
        if (p < T || p >= autowt_nodes) continue;
        for (int r = 0; r < autowt_nchars && !flags[n]; ++r) {
            uint32_t a = autowt_sets[r][n], b = autowt_sets[r][p];
            flags[n] = dacollrule >= 3 ? (a & b) == 0 : a != b;
        }
    }
}

}  // namespace zem
