// Group correspondences between two trees and the included-terminal counts they rest on. No
// output except the labelled drawing of mode 1; scratch comes from the arena's low end and
// goes back before returning.
#include "consensus/group_matches.h"
#include "consensus/consensus.h"
#include "data/data.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "search/schsup/search_frame.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <cstring>

namespace zem {

static bool excluded(const int8_t* excl, int t) { return excl && excl[t] > 0; }

int count_included_terminals(const int32_t* tree, int32_t* counts, int32_t* reps,
                             const int8_t* excl) {
    int inner = postorder_nodes(nodlist, tree);
    for (int i = 0; i < nodz; ++i) {
        counts[i] = 0;
        reps[i] = -1;
    }
    for (int t = 0; t < nt; ++t) {
        if (tree[t] == 0 || excluded(excl, t)) continue;
        counts[t] = 1;
        reps[t] = t;
    }
    for (int k = inner - 1; k >= 0; --k) {
        int v = nodlist[k];
        int sum = 0, rep = -1;
        for (int c = lef[v]; c >= 0; c = sis[c]) {
            sum += counts[c];
            if (reps[c] >= 0) rep = reps[c];
        }
        counts[v] = sum;
        reps[v] = rep;
    }
    return inner;
}

int depth_first_leaf_ranges(int32_t* tips, int32_t* lo, int32_t* hi, int32_t* stack) {
    int count = 0, depth = 0;
    stack[depth++] = nt;
    while (depth > 0) {
        int v = stack[--depth];
        if (v < 0) {
            hi[-v - 1] = count;
            continue;
        }
        lo[v] = count;
        if (v < nt) {
            tips[count++] = v;
            hi[v] = count;
            continue;
        }
        stack[depth++] = -v - 1;
        for (int c = lef[v]; c >= 0; c = sis[c]) stack[depth++] = c;
    }
    return count;
}

void prepare_taxon_exclusion(const int8_t* tree_flags, int8_t* excl, int32_t* const* trees,
                             int count) {
    for (int t = 0; t < nt; ++t)
        if (excl[t] < 0) excl[t] = 0;
    auto flagged = [&] {
        int k = 0;
        for (int t = 0; t < nt; ++t) k += excl[t] > 0;
        return k;
    };
    // A resampling sets aside the taxa its replicates lack whatever the setting.
    if (!ignore_unshared_taxa && jaking != 1) {
        int k = flagged();
        gs_alltaxa = nt - k;
        if (k) excluding_taxa = 1;
    } else {
        for (int i = count - 1; i >= 0; --i) {
            if (tree_flags && tree_flags[i] < 1) continue;
            const int32_t* tree = trees[i];
            if (tree[nt] == 2 * nt - 1) continue;
            for (int t = 0; t < nt; ++t)
                if (tree[t] == 0) excl[t] |= 2;
        }
        gs_alltaxa = nt - flagged();
        if (gs_alltaxa < nt) excluding_taxa = 1;
    }
    if (gs_alltaxa < 2) error_exit("consensus of", int_to_str(gs_alltaxa), "taxa?");
}

void show_group_matches(const int32_t* source, const int32_t* target, int32_t* corr, int8_t* excl,
                        int mode) {
    if (mode >= 0 && excl) {
        int32_t* one[1] = {const_cast<int32_t*>(source)};
        prepare_taxon_exclusion(nullptr, excl, one, 1);
    }
    char* mark = ram_low_mark();
    uint64_t z = static_cast<uint64_t>(nodz);
    int32_t* bcount = ram_low_array<int32_t>(z);
    int32_t* brep = ram_low_array<int32_t>(z);
    int32_t* border = ram_low_array<int32_t>(z);
    int32_t* acount = ram_low_array<int32_t>(z);
    int32_t* arep = ram_low_array<int32_t>(z);
    int32_t* amatched = ram_low_array<int32_t>(z);
    int32_t* stack = ram_low_array<int32_t>(z);
    int32_t* reach = ram_low_array<int32_t>(static_cast<uint64_t>(nt));
    for (int t = 0; t < nt; ++t) reach[t] = t;

    int binner = count_included_terminals(target, bcount, brep, excl);
    std::memcpy(border, nodlist, sizeof(int32_t) * static_cast<size_t>(binner));
    // The target's terminals in depth-first order: a node lies below x exactly when its
    // range of terminals lies within x's.
    int32_t* blo = ram_low_array<int32_t>(z);
    int32_t* bhi = ram_low_array<int32_t>(z);
    depth_first_leaf_ranges(ram_low_array<int32_t>(static_cast<uint64_t>(nt)), blo, bhi, stack);
    count_included_terminals(source, acount, arep, excl);  // source's lef/sis stay in force
    for (int i = 0; i < nodz; ++i) amatched[i] = corr[i] = -1;

    // Internal nodes of the target, children before parents.
    for (int k = binner - 1; k >= 0; --k) {
        int x = border[k];
        int r = brep[x];
        if (r < 0 || source[r] == 0) continue;
        // Nested target nodes share their representative and come children first, so the
        // climb in the source goes on from where the last one with this representative
        // stopped instead of from the terminal.
        int y = reach[r];
        bool none = false;
        while (acount[y] < bcount[x]) {
            if (y == nt) {
                none = true;
                break;
            }
            y = source[y];
        }
        reach[r] = y;
        if (none || acount[y] != bcount[x]) continue;
        // Every included terminal below y in the source must lie below x in the target. A
        // group matched earlier is checked by its node in the target, which lies below x
        // exactly when its representative terminal does.
        auto below_x = [&](int t) {
            if (t < nt && target[t] == 0) return false;
            return blo[x] <= blo[t] && bhi[t] <= bhi[x];
        };
        bool ok = true;
        int depth = 0;
        stack[depth++] = y;
        while (depth > 0 && ok) {
            int v = stack[--depth];
            if (v < nt) {
                if (!excluded(excl, v)) ok = below_x(v);
                continue;
            }
            if (amatched[v] >= 0) {
                ok = below_x(amatched[v]);
                continue;
            }
            for (int c = lef[v]; c >= 0; c = sis[c]) stack[depth++] = c;
        }
        if (!ok) continue;
        corr[x] = y;
        amatched[y] = x;
    }
    for (int t = 0; t < nt; ++t) {
        if (mode >= 1)
            corr[t] = t;
        else if (source[t] != 0 && target[t] != 0 && !excluded(excl, t))
            corr[t] = t;
    }
    if (mode >= 1) {
        clear_node_labels();
        int n = target[nt];
        for (int i = 0; i < n; ++i) {
            if (i < nt && target[i] == 0) continue;
            bool none = corr[i] < 0 || (i < nt && (source[i] == 0 || excluded(excl, i)));
            if (none)
                std::snprintf(nodmsg[i], static_cast<size_t>(2 * Namesize), "X");
            else
                std::snprintf(nodmsg[i], static_cast<size_t>(2 * Namesize), "%i", corr[i]);
        }
        draw_tree(target, nt);
    }
    ram_release_low(mark);
}

}  // namespace zem
