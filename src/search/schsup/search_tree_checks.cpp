// The checks of the stored trees before a search: the trees that miss the active taxa or the
// constraints are listed and removed after a warning, trees are rooted on the outgroup and
// their polytomies resolved at random. Trees only, in the data set's numbering; no scoring.
#include "search/schsup/search_tree_checks.h"
#include "consensus/consensus.h"
#include "data/data.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "search/schsup/reroot_dichotomize.h"
#include "search/schsup/search_frame.h"
#include "trees/renumber.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <cstdlib>
#include <vector>

namespace zem {

namespace {

// Lists the failing trees (ten numbers a line), warns with the discard text (the user may
// abandon the command there), then removes them.
void discard_failing_trees(const std::vector<int8_t>& keep, const char* heading,
                           const char* warning) {
    int failing = 0;
    for (int8_t k : keep) failing += k ? 0 : 1;
    if (!failing) return;
    print_newline();
    print_strings(heading);
    int shown = 0;
    for (int t = 0; t < trees_in_mem; ++t) {
        if (keep[t]) continue;
        print_formatted("%4i", t);
        if (++shown < failing) {
            print_strings(", ");
            if (shown % 10 == 0) print_newline();
        }
    }
    print_strings("\n\n");
    warn_user(warning);
    keep_flagged_trees(keep.data());
}

// Which stored trees hold exactly the active taxa.
bool tree_matches_active_taxa(const int32_t* tree) {
    for (int i = 0; i < nt; ++i)
        if ((tree[i] != 0) != (taxact[i] > 0)) return false;
    return true;
}

}  // namespace

void check_trees_active_taxa() {
    std::vector<int8_t> keep(static_cast<size_t>(trees_in_mem));
    for (int t = 0; t < trees_in_mem; ++t) keep[t] = tree_matches_active_taxa(mem_tree[t]);
    discard_failing_trees(keep,
                          "Searches require that pre-existing trees match active taxa.\n"
                          "The following trees don't match:\n",
                          "Trees not matching set of active taxa will be discarded");
}

void check_trees_constraints() {
    std::vector<int8_t> keep(static_cast<size_t>(trees_in_mem));
    for (int t = 0; t < trees_in_mem; ++t) keep[t] = tree_meets_constraints(mem_tree[t]) ? 1 : 0;
    discard_failing_trees(keep,
                          "Searches require that pre-existing trees fulfill constraints.\n"
                          "The following trees don't fulfill them:\n",
                          "Trees not fulfilling constraints will be discarded");
}

void reroot_trees_outgroup() {
    bool warned = false;
    for (int t = trees_in_mem - 1; t >= 0; --t) {
        int32_t* tree = mem_tree[t];
        if (tree[outgroup] == nt) continue;
        if (tree[outgroup] == 0)
            error_printf("Tree %i does not include current outgroup (%s) and cannot be rerooted", t,
                         taxname[outgroup]);
        if (!warned) {
            warn_printf("Pre-existing trees will be rooted on %s (current outgroup)",
                        taxname[outgroup]);
            warned = true;
        }
        reroot_anc(tree, outgroup, nt);
    }
}

bool tree_passes_search_checks(const int32_t* tree) {
    if (!tree_matches_active_taxa(tree)) return false;
    if (!do_constraints) return true;
    std::vector<int32_t> rooted(tree, tree + nodz);
    if (rooted[outgroup] != nt && rooted[outgroup] != 0) reroot_anc(rooted.data(), outgroup, nt);
    return tree_meets_constraints(rooted.data()) != 0;
}

void prepare_trees_for_search() {
    if (jaking == 1 && !allow_all_commands) {
        check_trees_active_taxa();
        return;
    }
    reroot_trees_outgroup();
    if (do_constraints) check_trees_constraints();
    check_trees_active_taxa();
    seed_random();
    int changed = 0;
    for (int t = 0; t < trees_in_mem; ++t) {
        unsigned seed = static_cast<unsigned>(std::rand());
        if (reroot_dichotomize_trees(mem_tree[t], seed, 0, changed)) {
            canonical_renumber(mem_tree[t]);
            ++changed;
        }
    }
}

}  // namespace zem
