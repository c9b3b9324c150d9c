// Stored trees against the taxonomy, category by category: branch labels ("taxonomy *"),
// shrunk category groups ("taxonomy <") and the lists of categories with their intruders and
// outsiders ("taxonomy &" and "taxonomy |"), which may store those taxa in taxon groups.
#include "taxonomy/taxonomy.h"
#include "taxonomy/taxonomy_work.h"
#include "data/data.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <cstring>
#include <vector>

namespace zem {

// Several categories can fall on one node; their texts are joined by ",". The row holds 2 *
// Namesize bytes, and text beyond that is cut.
void taxonomy_append_label(int node, const char* text) {
    char* label = nodmsg[node];
    size_t room = 2 * static_cast<size_t>(Namesize) - 1;
    size_t len = std::strlen(label);
    if (len && len < room) label[len++] = ',';
    for (; *text && len < room; ++text) label[len++] = *text;
    label[len] = 0;
}

// Returns what the parser reports, so that callers can tell a missing list from a given one and
// choose their own default.
int taxonomy_read_tree_list(uint8_t* flags) {
    std::vector<uint8_t> marks(static_cast<size_t>(trees_in_mem) + 1, 0);
    int given = parse_scope_list(marks.data(), 0, trees_in_mem, "tree", treegroupname);
    for (int t = 0; t < trees_in_mem; ++t) flags[t] = marks[static_cast<size_t>(t)] == SCOPE_LISTED;
    return given;
}

namespace {

// The category nodes below the root, in the preorder of the taxonomy.
std::vector<int32_t> taxo_category_order() {
    taxonomy_preorder_list();
    std::vector<int32_t> order;
    // Entry 0 is the root, and entries below nt are taxa with words of their own; neither is a
    // category to be matched.
    for (int i = 1; i < num_of_taxonomic_categs; ++i)
        if (list_of_taxonomic_categs[i] > nt) order.push_back(list_of_taxonomic_categs[i]);
    return order;
}

// Takes its numbers from the last taxonomy_closest_group call, so it must run before the next one.
// With 10 taxa, 1 added and 2 subtracted, mode 0 gives "Aves(10+1-2)", mode 1 "Aves+1-2" and mode
// 2 "Aves".
void taxo_match_label(int mode, int cat, char* text, size_t size) {
    const char* name = taxonomy_names[cat];
    if (mode == 0) {
        std::snprintf(text, size, "%s(%i+%i-%i)", name, taxtotal, taxadded, taxsubtr);
        return;
    }
    int n = std::snprintf(text, size, "%s", name);
    // snprintf returns the length it wanted, which can exceed the buffer; the size tests keep the
    // later writes inside it. Zero counts are left out in mode 1.
    if (mode == 1 && taxadded && n >= 0 && static_cast<size_t>(n) < size)
        n += std::snprintf(text + n, size - static_cast<size_t>(n), "+%i", taxadded);
    if (mode == 1 && taxsubtr && n >= 0 && static_cast<size_t>(n) < size)
        std::snprintf(text + n, size - static_cast<size_t>(n), "-%i", taxsubtr);
}

}  // namespace

// Draws each chosen tree with the names of the categories on the groups closest to them. The mode
// sign is read first, then the trees, then the categories; a missing list means all of them.
void taxonomy_label_trees() {
    int mode = 0;
    int c = peek_nonblank();
    if (c == '*' || c == '-') {
        read_nonblank();
        mode = c == '*' ? 1 : 2;
    }
    clear_node_labels();
    std::vector<uint8_t> trees(static_cast<size_t>(trees_in_mem) + 1, 0);
    if (!taxonomy_read_tree_list(trees.data()))
        for (int t = 0; t < trees_in_mem; ++t) trees[static_cast<size_t>(t)] = 1;
    std::vector<uint8_t> sel(static_cast<size_t>(nodz), 0);
    if (!taxonomy_select_categories(sel.data()))
        for (int v = 0; v < nodz; ++v) sel[static_cast<size_t>(v)] = 1;
    std::vector<int32_t> cats = taxo_category_order();
    const int ncats = static_cast<int>(cats.size());
    char text[4096], label[40];
    for (int i = 0; i < trees_in_mem; ++i) {
        if (!trees[static_cast<size_t>(i)]) continue;
        const int32_t* tree = mem_tree[i];
        // Labels belong to the tree being drawn, so those of the previous one must go first.
        clear_node_labels();
        std::snprintf(label, sizeof label, "Tree %i", i);
        int found = 0;
        // The first category matched on a tree prepares the search and the later ones reuse it.
        // The flag is cleared after a call and not in the skipped rounds, so an unselected first
        // category does not lose the preparation.
        bool init = true;
        for (int k = 0; k < ncats; ++k) {
            int cat = cats[static_cast<size_t>(k)];
            report_progress(k, ncats, label);
            if (!sel[static_cast<size_t>(cat)]) continue;
            int node = taxonomy_closest_group(taxonomy_tree, cat, tree, init);
            init = false;
            // Without a group the added and subtracted counts are stale, so no label may be made
            // from them.
            if (node <= 0) continue;
            taxo_match_label(mode, cat, text, sizeof text);
            taxonomy_append_label(node, text);
            ++found;
        }
        // Words that belong to a single taxon are not searched for in the tree; they are written
        // straight on its terminal.
        for (int t = 0; t < nt; ++t)
            if (sel[static_cast<size_t>(t)] && taxonomy_node_named(t))
                taxonomy_append_label(t, taxonomy_names[t]);
        clear_progress_line();
        std::snprintf(treetitle, sizeof treetitle,
                      "Taxonomy on tree %i (with %i of %i groups recovered)", i, found, ncats);
        draw_tree(tree, nt);
        print_newline();
    }
}

namespace {

// Fills the shrink record of group v with the taxa below it and with the label of v as its name,
// so the label has to be in place before the call.
void taxonomy_shrink_node(const int32_t* tree, int v) {
    shrink_group_rec& g = tshrink[v - nt];
    g.size = 0;
    g.on = 1;
    g.defined = 1;
    // One bit per taxon, rounded up to whole words: 33 taxa take two.
    for (int w = 0; w < (nt + 31) / 32; ++w) g.taxa[w] = 0;
    for (int t = 0; t < nt; ++t) {
        if (!tree[t]) continue;
        int a = t;
        // Climbs until v or the root is met; the limit on steps ends the climb if the parent links
        // do not lead there.
        for (int steps = 0; a != nt && a != v && steps <= nodz; ++steps) a = tree[a];
        if (a != v) continue;
        // Taxon 37, for example, is bit 5 of word 1.
        g.taxa[t / 32] |= 1u << (t % 32);
        ++g.size;
    }
    std::snprintf(g.name, static_cast<size_t>(Namesize), "%s", nodmsg[v]);
    have_some_shrinks = 1;
}

}  // namespace

// Labels all categories that find a group on one tree, and shrinks the groups of the selected
// ones. Earlier shrinks are dropped first.
void taxonomy_shrink_groups() {
    if (!allow_shrinkings) error_exit("Shrinkings are not allowed (they were disabled!)");
    clear_node_labels();
    std::vector<uint8_t> trees(static_cast<size_t>(trees_in_mem) + 1, 0);
    // Tree 0 serves when no list is given; of a given list only the first tree is used.
    int which = 0;
    if (taxonomy_read_tree_list(trees.data())) {
        which = -1;
        for (int t = 0; t < trees_in_mem && which < 0; ++t)
            if (trees[static_cast<size_t>(t)]) which = t;
        if (which < 0) error_exit("Must specify a tree to shrink");
    }
    std::vector<uint8_t> sel(static_cast<size_t>(nodz), 0);
    // A missing selection is not replaced by all categories here, unlike in the other two
    // commands.
    taxonomy_select_categories(sel.data());
    for (int g = 0; g < nt; ++g) tshrink[g].defined = 0;
    for (int t = 0; t < nt; ++t) nodmsg[t][0] = 0;
    have_some_shrinks = 0;
    const int32_t* tree = mem_tree[which];
    char label[40], text[4096];
    std::snprintf(label, sizeof label, "Tree %i", which);
    std::vector<int32_t> cats = taxo_category_order();
    const int ncats = static_cast<int>(cats.size());
    int found = 0;
    bool init = true;
    for (int k = 0; k < ncats; ++k) {
        int cat = cats[static_cast<size_t>(k)];
        report_progress(k, ncats, label);
        int node = taxonomy_closest_group(taxonomy_tree, cat, tree, init);
        init = false;
        if (node <= 0) continue;
        taxo_match_label(0, cat, text, sizeof text);
        taxonomy_append_label(node, text);
        ++found;
        // An unselected category is still matched and labelled, so the drawing and the count in
        // the title cover both kinds.
        if (sel[static_cast<size_t>(cat)]) {
            taxonomy_shrink_node(tree, node);
            // The text now serves as the name of the shrunk group. It can be blanked only after
            // the call, which copies it from the node.
            nodmsg[node][0] = 0;
        }
    }
    clear_progress_line();
    std::snprintf(treetitle, sizeof treetitle, "Taxonomy on tree %i (with %i of %i groups)",
                  which, found, ncats);
    draw_tree(tree, nt);
    print_newline();
}

// ---------------------------------------------------------------------------------------
// Lists of categories against trees

namespace {

// The options of one listing and the taxa gathered for the category in hand.
struct taxo_list_run {
    // True for the "|" form, one summary line per category; false for the "&" form, one line per
    // tree with the misplaced taxa.
    bool bar = false;
    bool ask = false;
    int intruders = -1, outsiders = -1;  // taxon groups A and S, -1 when not given
    // Per taxon, the bits of the groups it would join. It stays empty when no groups are given, so
    // it may be written only after checking for them.
    std::vector<uint32_t> tmptaxgrp;
};

// Lists (in the "&" form) and stores the taxa that spoil one category on one tree.
void taxonomy_group_exceptions(taxo_list_run& run, const int32_t* tree, int cat, int node) {
    // 1 is a taxon of the category outside the group, 2 one in the group but not of the category,
    // and 3 one that is in both and so fits.
    std::vector<uint8_t> mark(static_cast<size_t>(nt), 0);
    for (int t = 0; t < nt; ++t) {
        if (!tree[t]) continue;
        if (taxonomy_taxon_in_category(t, cat)) mark[static_cast<size_t>(t)] = 1;
        int a = t;
        for (int steps = 0; a != nt && a != node && steps <= nodz; ++steps) a = tree[a];
        if (a == node) mark[static_cast<size_t>(t)] += 2;
    }
    const char* heads[2] = {"      subtracted: ", "      added: "};
    // Ordered like the marks: kind 0 takes mark 1, the subtracted taxa, and kind 1 takes mark 2,
    // the added ones.
    const int groups[2] = {run.outsiders, run.intruders};
    for (int kind = 0; kind < 2; ++kind) {
        bool printed = false;
        for (int t = 0; t < nt; ++t) {
            if (mark[static_cast<size_t>(t)] != kind + 1) continue;
            if (!run.bar) {
                print_strings(printed ? ", " : heads[kind]);
                print_strings("\n         ", taxon_name_out(t));
                printed = true;
            }
            // Runs in both forms. Bits add up over the trees, so a taxon misplaced on one tree is
            // enough to be gathered.
            if (groups[kind] >= 0) run.tmptaxgrp[static_cast<size_t>(t)] |= 1u << groups[kind];
        }
        if (printed) print_strings("\n");
    }
    if (run.intruders >= 0) taxgroupdef |= (1u << run.intruders) | (1u << run.outsiders);
}

// With "?": asks on the error stream whether to store the taxa of this category; ESC ends.
bool taxo_ask_store(const char* name, int size, int max_added, int max_subtr, int found,
                    int considered, int fresh) {
    std::fprintf(stderr, "\r\n-----------------------------\n\r");
    if (found == considered)
        std::fprintf(stderr,
                     "%s, %i taxa:\n\n\r     +%i-%i to make monophyletic in all trees.\n\n\r"
                     "        %i of those not yet stored in groups\n\n\rStore cut in groups?",
                     name, size, max_added, max_subtr, fresh);
    else
        std::fprintf(stderr,
                     "%s, %i taxa:\n\n\r     +%i-%i to make monophyletic in %i of the trees."
                     "\n\n\r        %i of those not yet stored in groups\n\n\rStore cut in "
                     "groups?",
                     name, size, max_added, max_subtr, found, fresh);
    std::fflush(stderr);
    // Key mode must be switched back on each way out; ESC does so itself because it leaves through
    // error_exit and not through the end of the loop.
    set_key_wait_mode(1);
    int answer = 'n';
    for (;;) {
        int k = wait_key();
        if (k < 0) break;  // no more input: nothing is stored
        if (k == 27) {
            set_key_wait_mode(0);
            error_exit("Calculations were interrupted...");
        }
        // Any key but y and n in either case, or ESC, is passed over and the wait goes on.
        k = std::tolower(k);
        if (k == 'y' || k == 'n') {
            answer = k;
            break;
        }
    }
    set_key_wait_mode(0);
    std::fprintf(stderr, "\n\n\r");
    return answer == 'y';
}

}  // namespace

// Matches each selected category against each listed tree and gathers the extremes, then prints
// them in the "|" form and stores the misplaced taxa if groups were given. The order read is "?",
// trees, categories, ">" with two group numbers.
void taxonomy_list_groups(bool bar) {
    taxo_list_run run;
    run.bar = bar;
    if (peek_nonblank() == '?') {
        read_nonblank();
        run.ask = true;
    }
    std::vector<uint8_t> trees(static_cast<size_t>(trees_in_mem) + 1, 0);
    int given = taxonomy_read_tree_list(trees.data());
    if (!given)
        for (int t = 0; t < trees_in_mem; ++t) trees[static_cast<size_t>(t)] = 1;
    std::vector<uint8_t> sel(static_cast<size_t>(nodz), 0);
    if (!taxonomy_select_categories(sel.data()))
        for (int v = nt + 1; v < taxonomy_tree[nt]; ++v) sel[static_cast<size_t>(v)] = 1;
    std::vector<int> listed;
    for (int t = 0; t < trees_in_mem; ++t)
        if (trees[static_cast<size_t>(t)]) listed.push_back(t);
    // The size printed for a category comes from the first tree, so the trees of a given list must
    // agree on which taxa they contain.
    if (given && !listed.empty()) {
        const int32_t* first = mem_tree[listed[0]];
        for (int x = 0; x < nt; ++x)
            for (int t : listed)
                if ((first[x] == 0) != (mem_tree[t][x] == 0))
                    error_printf("All the trees to use for the list must have the same taxon "
                                 "sets\nTrees %i and %i differ in including/excluding taxon %i",
                                 listed[0], t, x);
    }
    if (peek_nonblank() == '>') {
        read_nonblank();
        int a = read_int_arg(), s = read_int_arg();
        // A taxon's groups are bits of one 32-bit word, which limits the numbers to 0..31. The
        // first number takes the added taxa and the second the subtracted ones.
        if (a < 0 || a > 31 || s < 0 || s > 31)
            error_exit("Must specify TWO numbers of taxon groups, 0-31");
        run.intruders = a;
        run.outsiders = s;
        std::snprintf(taxgroupname[a], static_cast<size_t>(Namesize), "intruders");
        std::snprintf(taxgroupname[s], static_cast<size_t>(Namesize), "outsiders");
        taxgroupdef |= (1u << a) | (1u << s);
        run.tmptaxgrp.assign(static_cast<size_t>(nt), 0);
    }
    const bool groups = run.intruders >= 0;
    taxonomy_preorder_list();
    for (int i = 1; i < num_of_taxonomic_categs; ++i) {
        int cat = list_of_taxonomic_categs[i];
        if (cat < nt || !sel[static_cast<size_t>(cat)]) continue;
        // Three blanks for each selected category above this one, so the depth shown skips
        // unselected levels: two selected ancestors out of four give six blanks.
        if (bar)
            for (int a = taxonomy_tree[cat];; a = taxonomy_tree[a]) {
                if (sel[static_cast<size_t>(a)]) print_strings("   ");
                if (a == nt) break;
            }
        print_strings(taxonomy_names[cat]);
        // Cleared for each category, since the question and the storing below deal with one
        // category at a time.
        if (groups) std::fill(run.tmptaxgrp.begin(), run.tmptaxgrp.end(), 0u);
        int considered = 0, not_found = 0, size = 0;
        // The minima start beyond any possible value, so the first inexact match replaces them.
        int min_added = 2000000000, max_added = 0, min_subtr = 2000000000, max_subtr = 0;
        double min_ratio = 100.0, max_ratio = 0.0;
        bool mono_some = false, mono_all = true, stored = false;
        for (int t : listed) {
            const int32_t* tree = mem_tree[t];
            ++considered;
            // Init is set each time because the tree changes at every step; this also refills
            // bufprvtree, which is read just below.
            int node = taxonomy_closest_group(taxonomy_tree, cat, tree, 1);
            if (considered == 1) {
                size = bufprvtree[cat];
                print_formatted(" (%i taxa):", size);
                if (!bar) print_newline();
            }
            if (!bar) print_formatted("   Tree %i: ", t);
            if (node <= 0) {
                if (!bar) print_strings("not found\n");
                ++not_found;
                // A category missing from one tree makes 0 its worst ratio, though a negative
                // ratio from another tree can still go lower.
                min_ratio = 0.0;
                mono_all = false;
            } else if (!taxadded && !taxsubtr) {
                if (!bar) print_strings("monophyletic\n");
                // An exact match leaves the added and subtracted extremes alone; the flag decides
                // that "(MONO)" is printed as the best result.
                max_ratio = 1.0;
                mono_some = true;
            } else {
                int in_tree = bufprvtree[cat];
                // The share of the category left after taking off both kinds of misplaced taxa: 10
                // taxa with 1 added and 2 subtracted give 0.7. It turns negative when more taxa
                // are misplaced than the category has.
                double ratio = in_tree ? static_cast<double>(in_tree - (taxadded + taxsubtr)) /
                                             in_tree
                                       : 0.0;
                min_added = std::min(min_added, taxadded);
                max_added = std::max(max_added, taxadded);
                min_subtr = std::min(min_subtr, taxsubtr);
                max_subtr = std::max(max_subtr, taxsubtr);
                min_ratio = std::min(min_ratio, ratio);
                max_ratio = std::max(max_ratio, ratio);
                if (!bar) print_formatted("%i taxa added, %i subtracted\n", taxadded, taxsubtr);
                taxonomy_group_exceptions(run, tree, cat, node);
                stored = true;
                mono_all = false;
            }
        }
        if (bar) {
            print_strings(" ");
            // The best result over the trees comes first. The least added and the least subtracted
            // are kept separately, so the two may come from different trees.
            if (mono_some)
                print_strings("(MONO)");
            else if (not_found == considered)
                print_strings(size <= 1 ? "(irrelevant)" : "(none)");
            else
                print_formatted("(+%i-%i,%.4f)", min_added, min_subtr, max_ratio);
            // With more than one tree the worst result follows, "(MONO)" only if every tree has
            // the group exactly. A tree without the group rules out numbers here.
            if (considered > 1) {
                if (size > 1) print_strings(" - ");
                if (mono_all)
                    print_strings("(MONO)");
                else if (!not_found)
                    print_formatted("(+%i-%i,%.4f)", max_added, max_subtr, min_ratio);
                else if (size > 1)
                    print_strings("(none)");
            }
            print_newline();
        }
        if (groups && not_found < considered) {
            bool store = true;
            if (run.ask) {
                store = false;
                // Nothing is asked when all matches were exact or when the taxa already have these
                // bits.
                if (stored) {
                    // Counts bits and not taxa: a taxon that is an intruder on one tree and an
                    // outsider on another can count twice.
                    int fresh = 0;
                    for (int t = 0; t < nt; ++t)
                        fresh += __builtin_popcount(run.tmptaxgrp[static_cast<size_t>(t)] &
                                                    ~taxgroup[t]);
                    if (fresh)
                        store = taxo_ask_store(taxonomy_names[cat], size, max_added, max_subtr,
                                               considered - not_found, considered, fresh);
                }
            }
            // Taxa are added to what the groups already hold; members from earlier categories or
            // commands stay.
            if (store)
                for (int t = 0; t < nt; ++t) taxgroup[t] |= run.tmptaxgrp[static_cast<size_t>(t)];
        }
    }
    print_newline();
    if (groups) {
        print_newline();
        print_formatted("Added misplaced taxa to groups %i (\"intruders\") and %i (\"outsiders\")",
                        run.intruders, run.outsiders);
        print_newline();
    }
}

}  // namespace zem
