// The strict consensus: the standard algorithm counts the first tree's groups in the others
// on the group table; the low-memory one checks each node of the first tree in the others with
// per-node counts and representative taxa only. No drawing; scratch goes back before return.
#include "consensus/strict.h"
#include "consensus/consensus.h"
#include "consensus/group_matches.h"
#include "consensus/group_table.h"
#include "data/data.h"
#include "engine/collapse.h"
#include "interp/arena.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "trees/prune.h"
#include "trees/renumber.h"
#include "trees/treebuf.h"
#include <cstring>

namespace zem {

// Reduces the selected trees to the groups they all share and writes those as one tree to out.
// Whichever route strict_consensus picks, the first selected tree is the only source of groups,
// and later selected trees can only strike some out. One route tracks this by counts in the global
// group table, the other by marks in arena arrays, where equal size plus membership proves a
// match. Both read the globals nt and nodz, which packed_numbering may change for the length of a
// call.
int use_low_budget_only = 1;
int alt_note_shown = 0;

// Estimates bytes from nt alone: with 100 taxa the inner term is (4 + 1) * 8 + 60 = 100, so need
// is 2 * 100 * 100 = 20000. Free memory has to exceed this, not just equal it.
int enough_ram_for_consensus() {
    uint64_t n = static_cast<uint64_t>(nt);
    uint64_t need = 2 * n * (((n + 31) / 32 + 1) * 8 + 60);
    if (nt > 10000) need += 16 * n;
    return ram_free_bytes() > need;
}

void show_alt_consensus_note() {
    if (use_low_budget_only || alt_note_shown) return;
    clear_progress_line();
    alt_note_shown = 1;
    print_strings("\nNote: using alternative consensus algorithm\n(memory is insufficient "
                  "for standard algorithm)\n\n");
}

static bool takes_part(const int8_t* tree_flags, int i) {
    return !tree_flags || tree_flags[i] >= 1;
}

static int count_taking_part(const int8_t* tree_flags, int n) {
    int k = 0;
    for (int i = 0; i < n; ++i) k += takes_part(tree_flags, i);
    return k;
}

// Mode 1 under collapsing by swapping: the trees are in the packed numbering of ntax taxa. The
// full numbering comes back when the consensus ends, also when an error ends it.
namespace {
class packed_numbering {
public:
    // nt and nodz must change together: the root is node nt, and arrays of nodz entries are sized
    // from them, so 10 packed taxa give nodz 19. The object therefore has to exist before any
    // scratch is taken.
    explicit packed_numbering(int mode)
        : entered_(mode == 1 && nt != ntax && get_collapse_rule() > 4) {
        if (!entered_) return;
        nt = ntax;
        nodz = 2 * ntax - 1;
    }
    ~packed_numbering() {
        if (!entered_) return;
        nt = realnt;
        nodz = 2 * realnt - 1;
    }
    // A copy would run the destructor twice and bring the full numbering back too early.
    packed_numbering(const packed_numbering&) = delete;
    packed_numbering& operator=(const packed_numbering&) = delete;

private:
    bool entered_;
};
}  // namespace

void strict_consensus_standard(int32_t** trees, int32_t* out, int n, const int8_t* tree_flags,
                               int8_t* taxon_flags, int mode) {
    packed_numbering numbering(mode);
    if (taxon_flags)
        prepare_taxon_exclusion(tree_flags, taxon_flags, trees, n);
    else
        gs_alltaxa = nt;
    char* mark = ram_low_mark();
    setup_group_table(taxon_flags, 2 * nodz, 0);
    int total = count_taking_part(tree_flags, n), done = 0;
    for (int i = 0; i < n; ++i) {
        if (!takes_part(tree_flags, i)) continue;
        report_progress(done++, total, "Checking groups");
        cur_tree = trees[i];
        count_tree_groups(taxon_flags);
        // From the second tree on, groups are only counted, not added: one missing from the first
        // tree cannot be in the consensus.
        storenomore = 1;
        // The threshold rises with each tree read, so a group that a tree lacks falls behind it.
        // Once no stored count equals it, the remaining trees cannot change the result and are not
        // read.
        ++gs_threshold;
        bool survivor = false;
        for (int k = 0; k < gs_count && !survivor; ++k)
            survivor = gsstored[k].count == gs_threshold;
        if (!survivor) break;
    }
    tree_from_groups(out, nullptr, taxon_flags);
    ram_release_low(mark);
    clear_progress_line();
}

void strict_consensus_lowmem(int32_t** trees, int32_t* out, int n, const int8_t* tree_flags,
                             int8_t* taxon_flags, int mode) {
    show_alt_consensus_note();
    packed_numbering numbering(mode);
    // In mode 2 the flags are used as they stand, and only the number of taxa left in is worked
    // out here.
    if (mode == 2) {
        if (taxon_flags) {
            int k = 0;
            for (int t = 0; t < nt; ++t) k += taxon_flags[t] < 1;
            gs_alltaxa = k;
        }
    } else if (taxon_flags) {
        prepare_taxon_exclusion(tree_flags, taxon_flags, trees, n);
    } else {
        gs_alltaxa = nt;
    }
    int first = 0;
    while (first < n && !takes_part(tree_flags, first)) ++first;
    if (first == n) first = 0;  // callers always give one tree; never read past the array
    char* mark = ram_low_mark();
    uint64_t z = static_cast<uint64_t>(nodz);
    int32_t* rcount = ram_low_array<int32_t>(z);
    int32_t* rrep = ram_low_array<int32_t>(z);
    int32_t* tcount = ram_low_array<int32_t>(z);
    int32_t* trep = ram_low_array<int32_t>(z);
    int32_t* rmarks = ram_low_array_zero<int32_t>(z);
    int32_t* tmarks = ram_low_array_zero<int32_t>(z);
    int32_t* rlist = ram_low_array<int32_t>(z);
    int32_t* stack = ram_low_array<int32_t>(z);
    int32_t* cache = ram_low_array<int32_t>(z);
    int32_t* collapsed = ram_low_array<int32_t>(z);

    // The result starts as a copy of the first tree, which the rule may judge in place.
    int32_t* res = out;
    // out is overwritten before the later trees are read, so it must not be one of them.
    std::memcpy(res, trees[first], sizeof(int32_t) * z);
    mark_temp_support(res, res, rmarks, taxon_flags);
    int inner = count_included_terminals(res, rcount, rrep, taxon_flags);
    // The node list is copied because the same count runs again for every later tree, while the
    // loop below still needs the nodes of the result.
    std::memcpy(rlist, nodlist, sizeof(int32_t) * static_cast<size_t>(inner));

    // Whether terminal t lies below c in the result, climbing through nodes no larger than c.
    auto below_c = [&](int t, int c, int s) {
        if (res[t] == 0) return false;
        int a = t;
        while (a != c) {
            // The entry of the root holds the end of the nodes in use, not a parent, so the climb
            // must stop here.
            if (a == nt) return false;
            a = res[a];
            // Counts never shrink towards the root, so once past size s the climb cannot meet c
            // any more.
            if (rcount[a] > s) return false;
        }
        return true;
    };

    int total = count_taking_part(tree_flags, n), done = 1;
    for (int i = first + 1; i < n; ++i) {
        if (!takes_part(tree_flags, i)) continue;
        report_progress(done++, total, "Checking groups");
        const int32_t* tree = mark_temp_support(trees[i], collapsed, tmarks, taxon_flags);
        count_included_terminals(tree, tcount, trep, taxon_flags);
        // Cached nodes belong to one tree's numbering and mean nothing in the next.
        for (int v = nt; v < nodz; ++v) cache[v] = -1;
        for (int k = inner - 1; k >= 0; --k) {
            int c = rlist[k];
            // A group refused by one tree is not tested again, and a node without included
            // terminals has no representative to start from.
            if (!rmarks[c] || rrep[c] < 0) continue;
            int r = rrep[c], s = rcount[c];
            bool keep = tree[r] != 0;
            int x = r;
            // Climbs from the representative to the first node with at least s included taxa. For
            // s = 3, counts 1, 2, 4 step over 3, so the group is absent.
            if (keep) {
                while (x != nt && tcount[x] < s) x = tree[x];
                keep = x != nt && tcount[x] == s;
            }
            // Excluded taxa can leave several nested nodes with the same included count. They
            // stand for the same group, so a marked one higher up serves as well as x.
            if (keep && x >= nt && !tmarks[x]) {
                int a = tree[x];
                while (a != nt && tcount[a] == s && !tmarks[a]) a = tree[a];
                keep = a != nt && tcount[a] == s;
                x = a;
            }
            // The sizes already agree, so it is enough that each included terminal under x lies
            // below c; the reverse inclusion follows.
            if (keep) {
                int depth = 0;
                stack[depth++] = x;
                while (depth > 0 && keep) {
                    int v = stack[--depth];
                    if (v < nt) {
                        if (!(taxon_flags && taxon_flags[v] > 0)) keep = below_c(v, c, s);
                    } else if (cache[v] >= 0) {
                        // This node already matched a group of the result holding the cached
                        // terminal. Groups of one tree are nested or disjoint, and this one is no
                        // larger than c, so one terminal answers for all of them.
                        keep = below_c(cache[v], c, s);
                    } else {
                        // lef and sis are globals and must still describe the tree being checked
                        // here.
                        for (int ch = lef[v]; ch >= 0; ch = sis[ch]) stack[depth++] = ch;
                    }
                }
            }
            if (keep) {
                // x can be a terminal when c has a single included taxon; only internal nodes have
                // a cache entry.
                if (x >= nt) cache[x] = r;
            } else {
                rmarks[c] = 0;
            }
        }
    }
    for (int v = 0; v < nt; ++v) rmarks[v] = 0;
    // Turns the marks round: a group that survived goes from 1 to 0, a lost one from 0 to 1, the
    // sense in which renumber_tree receives them.
    for (int v = nt; v < res[nt]; ++v) rmarks[v] = 1 - rmarks[v];
    renumber_tree(res, rmarks);
    if (taxon_flags) {
        bool any = false;
        for (int t = 0; t < nt && !any; ++t) any = taxon_flags[t] > 0;
        if (any)
            prune_tree_to_taxa(res, taxon_flags);
        else
            renumber_tree_with_values(res, nullptr);
    } else {
        renumber_tree_with_values(res, nullptr);
    }
    ram_release_low(mark);
    clear_progress_line();
}

// Mode 2 is tested first because the standard route would prepare the caller's flags a second
// time. Memory is judged before any packed numbering begins.
void strict_consensus(int32_t** trees, int32_t* out, int n, const int8_t* tree_flags,
                      int8_t* taxon_flags, int mode) {
    if (mode == 2 || use_low_budget_only || !enough_ram_for_consensus())
        strict_consensus_lowmem(trees, out, n, tree_flags, taxon_flags, mode);
    else
        strict_consensus_standard(trees, out, n, tree_flags, taxon_flags, mode);
}

void strict_consensus_all(int32_t** trees, int32_t* out, int n, int8_t* taxon_flags, int mode) {
    strict_consensus(trees, out, n, nullptr, taxon_flags, mode);
}

}  // namespace zem
