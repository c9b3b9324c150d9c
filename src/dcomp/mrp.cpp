// The matrix representation of the trees in memory ("mrp"): every group of every tree becomes
// a binary character and the new matrix replaces the data set. The trees are read from copies
// taken before anything is forgotten, and a command that would make no character is refused
// while the old data are still loaded.
#include "consensus/consensus.h"
#include "data/data.h"
#include "data/matrix_reader.h"
#include "data/name_store.h"
#include "data/symbols.h"
#include "dcomp/dcomp.h"
#include "display/display.h"
#include "engine/engine.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "landmarks/landmarks.h"
#include "links/links.h"
#include "parallel/parallel.h"
#include "trees/treebuf.h"
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace zem {

namespace {

constexpr int32_t mrp_node_mask = 0x7FFFFFFF;  // the top bit of an entry marks a collapsed branch

// One character to be made: the tree it comes from and the node of its group.
struct mrp_group {
    int tree;
    int node;
};

// The groups of every tree, in tree order and increasing node number. With unrooted trees the
// root's own children code no group unless two or more of them are internal (then each gives
// a character of its own).
std::vector<mrp_group> choose_mrp_groups(const std::vector<std::vector<int32_t>>& trees, int taxa,
                                         bool unrooted) {
    std::vector<mrp_group> groups;
    for (size_t i = 0; i < trees.size(); ++i) {
        const std::vector<int32_t>& tr = trees[i];
        int used = tr[static_cast<size_t>(taxa)] & mrp_node_mask;
        int k = 0;
        for (int n = taxa + 1; n < used; ++n)
            k += (tr[static_cast<size_t>(n)] & mrp_node_mask) == taxa;
        for (int n = taxa + 1; n < used; ++n) {
            bool root_child = (tr[static_cast<size_t>(n)] & mrp_node_mask) == taxa;
            if (unrooted && k < 2 && root_child) continue;
            groups.push_back({static_cast<int>(i), n});
        }
    }
    return groups;
}

}  // namespace

// mrp [-] ;
void cmd_mrp() {
    require_trees();
    bool unrooted = false;
    if (peek_nonblank() == '-') {
        gtch();
        unrooted = true;
    }
    if (breakable) breakable = 2;
    // The trees and names are copied aside and the characters counted before the old data are
    // touched: a set of trees without groups leaves the data and trees as they were.
    const int oldnt = nt;
    const int ntrees = trees_in_mem;
    std::vector<std::vector<int32_t>> trees(static_cast<size_t>(ntrees));
    for (int i = 0; i < ntrees; ++i)
        trees[static_cast<size_t>(i)].assign(mem_tree[i], mem_tree[i] + nodz);
    std::vector<mrp_group> groups = choose_mrp_groups(trees, oldnt, unrooted);
    if (groups.empty()) error_exit("No resolution can be achieved from current set of trees");
    std::vector<std::string> names(static_cast<size_t>(oldnt));
    for (int t = 0; t < oldnt; ++t) names[static_cast<size_t>(t)] = taxname[t];
    // Taxa absent from every tree have only missing entries and are left out of the matrix.
    std::vector<int> newrow(static_cast<size_t>(oldnt), -1);
    const int first = unrooted ? 0 : 1;
    int kept = 0;
    for (int t = 0; t < oldnt; ++t) {
        bool present = false;
        for (const std::vector<int32_t>& tr : trees)
            present |= (tr[static_cast<size_t>(t)] & mrp_node_mask) != 0;
        if (present) newrow[static_cast<size_t>(t)] = first + kept++;
    }

    char count[24];
    std::snprintf(count, sizeof count, "%i", ntrees);
    warn_user("Data from:\n\n      ", dataname,
              "\n\nwill be replaced with data from:\n\n       MRP from", count, "memory trees\n");
    reject_in_slave();
    close_parallel_mode();
    if (datonlytag) wipe_data();
    nexshrink = 0;
    do_constraints = 0;
    have_some_shrinks = 0;
    user_maxstate = 0;
    landnc = 0;
    num_continuous_chars = 0;
    celldim = 1;
    maxstate = 8;
    data_type = 1;
    init_state_masks();
    set_char_passes();
    nc = 0;
    trees_in_mem = 0;

    nt = first + kept;
    nc = static_cast<int>(groups.size());
    nodz = 2 * nt - 1;
    root = 2 * nt - 2;
    size_arena_for_new_data();
    new_data_set_guard labels_guard;
    alloc_new_data_set(1);
    if (!unrooted) std::snprintf(taxname[0], static_cast<size_t>(Namesize), "ROOT");
    for (int t = 0; t < oldnt; ++t)
        if (newrow[static_cast<size_t>(t)] >= 0)
            std::snprintf(taxname[newrow[static_cast<size_t>(t)]], static_cast<size_t>(Namesize),
                          "%s", names[static_cast<size_t>(t)].c_str());
    for (int t = 0; t < nt; ++t) {
        taxact[t] = 1;
        for (int c = 0; c < nc; ++c) matrix1[t][c] = static_cast<uint8_t>(MISSING);
    }

    // Per node of the tree being coded, the character of its group (-1: none).
    std::vector<int> charof(2 * static_cast<size_t>(oldnt), -1);
    size_t g = 0;
    for (int i = 0; i < ntrees; ++i) {
        const std::vector<int32_t>& tr = trees[static_cast<size_t>(i)];
        size_t from = g;
        std::fill(charof.begin(), charof.end(), -1);
        for (; g < groups.size() && groups[g].tree == i; ++g)
            charof[static_cast<size_t>(groups[g].node)] = static_cast<int>(g);
        for (int t = 0; t < oldnt; ++t) {
            report_progress(i * oldnt + t, ntrees * oldnt, "Creating MRP");
            int anc = tr[static_cast<size_t>(t)] & mrp_node_mask;
            if (anc == 0) continue;
            uint8_t* row = matrix1[newrow[static_cast<size_t>(t)]];
            for (size_t c = from; c < g; ++c) row[c] = 1;
            for (int n = anc; n != oldnt; n = tr[static_cast<size_t>(n)] & mrp_node_mask)
                if (charof[static_cast<size_t>(n)] >= 0) row[charof[static_cast<size_t>(n)]] = 2;
        }
    }
    clear_progress_line();
    if (!unrooted)
        for (int c = 0; c < nc; ++c) matrix1[0][c] = 1;
    if (kept < oldnt)
        print_message("Note:", int_to_str(oldnt - kept),
                      "taxa with only missing entries --excluded from matrix");

    types_read = 1;
    init_state_symbols();
    std::snprintf(dataname, sizeof dataname, "Matrix from %i trees", ntrees);
    LinkList = alloc_link_tables(nc);
    lock_new_data_set();

    char** cnames = ram_low_array_zero<char*>(static_cast<uint64_t>(nc));
    char*** states = ram_low_array_zero<char**>(static_cast<uint64_t>(nc));
    char name[32];
    for (int c = 0; c < nc; ++c) {
        std::snprintf(name, sizeof name, "t%ig%i", groups[static_cast<size_t>(c)].tree,
                      groups[static_cast<size_t>(c)].node);
        cnames[c] = store_text(name);
        states[c] = store_state_array(c);
    }
    finish_name_store(cnames, states, blockname);
}

}  // namespace zem
