// The tables of move evaluation under auto-weighted optimization: the branch sets and the
// insertion costs built from the least and greatest counts of every kind of transformation over
// the best reconstructions, their saved copies for the tree being swapped, and the restoring of
// the per-character results when a clip ends where it started.
#include "trees/treebuf.h"
#include "weights/autowt.h"
#include "weights/autowt_internal.h"
#include <algorithm>
#include <bit>
#include <cstring>

namespace zem {

uint32_t **autowt_branch_sets = nullptr, **autowt_branch_sets_saved = nullptr;
double **autowt_insert_cost = nullptr, **autowt_insert_cost_saved = nullptr;
int32_t **autowt_min_counts_saved = nullptr, **autowt_max_counts_saved = nullptr;

namespace {

// Internal nodes of the tree whose tables are built, listed breadth-first in nodlist.
int autowt_tables_nint = 0;

// The states of a set that the character can take.
inline uint32_t autowt_state_bits(uint32_t set, int states) {
    return set & ((states >= 32 ? 0u : (1u << states)) - 1u);
}

// Cost of a transformation of kind (i, j) that already occurs n times, n = the greatest count.
inline double autowt_more_cost(const int32_t* cost, const int32_t* hi, int i, int j) {
    return cost[i * 16 + j] * autowt_marginal[hi[i * 16 + j]];
}

}  // namespace

void autowt_insert_tables(int c) {
    const autowt_char_rec& rec = mycharcodes[c];
    const int T = autowt_ntax, states = std::min(rec.states, 16);
    const int32_t* cost = rec.cost_rows;
    const int32_t* lo = autowt_min_counts[c];
    const int32_t* hi = autowt_max_counts[c];
    const uint32_t* sets = autowt_sets[c];
    const int32_t* tree = autowt_tree;
    double* ins = autowt_insert_cost[c];
    const int nint = autowt_tables_nint;
    const int32_t* list = nodlist;
    auto parent_set = [&](int n) { return n == T ? sets[n] : sets[tree[n]]; };
    // Branch sets: terminals first, then the internal nodes. A terminal of one state adds it;
    // a polymorphic or missing terminal adds nothing to its parent's set: it takes the states
    // its parent allows, so a clade joining it at another of its observed states still pays
    // the change (the exact evaluation keeps the score of a character whose clade meets the
    // branch set).
    for (int t = 0; t < T; ++t) {
        const uint32_t own = sets[t], up = parent_set(t);
        autowt_branch_sets[t][c] = std::has_single_bit(own & 0xffffu) ? own | up : up;
    }
    for (int k = 0; k < nint; ++k) {
        const int n = list[k];
        if (n == autowt_clip_parent) continue;
        autowt_branch_sets[n][c] = n == T ? sets[n] : sets[n] | parent_set(n);
    }
    // Insertion costs, children before parents.
    for (int k = nint - 1; k >= 0; --k) {
        const int n = list[k];
        if (n == autowt_clip_parent) continue;
        const uint32_t S = autowt_state_bits(sets[n], states);
        double* row = ins + static_cast<size_t>(n) * 16;
        const int kids[2] = {lef[n], rig[n]};
        double saving = 0;
        for (uint32_t a = S; a; a &= a - 1) {
            const int t = std::countr_zero(a);
            double sum = 0;
            for (int ch : kids) {
                const uint32_t cs = autowt_state_bits(sets[ch], states);
                if (cs >> t & 1u) continue;
                double most = 0;
                for (uint32_t b = cs; b; b &= b - 1) {
                    const int j = std::countr_zero(b), l = lo[t * 16 + j];
                    const double x = l > 0 ? cost[t * 16 + j] * autowt_marginal[l - 1]
                                           : static_cast<double>(cost[t * 16 + j]);
                    most = std::max(most, x);
                }
                sum += most;
            }
            saving = std::max(saving, sum);
        }
        const uint32_t P = n == T ? 0 : autowt_state_bits(sets[tree[n]], states);
        for (int s = 0; s < states; ++s) {
            if (S >> s & 1u) {
                row[s] = 0;
                continue;
            }
            double total = 0;
            for (int ch : kids) {
                const uint32_t cs = autowt_state_bits(sets[ch], states);
                if (cs >> s & 1u) continue;
                double least = 1e30;
                if (ch < T) {
                    for (uint32_t b = cs; b; b &= b - 1)
                        least = std::min(least, autowt_more_cost(cost, hi, s, std::countr_zero(b)));
                } else {
                    const double* crow = ins + static_cast<size_t>(ch) * 16;
                    for (int j = 0; j < states; ++j) {
                        const double in = cs >> j & 1u ? 0.0 : crow[j];
                        const double join = j == s ? 0.0 : autowt_more_cost(cost, hi, s, j);
                        least = std::min(least, in + join);
                    }
                }
                total += least == 1e30 ? 0 : least;
            }
            if (n != T && !(P >> s & 1u)) {
                double least = 1e30;
                for (uint32_t b = P; b; b &= b - 1)
                    least = std::min(least, autowt_more_cost(cost, hi, std::countr_zero(b), s));
                total += least == 1e30 ? 0 : least;
            }
            row[s] = std::max(0.0, total - saving);
        }
    }
}

void autowt_tables_for(int c, int nint) {
    autowt_tables_nint = nint;
    autowt_insert_tables(c);
}

double autowt_swap_setup_score(const int32_t* tree) {
    const double total = autowt_tree_score(tree, 1);
    autowt_tables_nint = autowt_tree_form(nodlist, tree);
    autowt_tree = tree;
    const size_t cells = static_cast<size_t>(autowt_nodes) * 16;
    const size_t row = sizeof(uint32_t) * static_cast<size_t>(autowt_nodes + 1);
    for (int r = 0; r < autowt_nchars; ++r) {
        autowt_char_rec& rec = mycharcodes[r];
        // The observed states below every internal node, and the two copies of the rows.
        uint32_t* known = autowt_known[r];
        for (int k = autowt_tables_nint - 1; k >= 0; --k) {
            const int n = nodlist[k];
            known[n] = known[lef[n]] | known[rig[n]];
        }
        std::memcpy(autowt_sets_saved[r], autowt_sets_work[r], row);
        std::memcpy(autowt_sets_scratch[r], autowt_sets_work[r], row);
        rec.saved_score = rec.weight * rec.current_score;
        rec.current_score = rec.saved_score;
        rec.changed = 0;
        autowt_insert_tables(r);
        std::memcpy(autowt_min_counts_saved[r], autowt_min_counts[r], sizeof(int32_t) * 256);
        std::memcpy(autowt_max_counts_saved[r], autowt_max_counts[r], sizeof(int32_t) * 256);
        std::memcpy(autowt_insert_cost_saved[r], autowt_insert_cost[r], sizeof(double) * cells);
    }
    for (int n = 0; n < autowt_nodes; ++n)
        std::memcpy(autowt_branch_sets_saved[n], autowt_branch_sets[n],
                    sizeof(uint32_t) * static_cast<size_t>(autowt_nchars));
    return total;
}

void autowt_restore_chars() {
    const size_t cells = static_cast<size_t>(autowt_nodes) * 16;
    for (int r = 0; r < autowt_nchars; ++r) {
        autowt_char_rec& rec = mycharcodes[r];
        if (!rec.changed) continue;
        rec.current_score = rec.saved_score;
        std::memcpy(autowt_min_counts[r], autowt_min_counts_saved[r], sizeof(int32_t) * 256);
        std::memcpy(autowt_max_counts[r], autowt_max_counts_saved[r], sizeof(int32_t) * 256);
        std::memcpy(autowt_insert_cost[r], autowt_insert_cost_saved[r], sizeof(double) * cells);
        for (int n = 0; n < autowt_nodes; ++n)
            autowt_branch_sets[n][r] = autowt_branch_sets_saved[n][r];
        std::memcpy(autowt_sets_saved[r], autowt_sets_work[r],
                    sizeof(uint32_t) * static_cast<size_t>(autowt_nodes + 1));
        rec.changed = 0;
    }
}

}  // namespace zem
