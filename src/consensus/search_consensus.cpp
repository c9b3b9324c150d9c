// The strict consensus of search results for the drivers and slaves: the settings it needs
// (collapsing on, output off, no interruption) around strict_consensus_all, and the way back
// from packed to full taxon numbering. Never draws, never stores a tree, never asks the user.
#include "consensus/search_consensus.h"
#include "consensus/consensus.h"
#include "consensus/strict.h"
#include "consensus/temp_collapse.h"
#include "data/data.h"
#include "engine/collapse.h"
#include "engine/engine.h"
#include "engine/evaluators.h"
#include "engine/packed.h"
#include "engine/search_trees.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "search/swappers.h"
#include "trees/treebuf.h"
#include <cstring>
#include <vector>

namespace zem {

namespace {

// What a consensus of search results changes for its duration.
struct saved_settings {
    unsigned char report = report_status;
    int interruptible = breakable;
    int collapse = collapse_consensuses;
    void restore() const {
        collapse_consensuses = collapse;
        report_status = report;
        breakable = interruptible;
    }
};

// Output off, no interruption, every node of weight 1, and the caller's exclusions handed to
// collapsing by swapping.
void enter_quiet_consensus(int8_t* taxon_flags) {
    swapcollapse_exlist = reinterpret_cast<uint8_t*>(taxon_flags);
    silent = 7;
    breakable = 0;
    report_status = 0;
    for (int v = 0; v < nodz; ++v) issupp[v] = 1;
}

bool swap_collapsing_on_subset() { return get_collapse_rule() > 4 && nt != ntax; }

void reduce_flags(int8_t* taxon_flags, int taxa) {
    for (int t = 0; t < taxa; ++t) taxon_flags[t] = static_cast<int8_t>(taxon_flags[t] % 2);
}

}  // namespace

void clear_unshared_marks(int8_t* taxon_flags) { reduce_flags(taxon_flags, nt); }

void search_consensus(int32_t* out, int8_t* taxon_flags, int collapse) {
    saved_settings saved;
    if (!trees_in_mem) error_exit("The search commands must include options for tree-calculation");
    int mode = 0;
    bool packed = false;
    if (collapse) {
        collapse_consensuses = 1;
        if (get_collapse_rule() != 0) prepare_temp_collapse(1, "");
        if (swap_collapsing_on_subset()) {
            // The swappers work on packed trees: pack them all once instead of one by one.
            skip_pack_one = 1;
            pack_trees();
            mode = 1;
            packed = true;
        }
    } else {
        collapse_consensuses = 0;
    }
    // Without flags of the caller's, none listed; the taxa the trees of a search lack (the
    // inactive ones, absent from the packed numbering) are still set aside, never drawn on the
    // root nor counted in a group of all the others.
    std::vector<int8_t> none;
    if (!taxon_flags) {
        none.assign(static_cast<size_t>(nodz) + 1, 0);
        if (!packed)
            for (int t = 0; t < nt; ++t) none[static_cast<size_t>(t)] = taxact[t] ? 0 : 1;
        taxon_flags = none.data();
    }
    enter_quiet_consensus(taxon_flags);
    strict_consensus_all(mem_tree, out, trees_in_mem, taxon_flags, mode);
    // Packed trees had packed flags: only the packed taxa's are read.
    reduce_flags(taxon_flags, packed ? ntax : nt);
    saved.restore();
    if (packed) {
        skip_pack_one = 0;
        unpack_trees();
        unpack_tree_numbering(out);
    }
    reset_collapse_hook();
}

void search_consensus_packed(int32_t* out, int32_t** trees, int n, int8_t* taxon_flags) {
    trees_are_packed = 0;
    int stored = trees_in_mem;
    saved_settings saved;
    collapse_consensuses = 1;
    trees_in_mem = 0;
    if (get_collapse_rule() != 0) prepare_temp_collapse(1, "");
    trees_in_mem = stored;
    trees_are_packed = 1;
    enter_quiet_consensus(taxon_flags);
    skip_pack_one = 1;
    // The consensus works over the packed taxa whatever the rule: under collapsing by
    // swapping it renumbers by itself, under the other rules the trees are packed all the same.
    bool own_numbering = nt != ntax && get_collapse_rule() <= 4;
    int taxa = nt != ntax ? ntax : nt, full_nt = nt, full_nodz = nodz;
    if (own_numbering) {
        nt = ntax;
        nodz = 2 * ntax - 1;
    }
    strict_consensus_all(trees, out, n, taxon_flags, 1);
    if (own_numbering) {
        nt = full_nt;
        nodz = full_nodz;
    }
    if (taxon_flags) reduce_flags(taxon_flags, taxa);
    saved.restore();
    skip_pack_one = 0;
    reset_collapse_hook();
}

void unpack_tree_numbering(int32_t* tree) {
    char* mark = ram_low_mark();
    int32_t* map = ram_low_array<int32_t>(static_cast<uint64_t>(nodz) + 1);
    int32_t* full = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    int k = 0;
    map[k++] = outgroup;
    for (int t = 0; t < nt; ++t)
        if (t != outgroup && taxact[t]) map[k++] = t;
    // The root and the internal nodes follow the packed taxa; the root's own entry holds the
    // node count, which maps the same way.
    for (int j = k; j < k + nodz - nt + 1; ++j) map[j] = nt + (j - k);
    int count = tree[k];
    for (int j = 0; j < count; ++j) {
        int32_t a = tree[j];
        // Ancestor 0 is never an internal node: the taxon is absent and stays so.
        if (j < k && a == 0) continue;
        full[map[j]] = map[a];
    }
    std::memcpy(tree, full, sizeof(int32_t) * static_cast<size_t>(nodz));
    ram_release_low(mark);
}

}  // namespace zem
