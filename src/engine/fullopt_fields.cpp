// The down-pass and final pass of the field block, and its length: 16 two-bit or 8 four-bit
// fields per 32-bit word, every field a two-state character, an additive or state-tree column, or
// a non-additive character of three or four states. No output, no allocation.
#include "data/data.h"
#include "engine/fullopt.h"
#include "engine/weight_fields_state.h"
#include "trees/treebuf.h"
#include <bit>

namespace zem {

namespace {

// Word tricks of one field width: the marker bit of every empty field (the low bit of a 2-bit
// field, the high bit of a 4-bit field), the same for non-empty fields, and a whole-field mask
// rebuilt from the markers.
template <bool Four> struct fields;

template <> struct fields<false> {
    static uint32_t empty(uint32_t x) { return ~((x >> 1) | x) & 0x55555555u; }
    static uint32_t filled(uint32_t x) { return ((x >> 1) | x) & 0x55555555u; }
    static uint32_t whole(uint32_t e) { return e | (e << 1); }
    static int first_field(int w) { return 16 * w; }
    static constexpr int shift = 1;
};

template <> struct fields<true> {
    static uint32_t empty(uint32_t x) {
        return ~(((x & 0x77777777u) + 0x77777777u) | x) & 0x88888888u;
    }
    static uint32_t filled(uint32_t x) {
        return (((x & 0x77777777u) + 0x77777777u) | x) & 0x88888888u;
    }
    static uint32_t whole(uint32_t e) { return e | (e - (e >> 3)); }
    static int first_field(int w) { return 16 * bin_words2 + 8 * (w - bin_words2); }
    static constexpr int shift = 2;
};

// One step for every field marked in e.
template <bool Four> inline void count_steps(uint32_t e, int w) {
    int base = fields<Four>::first_field(w);
    for (; e; e &= e - 1) ++bin_field_steps[base + (std::countr_zero(e) >> fields<Four>::shift)];
}

// The words [from, to) of one node: its preliminary sets, union row and steps.
template <bool Four> void node_words(int node, int k, int from, int to) {
    using F = fields<Four>;
    uint32_t* out = bin_rows[node];
    uint32_t* un = bin_node_rows[node];
    int a = lef[node];
    if (k <= 1) {
        for (int w = from; w < to; ++w) out[w] = un[w] = bin_rows[a][w];
        return;
    }
    int b = sis[a];
    if (k == 2) {
        const uint32_t *ra = bin_rows[a], *rb = bin_rows[b];
        for (int w = from; w < to; ++w) {
            uint32_t x = ra[w] & rb[w], any = ra[w] | rb[w];
            uint32_t e = F::empty(x);
            if (!e) {
                out[w] = x;
                un[w] = any;
                continue;
            }
            count_steps<Four>(e, w);
            uint32_t whole = F::whole(e);
            out[w] = (x & ~whole) | (any & whole);
            un[w] = Four ? any | whole : any;
        }
        return;
    }
    if (k == 3) {
        const uint32_t *ra = bin_rows[a], *rb = bin_rows[b], *rc = bin_rows[sis[b]];
        for (int w = from; w < to; ++w) {
            uint32_t x = ra[w] & rb[w] & rc[w];
            uint32_t m = (ra[w] & (rb[w] | rc[w])) | (rb[w] & rc[w]);
            uint32_t e = F::empty(x);
            if (!e) {
                out[w] = x;
                un[w] = m;
                continue;
            }
            count_steps<Four>(e, w);
            uint32_t any = ra[w] | rb[w] | rc[w];
            uint32_t ex = F::whole(e);
            uint32_t em = Four ? F::empty(m) & e : 0;
            uint32_t wm = F::whole(em);
            if (em) count_steps<Four>(em, w);
            out[w] = (x & ~ex) | (m & ex & ~wm) | (any & wm);
            un[w] = (m & ~ex) | (any & ex) | wm;
        }
        return;
    }
    // Four or more children: level i counts the states absent from at least i children, one
    // pass over the children per word; E(i), the states absent from exactly i children, is
    // level i less level i + 1.
    uint32_t* lev = fullopt_levels;
    for (int w = from; w < to; ++w) {
        lev[0] = 0xFFFFFFFFu;
        for (int i = 1; i <= k; ++i) lev[i] = 0;
        int top = 0;
        for (int ch = a; ch >= 0; ch = sis[ch]) {
            uint32_t s = ~bin_rows[ch][w];
            for (int i = top; i >= 0; --i) lev[i + 1] |= lev[i] & s;
            ++top;
        }
        auto exactly = [&](int i) { return i < k ? lev[i] & ~lev[i + 1] : lev[k]; };
        uint32_t prelim = exactly(0), un_w = exactly(1);
        uint32_t e = F::empty(prelim);
        for (int j = 1; e && j < k; ++j) {
            count_steps<Four>(e, w);
            uint32_t whole = F::whole(e);
            prelim |= exactly(j) & whole;
            un_w |= exactly(j + 1) & whole;
            e = F::empty(prelim);
        }
        out[w] = prelim;
        un[w] = un_w;
    }
}

}  // namespace

void fields_downpass(int32_t* tree) {
    int words = bin_words2 + bin_words4;
    for (int f = 0; f < bin_nfields; ++f) bin_field_steps[f] = 0;
    if (!words || !bin_rows) return;
    int nodes = tree[nt] - nt;
    for (int i = nodes - 1; i >= 0; --i) {
        int node = nodlist[i];
        int k = nodfork[node];
        node_words<false>(node, k, 0, bin_words2);
        node_words<true>(node, k, bin_words2, words);
    }
}

// Parents first: where the parent's final set lies within the node's preliminary set it is
// the node's final set; elsewhere the preliminary set gains the union row's states that the
// parent's final set holds.
void fields_finalpass(int32_t* tree) {
    int words = bin_words2 + bin_words4;
    int nodes = tree[nt] - nt;
    if (!words || !bin_rows || nodes < 2) return;
    for (int i = 1; i < nodes; ++i) {
        int node = nodlist[i];
        const uint32_t* anc = bin_rows[tree[node]];
        uint32_t* p = bin_rows[node];
        const uint32_t* u = bin_node_rows[node];
        for (int w = 0; w < words; ++w) {
            uint32_t d = anc[w] & ~p[w];
            if (!d) {
                p[w] = anc[w];
                continue;
            }
            uint32_t whole = w < bin_words2 ? fields<false>::whole(fields<false>::filled(d))
                                            : fields<true>::whole(fields<true>::filled(d));
            p[w] = (anc[w] & ~whole) | ((p[w] | (u[w] & anc[w])) & whole);
        }
    }
}

double binary_fields_length() {
    if (!bin_rows) return 0.0;
    const uint32_t* root_row = bin_rows[nt];
    for (int f = 0; f < 16 * bin_words2; ++f)
        if (!((root_row[f / 16] >> (2 * (f % 16))) & 1u)) ++bin_field_steps[f];
    double sum = 0.0;
    for (int f = 0; f < bin_nfields; ++f) sum += bin_field_steps[f] ? bin_field_steps[f] : 1;
    return sum;
}

}  // namespace zem
