// Tree-shape comparison ("shpcomp"): the label-switching search that relabels the terminals of
// two trees, keeping their shapes, until each tree's groups (as binary characters) fit the other
// tree with as few extra Fitch steps as possible, and the random relabellings of one tree.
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
    int nlis = 0;
    int32_t* siz = nullptr;
    int32_t* dep = nullptr;
    int nch = 0;
    uint8_t** dat = nullptr;
    int32_t** ndd = nullptr;
    int32_t* gm = nullptr;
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
    int32_t* path = nullptr;
    int32_t* queue = nullptr;
    int32_t* cerolis = nullptr;
    int32_t* unolis = nullptr;
    uint8_t* used = nullptr;
};

shp_state shp;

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
    w.ndd = ram_rows_of<int32_t>(w.nch, nodz, true);
    w.gm = ram_low_array_zero<int32_t>(static_cast<uint64_t>(w.nch));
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

// Final set and marks of internal node v below its parent's final set pf (bits 0-1).
inline void shp_final(uint8_t* d, int v, int pf) {
    int down = d[v] & 3;
    uint8_t b = d[v] & 0x0F;
    if ((pf & ~down) == 0)
        b |= static_cast<uint8_t>(pf << 4);
    else
        b |= static_cast<uint8_t>((down | (pf & (d[v] >> 2) & 3)) << 4) |
             static_cast<uint8_t>(down << 6);
    d[v] = b;
}

inline void shp_mark_leaf(uint8_t* d, int t, int pf) {
    uint8_t b = d[t] & 0x3F;
    if (b == 0x11 && (pf & 2)) b |= 0x40;
    if (b == 0x22 && (pf & 1)) b |= 0x80;
    d[t] = b;
}

inline void shp_mark_children(uint8_t* d, const int32_t* lef, const int32_t* sis, int v) {
    int pf = d[v] >> 4 & 3;
    for (int c = lef[v]; c >= 0; c = sis[c])
        if (c < nt) shp_mark_leaf(d, c, pf);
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
            nd[v] = shp_down(d, o.lef, o.sis, v);
            steps += nd[v];
        }
        w.gm[ch] = steps - 1;
        if (steps >= 2) total += steps - 1;
        d[nt] = static_cast<uint8_t>((d[nt] & 0x0F) | (d[nt] & 3) << 4);
        for (int i = 0; i < o.nlis; ++i) {
            int v = o.lis[i];
            if (i) shp_final(d, v, d[shp_anc(o.anc, v)] >> 4 & 3);
            shp_mark_children(d, o.lef, o.sis, v);
        }
    }
    return total;
}

// Re-marks the nodes below v after v's final set changed: terminals at once, internal children
// other than skip queued, each spreading further only when its own final set changes.
void shp_spread(uint8_t* d, const shp_tree& o, int v, int skip) {
    int n = 0;
    for (int c = o.lef[v]; c >= 0; c = o.sis[c])
        if (c > nt && c != skip) shp.queue[n++] = c;
    while (n) {
        int u = shp.queue[--n];
        uint8_t before = d[u] & 0x30;
        shp_final(d, u, d[shp_anc(o.anc, u)] >> 4 & 3);
        shp_mark_children(d, o.lef, o.sis, u);
        if ((d[u] & 0x30) != before)
            for (int c = o.lef[u]; c >= 0; c = o.sis[c])
                if (c > nt) shp.queue[n++] = c;
    }
}

// The change in steps of one character on tree o after the cell of leaf changed.
int fitch_update_from_leaf(int leaf, const shp_tree& o, uint8_t* d, int32_t* nd, int32_t& gm) {
    int change = 0, np = 0;
    for (int v = shp_anc(o.anc, leaf);; v = shp_anc(o.anc, v)) {
        int olddown = d[v] & 3;
        int s = shp_down(d, o.lef, o.sis, v);
        change += s - nd[v];
        nd[v] = s;
        shp.path[np++] = v;
        if ((d[v] & 3) == olddown || v == nt) break;
    }
    gm += change;
    for (int i = np - 1; i >= 0; --i) {
        int v = shp.path[i];
        if (v == nt)
            d[v] = static_cast<uint8_t>((d[v] & 0x0F) | (d[v] & 3) << 4);
        else
            shp_final(d, v, d[shp_anc(o.anc, v)] >> 4 & 3);
        shp_mark_children(d, o.lef, o.sis, v);
        shp_spread(d, o, v, i ? shp.path[i - 1] : -1);
    }
    return change;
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
    std::swap(w.anc[a], w.anc[b]);
    std::swap(w.dep[a], w.dep[b]);
}

int switch_terminals(int a, int b) {
    shp_tree& A = *shp.A;
    shp_tree& B = *shp.B;
    if (shp_anc(B.anc, a) == shp_anc(B.anc, b) || a == outgroup || b == outgroup) return 0;
    switch_taxa_in_tree(B, a, b);
    int change = 0;
    for (int ch = 0; ch < A.nch; ++ch) {
        uint8_t* d = A.dat[ch];
        uint8_t ca = d[a] & 0x3F, cb = d[b] & 0x3F;
        if (ca == cb) continue;
        d[b] = ca;
        change += fitch_update_from_leaf(a, B, d, A.ndd[ch], A.gm[ch]);
        d[b] = cb;
        change += fitch_update_from_leaf(b, B, d, A.ndd[ch], A.gm[ch]);
    }
    for (int ch = 0; ch < B.nch; ++ch) {
        uint8_t* d = B.dat[ch];
        uint8_t ca = d[a] & 0x3F, cb = d[b] & 0x3F;
        if (ca == cb) continue;
        d[a] = cb;
        change += fitch_update_from_leaf(a, A, d, B.ndd[ch], B.gm[ch]);
        d[b] = ca;
        change += fitch_update_from_leaf(b, A, d, B.ndd[ch], B.gm[ch]);
    }
    return change;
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
    int n = nx < nw ? nx : nw, change = 0;
    for (int i = 0; i < n; ++i) change += switch_terminals(shp.xlis[i], shp.wlis[i]);
    return change;
}

int try_switch(int u, int v) {
    bool tu = u < nt, tv = v < nt;
    if (tu != tv) return 1;
    if (!tu) return switch_subtrees(u, v);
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
    std::snprintf(label, sizeof label, "Best: %s", value);
    report_progress(0, 0, label);
}

struct shp_costs {
    int cost = 0;
    int best = 0;
};

// A tried move: a change above 0 is undone, others are accepted (and recorded when best).
bool shp_try(shp_costs& k, int u, int v) {
    int d = try_switch(u, v);
    if (d > 0) {
        if (!((u < nt) != (v < nt))) try_switch(u, v);
        return false;
    }
    k.cost += d;
    if (k.cost < k.best) {
        record_best_labelling(k.cost);
        k.best = k.cost;
    }
    return true;
}

// Phases 1 and 2 on one list of marked nodes (mark 0x40 or 0x80).
void shp_pair_phase(shp_costs& k, uint8_t* d, int32_t* list, int n, uint8_t* used, uint8_t mark) {
    const shp_tree& B = *shp.B;
    for (int i = n - 1; i >= 1; --i)
        for (int j = i - 1; j >= 0 && !used[i]; --j) {
            if (used[j]) continue;
            for (int c = B.lef[shp_anc(B.anc, list[i])]; c >= 0; c = B.sis[c])
                if (!(d[c] & mark) && shp_try(k, list[j], c)) {
                    used[j] = 1;
                    break;
                }
            if (used[j]) continue;
            for (int c = B.lef[shp_anc(B.anc, list[j])]; c >= 0; c = B.sis[c])
                if (!(d[c] & mark) && shp_try(k, list[i], c)) {
                    used[i] = 1;
                    break;
                }
        }
}

void shp_round(shp_costs& k) {
    shp_tree& A = *shp.A;
    shp_tree& B = *shp.B;
    for (int ch = 0; ch < A.nch; ++ch) {
        if (A.gm[ch] <= 0) continue;
        uint8_t* d = A.dat[ch];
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
        if (nz >= 2) shp_pair_phase(k, d, shp.cerolis, nz, usedz, 0x40);
        if (no >= 2) shp_pair_phase(k, d, shp.unolis, no, usedo, 0x80);
        for (int i = 0; i < nz; ++i) {
            if (usedz[i]) continue;
            int u = shp.cerolis[i], p = u, T = shp_anc(B.anc, u);
            while (T != nt && !(d[T] & 0x80)) {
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
    if (k.cost < k.best) {
        record_best_labelling(k.cost);
        k.best = k.cost;
    }
}

// count label switches drawn at random in tree w (with the cells of w's own characters moving
// along when asked); taxa absent from the tree are left out, and the draws end after nt x nt
// tries where every pair is refused.
void shp_draw_switches(shp_tree& w, int count, bool with_cells) {
    long long tries = 0, limit = static_cast<long long>(nt) * nt;
    for (int done = 0; done < count && tries < limit; ++tries) {
        int i = std::rand() % nt;
        int j = std::rand() % nt;
        if (i == outgroup || j == outgroup || i == j || w.sis[i] == j || w.sis[j] == i) continue;
        if (!w.anc[i] || !w.anc[j]) continue;  // a taxon the tree lacks has no place to trade
        ++done;
        if (shp_anc(w.anc, i) == shp_anc(w.anc, j)) continue;
        switch_taxa_in_tree(w, i, j);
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
}

}  // namespace

// The shape-mode search on trees x and y (ancestor vectors); they end with the best labelling.
void shape_relabel_search(int32_t* x, int32_t* y) {
    for (int t = 0; t < nt; ++t)
        if (!x[t] || !y[t])
            error_exit((std::string("To compare tree-shapes, trees must have the\nfull taxon sets. ") +
                        taxon_name_out(t) + " is absent from (one of) the tree(s).")
                           .c_str());
    shp = shp_state{};
    shp.nita = x;
    shp.nitb = y;
    shp_alloc_tree(shp.t[0], x);
    shp_alloc_tree(shp.t[1], y);
    build_tree_mrp(shp.t[0]);
    build_tree_mrp(shp.t[1]);
    shp.A = &shp.t[0];
    shp.B = &shp.t[1];
    shp.RF_denominator = 2 * nt - 6;
    shp.bestsola = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    shp.bestsolb = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    shp.xlis = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    shp.wlis = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    shp.path = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    shp.queue = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    shp.cerolis = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    shp.unolis = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    shp.used = ram_low_array<uint8_t>(static_cast<uint64_t>(2 * nodz));

    int small = inshpperc * nt / 100, large = outshpperc * nt / 100;
    if (!small) small = 1;
    if (!large) large = 2;
    shp_costs k;
    k.cost = shp_full_cost();
    record_best_labelling(k.cost);
    k.best = k.cost;
    bool finished = k.cost == 0;
    for (int s = 0; s < outshpcycles && !finished; ++s)
        for (int c = 0; c < inshpcycles && !finished; ++c) {
            int64_t r = 1;
            int ref = k.cost;
            for (;;) {
                shp_round(k);
                if (r % 2 == 0 && k.cost == ref) break;
                std::swap(shp.A, shp.B);
                shp_depths(*shp.B);
                if (r >= 2 * fixrounds) break;
                if (k.cost == 0) {
                    finished = true;
                    break;
                }
                if (r % 2 == 0) ref = k.cost;
                ++r;
            }
            if (finished) break;
            if (s < outshpcycles - 1 && c < inshpcycles - 1) {
                shp_draw_switches(*shp.B, small, true);
                k.cost = shp_full_cost();
                if (k.cost == 0) finished = true;
            } else if (s < outshpcycles - 1) {
                shp_draw_switches(*shp.B, large, true);
                k.cost = shp_full_cost();
            }
        }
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
    if (peek_nonblank() == 'x') {
        read_nonblank();
        int j = read_int_arg(), kk = read_int_arg(), l = read_int_arg();
        if (j < 1 || kk < 1 || l < 1)
            error_exit("Specify: number of starting points, cycles, and rounds (all more than 0)");
        outshpcycles = j;
        inshpcycles = kk;
        fixrounds = l;
    }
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
