// Majority-rule counting over listed trees or a whole array: the standard algorithm on the
// group table, the low-memory algorithm that records only groups reaching the threshold, the
// choice between them, and the combiner of recorded groups. No drawing; scratch goes back.
#include "consensus/majority.h"
#include "consensus/conflicts.h"
#include "consensus/consensus.h"
#include "consensus/group_matches.h"
#include "consensus/group_table.h"
#include "consensus/strict.h"
#include "data/data.h"
#include "engine/collapse.h"
#include "interp/arena.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "trees/renumber.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zem {

namespace {

// One call: the trees, where the result goes, and whether the array form counts every tree
// (and never the reference tree's own occurrence).
struct majority_job {
    int32_t** trees;
    int32_t* out;
    int n;
    const int8_t* sel;
    int8_t* excl;
    int32_t* counts;
    bool whole_array;

    bool counted(int i) const { return whole_array || !sel || sel[i] >= 1; }
    int counted_trees() const {
        int k = 0;
        for (int i = 0; i < n; ++i) k += counted(i);
        return k;
    }
    int reference() const { return freq_reftree >= 0 && freq_reftree < n ? freq_reftree : -1; }
    // The reference tree's own occurrence stays in its counts only when it is listed.
    bool reference_counts_itself() const {
        return !whole_array && reference() >= 0 && counted(reference());
    }
};

bool majority_any_excluded(const int8_t* excl) {
    if (!excl) return false;
    for (int t = 0; t < nt; ++t)
        if (excl[t] > 0) return true;
    return false;
}

void majority_refuse_low_cut() {
    if (freq_reftree < 0 && freq_cut < 50) error_exit("Cannot do majority rule with cut < 50");
}

void majority_standard(const majority_job& job) {
    int N = job.counted_trees();
    if (N == 0) error_exit("No trees specified");
    if (job.excl)
        prepare_taxon_exclusion(job.whole_array ? nullptr : job.sel, job.excl, job.trees, job.n);
    else
        gs_alltaxa = nt;
    char* mark = ram_low_mark();
    setup_group_table(job.excl, nodz, 0);
    int R = job.reference();
    if (R < 0) {
        // Once more than N - cut trees are read, a group not yet stored cannot pass the cut.
        int threshold = majority_threshold(N);
        int last_new = N - (threshold - 1);
        int read = 0;
        for (int i = 0; i < job.n; ++i) {
            if (!job.counted(i)) continue;
            report_progress(read, N, "Counting groups");
            cur_tree = job.trees[i];
            count_tree_groups(job.excl);
            if (++read > last_new) storenomore = 1;
        }
        gs_threshold = threshold;
    } else {
        cur_tree = job.trees[R];
        count_tree_groups(job.excl);
        int G = gs_count;
        // The reference's own weight of each group, taken off again when it does not count.
        int32_t* own = ram_low_array<int32_t>(static_cast<uint64_t>(G) + 1);
        for (int k = 0; k < G; ++k) own[k] = gsstored[k].count;
        int read = 0;
        for (int i = 0; i < job.n; ++i) {
            if (i == R || !job.counted(i)) continue;
            report_progress(read++, N, "Counting groups");
            cur_tree = job.trees[i];
            count_tree_groups(job.excl);
            storenomore = 1;
        }
        gs_count = G;
        gs_threshold = 0;
        if (!job.reference_counts_itself())
            for (int k = 0; k < G; ++k) gsstored[k].count -= own[k];
    }
    tree_from_groups(job.out, job.counts, job.excl);
    ram_release_low(mark);
}

// Records of the low-memory algorithm at the arena's high end (the low end is given back before
// the combiner runs), in a block that doubles when full.
struct majority_record_list {
    lowmem_group_rec* recs;
    int count = 0;
    int room;
    explicit majority_record_list(int capacity) : room(capacity < 1 ? 1 : capacity) {
        recs = ram_high_array<lowmem_group_rec>(static_cast<uint64_t>(room));
    }
    void append(lowmem_group_rec r) {
        if (count == room) {
            lowmem_group_rec* grown =
                ram_high_array<lowmem_group_rec>(2 * static_cast<uint64_t>(room));
            std::memcpy(grown, recs, sizeof(lowmem_group_rec) * static_cast<size_t>(count));
            recs = grown;
            room *= 2;
        }
        recs[count++] = r;
    }
};

uint32_t lowmem_taxon_key(int t) {
    uint32_t h = static_cast<uint32_t>(t) * 0x9E3779B1u + 0x7F4A7C15u;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    return h ^ (h >> 16);
}

bool lowmem_included(const int8_t* excl, int t) { return !(excl && excl[t] > 0); }

// The tree whose groups are counted: per node its included terminals (size), a 32-bit sum of
// keys of those terminals (hash), and the position of its first included terminal when the
// included terminals are numbered in preorder (pos), so that the terminals below v are those
// at positions pos[v] to pos[v] + size[v] - 1. order receives the nodes in preorder.
struct lowmem_counted_tree {
    int32_t* size;
    uint32_t* hash;
    int32_t* pos;
    int32_t* order;
    int count;

    void read(const int32_t* tree, const int8_t* excl, int32_t* first, int32_t* next, int32_t* last,
              int32_t* stack) {
        build_child_lists(tree, first, next, last, nullptr);
        int depth = 0, n = 0, position = 0;
        stack[depth++] = nt;
        while (depth > 0) {
            int x = stack[--depth];
            order[n++] = x;
            if (x < nt) {
                if (lowmem_included(excl, x)) pos[x] = position++;
                continue;
            }
            for (int c = first[x]; c >= 0; c = next[c]) stack[depth++] = c;
        }
        count = n;
        for (int k = n - 1; k >= 0; --k) {
            int x = order[k];
            if (x < nt) {
                bool in = lowmem_included(excl, x);
                size[x] = in ? 1 : 0;
                hash[x] = in ? lowmem_taxon_key(x) : 0;
                if (!in) pos[x] = INT32_MAX;
                continue;
            }
            int sz = 0, lowest = INT32_MAX;
            uint32_t h = 0;
            for (int c = first[x]; c >= 0; c = next[c]) {
                sz += size[c];
                h += hash[c];
                if (pos[c] < lowest) lowest = pos[c];
            }
            size[x] = sz;
            hash[x] = h;
            pos[x] = lowest;
        }
    }
};

void majority_lowmem(const majority_job& job) {
    show_alt_consensus_note();
    int N = job.counted_trees();
    int32_t* counts = job.counts;
    for (int v = 0; v < nodz; ++v) counts[v] = 0;
    if (collapse_consensuses && get_collapse_rule() != 0)
        error_exit("Low memory majority rule can't be done with temporary collapsing\nCondense "
                   "trees (excluding taxa, if needed) and then consense");
    if (N == 0) error_exit("No trees specified");
    majority_refuse_low_cut();
    // Taxa missing from some tree are set aside as the standard algorithm sets them aside, so
    // that both give the same tree.
    if (job.excl)
        prepare_taxon_exclusion(job.whole_array ? nullptr : job.sel, job.excl, job.trees, job.n);
    else
        gs_alltaxa = nt;
    const int8_t* excl = job.excl;
    int R = job.reference();

    char* mark = ram_low_mark();
    char* high = ram_high_mark();
    uint64_t z = static_cast<uint64_t>(nodz);
    majority_record_list list(nt);
    int row = (nt + 31) / 32 + 1;
    uint32_t* marks = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(job.n) * row);
    auto marked = [&](int tree, int node) {
        int b = node - nt;
        return (marks[static_cast<int64_t>(tree) * row + b / 32] >> (b % 32)) & 1u;
    };
    auto set_mark = [&](int tree, int node) {
        int b = node - nt;
        marks[static_cast<int64_t>(tree) * row + b / 32] |= 1u << (b % 32);
    };
    // Twelve per-node arrays, some serving twice, and a table of the counted tree's open
    // groups by hash: less than the group table needs.
    int32_t* first = ram_low_array<int32_t>(z);  // then the lowest position below a node of j
    int32_t* next = ram_low_array<int32_t>(z);   // then the highest
    int32_t* last = ram_low_array<int32_t>(z);   // then the children of j still to be read
    int32_t* stack = ram_low_array<int32_t>(z);  // then the nodes of j, children first
    int32_t* vcount = ram_low_array_zero<int32_t>(z);
    int32_t* seen = ram_low_array<int32_t>(z);  // the last tree j that held a group of i
    int32_t* jsize = ram_low_array<int32_t>(z);
    uint32_t* jhash = ram_low_array<uint32_t>(z);
    lowmem_counted_tree ti{ram_low_array<int32_t>(z), ram_low_array<uint32_t>(z),
                           ram_low_array<int32_t>(z), ram_low_array<int32_t>(z), 0};
    int32_t *jlow = first, *jhigh = next, *pending = last, *queue = stack;
    uint32_t slots = 8;
    while (slots < 2u * static_cast<uint32_t>(nt)) slots <<= 1;
    int32_t* table = ram_low_array<int32_t>(slots);
    const uint32_t slot_mask = slots - 1;

    int T = R < 0 ? majority_threshold(N) : 0;
    gs_threshold = T;
    char label[64];
    int rank = 0;
    for (int i = 0; i < job.n; ++i) {
        if (R >= 0) {
            if (i != R) continue;
        } else {
            if (!job.counted(i)) continue;
            ++rank;
            report_progress(rank, N, "Checking groups");
            if (T > N - rank + 1) break;  // a group first seen here cannot reach T any more
        }
        // The groups of tree i not counted yet (a group is counted once, where first seen).
        const int32_t* tree_i = job.trees[i];
        ti.read(tree_i, excl, first, next, last, stack);
        for (uint32_t k = 0; k <= slot_mask; ++k) table[k] = -1;
        int open = 0;
        for (int k = 0; k < ti.count; ++k) {
            int v = ti.order[k];
            if (v < nt) continue;
            vcount[v] = 1;
            seen[v] = -1;
            // A node whose included taxa are those of one of its children (possible only
            // with taxa set aside) holds the child's group: only the child counts it.
            for (int c = first[v]; c >= 0; c = next[c])
                if (ti.size[c] == ti.size[v]) set_mark(i, v);
            if (marked(i, v) || ti.size[v] < 2) continue;
            uint32_t slot = ti.hash[v] & slot_mask;
            while (table[slot] >= 0) slot = (slot + 1) & slot_mask;
            table[slot] = v;
            ++open;
        }
        int best = 1, left = 0;
        for (int j = R >= 0 ? 0 : i + 1; j < job.n; ++j) left += j != i && j != R && job.counted(j);
        int run = 0;
        for (int j = R >= 0 ? 0 : i + 1; j < job.n && open > 0; ++j) {
            if (j == i || j == R || !job.counted(j)) continue;
            // No open group can reach T even if every tree left holds it.
            if (R < 0 && best + left < T) break;
            --left;
            if (R >= 0) {
                ++run;
                std::snprintf(label, sizeof label, "Checking tree %i of %i", run, N);
                report_progress(run, N, label);
            }
            // Tree j read from its terminals up, each node once all its children are read: its
            // size, hash and the lowest and highest positions (in tree i) of its terminals. A
            // terminal absent from tree i has position -1, which no group of tree i admits.
            const int32_t* tj = job.trees[j];
            int nodes = tj[nt], queued = 0;
            for (int x = nt; x < nodes; ++x) {
                pending[x] = 0;
                jsize[x] = 0;
                jhash[x] = 0;
                jlow[x] = INT32_MAX;
                jhigh[x] = -1;
            }
            for (int x = 0; x < nodes; ++x) {
                if (x == nt || (x < nt && tj[x] == 0)) continue;
                ++pending[tj[x]];
                if (x >= nt) continue;
                queue[queued++] = x;
                bool in = lowmem_included(excl, x);
                jsize[x] = in ? 1 : 0;
                jhash[x] = in ? lowmem_taxon_key(x) : 0;
                int p = !in ? INT32_MAX : tree_i[x] == 0 ? -1 : ti.pos[x];
                jlow[x] = p;
                jhigh[x] = in ? p : -1;
            }
            for (int q = 0; q < queued; ++q) {
                int w = queue[q];
                int s = jsize[w];
                if (w >= nt && s >= 2) {
                    for (uint32_t slot = jhash[w] & slot_mask; table[slot] >= 0;
                         slot = (slot + 1) & slot_mask) {
                        int v = table[slot];
                        // The same number of terminals, all at positions below v: v's own.
                        if (ti.hash[v] != jhash[w] || ti.size[v] != s || jlow[w] < ti.pos[v] ||
                            jhigh[w] >= ti.pos[v] + s)
                            continue;
                        // Nodes of tree j with the same included taxa count once.
                        set_mark(j, w);
                        if (seen[v] != j && ++vcount[v] > best) best = vcount[v];
                        seen[v] = j;
                        break;
                    }
                }
                if (w == nt) continue;
                int a = tj[w];
                jsize[a] += s;
                jhash[a] += jhash[w];
                if (jlow[w] < jlow[a]) jlow[a] = jlow[w];
                if (jhigh[w] > jhigh[a]) jhigh[a] = jhigh[w];
                if (--pending[a] == 0) queue[queued++] = a;
            }
        }
        // Children before parents.
        for (int k = ti.count - 1; k >= 0; --k) {
            int v = ti.order[k];
            if (v < nt || (R < 0 && vcount[v] < T) || marked(i, v)) continue;
            set_mark(i, v);
            list.append({i, v, vcount[v], ti.size[v]});
        }
    }
    if (R >= 0 && !job.reference_counts_itself())
        for (int k = 0; k < list.count; ++k) --list.recs[k].count;
    clear_progress_line();
    ram_release_low(mark);
    tree_from_group_records(job.out, counts, excl, list.recs, list.count, job.trees);
    ram_release_high(high);
}

// The choice between the algorithms, with its refusals and warnings.
void majority_choose(const majority_job& job) {
    majority_refuse_low_cut();
    char* high = ram_high_mark();
    bool enough = enough_ram_for_consensus() != 0;
    if (enough && !use_low_budget_only) {
        majority_standard(job);
    } else if (majority_any_excluded(job.excl)) {
        if (!enough)
            error_exit("Low memory majority rule doesn't allow exclusion of taxa,\nand RAM is "
                       "insufficient for high-mem algorithms. You can\ncondense trees (excluding "
                       "taxa, if needed) and then \nconsense with low-mem algorithms");
        warn_user("Low memory majority rule doesn't allow exclusion of taxa\nConsensus algorithm "
                  "will be set to a more RAM-intensive type.\nElse, you can condense trees "
                  "(excluding taxa, if needed) and\nthen consense with low-mem algorithms");
        use_low_budget_only = 0;
        alt_note_shown = 0;
        majority_standard(job);
    } else if (collapse_consensuses && get_collapse_rule() != 0) {
        if (!enough)
            error_exit("Low memory majority rule can't be done with temporary collapsing,\nand "
                       "RAM is insufficient for high-mem algorithms. You can condense\ntrees "
                       "(excluding taxa, if needed) and then consense with low-mem\nalgorithms.");
        if (use_low_budget_only)
            warn_user("Low memory majority rule can't be done with temporary collapsing\n"
                      "Consensus algorithm will be set to a more RAM-intensive type.\nElse, you "
                      "can condense trees (excluding taxa, if needed) and\nthen consense with "
                      "low-mem algorithms");
        use_low_budget_only = 0;
        alt_note_shown = 0;
        majority_standard(job);
    } else {
        majority_lowmem(job);
    }
    ram_release_high(high);
}

}  // namespace

int majority_threshold(int N) { return static_cast<int>(std::floor(freq_cut * N / 100.0)) + 1; }

void majority_consensus(int32_t** trees, int32_t* out, int n, const int8_t* sel, int8_t* excl,
                        int32_t* counts) {
    majority_choose({trees, out, n, sel, excl, counts, false});
}

void majority_consensus_lowmem(int32_t** trees, int32_t* out, int n, const int8_t* sel,
                               int8_t* excl, int32_t* counts) {
    majority_lowmem({trees, out, n, sel, excl, counts, false});
}

void majority_consensus_all(int32_t** trees, int32_t* out, int n, int8_t* excl, int32_t* counts) {
    majority_choose({trees, out, n, nullptr, excl, counts, true});
}

// ---- The combiner of recorded groups.

namespace {

bool record_qualifies(const lowmem_group_rec& r) {
    return r.size >= 2 && r.size != gs_alltaxa && r.count >= gs_threshold;
}

// The first-child and next-sister lists of out and one terminal below every node, for the
// insertion by scanning a parent's children.
struct combiner_children {
    int32_t* first;
    int32_t* next;
    int32_t* rep;
    void build(const int32_t* out, int32_t* scratch) {
        build_child_lists(out, first, next, scratch, nullptr);
        for (int v = 0; v < nodz; ++v) rep[v] = -1;
        for (int t = 0; t < nt; ++t) {
            if (out[t] == 0) continue;
            rep[t] = t;
            for (int a = out[t]; rep[a] < 0; a = out[a]) {
                rep[a] = t;
                if (a == nt) break;
            }
        }
    }
    void unlink(int parent, int prev, int c) {
        if (prev < 0)
            first[parent] = next[c];
        else
            next[prev] = next[c];
    }
    void link(int parent, int c) {
        next[c] = first[parent];
        first[parent] = c;
    }
};

}  // namespace

void tree_from_group_records(int32_t* out, int32_t* counts, const int8_t* excl,
                             lowmem_group_rec* recs, int nrecs, int32_t** trees) {
    // The base tree: the longest run of qualifying records of one tree (the first on ties).
    int run_start = -1, run_len = 0;
    for (int k = 0; k < nrecs;) {
        if (!record_qualifies(recs[k])) {
            ++k;
            continue;
        }
        int e = k + 1;
        while (e < nrecs && recs[e].tree == recs[k].tree && record_qualifies(recs[e])) ++e;
        if (e - k > run_len) {
            run_len = e - k;
            run_start = k;
        }
        k = e;
    }
    if (run_len == 0) {
        for (int t = 0; t < nt; ++t) out[t] = excl && excl[t] > 0 ? 0 : nt;
        out[nt] = nt + 1;
        clear_progress_line();
        return;
    }
    char* mark = ram_low_mark();
    uint64_t z = static_cast<uint64_t>(nodz);
    // Ten per-node arrays in all: those of the base tree serve the insertion afterwards.
    int32_t* drop = ram_low_array_zero<int32_t>(z);
    int32_t* bsize = ram_low_array<int32_t>(z);
    int32_t* brep = ram_low_array<int32_t>(z);
    int32_t* osize = ram_low_array<int32_t>(z);
    int32_t* orep = ram_low_array<int32_t>(z);
    // The base tree serves only when it holds exactly the included taxa; otherwise every group
    // is inserted into the bush of the included taxa.
    const int32_t* base = trees[recs[run_start].tree];
    for (int t = 0; t < nt && run_len > 0; ++t)
        if ((base[t] != 0) != !(excl && excl[t] > 0)) run_len = 0;
    if (run_len > 0) {
        std::memcpy(out, base, sizeof(int32_t) * z);
        for (int v = nt + 1; v < base[nt]; ++v) drop[v] = 1;
        for (int k = run_start; k < run_start + run_len; ++k) drop[recs[k].node] = 0;
        renumber_tree(out, drop);
        count_included_terminals(base, bsize, brep, excl);
        count_included_terminals(out, osize, orep, excl);
        for (int k = run_start; k < run_start + run_len; ++k) {
            lowmem_group_rec& r = recs[k];
            int x = out[brep[r.node]];
            while (osize[x] < r.size && x != nt) x = out[x];
            if (counts) counts[x] = r.count;
            r.size = 0;
        }
    } else {
        osize[nt] = 0;
        for (int t = 0; t < nt; ++t) {
            out[t] = excl && excl[t] > 0 ? 0 : nt;
            osize[t] = out[t] ? 1 : 0;
            osize[nt] += osize[t];
        }
        out[nt] = nt + 1;
    }

    // The other records, inserted one by one: terminals climb to the parent's children at
    // first; once the tree is about half built, the parent's children are scanned instead.
    int left = 0;
    for (int k = 0; k < nrecs; ++k) left += record_qualifies(recs[k]);
    const int start_nodes = out[nt] - nt - 1;
    int inserted = 0;
    bool scanning = false;
    combiner_children kids{bsize, brep, orep};
    int32_t* members = drop;
    int32_t* stamp = ram_low_array_ff<int32_t>(static_cast<uint64_t>(nt));
    int32_t* rfirst = ram_low_array<int32_t>(z);
    int32_t* rnext = ram_low_array<int32_t>(z);
    int32_t* rlast = ram_low_array<int32_t>(z);
    int32_t* stack = ram_low_array<int32_t>(z);
    int built_for = -1;
    for (int k = 0; k < nrecs; ++k) {
        const lowmem_group_rec& r = recs[k];
        if (!record_qualifies(r)) continue;
        report_progress(k, nrecs, "Combining groups");
        const int32_t* tree = trees[r.tree];
        if (r.tree != built_for) {
            build_child_lists(tree, rfirst, rnext, rlast, nullptr);
            built_for = r.tree;
        }
        int m = 0, depth = 0;
        stack[depth++] = r.node;
        while (depth > 0) {
            int x = stack[--depth];
            if (x < nt) {
                if (!(excl && excl[x] > 0)) members[m++] = x;
                continue;
            }
            for (int c = rfirst[x]; c >= 0; c = rnext[c]) stack[depth++] = c;
        }
        if (m == 0) continue;
        int P = out[members[0]];
        while (osize[P] < r.size && P != nt) P = out[P];
        if (osize[P] <= r.size) continue;  // the group is P itself: nothing to add
        int v = out[nt];
        if (v >= nodz) break;  // compatible groups never need more nodes
        if (!scanning && 2 * (start_nodes + inserted) >= start_nodes + left) {
            scanning = true;
            kids.build(out, rlast);
        }
        out[v] = P;
        if (scanning) {
            for (int i = 0; i < m; ++i) stamp[members[i]] = k;
            kids.first[v] = -1;
            for (int c = kids.first[P], prev = -1; c >= 0;) {
                int following = kids.next[c];
                if (kids.rep[c] >= 0 && stamp[kids.rep[c]] == k) {
                    kids.unlink(P, prev, c);
                    kids.link(v, c);
                    out[c] = v;
                } else {
                    prev = c;
                }
                c = following;
            }
            kids.link(P, v);
            kids.rep[v] = members[0];
        } else {
            for (int i = 0; i < m; ++i) {
                int x = members[i];
                while (x != nt && out[x] != P && out[x] != v) x = out[x];
                if (x != nt) out[x] = v;
            }
        }
        osize[v] = r.size;
        if (counts) counts[v] = r.count;
        out[nt] = v + 1;
        ++inserted;
    }
    if (excl)
        for (int t = 0; t < nt; ++t)
            if (excl[t] > 0 && out[t] == nt) out[t] = 0;
    ram_release_low(mark);
    renumber_tree_with_values(out, counts);
    clear_progress_line();
}

}  // namespace zem
