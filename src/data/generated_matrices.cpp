// New data sets made instead of read: the random matrix of "xread /" and the matrix evolved on
// a tree of "xread +". The matrix reader builds the data set around them (matrix_reader.cpp);
// here are what they read, the cells and names they write, and the model tree kept with the
// evolved matrix.
#include "data/data.h"
#include "data/data_upcalls_state.h"
#include "data/simulate.h"
#include "display/display_state.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "trees/tree_tags_state.h"
#include "trees/treebuf_state.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zem {

// Fills new data sets with generated cells, either random or evolved along a tree, and checks the
// requests first. For the tree case a request struct carries everything between the steps: it is
// read while the old data, trees and branch tags are still loaded, then used to fill the cells, to
// name the data set and finally to store the model tree. The steps share the global matrix, taxon
// names and tree memory, so the order matters: the last one overwrites tree slot 0, from which the
// request may have been copied.
void check_random_matrix(int states) {
    if (nc > 0 && states > 8 * celldim)
        error_exit("With current settings, can have", int_to_str(8 * celldim),
                   "states at the most");
    if (data_type == 8 && celldim != 4)
        error_exit("To read data as continuous, must set nstates to 32 before reading matrix");
    check_generated_names();
}

// The checks come before any cell is written, since they bound the state count by the cell width.
// Only the names and cells are set here, so the matrix must already be allocated for nt and nc.
void fill_random_matrix(int states) {
    check_random_matrix(states);
    types_read = data_type;
    seed_random();
    for (int c = 0; c < nc; ++c) charcodes[c].type = static_cast<uint8_t>(data_type);
    for (int t = 0; t < nt; ++t)
        std::snprintf(taxname[t], static_cast<size_t>(Namesize), "TAX%i", t);
    if (data_type == 8) {
        for (int t = 0; t < nt; ++t)
            for (int c = 0; c < nc; ++c) {
                uint32_t r = static_cast<uint32_t>(std::rand() % 10000);
                // The same value goes in both 16-bit halves; being below 10000 it fits each. For
                // example 1234 (0x4D2) is stored as 0x04D204D2.
                matrix4[t][c] = r | r << 16;
            }
        for (int c = 0; c < nc; ++c) charcodes[c].continuous = charcodes[c].additive = 1;
        return;
    }
    // Each cell gets exactly one state bit: with 4 states it is 1, 2, 4 or 8. A count of 0 makes
    // every cell missing and also avoids a remainder by zero.
    for (int t = 0; t < nt; ++t)
        for (int c = 0; c < nc; ++c)
            set_cell_at(t, c, states ? 1u << (std::rand() % states) : MISSING);
}

// xread + (tree P | !) nc S [title] ;   everything up to the title
void read_tree_matrix_request(tree_matrix_request& r) {
    if (!datatag) error_exit("Must read data before", "generating data from a tree");
    set_prompt("tree nr.");
    int tree = -1;
    if (peek_nonblank() == '!') {
        gtch();
        r.tags = true;
        r.stasis = -1;
    } else {
        tree = read_int_arg();
        check_tree_number(tree);
        set_prompt("prob. stasis");
        r.percent = read_float_arg();
        // Kept in hundredths of a percent, so 12.34 becomes 1234. The small addend keeps a product
        // just under a whole number from being truncated one too low.
        r.stasis = static_cast<int>((r.percent + 1e-8) * 100);
        // A missing or negative probability would select branch lengths no tag gave.
        if (r.stasis < 0 || r.stasis > 10000) error_exit("Probability of stasis must be 0-100");
    }
    set_prompt("nchar.");
    r.chars = read_int_arg();
    if (r.chars < 0) error_exit("Must specify number of characters");
    set_prompt("states");
    int states = read_int_arg();
    if (states < 0) {
        r.states = 2;
        r.cell_width = 1;
    } else {
        // No state count leaves the cells unfilled (0) or uses states no cell can hold.
        if (states < 1) error_exit("Must specify number of states (1 or more)");
        if (states > 32)
            error_exit("Cannot generate data for", int_to_str(states), "states (reset nstates)");
        r.states = states;
        // One bit per state, so 8 states fit a byte; 20 states need 4 bytes.
        r.cell_width = states <= 8 ? 1 : states <= 16 ? 2 : 4;
    }
    if (r.tags) {
        if (!txtdatin) error_exit("No messages written to tree branches");
        r.tree.assign(txtr, txtr + nodz);
        r.blens.resize(static_cast<size_t>(nodz));
        for (int n = nodz - 1; n >= 0; --n) r.blens[static_cast<size_t>(n)] = std::atof(txtrmsg[n]);
    } else {
        r.tree.resize(static_cast<size_t>(nodz));
        // The top bit is cleared, so 0x80000005 is copied as 5.
        for (int i = 0; i < nodz; ++i)
            r.tree[static_cast<size_t>(i)] = mem_tree[tree][i] & 0x7FFFFFFF;
    }
    check_generated_names();
}

void fill_tree_matrix(tree_matrix_request& r) {
    seed_random();
    // Points into the request's own vector, so it is reset after the call and cannot outlive it.
    stored_blens = r.tags ? r.blens.data() : nullptr;
    evolve_on_tree(r.tree.data(), r.states, r.stasis, nullptr);
    stored_blens = nullptr;
}

void tree_matrix_dataname(const tree_matrix_request& r, char* out, int size) {
    if (r.tags || static_cast<int>(100 * r.percent) < 1)
        std::snprintf(out, static_cast<size_t>(size), "Data (jukes-cantor)");
    else
        std::snprintf(out, static_cast<size_t>(size), "Data, p(stasis)=%.2f", r.percent);
}

void finish_tree_matrix(const tree_matrix_request& r) {
    std::memcpy(mem_tree[0], r.tree.data(), sizeof(int32_t) * static_cast<size_t>(nodz));
    trees_in_mem = 1;
    if (autotreegroups) {
        data_trees_calls.auto_tree_group("model_tree", 0, 1);
    } else {
        data_trees_calls.set_tree_group_name(0, "model_tree");
        data_trees_calls.put_tree_in_group(0, 0);
        treegroupdef[0] |= 1u;
    }
    if (!r.tags) return;
    std::memcpy(txtr, r.tree.data(), sizeof(int32_t) * static_cast<size_t>(nodz));
    // The entry at nt serves as the upper bound of the nodes, and nt itself gets no label. Taxa
    // whose entry is 0 are skipped too.
    for (int n = 0; n < r.tree[static_cast<size_t>(nt)]; ++n) {
        if (n == nt || (n < nt && r.tree[static_cast<size_t>(n)] == 0)) continue;
        std::snprintf(txtrmsg[n], static_cast<size_t>(maxtxtsz), "%.6f",
                      r.blens[static_cast<size_t>(n)]);
    }
    data_trees_calls.recompute_tag_sizes();
    txtdatin = 1;
}

}  // namespace zem
