// Counts and lists of nodes below a node, common ancestors, matching groups between trees,
// the binary working form of trees built taxon by taxon, and small helpers of the taxon-move
// report. No output but the clipping error; no heap allocation.
#include "trees/tree_utils.h"
#include "trees/node_sizes.h"
#include "data/data.h"
#include "engine/engine_interp_state.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/names.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"

namespace zem {

void terminals_below(const int32_t* tree, int32_t* counts) {
    if (nt > 10000) {
        terminals_below_large(tree, counts);
        return;
    }
    int n = tree[nt];
    for (int v = nt; v < n; ++v) counts[v] = 0;
    for (int t = nt - 1; t >= 0; --t) {
        counts[t] = 1;
        int a = tree[t];
        if (a == 0) continue;
        for (;; a = tree[a]) {
            ++counts[a];
            if (a == nt) break;
        }
    }
}

// The breadth-first list of internal nodes goes into counts itself: it has fewer entries than
// nt, so it lies below every internal node's own entry, which the walk back up writes.
void terminals_below_large(const int32_t* tree, int32_t* counts) {
    char* mark = ram_low_mark();
    int32_t* first = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    int32_t* next = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    build_child_lists(tree, first, next, counts, nullptr);
    int n = 0;
    counts[n++] = nt;
    for (int i = 0; i < n; ++i)
        for (int c = first[counts[i]]; c >= 0; c = next[c])
            if (c >= nt) counts[n++] = c;
    for (int i = n - 1; i >= 0; --i) {
        int v = counts[i], sum = 0;
        for (int c = first[v]; c >= 0; c = next[c]) sum += c < nt ? 1 : counts[c];
        counts[v] = sum;
    }
    for (int v = tree[nt]; v < nodz; ++v) counts[v] = -1;
    for (int t = 0; t < nt; ++t) counts[t] = 1;
    ram_release_low(mark);
}

void children_count(const int32_t* tree, int32_t* counts) {
    int n = tree[nt];
    for (int v = nt; v < n; ++v) counts[v] = 0;
    for (int i = 0; i < n; ++i) {
        int a = tree[i];
        if (i != nt && a >= nt && a < n) ++counts[a];
    }
}

int count_internal_descendants(const int32_t* tree, int node) {
    if (node < nt) return 0;
    int n = tree[nt], count = 0;
    for (int v = nt + 1; v < n; ++v) {
        if (v == node) continue;
        int a = tree[v];
        while (a != node && a != nt) a = tree[a];
        if (a == node) ++count;
    }
    return count;
}

int descendant_list(int32_t* list, const int32_t* tree, int bound, int node) {
    char* mark = ram_low_mark();
    int32_t* first = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    int32_t* next = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    build_child_lists(tree, first, next, list, nullptr);
    int n = 0;
    list[n++] = node;
    for (int i = 0; i < n; ++i) {
        if (list[i] < nt) continue;
        for (int c = first[list[i]]; c >= 0; c = next[c])
            if (c >= bound) list[n++] = c;
    }
    ram_release_low(mark);
    return n;
}

int list_nodes_below(int32_t* list, const int32_t* tree, int bound, int node) {
    int n = 0, top = tree[nt];
    list[n++] = node;
    for (int i = 0; i < n; ++i) {
        int v = list[i];
        if (v < nt || top <= bound) continue;
        for (int j = bound < 0 ? 0 : bound; j < top; ++j)
            if (j != nt && tree[j] == v) list[n++] = j;
    }
    return n;
}

// A present taxon is one whose entry is not 0; in a valid tree each of them climbs to the
// root, so this is the number of terminals listed from the root.
int count_tree_terminals(const int32_t* tree) {
    int count = 0;
    for (int t = 0; t < nt; ++t)
        if (tree[t] != 0) ++count;
    return count;
}

// Depths first, then both climb together from the same depth: no marks to clear.
int common_ancestor(int a, int b) {
    int da = 0, db = 0;
    for (int x = a; x != nt; x = anx[x]) ++da;
    for (int x = b; x != nt; x = anx[x]) ++db;
    for (; da > db; --da) a = anx[a];
    for (; db > da; --db) b = anx[b];
    while (a != b) {
        a = anx[a];
        b = anx[b];
    }
    return a;
}

int matching_node_in_tree(const int32_t* a, int n, const int32_t* b) {
    if (n < nt) return n;
    if (n >= a[nt]) return 0;
    node_sizes_and_first_taxa(b, waglist, htulist, nodlist);
    node_sizes_and_first_taxa(a, ladd, htulist, nodlist);
    int s = ladd[n];
    int32_t* marked = htulist;
    for (int i = 0; i < nodz; ++i) marked[i] = 0;
    int candidate = -1;
    int32_t* queue = nodlist;
    int len = 0;
    queue[len++] = n;
    for (int i = 0; i < len; ++i) {
        for (int t = lef[queue[i]]; t >= 0; t = sis[t]) {
            if (t >= nt) {
                queue[len++] = t;
                continue;
            }
            marked[t] = 1;
            int c = b[t];
            if (c == 0) return -1;  // B lacks a taxon of the group
            while (waglist[c] < s && !marked[c] && c != nt) {
                marked[c] = 1;
                c = b[c];
            }
            if (waglist[c] < s || marked[c]) continue;
            if (candidate >= 0) return -1;
            candidate = c;
            marked[c] = 1;
        }
    }
    if (candidate < 0) return -1;
    int d = waglist[candidate] - s;
    if (d == 0) return candidate;
    anc_to_lefsis(b);
    int sum = 0;
    for (int c = lef[candidate]; c >= 0; c = sis[c])
        if (!marked[c]) sum += waglist[c];
    return sum == d ? 0 : -1;
}

void start_three_taxon_tree(int a, int b, int c) {
    int x = nt + 1;
    anx[a] = anx[x] = nt;
    anx[b] = anx[c] = x;
    anx[nt] = nt + 2;
    lef[nt] = a;
    rig[nt] = x;
    lef[x] = b;
    rig[x] = c;
    sis[a] = x;
    sis[x] = a;
    sis[b] = c;
    sis[c] = b;
}

int insert_taxon_on_branch(int t, int x) {
    int a = anx[x], s = sis[x], k = anx[nt];
    anx[nt] = k + 1;
    anx[k] = a;
    anx[x] = anx[t] = k;
    lef[k] = x;
    rig[k] = t;
    sis[x] = t;
    sis[t] = x;
    sis[s] = k;
    sis[k] = s;
    lef[a] = s;
    rig[a] = k;
    return a;
}

// The child pairs are rebuilt from anx in one pass: for each internal node the first entry
// found (in increasing node number) naming it is its lef, the second its rig.
void clip_last_taxon(int t) {
    int n = anx[nt];
    for (int v = nt; v < n; ++v) lef[v] = rig[v] = -1;
    for (int i = 0; i < n; ++i) {
        int a = anx[i];
        if (i == nt || a < nt || a >= n) continue;
        if (lef[a] < 0)
            lef[a] = i;
        else if (rig[a] < 0)
            rig[a] = i;
    }
    for (int v = nt; v < n; ++v) {
        if (lef[v] < 0 || rig[v] < 0) continue;
        sis[lef[v]] = rig[v];
        sis[rig[v]] = lef[v];
    }
    int p = anx[t];
    if (p != n - 1) error_exit("Only can clip last taxon added");
    anx[nt] = n - 1;
    int a = anx[p], x = sis[t], s = sis[p];
    lef[a] = x;
    rig[a] = s;
    anx[x] = anx[s] = a;
    sis[x] = s;
    sis[s] = x;
}

void active_first_order() {
    int front = 0, back = nt - 1;
    for (int t = 0; t < nt; ++t) {
        if (taxact[t])
            ladd[front++] = t;
        else
            ladd[back--] = t;
    }
}

void apply_taxgroup_below(int slot, const int32_t* record, int kind, uint32_t mask, int mode) {
    const int32_t* tree = mem_tree[slot];
    int node = backfrompack[record[1]];
    // The rerooting-depth record of a clade is kept at the node it was rerooted at: the clade
    // itself lies one step plus the depth above that node.
    int steps = record[2] + (kind == 2 ? 1 + record[0] : 0);
    for (int k = 0; k < steps && node != nt; ++k) node = tree[node];
    auto combine = [&](int t) {
        if (mode < 1)
            taxgroup[t] &= mask;
        else
            taxgroup[t] |= mask;
    };
    if (node < nt) {
        combine(node);
        return;
    }
    for (int t = 0; t < nt; ++t) {
        int a = tree[t];
        if (a == 0) continue;
        while (a != node && a != nt) a = tree[a];
        if (a == node) combine(t);
    }
}

void keep_taxname_array() { data_taxname = taxname; }

}  // namespace zem
