// The label-switching search that relabels the terminals of two trees, keeping their shapes,
// until each tree's groups (as binary characters) fit the other tree with as few extra Fitch
// steps as possible: in shape mode for "shpcomp" (with the random relabellings of one tree), and
// in matching mode for the heuristic taxon matching ("matchtax !"), with its replicates.
#include "data/data.h"
#include "display/display.h"
#include "interp/arena.h"
#include "interp/args.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/progress.h"
#include "interp/scope.h"
#include "interp/startup.h"
#include "taxonomy/matchtax.h"
#include "trees/random_order.h"
#include "trees/renumber.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace zem {

int* matchkey = nullptr;  // null selects shape mode

namespace {

constexpr int32_t SHP_ANC_MASK = 0x7fffffff;

// One tree of the search: its ancestor vector, its working form, and the store of its own groups
// as characters mapped on the other tree (bytes and local steps per node of the other tree).
struct shp_tree {
    int32_t* anc = nullptr;
    int32_t* lef = nullptr;
    int32_t* sis = nullptr;
    int32_t* lis = nullptr;  // internal nodes, preorder from the root
    // The children of each node side by side (those of v from kof[v] to kof[v + 1], in no set
    // order), and the place of each node there: the updates read them in one go.
    int32_t* kof = nullptr;
    int32_t* kid = nullptr;
    int32_t* kat = nullptr;
    int nlis = 0;
    int32_t* siz = nullptr;
    int32_t* dep = nullptr;
    int nch = 0;
    uint8_t** dat = nullptr;
    int32_t** ndd = nullptr;  // local steps of the other tree's internal nodes, at node - nt
    int32_t* gm = nullptr;
    // Per character: 0 when the final sets and marks stand, 1 when they are all to be made
    // afresh, 2 when only the marks of the terminals are (the down and near sets are those the
    // final sets were made from, but labels may have moved since).
    uint8_t* stale = nullptr;
    // Label moves that stood in this tree so far, and per character of this tree the count of
    // the other tree's at its last final pass: while they agree, the marks of its terminals are
    // those the pass would make again.
    int32_t moves = 0;
    int32_t* seen = nullptr;
    uint8_t* floor = nullptr;   // per character: the fewest steps it can have (0 or 1)
    int32_t* chmark = nullptr;  // per character: the move that last listed it
    int32_t* chcnt = nullptr;   // per character: the pairs of that move whose cells differ
};

struct shp_state {
    shp_tree t[2];
    shp_tree* A = nullptr;  // the tree whose groups are mapped on B
    shp_tree* B = nullptr;  // the tree being relabelled
    int32_t* nita = nullptr;
    int32_t* nitb = nullptr;
    int32_t* bestsola = nullptr;
    int32_t* bestsolb = nullptr;
    int globalmax = 0;
    int best_RF = 2000000000;
    int RF_denominator = 0;
    int32_t* xlis = nullptr;
    int32_t* wlis = nullptr;
    int32_t* queue = nullptr;
    int32_t* chlis = nullptr;  // characters a switch touches
    int32_t* stamp = nullptr;  // per node, the walk that last passed it
    int stampno = 0;
    int chstampno = 0;
    int32_t* mva = nullptr;  // the label pairs a move exchanged
    int32_t* mvb = nullptr;
    int32_t* ulist = nullptr;   // the characters a move touches: A's first, then B's
    int32_t* ubound = nullptr;  // for each, the most steps it could give back
    int32_t* uord = nullptr;    // the order they are made afresh in
    int32_t* lvl = nullptr;     // per depth, the first node queued there (-1 none)
    int32_t* lnext = nullptr;   // per node, the next node queued at its depth
    int32_t* cerolis = nullptr;
    int32_t* unolis = nullptr;
    uint8_t* used = nullptr;
};

// Matching mode (tree A the first tree, B the relabelled copy of the second): the taxon of the
// second tree each label stands for (-1 none), its copy at the replicate's best, the unassigned
// unshared taxa, the nodes of B whose subtree holds a shared taxon, the allowed partners (null:
// any), which tree holds each taxon, the penalty P and the penalty term of the cost.
struct shp_match_state {
    bool on = false;
    int32_t* antikey = nullptr;
    int32_t* finalantikey = nullptr;
    uint8_t* unassigned = nullptr;
    uint8_t* eliots = nullptr;
    uint32_t* const* posseqs = nullptr;
    const uint8_t* taxstat = nullptr;
    int penalty = 0;
    int addtosum = 0;
};

shp_state shp;
shp_match_state shm;

// The undo journal of one tried move: the old value of every state byte and step count the
// move writes, character by character, and the label pairs it exchanged. A refused move is taken
// back by restoring them, which leaves what switching the same pair again would (the same sets,
// steps and places, and the characters it touched left to have their final sets and marks made
// afresh) without redoing the Fitch updates. A move that outgrows the journal stops it, and is
// taken back by switching the pair again.
struct shp_undo_node {
    uint32_t node_byte;  // the node << 8 | its old byte
    int32_t old_nd;      // its old local steps (internal nodes)
};
struct shp_undo_char {
    shp_tree* w;
    int64_t first;  // its first node entry
    int32_t ch;
    int32_t old_gm;
    uint8_t old_stale;
};
struct shp_undo_pair {
    int32_t a, b;
    uint8_t what;  // 1: places exchanged in the tree, 2: antikey entries exchanged
};
struct shp_journal {
    bool on = false;        // a tried move is being journalled
    bool overflow = false;  // it outgrew the journal
    shp_undo_node* nodes = nullptr;
    int64_t nnodes = 0, cap = 0;
    shp_undo_char* chars = nullptr;
    int nchars = 0, charcap = 0;
    shp_undo_pair* pairs = nullptr;
    int npairs = 0;
};
shp_journal shj;

inline void shp_journal_full() {
    shj.on = false;
    shj.overflow = true;
}

// Opens the entries of character ch of w before the move writes it, with room for `room` nodes.
inline void shp_note_char(shp_tree& w, int ch, int room) {
    if (!shj.on) return;
    if (shj.nchars == shj.charcap || shj.nnodes + room > shj.cap) return shp_journal_full();
    shj.chars[shj.nchars++] = shp_undo_char{&w, shj.nnodes, ch, w.gm[ch], w.stale[ch]};
}

// The old byte of node v and, for an internal node, its old local steps, in the open character.
inline void shp_note_node(int v, uint8_t byte, int32_t steps) {
    if (shj.on)
        shj.nodes[shj.nnodes++] = shp_undo_node{static_cast<uint32_t>(v) << 8 | byte, steps};
}

inline void shp_note_pair(int a, int b, uint8_t what) {
    if (!shj.on) return;
    if (shj.npairs == nodz) return shp_journal_full();
    shj.pairs[shj.npairs++] = shp_undo_pair{a, b, what};
}

inline int32_t shp_anc(const int32_t* tree, int v) { return tree[v] & SHP_ANC_MASK; }

// First descendants and next sisters of a tree, with the internal nodes in preorder.
void shp_build_form(shp_tree& w) {
    int top = w.anc[nt];
    for (int v = 0; v < nodz; ++v) w.lef[v] = w.sis[v] = -1;
    for (int v = top - 1; v >= 0; --v) {
        if (v == nt || (v < nt && w.anc[v] == 0)) continue;
        int a = shp_anc(w.anc, v);
        w.sis[v] = w.lef[a];
        w.lef[a] = v;
    }
    int n = 0;
    w.lis[n++] = nt;
    for (int i = 0; i < n; ++i)
        for (int c = w.lef[w.lis[i]]; c >= 0; c = w.sis[c])
            if (c > nt) w.lis[n++] = c;
    w.nlis = n;
}

// Sizes bottom-up, then every sister list in order of decreasing size (each child goes before the
// first placed child not larger than itself, so equal sizes end reversed).
void sort_children_by_size(shp_tree& w) {
    for (int v = 0; v < nt; ++v) w.siz[v] = 1;
    for (int i = w.nlis - 1; i >= 0; --i) {
        int v = w.lis[i], s = 0;
        for (int c = w.lef[v]; c >= 0; c = w.sis[c]) s += w.siz[c];
        w.siz[v] = s;
    }
    for (int i = 0; i < w.nlis; ++i) {
        int v = w.lis[i];
        int head = -1;
        for (int c = w.lef[v], nx; c >= 0; c = nx) {
            nx = w.sis[c];
            int* at = &head;
            while (*at >= 0 && w.siz[*at] > w.siz[c]) at = &w.sis[*at];
            w.sis[c] = *at;
            *at = c;
        }
        w.lef[v] = head;
    }
}

void shp_depths(shp_tree& w) {
    w.dep[nt] = 0;
    for (int i = 0; i < w.nlis; ++i) {
        int v = w.lis[i];
        for (int c = w.lef[v]; c >= 0; c = w.sis[c]) w.dep[c] = w.dep[v] + 1;
    }
}

// One character per internal node of the tree other than the root; its cells for the terminals
// of the other tree.
void build_tree_mrp(shp_tree& w) {
    int top = w.anc[nt];
    if (top <= nt + 1) error_exit("Trees must have one or more node(s)");
    w.nch = top - nt - 1;
    w.dat = ram_rows_of<uint8_t>(w.nch, nodz, false);
    w.ndd = ram_rows_of<int32_t>(w.nch, nodz - nt, true);
    w.gm = ram_low_array_zero<int32_t>(static_cast<uint64_t>(w.nch));
    w.stale = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(w.nch));
    w.floor = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(w.nch));
    w.seen = ram_low_array_zero<int32_t>(static_cast<uint64_t>(w.nch));
    w.chmark = ram_low_array_zero<int32_t>(static_cast<uint64_t>(w.nch));
    w.chcnt = ram_low_array_zero<int32_t>(static_cast<uint64_t>(w.nch));
    int present = 0;
    for (int t = 0; t < nt; ++t) present += w.anc[t] != 0;
    for (int ch = 0; ch < w.nch; ++ch) {
        int node = nt + 1 + ch;
        uint8_t* d = w.dat[ch];
        std::memset(d, 0xFF, static_cast<size_t>(nodz));
        int in = 0;
        for (int t = 0; t < nt; ++t) {
            if (!w.anc[t]) continue;
            int v = t;
            while (v != nt && v != node) v = shp_anc(w.anc, v);
            d[t] = v == node ? 0x22 : 0x11;
            in += v == node;
        }
        int m = in < present - in ? in : present - in;
        shp.globalmax += m - 1;
        // In shape mode every taxon is on both trees and the cells only change hands, so a
        // group with taxa both inside and outside keeps a step.
        w.floor[ch] = !shm.on && m > 0;
    }
}

// Down set, near set and local steps of internal node v from its children (returns the steps).
inline int shp_down(uint8_t* d, const int32_t* lef, const int32_t* sis, int v) {
    int z = 0, o = 0;
    for (int c = lef[v]; c >= 0; c = sis[c]) {
        z += !(d[c] & 1);
        o += !(d[c] & 2);
    }
    if (o < z) {
        d[v] = z - o == 1 ? 0x0E : 0x0A;
        return o;
    }
    if (z < o) {
        d[v] = o - z == 1 ? 0x0D : 0x05;
        return z;
    }
    d[v] = 0x0F;
    return z;
}

// The byte of an internal node with its final set and marks, below its parent's final set pf
// (bits 0-1).
inline uint8_t shp_final_byte(uint8_t byte, int pf) {
    int down = byte & 3;
    uint8_t b = byte & 0x0F;
    if ((pf & ~down) == 0)
        b |= static_cast<uint8_t>(pf << 4);
    else
        b |= static_cast<uint8_t>((down | (pf & (byte >> 2) & 3)) << 4) |
             static_cast<uint8_t>(down << 6);
    return b;
}

// The byte of a terminal with its marks, below its parent's final set pf.
inline uint8_t shp_leaf_byte(uint8_t byte, int pf) {
    uint8_t b = byte & 0x3F;
    if (b == 0x11 && (pf & 2)) b |= 0x40;
    if (b == 0x22 && (pf & 1)) b |= 0x80;
    return b;
}

inline uint8_t shp_root_byte(uint8_t byte) {
    return static_cast<uint8_t>((byte & 0x0F) | (byte & 3) << 4);
}

// Final sets and marks of character ch of w on tree o, from its down and near sets, preorder.
// Updates after a switch change only the down sets and steps and leave the character stale;
// its final sets and marks are made afresh here only when they are read, which gives what
// updating them along every changed path would give, at a fraction of the work.
void shp_final_pass(shp_tree& w, int ch, const shp_tree& o) {
    bool internal = w.stale[ch] != 2;
    w.stale[ch] = 0;
    w.seen[ch] = o.moves;
    // Sizes and pointers in locals: the byte stores could alias them.
    uint8_t* const d = w.dat[ch];
    const int32_t* const anc = o.anc;
    const int32_t* const lis = o.lis;
    const int ntax = nt, nlis = o.nlis;
    if (internal) {
        d[ntax] = shp_root_byte(d[ntax]);
        for (int i = 1; i < nlis; ++i) {
            int v = lis[i];
            d[v] = shp_final_byte(d[v], d[anc[v] & SHP_ANC_MASK] >> 4 & 3);
        }
    }
    for (int t = 0; t < ntax; ++t)
        if (anc[t]) d[t] = shp_leaf_byte(d[t], d[anc[t] & SHP_ANC_MASK] >> 4 & 3);
}

// The state byte of node v for character ch of w on tree o, with its final set and marks.
inline uint8_t shp_marked(shp_tree& w, int ch, const shp_tree& o, int v) {
    if (w.stale[ch]) shp_final_pass(w, ch, o);
    return w.dat[ch][v];
}

// Full Fitch passes of the characters of w mapped on tree o; the summed extra steps.
int fitch_full_pass(shp_tree& w, const shp_tree& o) {
    int total = 0;
    for (int ch = 0; ch < w.nch; ++ch) {
        uint8_t* d = w.dat[ch];
        int32_t* nd = w.ndd[ch];
        int steps = 0;
        for (int i = o.nlis - 1; i >= 0; --i) {
            int v = o.lis[i];
            nd[v - nt] = shp_down(d, o.lef, o.sis, v);
            steps += nd[v - nt];
        }
        w.gm[ch] = steps - 1;
        if (steps >= 2) total += steps - 1;
        w.stale[ch] = 1;
        shp_final_pass(w, ch, o);
    }
    return total;
}

// What the updates of one character read and write, held in locals: the byte stores could
// otherwise alias every global they read, which would then be read again after each store.
struct shp_char_work {
    uint8_t* d;
    int32_t* nd;
    const int32_t* kof;
    const int32_t* kid;
    const int32_t* anc;
    int ntax;
    shp_undo_node* jn;  // the next journal entry (null when the move is not journalled)
    int change;
};

// Opens the updates of character ch of w on tree o (after its journal entries are opened).
// The stale mark of character ch of w after a refused move is taken back (or left untouched):
// everything stands as before the move, so final sets that stood still do, and so do the marks
// of the terminals unless labels moved on the other tree since they were made.
inline uint8_t shp_stale_after_undo(const shp_tree& w, int ch, uint8_t old) {
    if (old == 1) return 1;
    const shp_tree& o = &w == &shp.t[0] ? shp.t[1] : shp.t[0];
    return old == 0 && w.seen[ch] == o.moves ? 0 : 2;
}

inline shp_char_work shp_begin_char(shp_tree& w, int ch, const shp_tree& o) {
    return shp_char_work{
        w.dat[ch], w.ndd[ch], o.kof, o.kid, o.anc, nt, shj.on ? shj.nodes + shj.nnodes : nullptr,
        0};
}

// Closes them: the character's steps, left to have its final sets made afresh; the change.
inline int shp_end_char(shp_tree& w, int ch, const shp_char_work& k) {
    if (k.jn) shj.nnodes = k.jn - shj.nodes;
    w.gm[ch] += k.change;
    w.stale[ch] = 1;
    return k.change;
}

// For each state byte, 1 in the low word when its down set lacks state 0, and 1 in the high
// word when it lacks state 1: summed over the children, the two counts a node is made from.
struct shp_lack_table {
    uint64_t n[256];
    constexpr shp_lack_table() : n() {
        for (int b = 0; b < 256; ++b) n[b] = uint64_t(!(b & 1)) | uint64_t(!(b & 2)) << 32;
    }
};
constexpr shp_lack_table shp_lacks;

// Down set, near set and local steps of internal node v made afresh from its children, as the
// down pass makes them; the change of its local steps is added to k.change. True when its down
// set changed.
inline bool shp_refresh_node(shp_char_work& k, int v) {
    uint8_t* const d = k.d;
    uint64_t sum = 0;
    for (int i = k.kof[v], e = k.kof[v + 1]; i < e; ++i) sum += shp_lacks.n[d[k.kid[i]]];
    int z = static_cast<int>(sum & 0xFFFFFFFFu), one = static_cast<int>(sum >> 32);
    // By how far the children lacking state 0 outnumber those lacking state 1 (-2 or less,
    // -1, 0, 1, 2 or more): the down and near sets, without a branch to mispredict.
    static constexpr uint8_t shp_sets_by_lead[5] = {0x05, 0x0D, 0x0F, 0x0E, 0x0A};
    int lead = z - one;
    lead = lead < -2 ? -2 : lead;
    lead = lead > 2 ? 2 : lead;
    uint8_t nb = shp_sets_by_lead[lead + 2];
    int s = one < z ? one : z;
    uint8_t old = d[v];
    int32_t* const at = k.nd + (v - k.ntax);
    int32_t oldsteps = *at;
    if (k.jn) *k.jn++ = shp_undo_node{static_cast<uint32_t>(v) << 8 | old, oldsteps};
    d[v] = nb;
    *at = s;
    k.change += s - oldsteps;
    return (nb & 3) != (old & 3);
}

// The change in steps of character ch of w on tree o after the cell of leaf changed: down sets
// and local steps along the path to the root, as far as the down sets change.
int fitch_update_from_leaf(int leaf, const shp_tree& o, shp_tree& w, int ch) {
    shp_note_char(w, ch, o.nlis);
    shp_char_work k = shp_begin_char(w, ch, o);
    for (int v = k.anc[leaf] & SHP_ANC_MASK;; v = k.anc[v] & SHP_ANC_MASK)
        if (!shp_refresh_node(k, v) || v == k.ntax) break;
    return shp_end_char(w, ch, k);
}

// The nodes queued to be made afresh in one settling, by depth (pointers held in locals).
struct shp_depth_queue {
    int32_t* stamp;
    int32_t* lvl;
    int32_t* lnext;
    const int32_t* dep;
    int mark;
    int pending;
    int deepest;
};

inline shp_depth_queue shp_open_queue(const shp_tree& o) {
    return shp_depth_queue{shp.stamp, shp.lvl, shp.lnext, o.dep, ++shp.stampno, 0, -1};
}

// Queues internal node v to be made afresh (once per settling).
inline void shp_queue_node(shp_depth_queue& q, int v) {
    if (q.stamp[v] == q.mark) return;
    q.stamp[v] = q.mark;
    int dp = q.dep[v];
    q.lnext[v] = q.lvl[dp];
    q.lvl[dp] = v;
    ++q.pending;
    if (dp > q.deepest) q.deepest = dp;
}

// Character ch of w on tree o after cells below the queued nodes changed: the queued nodes and
// their ancestors, as far as down sets change, made afresh deepest first, so that each node is
// made once, after all its changed children. The change in the character's steps.
int shp_settle_char(shp_tree& w, int ch, const shp_tree& o, shp_depth_queue& q) {
    shp_char_work k = shp_begin_char(w, ch, o);
    for (int dp = q.deepest; q.pending > 0; --dp) {
        int v = q.lvl[dp];
        q.lvl[dp] = -1;
        for (; v >= 0; v = q.lnext[v]) {
            --q.pending;
            if (shp_refresh_node(k, v) && v != k.ntax) shp_queue_node(q, k.anc[v] & SHP_ANC_MASK);
        }
    }
    return shp_end_char(w, ch, k);
}

// The same for the cells below at most two nodes x and y of tree o (-1 none): the two paths to
// the root climbed together, the deeper first, as far as down sets change, until they meet (then
// one path on). Each node is made once, after its changed children, as the queue would make it.
int shp_settle_two(shp_tree& w, int ch, const shp_tree& o, int x, int y) {
    shp_char_work k = shp_begin_char(w, ch, o);
    const int32_t* anc = k.anc;
    const int32_t* dep = o.dep;
    while (x >= 0 && y >= 0 && x != y) {
        if (dep[x] < dep[y]) std::swap(x, y);
        bool same = dep[x] == dep[y];
        // Below the root: the other node is at least as deep.
        x = shp_refresh_node(k, x) ? anc[x] & SHP_ANC_MASK : -1;
        if (same) y = shp_refresh_node(k, y) ? anc[y] & SHP_ANC_MASK : -1;
    }
    for (int v = x >= 0 ? x : y; v >= 0; v = anc[v] & SHP_ANC_MASK)
        if (!shp_refresh_node(k, v) || v == k.ntax) break;
    return shp_end_char(w, ch, k);
}

// Exchanges the places of a and b in tree w: parents, places in the sister lists, depths.
void switch_taxa_in_tree(shp_tree& w, int a, int b) {
    int pa = shp_anc(w.anc, a), pb = shp_anc(w.anc, b);
    if (pa == pb) return;
    int32_t* at_a = &w.lef[pa];
    while (*at_a != a) at_a = &w.sis[*at_a];
    int32_t* at_b = &w.lef[pb];
    while (*at_b != b) at_b = &w.sis[*at_b];
    *at_a = b;
    *at_b = a;
    std::swap(w.sis[a], w.sis[b]);
    std::swap(w.kid[w.kat[a]], w.kid[w.kat[b]]);
    std::swap(w.kat[a], w.kat[b]);
    std::swap(w.anc[a], w.anc[b]);
    std::swap(w.dep[a], w.dep[b]);
}

// The characters of w's own groups whose cells for a and b differ: the groups holding one of
// the two and not the other, i.e. the nodes below their meeting point on the paths from a and
// b to the root (every character when w lacks one of them). Their number.
int shp_split_chars(const shp_tree& w, int a, int b, int32_t* out) {
    int n = 0;
    if (!w.anc[a] || !w.anc[b]) {
        for (int ch = 0; ch < w.nch; ++ch) out[n++] = ch;
        return n;
    }
    int x = shp_anc(w.anc, a), y = shp_anc(w.anc, b);
    for (; w.dep[x] > w.dep[y]; x = shp_anc(w.anc, x)) out[n++] = x - nt - 1;
    for (; w.dep[y] > w.dep[x]; y = shp_anc(w.anc, y)) out[n++] = y - nt - 1;
    for (; x != y; x = shp_anc(w.anc, x), y = shp_anc(w.anc, y)) {
        out[n++] = x - nt - 1;
        out[n++] = y - nt - 1;
    }
    return n;
}

// Lists, once each, the characters of w whose cells differ for some pair of the move (counting
// the pairs in chcnt) after the list's n entries; the new length.
int shp_list_move_chars(shp_tree& w, int m, int stamp, int n) {
    for (int i = 0; i < m; ++i) {
        int a = shp.mva[i], b = shp.mvb[i];
        int nc = shp_split_chars(w, a, b, shp.chlis);
        // With both labels on the tree, its groups holding one and not the other are exactly
        // the characters whose cells for them differ.
        bool exact = w.anc[a] && w.anc[b];
        for (int k = 0; k < nc; ++k) {
            int ch = shp.chlis[k];
            if (!exact && !((w.dat[ch][a] ^ w.dat[ch][b]) & 0x3F)) continue;
            if (w.chmark[ch] != stamp) {
                w.chmark[ch] = stamp;
                w.chcnt[ch] = 0;
                shp.ulist[n++] = ch;
            }
            ++w.chcnt[ch];
        }
    }
    return n;
}

// The same for B's own groups, on B itself, after the pairs exchanged places there: the nodes on
// the paths between the two labels of each pair, below their meeting point, which all the pairs
// of a move share (they join the same two subtrees). Each path is climbed until it meets a node
// already listed; every pair may count for each of them.
int shp_list_own_chars(shp_tree& w, int m, int n) {
    int x = shp_anc(w.anc, shp.mva[0]), y = shp_anc(w.anc, shp.mvb[0]);
    while (w.dep[x] > w.dep[y]) x = shp_anc(w.anc, x);
    while (w.dep[y] > w.dep[x]) y = shp_anc(w.anc, y);
    while (x != y) {
        x = shp_anc(w.anc, x);
        y = shp_anc(w.anc, y);
    }
    int listed = ++shp.stampno;
    shp.stamp[x] = listed;
    for (int i = 0; i < 2 * m; ++i) {
        int t = i < m ? shp.mva[i] : shp.mvb[i - m];
        for (int g = shp_anc(w.anc, t); shp.stamp[g] != listed; g = shp_anc(w.anc, g)) {
            shp.stamp[g] = listed;
            w.chcnt[g - nt - 1] = m;
            shp.ulist[n++] = g - nt - 1;
        }
    }
    return n;
}

// Whether the cells of a and b differ in one character (bytes d); for the relabelled tree's own
// groups (own), they are exchanged as the labels trade places.
inline bool shp_move_cells(uint8_t* d, int a, int b, bool own) {
    uint8_t ca = d[a] & 0x3F, cb = d[b] & 0x3F;
    if (ca == cb) return false;
    if (own) {
        shp_note_node(a, d[a], 0);
        shp_note_node(b, d[b], 0);
        d[a] = cb;
        d[b] = ca;
    }
    return true;
}

// The change in cost after the m pairs of labels in mva/mvb exchanged places in B. Each
// character a pair touches is made afresh once for all the pairs: A's groups, whose terminals
// moved on B, and B's groups, whose cells the two labels exchange, on A. While the journal can
// take the move back, the work stops as soon as the change so far exceeds what the characters
// left could give back (a changed cell moves a character by one step at most, and no character
// falls below its fewest steps): the move is then refused for certain, and the characters left
// are marked to have their final sets made afresh, as the settled ones are.
int shp_settle_move(int m) {
    shp_tree& A = *shp.A;
    shp_tree& B = *shp.B;
    int stamp = ++shp.chstampno;
    int na = shp_list_move_chars(A, m, stamp, 0);
    int nu = shp_list_own_chars(B, m, na);
    int64_t rest = 0;
    for (int i = 0; i < nu; ++i) {
        const shp_tree& w = i < na ? A : B;
        int ch = shp.ulist[i];
        int give = w.gm[ch] + 1 - w.floor[ch], most = 2 * w.chcnt[ch];
        if (give < 0) give = 0;
        shp.ubound[i] = give < most ? give : most;
        rest += shp.ubound[i];
    }
    // The characters that could give back most go first (bounds of 7 or more together), so
    // that what is left to give back falls fast.
    int from[9] = {0};
    for (int i = 0; i < nu; ++i) ++from[1 + 7 - (shp.ubound[i] < 7 ? shp.ubound[i] : 7)];
    for (int q = 1; q < 9; ++q) from[q] += from[q - 1];
    for (int i = 0; i < nu; ++i) shp.uord[from[7 - (shp.ubound[i] < 7 ? shp.ubound[i] : 7)]++] = i;
    int change = 0;
    for (int next = 0; next < nu; ++next) {
        int i = shp.uord[next];
        bool own = i >= na;  // B's groups: the cells move with the places, mapped on A
        shp_tree& w = own ? B : A;
        const shp_tree& o = own ? A : B;
        int ch = shp.ulist[i];
        uint8_t* d = w.dat[ch];
        shp_note_char(w, ch, o.nlis + 2 * m);
        if (m == 1) {
            // One pair: at most two paths to climb, no queue needed.
            int a = shp.mva[0], b = shp.mvb[0];
            bool moved = shp_move_cells(d, a, b, own);
            change += shp_settle_two(w, ch, o, moved && o.anc[a] ? shp_anc(o.anc, a) : -1,
                                     moved && o.anc[b] ? shp_anc(o.anc, b) : -1);
        } else {
            shp_depth_queue q = shp_open_queue(o);
            for (int k = 0; k < m; ++k) {
                int a = shp.mva[k], b = shp.mvb[k];
                if (!shp_move_cells(d, a, b, own)) continue;
                if (o.anc[a]) shp_queue_node(q, shp_anc(o.anc, a));
                if (o.anc[b]) shp_queue_node(q, shp_anc(o.anc, b));
            }
            change += shp_settle_char(w, ch, o, q);
        }
        rest -= shp.ubound[i];
        if (shj.on && change > rest) {
            for (int left = next + 1; left < nu; ++left) {
                int r = shp.uord[left];
                shp_tree& u = r < na ? A : B;
                u.stale[shp.ulist[r]] =
                    shp_stale_after_undo(u, shp.ulist[r], u.stale[shp.ulist[r]]);
            }
            return change;
        }
    }
    return change;
}

int switch_terminals(int a, int b) {
    shp_tree& B = *shp.B;
    if (shp_anc(B.anc, a) == shp_anc(B.anc, b) || a == outgroup || b == outgroup) return 0;
    switch_taxa_in_tree(B, a, b);
    shp_note_pair(a, b, 1);
    shp.mva[0] = a;
    shp.mvb[0] = b;
    return shp_settle_move(1);
}

bool shp_allowed(int a, int b) {
    const uint32_t* set = shm.posseqs[a];
    return !set || (set[b / 32] >> (b % 32) & 1u);
}

// Two labels of B may trade places when both are assigned and each may stand for the taxon the
// other stands for.
bool shp_labels_may_trade(int a, int b) {
    if (shm.unassigned[a] || shm.unassigned[b]) return false;
    return shp_allowed(a, shm.antikey[b]) && shp_allowed(b, shm.antikey[a]);
}

int shp_list_terminals(const shp_tree& w, int v, int32_t* out) {
    int n = 0, head = 0;
    shp.queue[0] = v;
    int qn = 1;
    while (head < qn) {
        int u = shp.queue[head++];
        for (int c = w.lef[u]; c >= 0; c = w.sis[c]) {
            if (c < nt)
                out[n++] = c;
            else
                shp.queue[qn++] = c;
        }
    }
    return n;
}

int switch_subtrees(int u, int v) {
    shp_tree& B = *shp.B;
    int hi = u, lo = v;
    if (B.dep[hi] > B.dep[lo]) std::swap(hi, lo);
    int x = lo;
    while (B.dep[x] > B.dep[hi]) x = shp_anc(B.anc, x);
    if (x == hi) return 1;
    int nx = shp_list_terminals(B, u, shp.xlis);
    int nw = shp_list_terminals(B, v, shp.wlis);
    int n = nx < nw ? nx : nw, m = 0;
    for (int i = 0; i < n; ++i) {
        int a = shp.xlis[i], b = shp.wlis[i];
        if (shm.on) {
            if (!shp_labels_may_trade(a, b)) continue;
            std::swap(shm.antikey[a], shm.antikey[b]);
            shp_note_pair(a, b, 2);
        }
        // Each pair is a terminal switch; their Fitch updates are made together.
        if (shp_anc(B.anc, a) == shp_anc(B.anc, b) || a == outgroup || b == outgroup) continue;
        switch_taxa_in_tree(B, a, b);
        shp_note_pair(a, b, 1);
        shp.mva[m] = a;
        shp.mvb[m++] = b;
    }
    return m ? shp_settle_move(m) : 0;
}

// Matching mode refuses (1) the outgroup and any node whose subtree holds a shared taxon.
bool shp_match_refused(int u, int v) {
    return shm.on && (u == outgroup || v == outgroup || shm.eliots[u] || shm.eliots[v]);
}

int try_switch(int u, int v) {
    if (shp_match_refused(u, v)) return 1;
    bool tu = u < nt, tv = v < nt;
    if (tu != tv) return 1;
    if (!tu) return switch_subtrees(u, v);
    if (shm.on) {
        if (!shp_labels_may_trade(u, v)) return 0;
        std::swap(shm.antikey[u], shm.antikey[v]);
        shp_note_pair(u, v, 2);
    }
    return switch_terminals(u, v);
}

int rf_count() {
    int n = 0;
    for (int s = 0; s < 2; ++s)
        for (int ch = 0; ch < shp.t[s].nch; ++ch) n += shp.t[s].gm[ch] > 0;
    return n;
}

void shp_format_ratio(char* buf, size_t size, double num, double den, bool inverse) {
    if (den <= 0)
        std::snprintf(buf, size, "n/a");
    else
        std::snprintf(buf, size, "%.3f", inverse ? 1 - num / den : num / den);
}

void record_best_labelling(int cost) {
    char label[64], value[32];
    if (shm.on && !use_RF) {
        std::memcpy(shm.finalantikey, shm.antikey, sizeof(int32_t) * static_cast<size_t>(nt));
        return;
    }
    if (use_RF) {
        int rf = rf_count();
        if (rf >= shp.best_RF) return;
        shp.best_RF = rf;
        shp_format_ratio(value, sizeof value, rf, shp.RF_denominator, false);
    } else {
        shp_format_ratio(value, sizeof value, cost, shp.globalmax, true);
    }
    std::memcpy(shp.bestsola, shp.nita, sizeof(int32_t) * static_cast<size_t>(nodz));
    std::memcpy(shp.bestsolb, shp.nitb, sizeof(int32_t) * static_cast<size_t>(nodz));
    if (shm.on) {
        std::memcpy(shm.finalantikey, shm.antikey, sizeof(int32_t) * static_cast<size_t>(nt));
        return;
    }
    std::snprintf(label, sizeof label, "Best: %s", value);
    report_progress(0, 0, label);
}

struct shp_costs {
    int cost = 0;
    int best = 0;
};

// Takes back the move the journal holds: the written values, then the pairs in reverse order.
void shp_roll_back() {
    int64_t end = shj.nnodes;
    const shp_undo_node* const nodes = shj.nodes;
    const int ntax = nt;
    for (int i = shj.nchars - 1; i >= 0; --i) {
        const shp_undo_char& c = shj.chars[i];
        uint8_t* const d = c.w->dat[c.ch];
        int32_t* const nd = c.w->ndd[c.ch];
        for (int64_t k = c.first; k < end; ++k) {
            int v = static_cast<int>(nodes[k].node_byte >> 8);
            d[v] = static_cast<uint8_t>(nodes[k].node_byte);
            if (v >= ntax) nd[v - ntax] = nodes[k].old_nd;
        }
        end = c.first;
        // The down and near sets are back as they were: final sets that stood before still do.
        c.w->gm[c.ch] = c.old_gm;
        c.w->stale[c.ch] = shp_stale_after_undo(*c.w, c.ch, c.old_stale);
    }
    for (int i = shj.npairs - 1; i >= 0; --i) {
        const shp_undo_pair& p = shj.pairs[i];
        if (p.what & 1) switch_taxa_in_tree(*shp.B, p.a, p.b);
        if (p.what & 2) std::swap(shm.antikey[p.a], shm.antikey[p.b]);
    }
}

// A tried move: a change above 0 is undone, others are accepted (and recorded when best).
bool shp_try(shp_costs& k, int u, int v) {
    if ((u < nt) != (v < nt) || shp_match_refused(u, v)) return false;
    shj.nnodes = 0;
    shj.npairs = shj.nchars = 0;
    shj.overflow = false;
    shj.on = true;
    int d = try_switch(u, v);
    shj.on = false;
    if (d > 0) {
        if (shj.overflow)
            try_switch(u, v);
        else
            shp_roll_back();
        return false;
    }
    ++shp.B->moves;
    k.cost += d;
    if (k.cost < k.best) {
        record_best_labelling(k.cost);
        k.best = k.cost;
    }
    return true;
}

// Phases 1 and 2 on one list of marked nodes (mark 0x40 or 0x80).
void shp_pair_phase(shp_costs& k, int ch, int32_t* list, int n, uint8_t* used, uint8_t mark) {
    shp_tree& A = *shp.A;
    const shp_tree& B = *shp.B;
    for (int i = n - 1; i >= 1; --i)
        for (int j = i - 1; j >= 0 && !used[i]; --j) {
            if (used[j]) continue;
            for (int c = B.lef[shp_anc(B.anc, list[i])]; c >= 0; c = B.sis[c])
                if (!(shp_marked(A, ch, B, c) & mark) && shp_try(k, list[j], c)) {
                    used[j] = 1;
                    break;
                }
            if (used[j]) continue;
            for (int c = B.lef[shp_anc(B.anc, list[j])]; c >= 0; c = B.sis[c])
                if (!(shp_marked(A, ch, B, c) & mark) && shp_try(k, list[i], c)) {
                    used[i] = 1;
                    break;
                }
        }
}

int assignment_moves();

void shp_round(shp_costs& k) {
    shp_tree& A = *shp.A;
    shp_tree& B = *shp.B;
    for (int ch = 0; ch < A.nch; ++ch) {
        if (A.gm[ch] <= 0) continue;
        if (A.stale[ch]) shp_final_pass(A, ch, B);
        const uint8_t* d = A.dat[ch];
        int nz = 0, no = 0;
        for (int v = B.anc[nt] - 1; v >= 0; --v) {
            if (v == nt || (v < nt && !B.anc[v])) continue;
            if (shp_anc(B.anc, v) == nt) continue;
            if (d[v] & 0x40) shp.cerolis[nz++] = v;
            if (d[v] & 0x80) shp.unolis[no++] = v;
        }
        uint8_t* usedz = shp.used;
        uint8_t* usedo = shp.used + nodz;
        std::memset(shp.used, 0, static_cast<size_t>(2 * nodz));
        if (nz >= 2) shp_pair_phase(k, ch, shp.cerolis, nz, usedz, 0x40);
        if (no >= 2) shp_pair_phase(k, ch, shp.unolis, no, usedo, 0x80);
        for (int i = 0; i < nz; ++i) {
            if (usedz[i]) continue;
            int u = shp.cerolis[i], p = u, T = shp_anc(B.anc, u);
            while (T != nt && !(shp_marked(A, ch, B, T) & 0x80)) {
                p = T;
                T = shp_anc(B.anc, T);
            }
            int guard = 0;
            for (int c = B.lef[T]; c >= 0 && guard < nodz; ++guard) {
                if (c == p || c == u) {
                    c = B.sis[c];
                    continue;
                }
                if (shp_try(k, u, c)) usedz[i] = 1;
                c = B.sis[c];
            }
        }
    }
    if (shm.on) k.cost += assignment_moves();
    if (k.cost < k.best) {
        record_best_labelling(k.cost);
        k.best = k.cost;
    }
}

// count label switches drawn at random in tree w (with the cells of w's own characters moving
// along when asked); taxa absent from the tree are left out, and the draws end after nt x nt
// tries where every pair is refused. In matching mode only labels of the first tree alone move
// (other draws count but change nothing), and only between allowed partners.
void shp_draw_switches(shp_tree& w, int count, bool with_cells) {
    long long tries = 0, limit = static_cast<long long>(nt) * nt;
    for (int done = 0; done < count && tries < limit; ++tries) {
        int i = std::rand() % nt;
        int j = std::rand() % nt;
        if (shm.on &&
            (!shp.A->anc[i] || !shp.A->anc[j] || shm.taxstat[i] == 3 || shm.taxstat[j] == 3)) {
            ++done;
            continue;
        }
        if (i == outgroup || j == outgroup || i == j || w.sis[i] == j || w.sis[j] == i) continue;
        if (!shm.on && (!w.anc[i] || !w.anc[j])) continue;  // no place to trade
        ++done;
        if (shp_anc(w.anc, i) == shp_anc(w.anc, j)) continue;
        if (shm.on) {
            if (!shp_labels_may_trade(i, j)) continue;
            std::swap(shm.antikey[i], shm.antikey[j]);
        }
        switch_taxa_in_tree(w, i, j);
        ++w.moves;
        if (with_cells)
            for (int ch = 0; ch < w.nch; ++ch) std::swap(w.dat[ch][i], w.dat[ch][j]);
    }
}

int shp_full_cost() { return fitch_full_pass(*shp.A, *shp.B) + fitch_full_pass(*shp.B, *shp.A); }

void shp_alloc_tree(shp_tree& w, int32_t* tree) {
    w = shp_tree{};
    w.anc = tree;
    w.lef = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    w.sis = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    w.lis = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    w.siz = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    w.dep = ram_low_array_zero<int32_t>(static_cast<uint64_t>(nodz));
    shp_build_form(w);
    sort_children_by_size(w);
    shp_depths(w);
    w.kof = ram_low_array<int32_t>(static_cast<uint64_t>(nodz) + 1);
    w.kid = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    w.kat = ram_low_array_ff<int32_t>(static_cast<uint64_t>(nodz));
    int n = 0;
    for (int v = 0; v < nodz; ++v) {
        w.kof[v] = n;
        for (int c = w.lef[v]; c >= 0; c = w.sis[c]) {
            w.kat[c] = n;
            w.kid[n++] = c;
        }
    }
    w.kof[nodz] = n;
}

// Working forms, both stores of groups and the scratch lists of a search on trees x and y.
void shp_setup(int32_t* x, int32_t* y) {
    shp = shp_state{};
    shp.nita = x;
    shp.nitb = y;
    shp_alloc_tree(shp.t[0], x);
    shp_alloc_tree(shp.t[1], y);
    build_tree_mrp(shp.t[0]);
    build_tree_mrp(shp.t[1]);
    shp.A = &shp.t[0];
    shp.B = &shp.t[1];
    int present = 0;
    for (int t = 0; t < nt; ++t) present += x[t] != 0;
    shp.RF_denominator = 2 * present - 6;
    const uint64_t z = static_cast<uint64_t>(nodz);
    shp.bestsola = ram_low_array<int32_t>(z);
    shp.bestsolb = ram_low_array<int32_t>(z);
    shp.xlis = ram_low_array<int32_t>(z);
    shp.wlis = ram_low_array<int32_t>(z);
    shp.queue = ram_low_array<int32_t>(z);
    shp.chlis = ram_low_array<int32_t>(z);
    shp.stamp = ram_low_array_zero<int32_t>(z);
    shp.cerolis = ram_low_array<int32_t>(z);
    shp.unolis = ram_low_array<int32_t>(z);
    shp.used = ram_low_array<uint8_t>(2 * z);
    shp.mva = ram_low_array<int32_t>(z);
    shp.mvb = ram_low_array<int32_t>(z);
    shp.ulist = ram_low_array<int32_t>(2 * z);
    shp.ubound = ram_low_array<int32_t>(2 * z);
    shp.uord = ram_low_array<int32_t>(2 * z);
    shp.lvl = ram_low_array_ff<int32_t>(z);
    shp.lnext = ram_low_array<int32_t>(z);
    shj = shp_journal{};
    shj.pairs = ram_low_array<shp_undo_pair>(z);
    shj.charcap = shp.t[0].nch + shp.t[1].nch;
    shj.chars = ram_low_array<shp_undo_char>(static_cast<uint64_t>(shj.charcap));
    // Room for the moves of small subtrees; larger ones are taken back by switching again (as
    // are all moves on trees whose node numbers do not fit the entries).
    uint64_t cap = 64 * z < 4096 ? 4096 : 64 * z;
    uint64_t room = ram_free_bytes() / 4 / sizeof(shp_undo_node);
    if (cap > room) cap = room;
    if (z >= (uint64_t{1} << 24)) cap = 0;
    shj.cap = static_cast<int64_t>(cap);
    shj.nodes = ram_low_array<shp_undo_node>(cap ? cap : 1);
}

// Starting points, cycles and rounds from the cost in k. Shape mode exchanges the roles of the
// trees after every round and stops at cost 0; matching mode relabels only the second tree.
void shp_run_cycles(shp_costs& k) {
    const bool m = shm.on;
    int small = inshpperc * nt / 100, large = outshpperc * nt / 100;
    if (!small) small = 1;
    if (!large) large = 2;
    bool finished = !m && k.cost == 0;
    for (int s = 0; s < outshpcycles && !finished; ++s)
        for (int c = 0; c < inshpcycles && !finished; ++c) {
            int64_t r = 1;
            int ref = k.cost;
            for (;;) {
                shp_round(k);
                if (r % 2 == 0 && k.cost == ref) break;
                if (!m) {
                    std::swap(shp.A, shp.B);
                    shp_depths(*shp.B);
                }
                if (r >= 2 * fixrounds) break;
                if (!m && k.cost == 0) {
                    finished = true;
                    break;
                }
                if (r % 2 == 0) ref = k.cost;
                ++r;
            }
            if (finished) break;
            if (s < outshpcycles - 1) {
                bool last = c == inshpcycles - 1;
                shp_draw_switches(*shp.B, last ? large : small, true);
                k.cost = shp_full_cost() + (m ? shm.addtosum : 0);
                if (!m && !last && k.cost == 0) finished = true;
            }
        }
}

// ---- matching mode ----

// Label to takes the terminal of from in tree w (parent, place in the sister list, depth); from
// leaves the tree.
void shp_hand_over_terminal(shp_tree& w, int from, int to) {
    int32_t* at = &w.lef[shp_anc(w.anc, from)];
    while (*at != from) at = &w.sis[*at];
    *at = to;
    w.sis[to] = w.sis[from];
    w.sis[from] = -1;
    ++w.moves;
    w.kid[w.kat[from]] = to;
    w.kat[to] = w.kat[from];
    w.anc[to] = w.anc[from];
    w.anc[from] = 0;
    w.dep[to] = w.dep[from];
}

// After label a and taxon b traded the terminal now held by leaf in the second tree: the first
// tree's groups are updated from that terminal, and the second tree's groups, whose cells of a
// and b are exchanged, from a in the first tree.
int shp_pair_update(int a, int b, int leaf) {
    shp_tree& A = shp.t[0];
    shp_tree& B = shp.t[1];
    int change = 0;
    for (int ch = 0; ch < A.nch; ++ch) change += fitch_update_from_leaf(leaf, B, A, ch);
    for (int ch = 0; ch < B.nch; ++ch) {
        uint8_t* d = B.dat[ch];
        uint8_t ca = d[a] & 0x3F, cb = d[b] & 0x3F;
        if (ca == cb) continue;
        d[a] = cb;
        d[b] = ca;
        change += fitch_update_from_leaf(a, A, B, ch);
    }
    return change;
}

// Label a (first tree only) goes on the terminal of b (second tree only); the change of cost.
int assign_pair(int b, int a) {
    const int bonus = 2 * shm.penalty + 4;
    shm.unassigned[a] = shm.unassigned[b] = 0;
    shm.antikey[a] = b;
    shm.antikey[b] = -1;
    matchkey[b] = a;
    shm.addtosum -= bonus;
    shp_hand_over_terminal(shp.t[1], b, a);
    return shp_pair_update(a, b, a) - bonus;
}

// The reverse of assign_pair.
int unassign_pair(int a, int b) {
    const int bonus = 2 * shm.penalty + 4;
    shm.unassigned[a] = shm.unassigned[b] = 1;
    shm.antikey[a] = -1;
    shm.antikey[b] = b;
    matchkey[b] = b;
    shm.addtosum += bonus;
    shp_hand_over_terminal(shp.t[1], a, b);
    return shp_pair_update(a, b, b) + bonus;
}

// Scratch of the assignment moves, allocated once per replicate.
struct shp_assign_lists {
    int32_t* ina = nullptr;  // labels of the first tree alone, not on the second, unassigned
    int32_t* inb = nullptr;  // taxa of the second tree alone, unassigned
    int32_t* mb = nullptr;   // taxa of the second tree alone, assigned
    int* orda = nullptr;
    int* ordb = nullptr;
};
shp_assign_lists shl;

bool shp_partners(int a, int b) { return shp_allowed(a, b) && shp_allowed(b, a); }

// One step of random assignments of free labels to free taxa and of unassignments; the summed
// change of the moves that stand.
int assignment_moves() {
    const int32_t* wa = shp.t[0].anc;
    const int32_t* wb = shp.t[1].anc;
    for (int t = 0; t < nt; ++t) matchkey[t] = t;
    for (int l = 0; l < nt; ++l)
        if (wb[l] && shm.antikey[l] >= 0) matchkey[shm.antikey[l]] = l;
    int na = 0, nb = 0, nm = 0;
    for (int t = 0; t < nt; ++t) {
        if (wa[t] && !wb[t] && shm.unassigned[t]) shl.ina[na++] = t;
        if (shm.taxstat[t] == 2) {
            if (shm.unassigned[t])
                shl.inb[nb++] = t;
            else
                shl.mb[nm++] = t;
        }
    }
    int keep = ranseed;
    ranseed = -1;
    random_order(na, shl.orda, 0, -1);
    random_order(nb, shl.ordb, 0, -1);
    ranseed = keep;
    int total = 0;
    for (int i = 0; i < na; ++i) {
        int a = shl.ina[shl.orda[i]];
        for (int j = 0; j < nb && shm.unassigned[a]; ++j) {
            int b = shl.inb[shl.ordb[j]];
            if (!shm.unassigned[b] || !shp_partners(a, b)) continue;
            int d = assign_pair(b, a);
            if (d < 0 || (d == 0 && std::rand() % 100 >= 66))
                total += d;
            else
                unassign_pair(a, b);
        }
    }
    for (int i = 0; i < nm; ++i) {
        int m = shl.mb[i], a = matchkey[m];
        int d = unassign_pair(a, m);
        if (d < 0 || (d == 0 && std::rand() % 100 > 65))
            total += d;
        else
            assign_pair(m, a);
    }
    return total;
}

// Working copies of both trees and per-taxon scratch of the replicates.
struct shp_replicate_scratch {
    int32_t* wa = nullptr;
    int32_t* wb = nullptr;
    int32_t* saved = nullptr;
    int* order = nullptr;
    int32_t* cand = nullptr;
    uint8_t* candused = nullptr;
    int32_t* corr = nullptr;
};

// One replicate from a random assignment; its best cost (its correspondence in finalantikey).
int taxmatch_replicate(const taxmatch_heuristic_io& io, bool first, shp_replicate_scratch& w) {
    const size_t bytes = sizeof(int32_t) * static_cast<size_t>(nodz);
    std::memcpy(w.wa, mem_tree[io.x], bytes);
    std::memcpy(w.wb, mem_tree[io.y], bytes);
    for (int t = 0; t < nt; ++t) {
        shm.antikey[t] = matchkey[t] = -1;
        shm.unassigned[t] = 0;
        w.candused[t] = 0;
    }
    std::memset(shm.eliots, 0, static_cast<size_t>(nodz));
    int keep = ranseed;
    if (!first) ranseed = -1;
    random_order(nt, w.order, 0, -1);
    int nc = 0;
    for (int i = 0; i < nt; ++i) {
        int t = w.order[i], st = io.taxstat[t];
        if (!st) continue;
        shm.unassigned[t] = 1;
        if (st == 3) {
            shm.eliots[t] = 1;
            shm.unassigned[t] = 0;
        } else if (st == 1) {
            w.cand[nc++] = t;
        }
    }
    random_order(nt, w.order, 0, -1);
    ranseed = keep;
    for (int i = 0; i < nt; ++i) {
        int b = w.order[i];
        if (io.taxstat[b] != 2) continue;
        for (int c = 0; c < nc; ++c) {
            int a = w.cand[c];
            if (w.candused[c] || !shp_partners(a, b)) continue;
            w.candused[c] = 1;
            shm.unassigned[a] = shm.unassigned[b] = 0;
            matchkey[b] = a;
            break;
        }
    }
    shm.addtosum = 0;
    for (int t = 0; t < nt; ++t)
        if (io.taxstat[t] && io.taxstat[t] != 3 && shm.unassigned[t])
            shm.addtosum += shm.penalty + 1;
    for (int t = 0; t < nt; ++t) {
        if (io.taxstat[t] != 2 || matchkey[t] < 0) continue;
        int a = matchkey[t];
        w.wb[a] = w.wb[t];
        w.wb[t] = 0;
        shm.antikey[a] = t;
    }
    for (int t = 0; t < nt; ++t) {
        if (io.taxstat[t] != 2 || matchkey[t] < 0) matchkey[t] = t;
        if (w.wb[t] && shm.antikey[t] < 0) shm.antikey[t] = t;
    }
    std::memcpy(shm.finalantikey, shm.antikey, sizeof(int32_t) * static_cast<size_t>(nt));
    shp_setup(w.wa, w.wb);
    const shp_tree& B = shp.t[1];
    for (int i = B.nlis - 1; i >= 0; --i) {
        int v = B.lis[i];
        for (int c = B.lef[v]; c >= 0; c = B.sis[c]) shm.eliots[v] |= shm.eliots[c];
    }
    shp_costs k;
    k.cost = shp_full_cost() + shm.addtosum;
    record_best_labelling(k.cost);
    k.best = k.cost;
    shp_run_cycles(k);
    return k.best;
}

// A correspondence is kept when it joins at least four taxa (shared ones count twice) and no
// stored set gives every taxon the same partner.
bool is_new_correspondence(const taxmatch_heuristic_io& io, const int32_t* corr) {
    int count = 0;
    for (int t = 0; t < nt; ++t) {
        if (io.taxstat[t] == 3) count += 2;
        if (io.taxstat[t] == 1 && corr[t] >= 0) ++count;
    }
    if (count < 4) return false;
    for (int i = 0; i < io.numstordeqs; ++i)
        if (!std::memcmp(io.stordeqs[i], corr, sizeof(int32_t) * static_cast<size_t>(nt)))
            return false;
    return true;
}

// The second tree with each matched taxon of its own replaced by its partner, appended to the
// tree buffer unless a tree saved by this command is the same.
void save_matched_tree_unique(const taxmatch_heuristic_io& io, const int32_t* corr, int32_t* tree) {
    std::memcpy(tree, mem_tree[io.y], sizeof(int32_t) * static_cast<size_t>(nodz));
    for (int a = 0; a < nt; ++a) {
        if (io.taxstat[a] != 1 || corr[a] < 0) continue;
        tree[a] = tree[corr[a]];
        tree[corr[a]] = 0;
    }
    canonical_renumber(tree);
    for (int s = io.num_unequalized_trees; s < trees_in_mem; ++s)
        if (mem_tree[s][nt] == tree[nt] &&
            !std::memcmp(mem_tree[s], tree, sizeof(int32_t) * static_cast<size_t>(tree[nt])))
            return;
    append_tree(tree);
}

void taxmatch_merge(taxmatch_heuristic_io& io, int score, int& best, const int32_t* corr,
                    int32_t* scratch_tree) {
    if (score > best) return;
    const int words = (nt + 1) / 32 + 1;
    if (score < best) {
        io.numstordeqs = 0;
        if (io.union_mode)
            for (int t = 0; t < nt; ++t)
                if (io.matchlist[t]) std::memset(io.matchlist[t], 0, sizeof(uint32_t) * words);
        trees_in_mem = io.num_unequalized_trees;
        best = score;
    }
    if (io.save && trees_in_mem < maxtrees) save_matched_tree_unique(io, corr, scratch_tree);
    if (!io.union_mode) {
        if (io.numstordeqs < TAXMATCH_MAX_SETS && is_new_correspondence(io, corr))
            std::memcpy(io.stordeqs[io.numstordeqs++], corr,
                        sizeof(int32_t) * static_cast<size_t>(nt));
        return;
    }
    for (int t = 0; t < nt; ++t) {
        if (io.taxstat[t] != 1 && io.taxstat[t] != 2) continue;
        int bit = corr[t] >= 0 ? corr[t] : nt;
        io.matchlist[t][bit / 32] |= 1u << (bit % 32);
    }
}

}  // namespace

// The shape-mode search on trees x and y (ancestor vectors); they end with the best labelling.
void shape_relabel_search(int32_t* x, int32_t* y) {
    for (int t = 0; t < nt; ++t)
        if (!x[t] || !y[t])
            error_exit(
                (std::string("To compare tree-shapes, trees must have the\nfull taxon sets. ") +
                 taxon_name_out(t) + " is absent from (one of) the tree(s).")
                    .c_str());
    shm = shp_match_state{};
    shp_setup(x, y);
    shp_costs k;
    k.cost = shp_full_cost();
    record_best_labelling(k.cost);
    k.best = k.cost;
    shp_run_cycles(k);
    shp_full_cost();
    clear_progress_line();
    char value[32];
    if (use_RF) {
        shp_format_ratio(value, sizeof value, shp.best_RF, shp.RF_denominator, false);
        print_formatted("Best final cost %i, RF-dist: %s\n", k.best, value);
    } else {
        shp_format_ratio(value, sizeof value, k.best, shp.globalmax, true);
        print_formatted("Best final cost %i, similarity: %s\n", k.best, value);
    }
    std::memcpy(x, shp.bestsola, sizeof(int32_t) * static_cast<size_t>(nodz));
    std::memcpy(y, shp.bestsolb, sizeof(int32_t) * static_cast<size_t>(nodz));
    renumber_tree_with_values(x, nullptr);
    renumber_tree_with_values(y, nullptr);
}

int taxmatch_core(taxmatch_heuristic_io& io, int reps) {
    int unshared = 0;
    for (int t = 0; t < nt; ++t) unshared += io.taxstat[t] == 1 || io.taxstat[t] == 2;
    if (unshared < 2)
        error_exit("This algorithm can be used to match labels for 2 or more unshared taxa\nNo "
                   "taxa to match in given trees");
    if (shp_anc(mem_tree[io.x], outgroup) != nt || shp_anc(mem_tree[io.y], outgroup) != nt)
        error_exit("To match labels, both trees must be rooted on the outgroup");
    int best = 2000000000;
    if (reps < 1) return best;
    // Back to shape mode however the replicates end (an error leaves through here too).
    struct shape_mode_again {
        ~shape_mode_again() {
            matchkey = nullptr;
            shm = shp_match_state{};
        }
    } leave_matching;
    char* outer = ram_low_mark();
    const uint64_t n = static_cast<uint64_t>(nt), z = static_cast<uint64_t>(nodz);
    matchkey = ram_low_array<int>(n);
    shm = shp_match_state{};
    shm.on = true;
    shm.antikey = ram_low_array<int32_t>(n);
    shm.finalantikey = ram_low_array<int32_t>(n);
    shm.unassigned = ram_low_array_zero<uint8_t>(n);
    shm.eliots = ram_low_array_zero<uint8_t>(z);
    shm.posseqs = io.posseqs;
    shm.taxstat = io.taxstat;
    shm.penalty = misspenalty;
    shl.ina = ram_low_array<int32_t>(n);
    shl.inb = ram_low_array<int32_t>(n);
    shl.mb = ram_low_array<int32_t>(n);
    shl.orda = ram_low_array<int>(n);
    shl.ordb = ram_low_array<int>(n);
    shp_replicate_scratch w;
    w.wa = ram_low_array<int32_t>(z);
    w.wb = ram_low_array<int32_t>(z);
    w.saved = ram_low_array<int32_t>(z);
    w.order = ram_low_array<int>(n);
    w.cand = ram_low_array<int32_t>(n);
    w.candused = ram_low_array<uint8_t>(n);
    w.corr = ram_low_array<int32_t>(n);
    for (int rep = 1; rep <= reps; ++rep) {
        report_progress(rep, reps, "Working");
        char* inner = ram_low_mark();
        int score = taxmatch_replicate(io, rep == 1, w);
        for (int t = 0; t < nt; ++t) w.corr[t] = io.taxstat[t] == 3 ? t : -1;
        for (int a = 0; a < nt; ++a) {
            int b = shm.finalantikey[a];
            if (io.taxstat[a] != 1 || b < 0 || b == a) continue;
            w.corr[a] = b;
            w.corr[b] = a;
        }
        ram_release_low(inner);
        taxmatch_merge(io, score, best, w.corr, w.saved);
    }
    clear_progress_line();
    ram_release_low(outer);
    return best;
}

// count random switches of two labels in tree (at least one).
void random_label_switches(int32_t* tree, int count) {
    if (count < 1) count = 1;
    char* mark = ram_low_mark();
    shp_tree w;
    shp_alloc_tree(w, tree);
    shp_draw_switches(w, count, false);
    renumber_tree_with_values(tree, nullptr);
    ram_release_low(mark);
}

bool read_shape_search_settings() {
    if (peek_nonblank() != 'x') return false;
    read_nonblank();
    int j = read_int_arg(), k = read_int_arg(), l = read_int_arg();
    if (j < 1 || k < 1 || l < 1)
        error_exit("Specify: number of starting points, cycles, and rounds (all more than 0)");
    outshpcycles = j;
    inshpcycles = k;
    fixrounds = l;
    return true;
}

void cmd_shpcomp() {
    seed_random();
    use_RF = 0;
    matchkey = nullptr;
    require_trees();
    bool in_place = false;
    for (;;) {
        int c = peek_nonblank();
        if (c == '+') {
            read_nonblank();
            use_RF = 1;
        } else if (c == '=') {
            read_nonblank();
            in_place = true;
        } else
            break;
    }
    int x = 0, y = 0;
    bool listed_trees = false;
    if (peek_nonblank() == '{') {
        // A tree group ("{name}" or "{number}"), read by the list reader.
        char* mark = ram_low_mark();
        uint8_t* marks = ram_low_array_zero<uint8_t>(static_cast<uint64_t>(trees_in_mem) + 1);
        parse_scope_list(marks, 0, trees_in_mem, "tree", treegroupname);
        int n = 0;
        for (int t = 0; t < trees_in_mem; ++t)
            if (marks[t] == SCOPE_LISTED) {
                if (n == 0) x = t;
                if (n == 1) y = t;
                if (++n > 2) error_exit("Group must contain only two trees");
            }
        ram_release_low(mark);
        if (n < 2) error_exit("Group contains less than two trees");
        listed_trees = true;
    } else {
        x = read_int_arg();
        check_tree_number(x);
    }
    int c = peek_nonblank();
    if (c == '!') {
        read_nonblank();
        bool outfirst = peek_nonblank() == '!';
        if (outfirst) read_nonblank();
        int32_t* tree = mem_tree[x];
        for (int t = 0; t < nt; ++t)
            if (!tree[t]) error_exit("Only complete trees can be randomized");
        char* mark = ram_low_mark();
        int* perm = ram_low_array<int>(static_cast<uint64_t>(nt));
        int32_t* old = ram_low_array<int32_t>(static_cast<uint64_t>(nt));
        random_order_masked(nt, perm, outfirst ? outgroup : -1, nullptr);
        std::memcpy(old, tree, sizeof(int32_t) * static_cast<size_t>(nt));
        for (int t = 0; t < nt; ++t) tree[t] = old[perm[t]];
        renumber_tree_with_values(tree, nullptr);
        ram_release_low(mark);
        return;
    }
    if (c == '*') {
        read_nonblank();
        int n = read_int_arg();
        random_label_switches(mem_tree[x], n);
        return;
    }
    if (!listed_trees) {
        y = read_int_arg();
        check_tree_number(y);
    }
    read_shape_search_settings();
    print_formatted("Relabeling trees %i and %i (%i starting points, %i cycles, %i rounds).", x, y,
                    outshpcycles, inshpcycles, static_cast<int>(fixrounds));
    print_newline();
    char* mark = ram_low_mark();
    int32_t* wx = mem_tree[x];
    int32_t* wy = mem_tree[y];
    if (!in_place) {
        wx = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
        wy = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
        std::memcpy(wx, mem_tree[x], sizeof(int32_t) * static_cast<size_t>(nodz));
        std::memcpy(wy, mem_tree[y], sizeof(int32_t) * static_cast<size_t>(nodz));
    }
    shape_relabel_search(wx, wy);
    ram_release_low(mark);
}

}  // namespace zem
