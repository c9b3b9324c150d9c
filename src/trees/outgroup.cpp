// The commands "outgroup" and "reroot": the outgroup taxon (whose row also serves as the
// ancestral states) and re-rooting of stored trees and of the tag tree. Trees are changed in
// place and stay in canonical numbering; nothing here reads or writes tree files.
#include "trees/outgroup.h"
#include "trees/trees_rows.h"
#include "data/data.h"
#include "data/taxa.h"
#include "display/display_state.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/names.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "links/links_state.h"
#include "interp/run_state.h"
#include "taxonomy/taxonomy_tree_state.h"
#include "trees/renumber.h"
#include "trees/tree_repr.h"
#include "trees/tree_tags.h"
#include "trees/treebuf.h"
#include <cctype>
#include <string>
#include <vector>

namespace zem {

namespace {

// An item that named several taxa (a group, an abbreviation, "@" and a node) is taken only
// when exactly one taxon was marked.
int single_taxon(int n, const char* purpose) {
    if (n < 0 || read_multitaxa == 0) return n;
    int found = -1, count = 0;
    for (int t = 0; t < nt; ++t)
        if (ladd[t]) {
            if (found < 0) found = t;
            ++count;
        }
    if (count != 1) error_exit("Must give a single taxon", purpose);
    return found;
}

// A lock is released only while its tag still holds it; a tag left stale by the release of a
// lock below it is just cleared.
void release_lock(int32_t* tag) {
    if (ram_tag_holds_lock(tag))
        ram_unlock(tag);
    else
        *tag = 0;
}

void make_outgroup(int t) {
    if (t != outgroup) {
        // The packed data were built with the old outgroup's row as the ancestral states.
        release_lock(&schtag);
        if (xlinks_allowed) release_lock(&opttag);
        links_hooks.links_rebuild();
    }
    taxonomic_outgroup = -1;
    automate_taxonomic_rooting = 0;
    outgroup = t;
}

void report_outgroup() {
    print_message("Outgroup is taxon", int_to_str(outgroup), " - ", taxon_name_out(outgroup));
    if (taxonomic_outgroup >= 0) {
        if (taxonomic_outgroup >= nt)
            print_message("Taxonomic outgroup is", taxonomy_names[taxonomic_outgroup]);
        else
            print_message("Taxonomic outgroup is taxon", int_to_str(taxonomic_outgroup), ":",
                          taxon_name_out(taxonomic_outgroup));
    }
    set_anc_states_outgroup();
}

// "outgroup [": a category of the taxonomy names the outgroup; its first active taxon becomes
// the outgroup taxon.
void set_taxonomic_outgroup() {
    read_nonblank();
    if (next_is_char('!')) automate_taxonomic_rooting = 1;
    if (!allow_taxonomy || !taxonomy_tree)
        error_exit("The \"[\" option is valid only when taxonomic categories have been defined");
    int node;
    if (peek_nonblank() != ';') {
        int count = taxonomy_tree[nt];
        std::vector<int8_t> flags(static_cast<size_t>(count) + 1, 0);
        trees_taxonomy_calls.taxonomy_category_lookup(flags.data());
        node = -1;
        int listed = 0;
        for (int v = 0; v < count; ++v)
            if (flags[static_cast<size_t>(v)] > 0) {
                if (node < 0) node = v;
                ++listed;
            }
        if (listed != 1) {
            taxonomic_outgroup = -1;
            error_exit("The \"[\" option requires a single taxonomic category as outgroup");
        }
    } else {
        node = guess_taxonomic_outgroup();
    }
    taxonomic_outgroup = node;
    if (trees_taxonomy_calls.taxonomy_node_named(node))
        print_message("Taxonomic outgroup is", taxonomy_names[node]);
    else
        print_message("Taxonomic outgroup is taxon", int_to_str(node));
    int t = node;
    if (node >= nt) {
        t = -1;
        for (int x = 0; x < nt && t < 0; ++x)
            if (taxact[x] && trees_taxonomy_calls.taxonomy_taxon_in_category(x, node)) t = x;
        if (t < 0) {
            taxonomic_outgroup = -1;
            automate_taxonomic_rooting = 0;
            error_exit("No currently active taxa belong to taxonomic outgroup!");
        }
        int keep = taxonomic_outgroup, rooting = automate_taxonomic_rooting;
        make_outgroup(t);
        taxonomic_outgroup = keep;
        automate_taxonomic_rooting = rooting;
    } else {
        make_outgroup(t);
    }
    print_strings("Outgroup (", taxon_name_out(t), ") established from taxonomic outgroup", " \n");
    set_anc_states_outgroup();
}

}  // namespace

void cmd_outgroup() {
    require_data("re-setting outgroup");
    check_not_resampling();
    int c = peek_nonblank();
    if (c == ';') {
        report_outgroup();
        return;
    }
    if (c == ']') {
        read_nonblank();
        taxonomic_outgroup = -1;
        automate_taxonomic_rooting = 0;
        return;
    }
    if (c == '[') {
        set_taxonomic_outgroup();
        return;
    }
    int t;
    if (std::isdigit(c)) {
        t = read_int_arg();
        if (t >= nt) error_exit("Outgroup taxon must be 0 -", int_to_str(nt - 1));
    } else {
        read_nonblank();
        t = single_taxon(read_taxon_or_node(), "as outgroup");
    }
    if (t >= 0) {
        if (!taxact[t]) error_exit("Cannot use an inactive taxon as outgroup -", taxname[t]);
        make_outgroup(t);
    }
    report_outgroup();
}

namespace {

struct reroot_options {
    int node;        // P: the outgroup unless "=" gave another
    bool resolve;    // "!": make P the first split of a basal polytomy
    bool taxonomic;  // "["
    bool tags;       // "*": the tag tree too
};

reroot_options read_reroot_options() {
    reroot_options o{outgroup, false, false, false};
    for (;;) {
        int c = peek_nonblank();
        if (c == '=') {
            read_nonblank();
            if (std::isdigit(peek_nonblank())) {
                o.node = read_int_arg();
            } else {
                read_nonblank();
                o.node = single_taxon(read_taxon_or_node(), "for rerooting");
            }
        } else if (c == '!') {
            read_nonblank();
            o.resolve = true;
        } else if (c == '[') {
            read_nonblank();
            o.taxonomic = true;
        } else if (c == '*') {
            read_nonblank();
            o.tags = true;
        } else {
            return o;
        }
    }
}

void reroot_tags(const reroot_options& o) {
    if (!txtdatin) error_exit("No tags to reroot");
    int n = txtr[nt];
    int p = o.node;
    if (p < 0 || p >= n) error_printf("Indicate node to reroot tags (0-%i)", n - 1);
    if (p < nt && txtr[p] == 0)
        error_printf("Taxon %i (%s) is not included in tag-tree --can't reroot", p, taxname[p]);
    if (o.taxonomic)
        error_exit("Sorry, cannot reroot tree-tags according to taxonomic outgroup\nNote: you "
                   "may try to calculate the tags on already rooted trees.");
    reroot_tag_tree(p);
}

// P hangs from the root: with more than two descendants there, a new node takes all of them
// but P, so that P is the first split. Returns 1 (the tree always counts as re-rooted).
int resolve_basal_polytomy(int32_t* tree, int p) {
    int n = tree[nt];
    int kids = 0;
    for (int i = 0; i < n; ++i)
        if (i != nt && tree[i] == nt) ++kids;
    if (kids > 2) {
        for (int i = 0; i < n; ++i)
            if (i != nt && tree[i] == nt) tree[i] = n;
        tree[n] = nt;
        tree[p] = nt;
        tree[nt] = n + 1;
    }
    canonical_renumber(tree);
    return 1;
}

void report_rerooting(int p, int done, int skipped) {
    bool taxon = p < nt;
    // Kept apart: numbers made by int_to_str last only until the next print.
    std::string what = taxon ? std::string(taxname[p]) : std::to_string(p);
    print_strings(int_to_str(done), taxon ? " trees re-rooted on " : " trees re-rooted on node ",
                  what.c_str());
    if (skipped)
        print_strings(" (", int_to_str(skipped),
                      taxon ? " trees skipped - couldn't reroot on "
                            : " trees skipped - couldn't reroot on node ",
                      what.c_str(), ")");
    print_newline();
}

}  // namespace

void cmd_reroot() {
    require_trees();
    reroot_options o = read_reroot_options();
    if (o.tags) reroot_tags(o);
    int p = o.node;
    if (p < 0) error_exit("Indicate node for rerooting");
    std::vector<uint8_t> marks(static_cast<size_t>(trees_in_mem) + 1, 0);
    int32_t given = parse_scope_list(marks.data(), 0, trees_in_mem, "tree", treegroupname);
    std::vector<int8_t> flags(static_cast<size_t>(trees_in_mem) + 1, 0);
    for (int t = 0; t < trees_in_mem; ++t)
        flags[static_cast<size_t>(t)] = !given || marks[static_cast<size_t>(t)] == SCOPE_LISTED;
    if (o.taxonomic && taxonomic_outgroup > nt) {
        recalctree = 1;
        reroot_on_taxonomic_outgroup(flags.data());
        return;
    }
    int done = 0, skipped = 0;
    for (int t = 0; t < trees_in_mem; ++t) {
        if (!flags[static_cast<size_t>(t)]) continue;
        report_progress(t, trees_in_mem, "Re-rooting trees");
        int32_t* tree = mem_tree[t];
        if (p >= tree[nt])
            ++skipped;
        else if (o.resolve && tree[p] == nt)
            done += resolve_basal_polytomy(tree, p);
        else if (reroot_anc(tree, p, nt))
            ++done;
        else
            ++skipped;
    }
    clear_progress_line();
    recalctree = 1;
    report_rerooting(p, done, skipped);
}

}  // namespace zem
