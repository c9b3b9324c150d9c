// Random permutation of states among taxa ("xperm") and its undo. Only the seed, the taxon
// selection and a flag per character are kept: the undo draws the same orders again and moves
// every cell back.
#include "data/costs.h"
#include "data/data.h"
#include "dcomp/dcomp.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "landmarks/landmarks.h"
#include "trees/random_order.h"
#include <cstdlib>
#include <vector>

namespace zem {

int laspermseed = 0;

namespace {

constexpr int MAX_PERMUTED_CHARS = 32767;

// The selected taxa in increasing order (rank to taxon number).
std::vector<int> permuted_taxa_ranks() {
    std::vector<int> ranks;
    for (int t = 0; t < nt; ++t)
        if (taxisperm[t] > 0) ranks.push_back(t);
    return ranks;
}

// Moves the cells of character c among the ranked taxa: with forward, the cell of rank j goes
// to rank order[j]; otherwise rank j gets the cell at rank order[j].
void move_character_cells(int c, const std::vector<int>& ranks, const int* order, bool forward) {
    size_t k = ranks.size();
    if (goestoland && goestoland[c] >= 0) {
        int conf = goestoland[c];
        std::vector<land_conf_rec> was(k);
        for (size_t j = 0; j < k; ++j) was[j] = land_matrix[ranks[j]][conf];
        for (size_t j = 0; j < k; ++j) {
            if (forward)
                land_matrix[ranks[order[j]]][conf] = was[j];
            else
                land_matrix[ranks[j]][conf] = was[order[j]];
        }
        return;
    }
    std::vector<uint32_t> was(k);
    for (size_t j = 0; j < k; ++j) was[j] = cell_at(ranks[j], c);
    for (size_t j = 0; j < k; ++j) {
        if (forward)
            set_cell_at(ranks[order[j]], c, was[j]);
        else
            set_cell_at(ranks[j], c, was[order[j]]);
    }
}

}  // namespace

void permute_states(const uint8_t* chars) {
    std::vector<int> ranks = permuted_taxa_ranks();
    int k = static_cast<int>(ranks.size());
    if (k < 2) return;
    int entry_seed = ranseed;
    laspermseed = ranseed;
    seed_random();
    if (ranseed == 0) {
        laspermseed = ranseed = std::rand();
        if (!ranseed) laspermseed = ranseed = 1;  // 0 would seed from the clock again
        seed_random();
    }
    ranseed = -1;
    std::vector<int> order(static_cast<size_t>(k));
    for (int c = nc - 1; c >= 0; --c) {
        if (!chars[c]) {
            charcodes[c].permuted = 0;
            continue;
        }
        charcodes[c].permuted = 1;
        random_order_masked(k, order.data(), -1, nullptr);
        move_character_cells(c, ranks, order.data(), true);
        charcodes[c].stale = 1;
    }
    datisperm = 1;
    ranseed = entry_seed;
}

void xperm_undo() {
    if (!datisperm) return;
    print_message("Undoing last permutation...");
    int entry_seed = ranseed;
    ranseed = laspermseed;
    seed_random();
    ranseed = -1;
    std::vector<int> ranks = permuted_taxa_ranks();
    std::vector<int> order(ranks.size());
    for (int c = nc - 1; c >= 0; --c) {
        if (!charcodes[c].permuted) continue;
        random_order_masked(static_cast<int>(ranks.size()), order.data(), -1, nullptr);
        move_character_cells(c, ranks, order.data(), false);
        charcodes[c].stale = 1;
    }
    datisperm = 0;
    ranseed = entry_seed;
    release_cost_locks();
}

void cmd_xperm() {
    require_data("permuting");
    if (nc > MAX_PERMUTED_CHARS) error_exit("Cannot permute states for more than 32767 chars.  Sorry.");
    release_cost_locks();
    xperm_undo();
    if (next_is_char('-')) return;
    std::vector<uint8_t> chars(static_cast<size_t>(nc), SCOPE_UNLISTED);
    if (!parse_scope_list(chars.data(), 0, nc, "character", charnames))
        for (auto& m : chars) m = SCOPE_LISTED;
    for (auto& m : chars) m = m == SCOPE_LISTED;
    std::vector<uint8_t> taxa(static_cast<size_t>(nt), SCOPE_UNLISTED);
    if (next_is_char('/')) {
        if (!parse_scope_list(taxa.data(), 0, nt, "taxon", taxname))
            for (auto& m : taxa) m = SCOPE_LISTED;
    } else {
        for (auto& m : taxa) m = SCOPE_LISTED;
    }
    for (int t = 0; t < nt; ++t) taxisperm[t] = taxa[static_cast<size_t>(t)] == SCOPE_LISTED;
    permute_states(chars.data());
    print_message("Random permutation of states completed");
}

}  // namespace zem
