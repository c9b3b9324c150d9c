// Observed success of resolution: groups shared by two trees count for them, groups that
// contradict the other tree against them, rescaled to 0..1. Built on the marked comparison of
// groups absent; scratch from the arena's low end.
#include "consensus/consensus.h"
#include "consensus/group_matches.h"
#include "consensus/groups_absent.h"
#include "consensus/group_table.h"
#include "consensus/temp_collapse.h"
#include "consensus/tree_compare.h"
#include "data/data.h"
#include "engine/collapse.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/scope.h"
#include "interp/tables.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <cstring>

namespace zem {

namespace {

struct osr_side {
    int absent = 0, contradicted = 0;
};

// Groups of a absent from b, and those of them that contradict b.
osr_side osr_count(int a, int b, int32_t* out, int8_t* excl, int32_t* marks) {
    groups_absent_marked(a, b, out, excl, marks);
    osr_side s;
    for (int v = nt + 1; v < out[nt]; ++v) {
        ++s.absent;
        s.contradicted += marks[v] == GROUP_CONTRADICTS;
    }
    return s;
}

// The groups of a tree on the taxa not left out: its internal nodes below the root with two
// or more of those taxa, not all of them, and more than the node below it when one node
// stands above another with the same taxa (as absent groups are counted).
int osr_groups(const int32_t* tree, const int8_t* excl) {
    char* mark = ram_low_mark();
    const uint64_t z = static_cast<uint64_t>(nodz);
    int32_t* counts = ram_low_array<int32_t>(z);
    int32_t* reps = ram_low_array<int32_t>(z);
    count_included_terminals(tree, counts, reps, excl);
    int groups = 0;
    for (int v = nt + 1; v < tree[nt]; ++v)
        groups += counts[v] >= 2 && counts[v] < counts[nt] && counts[v] != counts[tree[v]];
    ram_release_low(mark);
    return groups;
}

}  // namespace

double osr_values(int report) {
    require_trees();
    compcont = 0;
    cancel_temp_collapse("To calculate OSR,");
    char* mark = ram_low_mark();
    int n = trees_in_mem;
    uint64_t un = static_cast<uint64_t>(n), z = static_cast<uint64_t>(nodz);
    int32_t* out = ram_low_array<int32_t>(z);
    int8_t* refs = ram_low_array_zero<int8_t>(un);
    int8_t* compared = ram_low_array_zero<int8_t>(un);
    if (!parse_scope_list(reinterpret_cast<uint8_t*>(refs), 0, n, "tree", nullptr))
        std::memset(refs, 1, un);
    if (peek_nonblank() == '/') {
        read_nonblank();
        parse_scope_list(reinterpret_cast<uint8_t*>(compared), 0, n, "tree", nullptr);
    } else {
        std::memset(compared, 1, un);
    }
    int8_t* user_excl = ram_low_array_zero<int8_t>(z);
    exclusion_loan loan(user_excl);
    if (peek_nonblank() == '/') {
        read_nonblank();
        parse_scope_list(reinterpret_cast<uint8_t*>(user_excl), 0, nt, "taxon", taxname);
    }
    // Each pair starts from the user's list: unshared marks of one pair must not leak into
    // the next.
    int8_t* excl = ram_low_array<int8_t>(z);
    int32_t* marks = ram_low_array<int32_t>(z);
    excluding_taxa = 0;
    for (int v = 0; v < nodz; ++v) issupp[v] = 1;
    double* row = report ? ram_low_array<double>(un + 1) : nullptr;
    if (!enough_ram_for_comparison()) error_exit("Sorry, not enough memory to calculate OSR");
    double best = 0;
    for (int r = 0; r < n; ++r) {
        if (refs[r] < 1) continue;
        for (int t = 0; t < n; ++t) {
            double value = -1.0;
            if (compared[t] >= 1 && t != r) {
                std::memcpy(excl, user_excl, z);
                osr_side sr = osr_count(r, t, out, excl, marks);
                osr_side st = osr_count(t, r, out, excl, marks);
                int gr = osr_groups(mem_tree[r], excl), gt = osr_groups(mem_tree[t], excl);
                int g = gr + gt, x = sr.contradicted + st.contradicted;
                int s = (gr - sr.absent) + (gt - st.absent);
                value = g < 1 ? 0.0 : 1 - (static_cast<double>(x - s) / g * 0.5 + 0.5);
                if (value > best) best = value;
            }
            if (row) row[t] = value;
        }
        if (report) {
            std::snprintf(tabletitle, sizeof tabletitle, "OSR values to tree %i:", r);
            print_comparison_row(row);
            print_newline();
        }
    }
    ram_release_low(mark);
    return best;
}

}  // namespace zem
