// The path re-optimization of the packed blocks for the wide levels: a group of words walks the
// path at once, each word (lane) keeping the course the word-by-word walk of reopt_walk.h
// gives it: the same nodes recomputed in the same order, the same sets stored, the same
// node-cluster updates (whose exactness flags depend on that order).
// Included only by the level files, after their target pragma and with L a file-local type.
#pragma once
#include "engine/kernels_wide.h"
#include "engine/reopt_walk.h"
#include <vector>

namespace zem::kernels {

// Lanes (32-bit words) as bits of a mask, lane i at bit i.
using lanes = uint32_t;

// Scratch of the group walk: the path's nodes, the list (a node once for each set of words
// that reach it together, so at most once per word), the words that start at each path node
// and the words of each list entry. Grown only when a larger tree comes, never inside a swap
// of the same data.
inline std::vector<int32_t>& reopt_path_nodes() {
    static std::vector<int32_t> v;
    return v;
}
inline std::vector<int32_t>& reopt_group_list() {
    static std::vector<int32_t> v;
    return v;
}
inline std::vector<lanes>& reopt_lane_scratch() {
    static std::vector<lanes> v;
    return v;
}
// Per node, the list entry that last took it (the block walk's merging of entries).
inline std::vector<int32_t>& reopt_node_entry() {
    static std::vector<int32_t> v;
    return v;
}

// A write of the group at at, its words kept first while a clip's walk is recorded.
template <class L> __attribute__((always_inline)) inline void note_group(uint32_t* at, int count) {
    static_assert(L::words <= 16, "a group's record holds 16 words");
    reopt::undo_record& u = reopt::undo;
    if (!u.recording) [[likely]]
        return;
    if (u.n_groups == u.groups.size()) u.grow_groups();
    reopt::undo_group& g = u.groups[u.n_groups++];
    g.at = at;
    g.count = count;
    L::store(g.old, load_n<L>(at, count));
}

// Full: the group has all L::words words (every group of a padded block), so that no load or
// store is masked by a count.
template <class L, int K, class Pol, bool Full> struct group_walk {
    using V = typename L::V;
    int w0, n_words;
    lanes all;
    __attribute__((always_inline)) int count() const { return Full ? L::words : n_words; }

    __attribute__((always_inline)) V get(int node, int set) const {
        return load_n<L>(pem[node].set[set] + w0, count());
    }
    __attribute__((always_inline)) void put(int node, int set, lanes m, V v) const {
        uint32_t* at = pem[node].set[set] + w0;
        note_group<L>(at, count());
        L::store_masked(at, m, v);
    }
    // The words of the group whose bit is set in a bit row (one bit per word).
    lanes row_bits(const uint32_t* row) const {
        const int q = w0 >> 5, r = w0 & 31;
        uint64_t bits = row[q] >> r;
        if (r + count() > 32) bits |= static_cast<uint64_t>(row[q + 1]) << (32 - r);
        return static_cast<lanes>(bits) & all;
    }
    // The cluster's union widens by the branch sets of the words in m; with intersections,
    // the intersection narrows, and a word not missing in every member loses its exactness
    // flags where the set falls short of the union or reaches beyond the intersection.
    void update(int node, lanes m, V br) const {
        node_cluster_rec& c = clusmat[isinclu[node]];
        const V u = load_n<L>(c.uni + w0, count());
        if constexpr (Pol::intersections) {
            const V in = load_n<L>(c.inter + w0, count());
            const lanes watch = m & ~row_bits(c.miss_mask);
            for (lanes x = watch & L::nonzero(u & ~br); x; x &= x - 1)
                c.uni_tight[w0 + __builtin_ctz(x)] = 0;
            for (lanes x = watch & L::nonzero(br & ~in); x; x &= x - 1)
                c.inter_tight[w0 + __builtin_ctz(x)] = 0;
            const lanes narrow = m & L::nonzero(in & ~br);
            if (narrow) {
                L::store_masked(c.inter + w0, narrow, in & br);
                const int from = w0 + __builtin_ctz(narrow), to = w0 + 31 - __builtin_clz(narrow);
                if (from < c.inter_from) c.inter_from = from;
                if (to > c.inter_to) c.inter_to = to;
                c.changed = 1;
            }
        }
        const lanes grow = m & L::nonzero(br & ~u);
        if (!grow) return;
        L::store_masked(c.uni + w0, grow, u | br);
        const int from = w0 + __builtin_ctz(grow), to = w0 + 31 - __builtin_clz(grow);
        if (from < c.uni_from) c.uni_from = from;
        if (to > c.uni_to) c.uni_to = to;
        c.changed = 1;
    }
    // The final and branch sets of x in the words m; returns the words whose final set changed.
    lanes finalize(int x, lanes m) const {
        const V af = get(engine_tree[x], 1), p = get(x, 0);
        V br;
        lanes changed = 0;
        if (x < ntax) {
            br = af | (nonempty_fields<K>(af & ~p) & p);
        } else {
            const V u = get(x, 2), f0 = get(x, 1);
            const V nf = nonempty_fields<K>(af & ~p);
            const V f = af ^ (nf & ((p | (u & af)) ^ af));
            br = af | (nf & p);
            changed = m & L::differ(f, f0);
            if (changed) put(x, 1, changed, f);
        }
        put(x, 3, m, br);
        if (Pol::active()) update(x, m, br);
        return changed;
    }

    // One step of the path at p: the preliminary and union sets of the words in active; returns
    // the words whose sets moved (their final sets are cleared for the list walk).
    lanes up(int p, lanes active) const {
        const V l = get(lef[p], 0), r = get(rig[p], 0);
        const V i = l & r, n = l | r, d = ~nonempty_fields<K>(i);
        const V np = i | (n & d), nu = n | d;
        const lanes moved = active & (L::differ(np, get(p, 0)) | L::differ(nu, get(p, 2)));
        if (moved) {
            put(p, 0, moved, np);
            put(p, 2, moved, nu);
            put(p, 1, moved, V{});
        }
        return moved;
    }
    // After a paste at b: the pasted terminal's branch set, or (b internal) terminal 0's when
    // the paste is at the root and b's final set; returns the words whose final set at b
    // changed, whose children follow.
    lanes paste_top(int a, int b) const {
        if (b < ntax) {
            if (Pol::terminal_always || engine_in_search) {
                const V p = get(b, 0);
                put(b, 3, all, p);
                if (Pol::active()) update(b, all, p);
            }
            return 0;
        }
        if (a == ntax) {
            const V p0 = get(0, 0);
            put(0, 3, all, p0);
            if (Pol::active()) update(0, all, p0);
        }
        const V pb = get(b, 0);
        const lanes d = L::differ(get(b, 1), pb);
        if (d) put(b, 1, d, pb);
        return d;
    }

    void walk(int a, int b) const {
        const int32_t* anc = engine_tree;
        const int root = ntax;
        std::vector<int32_t>& path = reopt_path_nodes();
        std::vector<int32_t>& listv = reopt_group_list();
        std::vector<lanes>& masks = reopt_lane_scratch();
        const size_t need = static_cast<size_t>(hinod) + 4;
        const size_t entries = need * L::words;
        if (path.size() < need) path.resize(need);
        if (listv.size() < entries) listv.resize(entries);
        if (masks.size() < need + entries) masks.resize(need + entries);
        lanes* seed = masks.data();          // words whose highest changed node is path[i]
        lanes* entry = masks.data() + need;  // words of each list entry
        int plen = 1;
        path[0] = a;
        seed[0] = 0;
        lanes at_root = 0;
        if (a == root) {
            seed[0] = all;
            at_root = all;
        } else {
            // Up the path while some word's preliminary or union set changes.
            lanes active = all;
            int v = a;
            for (;;) {
                const int p = anc[v];
                const lanes moved = up(p, active);
                const lanes stopped = active & ~moved;
                seed[plen - 1] |= stopped;
                if (p == root) at_root |= stopped;
                if (p == root) {
                    seed[plen - 1] |= moved;
                    at_root |= moved;
                    break;
                }
                active = moved;
                if (!active) break;
                v = p;
                path[plen] = p;
                seed[plen++] = 0;
            }
        }
        if (at_root) put(root, 1, at_root, get(root, 0));

        // The list. Each word meets its entries in the order of the word-by-word walk: the
        // node where its path stopped, terminal 0 after a change at the root, the clipped
        // subtree's top children, then breadth first the children of every node whose final
        // set changed.
        int32_t* list = listv.data();
        int n = 0;
        auto push = [&](int x, lanes m) {
            if (!m) return;
            list[n] = x;
            entry[n++] = m;
        };
        for (int i = plen - 1; i >= 0; --i)
            if (path[i] != root) push(path[i], seed[i]);
        const bool skip_outgroup = b >= 0 && a == root;
        if (!skip_outgroup && path[0] != 0) push(0, at_root);
        if (b < 0 && a == 0) push(sis[0], all);
        if (b >= 0) {
            const lanes d = paste_top(a, b);
            if (d) {
                push(lef[b], d);
                push(rig[b], d);
            }
        }
        for (int i = 0; i < n; ++i) {
            const int x = list[i];
            const lanes f = finalize(x, entry[i]);
            if (f) {
                push(lef[x], f);
                push(rig[x], f);
            }
        }
    }
};

// The words of the groups of a block walk, L::words bits per group, group k from bit
// k * L::words.
using wordset = unsigned __int128;
inline std::vector<wordset>& reopt_wordsets() {
    static std::vector<wordset> v;
    return v;
}

// The walk of up to 128 / L::words groups of a block at once: one path and one list, each
// entry with the words of every group that reach the node together, so that a node's rows are
// read for all the groups in one visit (at thousands of taxa the rows come from memory, and a
// node's groups lie side by side) instead of once per walk of a group. Each word meets the
// nodes the walk of its group gives, its parents first; only the order among words differs,
// which the unions (an OR and a range) and the record (played backwards, word by word) do not
// see. The intersections' exactness flags do, so those walks keep to one group at a time.
template <class L, int K, class Pol> struct block_walk {
    static constexpr int W = L::words;
    static constexpr int most_groups = 128 / W;
    int lo, hi, n_groups;

    static lanes of(wordset m, int k) {
        return static_cast<lanes>(m >> (W * k)) & L::first_lanes(W);
    }
    static wordset at(lanes m, int k) { return static_cast<wordset>(m) << (W * k); }
    template <class F> __attribute__((always_inline)) lanes on(int k, F&& f) const {
        const int w0 = lo + k * W, c = hi - w0 < W ? hi - w0 : W;
        if (c == W) return f(group_walk<L, K, Pol, true>{w0, c, L::first_lanes(c)});
        return f(group_walk<L, K, Pol, false>{w0, c, L::first_lanes(c)});
    }

    void walk(int a, int b) const {
        const int32_t* anc = engine_tree;
        const int root = ntax, G = n_groups;
        std::vector<int32_t>& path = reopt_path_nodes();
        std::vector<int32_t>& listv = reopt_group_list();
        std::vector<wordset>& sets = reopt_wordsets();
        std::vector<int32_t>& last = reopt_node_entry();
        const size_t need = static_cast<size_t>(hinod) + 4;
        if (path.size() < need) path.resize(need);
        if (last.size() < need) last.resize(need);
        if (listv.size() < 2 * need) listv.resize(2 * need);
        // Per path node the words whose highest changed node it is, then per list entry its
        // words.
        size_t cap = listv.size();
        if (sets.size() < need + cap) sets.resize(need + cap);
        wordset* seed = sets.data();
        wordset* entry = seed + need;
        int32_t* list = listv.data();
        int32_t* entry_of = last.data();
        wordset all = 0;
        for (int k = 0; k < G; ++k) {
            const int w0 = lo + k * W;
            all |= at(L::first_lanes(hi - w0 < W ? hi - w0 : W), k);
        }

        int plen = 1;
        path[0] = a;
        seed[0] = 0;
        wordset at_root = 0;
        if (a == root) {
            seed[0] = at_root = all;
        } else {
            // Up the path while some word's preliminary or union set changes.
            wordset active = all;
            int v = a;
            for (;;) {
                const int p = anc[v];
                wordset moved = 0;
                for (int k = 0; k < G; ++k) {
                    const lanes m = of(active, k);
                    if (m) moved |= at(on(k, [&](const auto& w) { return w.up(p, m); }), k);
                }
                if (p == root) {
                    seed[plen - 1] |= active;
                    at_root |= active;
                    break;
                }
                seed[plen - 1] |= active & ~moved;
                active = moved;
                if (!active) break;
                v = p;
                path[plen] = p;
                seed[plen++] = 0;
            }
        }
        for (int k = 0; k < G; ++k)
            if (const lanes m = of(at_root, k))
                on(k, [&](const auto& w) {
                    w.put(root, 1, m, w.get(root, 0));
                    return lanes{0};
                });

        // The list, in the order of the walk of one group; an entry still waiting takes the
        // words of a later push of its node (their parent is the entry being walked, before it).
        int n = 0;
        auto push = [&](int x, wordset m, int walked) __attribute__((always_inline)) {
            if (!m) return;
            const int j = entry_of[x];
            if (j > walked && j < n && list[j] == x) {
                entry[j] |= m;
                return;
            }
            if (static_cast<size_t>(n) == cap) {
                // Rare: more entries than twice the nodes.
                cap *= 2;
                listv.resize(cap);
                sets.resize(need + cap);
                list = listv.data();
                seed = sets.data();
                entry = seed + need;
            }
            list[n] = x;
            entry_of[x] = n;
            entry[n++] = m;
        };
        for (int i = plen - 1; i >= 0; --i)
            if (path[i] != root) push(path[i], seed[i], -1);
        const bool skip_outgroup = b >= 0 && a == root;
        if (!skip_outgroup && path[0] != 0) push(0, at_root, -1);
        if (b < 0 && a == 0) push(sis[0], all, -1);
        if (b >= 0) {
            wordset d = 0;
            for (int k = 0; k < G; ++k)
                d |= at(on(k, [&](const auto& w) { return w.paste_top(a, b); }), k);
            push(lef[b], d, -1);
            push(rig[b], d, -1);
        }
        for (int i = 0; i < n; ++i) {
            const int x = list[i];
            const wordset m = entry[i];
            wordset changed = 0;
            for (int k = 0; k < G; ++k)
                if (const lanes mk = of(m, k))
                    changed |= at(on(k, [&](const auto& w) { return w.finalize(x, mk); }), k);
            if (changed) {
                push(lef[x], changed, i);
                push(rig[x], changed, i);
            }
        }
    }
};

// Every packed word of the tree, a block at a time (a group at a time under intersections).
template <class L, class Pol> void reopt_packed(int a, int b) {
    auto block = [&]<int K>(int lo, int hi) {
        if (lo >= hi) return;
        if constexpr (!Pol::intersections) {
            constexpr int span = block_walk<L, K, Pol>::most_groups * L::words;
            for (int w = lo; w < hi; w += span) {
                const int to = hi - w < span ? hi : w + span;
                block_walk<L, K, Pol>{w, to, (to - w + L::words - 1) / L::words}.walk(a, b);
            }
        } else {
            each_group<L>(lo, hi, [&](int w, int c) {
                if (c == L::words)
                    group_walk<L, K, Pol, true>{w, c, L::first_lanes(c)}.walk(a, b);
                else
                    group_walk<L, K, Pol, false>{w, c, L::first_lanes(c)}.walk(a, b);
                return true;
            });
        }
    };
    block.template operator()<2>(0, nc2);
    block.template operator()<4>(nc2, nc4);
    block.template operator()<8>(nc4, nc8);
}

// The set of a level.
template <class L> constexpr kernel_set level_set() {
    // Rows padded to pairs hold the same words as the 32-bit form reads: the prepared form
    // serves for the 64-bit one.
    return {ins_cost_three<L, false>,
            ins_cost_prepared<L, false>,
            ins_cost_three<L, true>,
            ins_cost_prepared<L, true>,
            ins_cost_prepared<L, false>,
            ins_cost_indwts3<L>,
            ins_cost_indwts_prepared<L>,
            ins_cost_iw3<L>,
            ins_cost_iw_prepared<L>,
            downpass<L, false>,
            downpass<L, true>,
            downpass_indwts<L>,
            downpass_node_iw,
            downpass_fuse<L>,
            downpass_nodes<L>,
            ins_cost_xiw3<L>,
            ins_cost_xiw_prepared<L>,
            clip_steps_iw<L>,
            clip_steps_xiw<L>,
            finalpass<L>,
            reopt_packed<L, reopt::union_clusters>,
            reopt_packed<L, reopt::no_clusters>,
            reopt_packed<L, reopt::full_clusters>};
}

}  // namespace zem::kernels
