// The command "tcomp": its first character chooses the comparison and the measures of the
// other files do the work; without such a character it draws or keeps the groups of one tree
// absent from another, marked as compatible or contradictory, and with "&" it draws the
// group equivalences of two trees. Stored trees are never changed.
#include "consensus/consensus.h"
#include "consensus/group_matches.h"
#include "consensus/group_table.h"
#include "consensus/groups_absent.h"
#include "consensus/strict.h"
#include "consensus/temp_collapse.h"
#include "consensus/tree_compare.h"
#include "data/data.h"
#include "display/display.h"
#include "display/text_tree.h"
#include "engine/collapse.h"
#include "engine/group_scores.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <cstring>

namespace zem {

namespace {

// "&" M N [/ taxa]: tree N drawn with, at each group, the equivalent group of tree M.
void tcomp_equivalences() {
    int m = read_int_arg();
    check_tree_number(m);
    int n = read_int_arg();
    check_tree_number(n);
    int32_t* corr = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    int8_t* taxa = nullptr;
    if (peek_nonblank() == '/') {
        read_nonblank();
        taxa = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
        if (!parse_scope_list(reinterpret_cast<uint8_t*>(taxa), 0, nt, "taxon", taxname))
            std::memset(taxa, 0, static_cast<size_t>(nt));
    }
    std::snprintf(treetitle, sizeof treetitle, "Tree %i (group equivalences with tree %i)", n, m);
    show_group_matches(mem_tree[m], mem_tree[n], corr, taxa, 1);
}

// [ "[" | "]" ] [*] [ "[" | "]" ] M N [/ taxa]: the groups of M absent from N.
void tcomp_groups_absent() {
    compcont = 0;
    read_compcont_mark();
    const bool keep = peek_nonblank() == '*';
    if (keep) read_nonblank();
    read_compcont_mark();
    note_temp_collapse();
    // The slot is taken once collapsing by swapping has discarded the trees it cannot take.
    int32_t* out = kept_consensus_slot(keep);
    const int slot = keep ? trees_in_mem : -1;
    int m = read_int_arg();
    int n = read_int_arg();
    if (m < 0 || n < 0) error_exit("Two tree numbers required");
    check_tree_number(m);
    check_tree_number(n);
    int8_t* excl = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nodz));
    exclusion_loan loan(excl);
    if (peek_nonblank() == '/') {
        read_nonblank();
        parse_scope_list(reinterpret_cast<uint8_t*>(excl), 0, nt, "taxon", taxname);
    }
    int32_t* marks = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    excluding_taxa = 0;
    for (int v = 0; v < nodz; ++v) issupp[v] = 1;
    bool standard = enough_ram_for_comparison() || use_low_budget_only;
    if (standard)
        groups_absent_marked(m, n, out, excl, marks);
    else
        groups_absent_lowmem(m, n, out, excl);
    std::snprintf(treetitle, sizeof treetitle, "Groups of tree %i absent from %i", m, n);
    if (slot < 0) {
        clear_node_labels();
        if (standard) {
            size_t len = std::strlen(treetitle);
            std::snprintf(treetitle + len, sizeof treetitle - len,
                          " (compatible = |O|, contradictory = |X|)");
            for (int v = nt + 1; v < out[nt]; ++v)
                std::snprintf(nodmsg[v], static_cast<size_t>(2 * Namesize), "%s",
                              marks[v] == GROUP_COMPATIBLE ? "|O|" : "|X|");
        }
        draw_tree(out, nt);
        return;
    }
    print_message(std::string(treetitle) + ", saved as tree " + int_to_str(slot));
    std::snprintf(treetitle, sizeof treetitle, "Comparison_trees_%i-%i", m, n);
    add_tree_slot(treetitle, 1);
}

}  // namespace

// tcomp [ ( | ) | @ ][!] lists ;   tcomp & M N [/ taxa] ;   tcomp = [= | !] N/M/L ;
// tcomp < [<] N/M/L ;   tcomp > [>] N/M/L ;   tcomp : [!] N/M/L ;   tcomp | refs/trees/taxa ;
// tcomp ! [=N] [!] [&] trees [/ taxa] [> G | < G] ;   tcomp [[] [*] []] M N [/ taxa] ;
void cmd_tcomp() {
    require_trees();
    int c = peek_nonblank();
    auto bang = [] {
        if (peek_nonblank() != '!') return 0;
        read_nonblank();
        return 1;
    };
    switch (c) {
    case '(':
    case ')':
        read_nonblank();
        abstripdis = (c == ')' ? 2 : 0) + bang();
        tripdist_report(1);
        return;
    case '@':
        read_nonblank();
        abscid = bang();
        cid_to_trees();
        return;
    case '&':
        read_nonblank();
        tcomp_equivalences();
        return;
    case '=': {
        read_nonblank();
        int next = peek_nonblank();
        if (next == '=' || next == '!') {
            read_nonblank();
            isteomax = next == '!';
            distortion_coefficients(1, 1);
        } else {
            distortion_coefficients(1, 0);
        }
        return;
    }
    case '<':
    case '>': {
        read_nonblank();
        int present = 0;
        if (peek_nonblank() == c) {
            read_nonblank();
            present = 1;
        }
        rf_distances(1, c == '>', present);
        return;
    }
    case ':':
        read_nonblank();
        absrel = bang();
        group_to_group_distances(1);
        return;
    case '!':
        read_nonblank();
        taxon_triplet_report();
        return;
    case '|':
        read_nonblank();
        osr_values(1);
        return;
    default:
        tcomp_groups_absent();
    }
}

}  // namespace zem
