// Rule 4: a tree is expanded into every collapsed resolution of no greater length that leaves
// no ambiguously supported branch, and those resolutions are appended to the tree buffer.
// Prints nothing; the work arrays come from the arena's low end and go back on return.
#include "data/data.h"
#include "engine/collapse.h"
#include "engine/engine.h"
#include "engine/weighting_state.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/progress.h"
#include "interp/startup.h"
#include "trees/renumber.h"
#include "trees/treebuf.h"
#include <cmath>
#include <cstring>

namespace zem {

namespace {

// The work arrays, nodz ints each: the candidate nodes, the collapse flags of the candidates
// (by node), the marks of a finished copy, the copy being built, the tree being expanded.
int32_t* clist = nullptr;
int32_t* coli = nullptr;
int32_t* culi = nullptr;
int32_t* nutree = nullptr;
int32_t* ttt = nullptr;
int totno = 0;     // candidates
int atno = 0;      // candidates decided so far
int srctree = -1;  // slot of the tree being expanded, or -1
double dicle = 0;  // its score

size_t vector_bytes() { return sizeof(int32_t) * static_cast<size_t>(nodz); }

// Puts the rule in force back however the expansion ends: rules 2 and 3 are installed while
// it marks, and an error in between must not leave one of them in force.
struct rule_in_force_kept {
    collapse_rule_fn saved = mark_supported;
    ~rule_in_force_kept() { mark_supported = saved; }
};

// Interruption is polled at most once a second, as the progress reports do.
void poll_interruption() {
    if ((breakable == 1 || iamslave) && seconds_since(last_brk_chk) > 1.0) {
        check_user_interrupt(1);
        last_brk_chk = now_time(nullptr);
    }
}

// A resolution is kept when it is no longer than the tree itself. Scores with fractions
// (continuous characters, implied weights) are compared whole: a resolution 0.1 steps or a
// fraction of a fit longer is longer. The margin only absorbs rounding in the sums.
bool no_longer(double score) { return score <= dicle + 1e-9 * (1.0 + std::fabs(dicle)); }

}  // namespace

void store_collapsed_copy() {
    set_collapse_rule(3);
    mark_unsupported_nodes(nutree, culi);
    set_collapse_rule(4);
    int n = nutree[nt];
    for (int v = nt + 1; v < n; ++v)
        if (nutree[v] != nt && culi[v]) return;
    if (trees_in_mem == maxtrees)
        error_exit("Tree buffer is full -", int_to_str(trees_in_mem), "trees in memory");
    int slot = trees_in_mem;
    append_tree(nutree);
    if (srctree >= 0)
        std::memcpy(treegroup[slot], treegroup[srctree],
                    sizeof(uint32_t) * static_cast<size_t>(treegroupcells));
}

void collapse_rule4_recurse() {
    if (atno == totno) {
        poll_interruption();
        std::memcpy(nutree, ttt, vector_bytes());
        renumber_tree(nutree, coli);
        canonical_renumber(nutree);
        if (no_longer(full_tree_score(nutree))) store_collapsed_copy();
        return;
    }
    int node = clist[atno++];
    coli[node] = 0;
    collapse_rule4_recurse();
    coli[node] = 1;
    collapse_rule4_recurse();
    coli[node] = 0;
    --atno;
}

void collapse_rule4(int32_t* tree, int32_t* marks, const uint8_t* excluded) {
    if (doautowt) {
        warn_collapse_under_autoweighting(4);
        collapse_rule3(tree, marks, excluded);
        return;
    }
    rule_in_force_kept restore;
    char* mark = ram_low_mark();
    clist = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    coli = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    culi = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    nutree = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    ttt = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    dicle = full_tree_score(tree);
    // The expansion starts from the tree with every branch collapsed whose ancestor and
    // descendant sets are equal; it is built on a copy so that a tree past the bound below
    // is left as it was.
    std::memcpy(ttt, tree, vector_bytes());
    set_collapse_rule(2);
    mark_unsupported_nodes(ttt, coli);
    renumber_tree(ttt, coli);
    canonical_renumber(ttt);
    // The candidates: the branches rule 1 would collapse (its marks never fall on children of
    // the root), taken from the last node down.
    std::memset(coli, 0, vector_bytes());
    set_collapse_rule(3);
    mark_unsupported_nodes(ttt, coli);
    set_collapse_rule(4);
    int n = ttt[nt];
    totno = 0;
    for (int v = n - 1; v > nt; --v) {
        if (coli[v] && ttt[v] != nt)
            clist[totno++] = v;
        else
            coli[v] = 0;
    }
    coli[nt] = 0;
    for (int t = 0; t < nt; ++t) coli[t] = 0;
    // Each candidate doubles the resolutions to score: the bound keeps the expansion within
    // about a million full optimizations of the tree.
    if (totno > rule4_max_candidates)
        error_printf("Rule 4 can expand at most %i ambiguously supported branches of a tree "
                     "(this tree has %i); collapse under another rule",
                     rule4_max_candidates, totno);
    if (totno < 2) {
        renumber_tree(ttt, coli);
        canonical_renumber(ttt);
        std::memcpy(tree, ttt, vector_bytes());
        ram_release_low(mark);
        return;
    }
    std::memcpy(tree, ttt, vector_bytes());
    srctree = -1;
    for (int s = maxtrees - 1; s >= 0; --s)
        if (mem_tree[s] == tree) {
            srctree = s;
            break;
        }
    std::memset(coli, 0, vector_bytes());
    atno = 0;
    collapse_rule4_recurse();
    ram_release_low(mark);
}

}  // namespace zem
