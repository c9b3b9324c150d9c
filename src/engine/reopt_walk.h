// The path walk and list walk of the incremental re-optimization, shared by reopt.cpp and
// reopt_clusters.cpp: one word (or unpacked field) at a time, templated on the block's rules
// and on what is done for the node clusters. Internal to the engine; no output, no allocation.
#pragma once
#include "data/data.h"
#include "engine/evaluators.h"
#include "engine/kernels.h"
#include "engine/node_cluster_state.h"
#include "engine/packed.h"
#include "engine/pass_words.h"
#include "trees/treebuf.h"
#include <cstring>
#include <type_traits>
#include <vector>

namespace zem::reopt {

// ---- The record of a clip's walk ---------------------------------------------------------
// While a clip's walk over the packed blocks is recorded, every word it overwrites is kept with
// the value it held, so that putting the clip back where it was plays the record backwards
// instead of walking the path again: both leave every set as a full score of the tree would.
// A group write keeps all the words of its group: groups never share a word, so played last
// write first, each word ends with the value it held before the walk's first write to it.
// Grown when full (the first clips of a search), never shrunk.
struct undo_word {
    uint32_t* at;
    uint32_t old;
};
struct undo_group {
    uint32_t* at;
    int count;  // words of the group
    uint32_t old[16];
};
struct undo_record {
    bool armed = false;            // the next clip's walk is to be recorded
    bool recording = false;        // a walk is being recorded
    bool ready = false;            // the record holds the last walk, and no walk came after it
    int start = -1, clipped = -1;  // the clip recorded
    std::vector<undo_word> words;
    std::vector<undo_group> groups;
    size_t n_words = 0, n_groups = 0;
    void grow_words();
    void grow_groups();
};
extern undo_record undo;

inline void note_word(uint32_t* at) {
    undo_record& u = undo;
    if (!u.recording) [[likely]]
        return;
    if (u.n_words == u.words.size()) u.grow_words();
    u.words[u.n_words++] = {at, *at};
}

// The list walk after the path walk: it starts at v, the highest node whose sets changed; when
// the path reached the root, root_final() gives the root its final values and terminal 0
// follows; after a paste at terminal 0 its sister follows. Returns the entries in reoplist and
// sets first to the first entry walked (the root never is: its final set is its preliminary).
template <class F>
inline int seed_reoplist(int v, bool at_root, int a, int b, int& first, F&& root_final) {
    int32_t* list = reoplist;
    int n = 0;
    list[n++] = v;
    if (at_root) {
        root_final();
        if (v != 0) list[n++] = 0;
    }
    if (b < 0 && a == 0) list[n++] = sis[0];
    first = list[0] == ntax ? 1 : 0;
    return n;
}

// ---- Blocks: where a node's value of the word lives and the rules that make it -----------

// One word of a packed block of K-bit fields.
template <int K> struct packed_word {
    using value = uint32_t;
    static constexpr bool wide = false;  // the clipped node keeps its branch set here
    static constexpr value reset = 0;
    int w;
    value get(int node, int set) const { return pem[node].set[set][w]; }
    void put(int node, int set, value v) const {
        uint32_t* at = &pem[node].set[set][w];
        note_word(at);
        *at = v;
    }
    void down(value l, value r, value& p, value& u) const { pass_words::down_word<K>(l, r, p, u); }
    void final(value p, value u, value af, value& f, value& b) const {
        pass_words::final_word<K>(p, u, af, f, b);
    }
    value terminal_branch(value p, value af) const {
        return pass_words::terminal_branch_word<K>(p, af);
    }
    // The word of the cluster records and the bits of it this value occupies.
    int index() const { return w; }
    uint32_t in_word(value v) const { return v; }
    uint32_t mask() const { return 0xffffffffu; }
};

// One field of the 16-bit block (two fields per word).
struct field16 {
    using value = uint16_t;
    static constexpr bool wide = true;
    static constexpr value reset = 0;
    int f;
    int shift() const { return 16 * (f & 1); }
    value get(int node, int set) const {
        return static_cast<value>(spem16[node].set[set][f >> 1] >> shift());
    }
    void put(int node, int set, value v) const {
        uint32_t& word = spem16[node].set[set][f >> 1];
        word = (word & ~mask()) | (static_cast<uint32_t>(v) << shift());
    }
    void down(value l, value r, value& p, value& u) const {
        pass_words::down_field<value>(l, r, 0xffff, p, u);
    }
    void final(value p, value u, value af, value& f2, value& b) const {
        pass_words::final_field<value>(p, u, af, f2, b);
    }
    value terminal_branch(value p, value af) const {
        return pass_words::terminal_branch_field<value>(p, af);
    }
    int index() const { return nc8 + (f >> 1); }
    uint32_t in_word(value v) const { return static_cast<uint32_t>(v) << shift(); }
    uint32_t mask() const { return 0xffffu << shift(); }
};

// One field of the 32-bit block (one field per word).
struct field32 {
    using value = uint32_t;
    static constexpr bool wide = true;
    static constexpr value reset = 0;
    int f;
    value get(int node, int set) const { return xpem32[node].set[set][f]; }
    void put(int node, int set, value v) const { xpem32[node].set[set][f] = v; }
    void down(value l, value r, value& p, value& u) const {
        pass_words::down_field<value>(l, r, 0xffffffffu, p, u);
    }
    void final(value p, value u, value af, value& f2, value& b) const {
        pass_words::final_field<value>(p, u, af, f2, b);
    }
    value terminal_branch(value p, value af) const {
        return pass_words::terminal_branch_field<value>(p, af);
    }
    int index() const { return type32shift + f; }
    uint32_t in_word(value v) const { return v; }
    uint32_t mask() const { return 0xffffffffu; }
};

// ---- What the walk does for the node clusters ----------------------------------------------

// No cluster bookkeeping.
struct no_clusters {
    static constexpr bool terminal_always = false;
    static constexpr bool intersections = false;
    static bool active() { return false; }
    static void update(int, int, uint32_t, uint32_t) {}
};

// The union words widen while a swap is under way; the intersections are left alone.
struct union_clusters {
    static constexpr bool terminal_always = false;
    static constexpr bool intersections = false;
    static bool active() { return engine_in_search != 0; }
    // node's new set s (placed in word n; mask: the bits of word n that are the field's)
    static void update(int node, int n, uint32_t s, uint32_t) {
        node_cluster_rec& c = clusmat[isinclu[node]];
        if (!(s & ~c.uni[n])) return;
        if (n < c.uni_from) c.uni_from = n;
        if (n > c.uni_to) c.uni_to = n;
        c.uni[n] |= s;
        c.changed = 1;
    }
};

// Unions and intersections both follow every recomputed branch set, whether or not a swap is
// under way (the intersection filter of the node clusters).
struct full_clusters {
    static constexpr bool terminal_always = true;
    static constexpr bool intersections = true;
    static bool active() { return true; }
    // Node's new set s placed in word n; mask: the bits of word n that belong to its field.
    static void update(int node, int n, uint32_t s, uint32_t mask) {
        node_cluster_rec& c = clusmat[isinclu[node]];
        uint32_t& inter = c.inter[n];
        uint32_t& uni = c.uni[n];
        if (!((c.miss_mask[n >> 5] >> (n & 31)) & 1u)) {
            if (uni & mask & ~s) c.uni_tight[n] = 0;
            if (s & ~inter) c.inter_tight[n] = 0;
        }
        if (inter & mask & ~s) {
            if (n < c.inter_from) c.inter_from = n;
            if (n > c.inter_to) c.inter_to = n;
            c.changed = 1;
            inter &= s | ~mask;
        }
        if (s & ~uni) {
            if (n < c.uni_from) c.uni_from = n;
            if (n > c.uni_to) c.uni_to = n;
            uni |= s;
            c.changed = 1;
        }
    }
};

// ---- The walk of one word ------------------------------------------------------------------

// Recomputes the word's preliminary sets from a up towards the root, then the final and
// branch sets below the highest change (and, with b >= 0, of the subtree clipped at b, which
// is re-finalized as a tree of its own). a is already adjusted (the root when only terminal 0
// is left after a clip).
template <class Pol, class Blk> void walk_word(const Blk& k, int a, int b) {
    using V = typename Blk::value;
    const int32_t* anc = engine_tree;
    const int root = ntax;
    int v = a;
    bool at_root = a == root;
    while (v != root) {
        const int p = anc[v];
        V np, nu;
        k.down(k.get(lef[p], 0), k.get(rig[p], 0), np, nu);
        if (np == k.get(p, 0) && nu == k.get(p, 2)) {
            at_root = p == root;
            break;
        }
        k.put(p, 0, np);
        k.put(p, 2, nu);
        k.put(p, 1, Blk::reset);
        if (p == root) {
            at_root = true;
            break;
        }
        v = p;
    }
    int32_t* list = reoplist;
    int first;
    int n = seed_reoplist(v, at_root, a, b, first, [&] { k.put(root, 1, k.get(root, 0)); });
    if (b >= 0) {
        if (b < ntax) {
            if (Pol::terminal_always || engine_in_search) {
                const V p = k.get(b, 0);
                k.put(b, 3, p);
                if (Pol::active()) Pol::update(b, k.index(), k.in_word(p), k.mask());
            }
            if (a == root) first = 2;  // two taxa: nothing of the tree is left to walk
        } else {
            if (a == root) {
                const V p0 = k.get(0, 0);
                k.put(0, 3, p0);
                if (Pol::active()) Pol::update(0, k.index(), k.in_word(p0), k.mask());
                first = 2;
            }
            const V pb = k.get(b, 0);
            if (Blk::wide) k.put(b, 3, pb);
            if (k.get(b, 1) != pb) {
                k.put(b, 1, pb);
                list[n++] = lef[b];
                list[n++] = rig[b];
            }
        }
    }
    for (int i = first; i < n; ++i) {
        const int x = list[i];
        const V af = k.get(anc[x], 1), p = k.get(x, 0);
        V br;
        if (x < ntax)
            br = k.terminal_branch(p, af);
        else {
            V f;
            k.final(p, k.get(x, 2), af, f, br);
            if (f != k.get(x, 1)) {
                k.put(x, 1, f);
                list[n++] = lef[x];
                list[n++] = rig[x];
            }
        }
        k.put(x, 3, br);
        if (Pol::active()) Pol::update(x, k.index(), k.in_word(br), k.mask());
    }
}

// Every word of the packed blocks, then the 16- and 32-bit fields.
// The packed words go a group at a time where the kernel level has a walk for the policy.
template <class Pol> void walk_fitch_blocks(int a, int b) {
    void (*group_walk)(int, int) = nullptr;
    if constexpr (std::is_same_v<Pol, union_clusters>) group_walk = kernels_in_use.reopt_packed_union;
    if constexpr (std::is_same_v<Pol, no_clusters>) group_walk = kernels_in_use.reopt_packed_nocl;
    if constexpr (std::is_same_v<Pol, full_clusters>) group_walk = kernels_in_use.reopt_packed_full;
    if (group_walk) {
        group_walk(a, b);
    } else {
        for (int w = 0; w < nc2; ++w) walk_word<Pol>(packed_word<2>{w}, a, b);
        for (int w = nc2; w < nc4; ++w) walk_word<Pol>(packed_word<4>{w}, a, b);
        for (int w = nc4; w < nc8; ++w) walk_word<Pol>(packed_word<8>{w}, a, b);
    }
    if (!have_unpacked) return;
    for (int f = 0; f < nc16; ++f) walk_word<Pol>(field16{f}, a, b);
    for (int f = 0; f < nc32; ++f) walk_word<Pol>(field32{f}, a, b);
}

// The preparation shared by every variant: the new internal node of a paste gets its
// preliminary row cleared so that it is surely recomputed, and a clip that left only terminal
// 0 starts from the root. Returns the adjusted start.
inline int prepare_start(int a, int b, bool paste) {
    if (a != 0 && (!paste || b < 0)) {
        const int p = engine_tree[a];
        if (a != ntax && p > ntax && char_cells > 0)
            std::memset(pem[p].set[0], 0, sizeof(uint32_t) * static_cast<size_t>(char_cells));
    }
    if (paste && a == 0 && b > 0) a = ntax;
    return a;
}

}  // namespace zem::reopt
