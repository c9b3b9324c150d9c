// The flip distance: the groups of the tree and its single terminals are the candidates, and
// each binary character takes the candidate needing the fewest (or cheapest) cell changes.
#include "consensus/flip_distance.h"
#include "consensus/consensus.h"
#include "consensus/group_table.h"
#include "consensus/temp_collapse.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "trees/treebuf.h"
#include <bit>
#include <cstdio>

namespace zem {

namespace {

// Refuses a character that cannot be read as a plain 0/1 character.
void flip_check_character(int c) {
    const char_code_rec& cc = charcodes[c];
    bool plain = !cc.sankoff && !cc.continuous && c >= num_continuous_chars;
    for (int t = 0; plain && t < nt; ++t) {
        const uint32_t cell = cell_at(t, c);
        if ((cell & INAPPSET) == INAPPSET) continue;  // missing or inapplicable
        if (cell & ~3u) plain = false;
    }
    if (plain) return;
    char message[80];
    std::snprintf(message, sizeof message,
                  "Flip distance is to binary, non-sankoff matrices (char. %i)", c);
    error_exit(message);
}

}  // namespace

int flip_distance(const int32_t* tree, int j, int k) {
    require_data("Calculating flip distances");
    for (int c = 0; c < nc; ++c)
        if (charcodes[c].active) flip_check_character(c);
    cancel_temp_collapse("To calculate flip distance,");

    char* low = ram_low_mark();
    char* high = ram_high_mark();
    int8_t* absent = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
    for (int t = 0; t < nt; ++t) absent[t] = tree[t] == 0 ? 1 : 0;
    for (int v = 0; v < nodz; ++v) issupp[v] = 1;
    setup_group_table(absent, nodz, 0);
    cur_tree = const_cast<int32_t*>(tree);
    count_tree_groups(absent);
    const int words = set_words;
    // Candidates: the stored groups short of every taxon of the tree (the tree is rooted: the
    // root's group is none, also when some taxa are absent), then one singleton per taxon.
    int present = 0;
    for (int t = 0; t < nt; ++t) present += !absent[t];
    int ncand = 0;
    uint32_t* cands = ram_high_array_zero<uint32_t>(
        static_cast<uint64_t>(gs_count + nt) * static_cast<uint64_t>(words));
    for (int g = 0; g < gs_count; ++g) {
        if (gsstored[g].size >= present) continue;
        const uint32_t* s = gs_set(g);
        for (int w = 0; w < words; ++w) cands[ncand * words + w] = s[w];
        ++ncand;
    }
    for (int t = 0; t < nt; ++t)
        if (!absent[t]) cands[ncand++ * words + t / 32] = 1u << (t % 32);

    uint32_t* ones = ram_low_array<uint32_t>(static_cast<uint64_t>(words));
    uint32_t* known = ram_low_array<uint32_t>(static_cast<uint64_t>(words));
    int total = 0;
    for (int c = 0; c < nc; ++c) {
        if (!charcodes[c].active) continue;
        for (int w = 0; w < words; ++w) ones[w] = known[w] = 0;
        for (int t = 0; t < nt; ++t) {
            if (absent[t]) continue;
            const uint32_t cell = cell_at(t, c), bit = 1u << (t % 32);
            if (cell == 2) ones[t / 32] |= bit;
            if (cell == 1 || cell == 2) known[t / 32] |= bit;
        }
        int best = 100000000;
        for (int g = 0; g < ncand && best > 0; ++g) {
            const uint32_t* s = cands + g * words;
            int cost = 0;
            for (int w = 0; w < words; ++w) {
                const uint32_t d = (s[w] ^ ones[w]) & known[w];
                if (j < 0)
                    cost += std::popcount(d);
                else
                    cost += j * std::popcount(d & ones[w]) + k * std::popcount(d & ~ones[w]);
            }
            if (cost < best) best = cost;
        }
        total += best;
    }
    ram_release_low(low);
    ram_release_high(high);
    return total;
}

}  // namespace zem
