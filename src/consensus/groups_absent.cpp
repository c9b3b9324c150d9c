// Groups of tree A that tree B lacks, compatible with B or contradicting it. The marked form
// counts both trees' groups in the group table and runs the conflict pass on them; the
// low-memory form checks every supported node of A in B through node sizes and representative
// terminals. Scratch memory goes back to where it stood; the comparison tree is the caller's.
#include "consensus/groups_absent.h"
#include "consensus/conflicts.h"
#include "consensus/consensus.h"
#include "consensus/group_matches.h"
#include "consensus/group_table.h"
#include "consensus/strict.h"
#include "data/data.h"
#include "engine/collapse.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/input.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "trees/prune.h"
#include "trees/renumber.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <cstring>

namespace zem {

int compcont = 0;

bool enough_ram_for_comparison() {
    set_words = (nt + 31) / 32;
    uint64_t z = static_cast<uint64_t>(nodz);
    uint64_t need = 4 * (21 * z + 2 + 3 * z * (static_cast<uint64_t>(set_words) + 1));
    if (nt > 10000) need += 8 * z;
    return ram_free_bytes() > need;
}

void read_compcont_mark() {
    int c = peek_nonblank();
    if (c == '[') {
        read_nonblank();
        compcont |= 1;
    } else if (c == ']') {
        read_nonblank();
        compcont |= 2;
    }
}

namespace {

// Unshared taxa of the two trees join the exclusions (the caller's array keeps them).
void ga_prepare_exclusion(int a, int b, int8_t* excl) {
    int8_t* pair = ram_low_array_zero<int8_t>(static_cast<uint64_t>(trees_in_mem));
    pair[a] = pair[b] = 1;
    prepare_taxon_exclusion(pair, excl, mem_tree, trees_in_mem);
    ram_release_low(pair);
}

}  // namespace

void groups_absent_marked(int a, int b, int32_t* out, int8_t* excl, int32_t* marks) {
    char* mark = ram_low_mark();
    if (!excl) excl = ram_low_array_zero<int8_t>(static_cast<uint64_t>(nt));
    ga_prepare_exclusion(a, b, excl);
    char* tables = ram_low_mark();
    setup_group_table(excl, 2 * nodz, 0);
    max_conflict = ram_low_array_zero<int32_t>(2 * static_cast<uint64_t>(nodz) + 1);
    tree_group_ends = ram_low_array_zero<int32_t>(2);
    cur_tree = mem_tree[a];
    count_tree_groups(excl);
    int na = gs_count;
    tree_group_ends[0] = na;
    // Unsupported groups of A are never reported and take no part in the conflict pass.
    for (int k = 0; k < na; ++k)
        if (gsstored[k].count == 0) gsstored[k].count = 10;
    cur_tree = mem_tree[b];
    count_tree_groups(excl);
    tree_group_ends[1] = gs_count;
    use_single_tree = 0;
    subtract_conflicting_counts(2);
    clear_progress_line();
    gs_threshold = 1;
    gs_count = na;
    for (int k = 0; k < na; ++k) {
        group_rec& g = gsstored[k];
        bool absent = g.count <= 1, contradicted = max_conflict[k] != 0;
        if (compcont == 2)
            g.count = absent && contradicted ? GROUP_CONTRADICTS : 0;
        else if (compcont == 1)
            g.count = absent && !contradicted ? GROUP_COMPATIBLE : 0;
        else
            g.count = !absent ? 0 : contradicted ? GROUP_CONTRADICTS : GROUP_COMPATIBLE;
    }
    tree_from_groups(out, marks, excl);
    ram_release_low(tables);
    tree_group_ends = max_conflict = nullptr;
    ram_release_low(mark);
}

void groups_absent_lowmem(int a, int b, int32_t* out, int8_t* excl) {
    if (!use_low_budget_only) {
        clear_progress_line();
        print_newline();
        print_strings("Note: using alternative algorithm for comparison\n(memory is insufficient "
                      "for standard algorithm)\n");
        print_newline();
    }
    char* mark = ram_low_mark();
    if (excl) ga_prepare_exclusion(a, b, excl);
    const int32_t* ta = mem_tree[a];
    const int32_t* tb = mem_tree[b];
    std::memcpy(out, ta, sizeof(int32_t) * static_cast<size_t>(ta[nt]));
    uint64_t z = static_cast<uint64_t>(nodz);
    int32_t* acount = ram_low_array<int32_t>(z);
    int32_t* arep = ram_low_array<int32_t>(z);
    int32_t* bcount = ram_low_array<int32_t>(z);
    int32_t* brep = ram_low_array<int32_t>(z);
    int32_t* bsupp = ram_low_array<int32_t>(z);
    int32_t* stack = ram_low_array<int32_t>(z);
    // The counts are taken after the rule has judged each tree: collapsing by swapping
    // renumbers the copy it judges.
    mark_temp_support(out, out, issupp, excl);
    count_included_terminals(out, acount, arep, excl);
    for (int v = nt; v < out[nt]; ++v)
        if (issupp[v] == 0) issupp[v] = 2;
    if (compcont)
        error_exit("Cannot distinguish compatible/contradictory groups with low memory algorithm");
    tb = mark_temp_support(tb, ram_low_array<int32_t>(z), bsupp, excl);
    count_included_terminals(tb, bcount, brep, excl);
    auto included = [&](int t) { return !(excl && excl[t] > 0); };
    for (int x = nt + 1; x < out[nt]; ++x) {
        int r = arep[x];
        if (issupp[x] != 1 || r < 0) continue;
        bool absent = tb[r] == 0;
        int y = r;
        while (!absent && bcount[y] < acount[x]) {
            if (y == nt) {
                absent = true;
                break;
            }
            y = tb[y];
        }
        if (!absent && bcount[y] != acount[x]) absent = true;
        if (!absent && y >= nt && !bsupp[y]) {
            int up = y;
            absent = true;
            while (up != nt && bcount[tb[up]] == acount[x]) {
                up = tb[up];
                if (bsupp[up]) {
                    absent = false;
                    y = up;
                    break;
                }
            }
        }
        if (!absent) {
            int depth = 0;
            stack[depth++] = y;
            while (depth > 0 && !absent) {
                int v = stack[--depth];
                if (v >= nt) {
                    for (int c = lef[v]; c >= 0; c = sis[c]) stack[depth++] = c;
                    continue;
                }
                if (!included(v)) continue;
                int w = v;
                while (w != nt && acount[w] < acount[x]) w = out[w];
                if (w != x) absent = true;
            }
        }
        if (absent) issupp[x] = 0;
    }
    renumber_tree(out, issupp);
    if (excl)
        prune_tree_to_taxa(out, excl);
    else
        renumber_tree_with_values(out, nullptr);
    ram_release_low(mark);
}

}  // namespace zem
