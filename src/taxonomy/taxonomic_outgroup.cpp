// The taxonomic outgroup: the category "outgroup [;" guesses and the re-rooting of stored
// trees on a category ("reroot [" and the automatic re-rooting after searches).
#include "data/data.h"
#include "interp/output.h"
#include "taxonomy/taxonomy.h"
#include "trees/outgroup.h"
#include "trees/tree_repr.h"
#include "trees/tree_utils.h"
#include "trees/treebuf.h"
#include <vector>

namespace zem {

// Chooses a category to serve as outgroup and re-roots stored trees on the one held in
// taxonomic_outgroup. The membership test climbs taxonomy_tree by its ancestor links, which lets
// the re-rooting pick a taxon outside the category as a temporary root. After that,
// taxonomy_closest_group looks for the group again; its mismatch counts come back in taxadded and
// taxsubtr.
int taxonomy_taxon_in_category(int t, int category) {
    if (category == nt) return 0;
    for (int v = t, steps = 0; v != nt && steps <= nodz; v = taxonomy_tree[v], ++steps)
        if (v == category) return 1;
    return 0;
}

int guess_taxonomic_outgroup() {
    std::vector<int32_t> below(static_cast<size_t>(nodz));
    terminals_below(taxonomy_tree, below.data());
    anc_to_lefsis(taxonomy_tree);
    int last = -1, best = -1, seen = 0;
    for (int c = lef[nt]; c >= 0; c = sis[c]) {
        if (c < nt && !taxact[c]) continue;
        if (!taxonomy_node_named(c)) continue;
        ++seen;
        last = c;
        // The strict comparison keeps the first of equal groups: with root children of 5, 2 and 2
        // taxa, the first one of 2 is taken.
        if (best < 0 || below[static_cast<size_t>(c)] < below[static_cast<size_t>(best)]) best = c;
    }
    if (seen < 2) return last < 0 ? outgroup : last;
    return best;
}

void reroot_on_taxonomic_outgroup(const int8_t* flags) {
    const int cat = taxonomic_outgroup;
    int done = 0, skipped = 0;
    for (int i = 0; i < trees_in_mem; ++i) {
        if (flags && flags[i] <= 0) continue;
        int32_t* tree = mem_tree[i];
        int node = taxonomy_closest_group(taxonomy_tree, cat, tree, 1);
        if (node > 0 && !taxadded && !taxsubtr) {
            reroot_anc(tree, node, nt);
            ++done;
            continue;
        }
        // The category may lie on both sides of the root and so form no group. In (A (B (C D)))
        // the category A B has no node, but re-rooting on C gives (C (D (A B))), where it has one.
        int found = 0;
        for (int t = 0; t < nt && !found; ++t) {
            if (!taxact[t] || taxonomy_taxon_in_category(t, cat)) continue;
            reroot_anc(tree, t, nt);
            node = taxonomy_closest_group(taxonomy_tree, cat, tree, 1);
            if (node > 0) {
                reroot_anc(tree, node, nt);
                found = 1;
            }
        }
        if (found)
            ++done;
        else
            ++skipped;
    }
    print_formatted("Re-rooted %i trees so as to fit taxonomic outgroup", done);
    if (skipped) {
        print_strings(" \n", "Note: ");
        print_formatted("skipped %i trees where outgroup could not be identified", skipped);
    }
    print_strings(" \n");
}

}  // namespace zem
