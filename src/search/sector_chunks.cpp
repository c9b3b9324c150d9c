// The division of a tree into chunks: roots chosen by their free terminals closest to the
// target, chunks filled down to terminals and other chunks, then reduced by cutting subtrees
// off until they fit the size bounds; the listing of a chunk as a sector; and the count of
// exclusive sectors that a division makes. No allocation; the queues are the node lists.
#include "search/sector_chunks.h"

#include "data/data.h"
#include "display/display.h"
#include "engine/packed.h"
#include "interp/errors.h"
#include "interp/output.h"
#include "interp/startup.h"
#include "search/schsup/search_frame.h"
#include "search/sector_maps.h"
#include "search/sector_search.h"
#include "trees/treebuf.h"
#include <algorithm>
#include <cstdlib>

namespace zem {

int xss_use_even_sizes = 0;

namespace {

struct chunk_variant_row {
    int a1, m1, a2, m2, decay;
};
// ORDER chunk_variant
const chunk_variant_row chunk_variant_rows[] = {
    {100, 31, 75, 25, 90},   // exclusive sectors (count and slaves)
    {100, 63, 75, 25, 90},   // exclusive sectors one after the other
    {105, 35, 65, 30, 75},   // fixed pinion
};

const chunk_variant_row& chunk_row(chunk_variant v) {
    return chunk_variant_rows[static_cast<int>(v)];
}

template <class Word> Word chunk_bit(int c) { return static_cast<Word>(Word(1) << c); }

// Fills chunk c from root breadth first: every node reached gets the bit; terminals and nodes
// of other chunks are its leaves. Returns leaves + 1.
template <class Word> int chunk_fill(Word* masks, int c, int root) {
    const Word b = chunk_bit<Word>(c);
    int size = 1, len = 0;
    nodfork[len++] = root;
    for (int i = 0; i < len; ++i) {
        const int x = nodfork[i];
        const bool other = (masks[x] & ~b) != 0;
        masks[x] |= b;
        if (x < ntax || other) {
            ++size;
        } else {
            nodfork[len++] = lef[x];
            nodfork[len++] = rig[x];
        }
    }
    return size;
}

// Cuts the subtree of x off chunk c: the bit leaves every node below x reached through nodes
// carrying it; x keeps it as a leaf.
template <class Word> void chunk_cut(Word* masks, int c, int x) {
    const Word b = chunk_bit<Word>(c);
    int len = 0;
    rootlist[len++] = x;
    for (int i = 0; i < len; ++i) {
        const int v = rootlist[i];
        if (!(masks[v] & b)) continue;
        masks[v] &= ~b;
        if (v >= ntax) {
            rootlist[len++] = lef[v];
            rootlist[len++] = rig[v];
        }
    }
    masks[x] |= b;
}

// Reduction passes until the chunk is below max; the lowered min stays for later chunks.
template <class Word> int chunk_reduce(Word* masks, int c, int root, int size, int max, int& min,
                                       int decay) {
    while (size >= max) {
        const int before = size, min_before = min;
        int len = 0;
        nodfork[len++] = root;
        for (int i = 0; i < len && size >= max; ++i) {
            const int x = nodfork[i];
            if (x < ntax) continue;
            if (size + 1 - htulist[x] < min) {
                if (std::rand() % 2) {
                    nodfork[len++] = lef[x];
                    nodfork[len++] = rig[x];
                } else {
                    nodfork[len++] = rig[x];
                    nodfork[len++] = lef[x];
                }
            } else {
                chunk_cut(masks, c, x);
                size = size + 1 - htulist[x];
            }
        }
        if (size >= min) min = min * decay / 100;
        // A pass that cut nothing and left min as it was (min at 0, or a chunk already below
        // min, which happens when min is above max) would only be repeated by the next one.
        if (size >= before && min == min_before) break;
    }
    return size;
}

// The chunk's free terminals leave the counts of its ancestors below the tree's root.
void chunk_finish(int root) {
    if (root == ntax) return;
    for (int a = anx[root]; a != ntax && a >= ntax; a = anx[a]) htulist[a] -= htulist[root];
}

template <class Word>
void divide_chunks_impl(Word* masks, chunk_division& out, int k, int t, int max, int min,
                        int decay, bool add_root, const int32_t* order, int order_len) {
    for (int v = 0; v < hinod; ++v) {
        masks[v] = 0;
        if (nodmsg && nodmsg[v]) nodmsg[v][0] = 0;
        htulist[v] = ladd[v];
    }
    out.count = 0;
    for (int c = 0; c < k; ++c) {
        int root = 0, best = 100000000;
        const int span = order ? order_len : hinod - ntax;
        for (int j = 0; j < span; ++j) {
            const int v = order ? order[order_len - 1 - j] + ntax : ntax + j;
            if (v >= hinod || masks[v]) continue;
            const int d = std::abs(htulist[v] - t);
            if (d < best) {
                best = d;
                root = v;
            }
        }
        int size = chunk_fill(masks, c, root);
        size = chunk_reduce(masks, c, root, size, max, min, decay);
        chunk_finish(root);
        out.root[out.count] = root;
        out.size[out.count] = size;
        ++out.count;
    }
    if (!add_root) return;
    const int c = k;
    const int root = lef[ntax] == 0 ? rig[ntax] : lef[ntax];
    int size = chunk_fill(masks, c, root);
    size = chunk_reduce(masks, c, root, size, max, min, decay);
    chunk_finish(root);
    if (size <= 5) {
        const Word b = chunk_bit<Word>(c);
        for (int v = 0; v < hinod; ++v) masks[v] &= ~b;
        return;
    }
    out.root[out.count] = root;
    out.size[out.count] = size;
    ++out.count;
}

}  // namespace

int chunk_min_decay(chunk_variant v) { return chunk_row(v).decay; }

void chunk_size_bounds(chunk_variant v, int t, bool even, int* max_out, int* min_out) {
    const chunk_variant_row& row = chunk_row(v);
    const int half = ntax / 2;
    int max, min;
    if (even && v != chunk_variant::fixed_pinion) {
        max = t * 110 / 100;
        min = t * 90 / 100;
    } else {
        const int r1 = std::rand(), r2 = std::rand();
        max = (row.a1 + r1 % row.m1) * t / 100;
        if (max <= 20) {
            min = max * 8 / 10;
        } else {
            min = (row.a2 + r2 % row.m2) * t / 100;
            while (max - min < 10) {
                const int was_max = max, was_min = min;
                if (max < half) ++max;
                if (min > 10) --min;
                if (max == was_max && min == was_min) break;
            }
        }
    }
    *max_out = std::min(max, half);
    *min_out = min;
}

void chunk_terminal_counts() {
    const int nodes = anx[ntax];
    for (int v = ntax; v < nodes; ++v) ladd[v] = 0;
    for (int i = ntax - 1; i >= 0; --i) {
        ladd[i] = 1;
        if (anx[i] == 0 && i != 0) continue;
        for (int a = anx[i]; a >= ntax && a < nodes; a = anx[a]) {
            ++ladd[a];
            if (a == ntax) break;
        }
    }
    anc_to_lrs(anx);
}

void divide_chunks(uint64_t* masks, chunk_division& out, int k, int t, int max, int min,
                   int decay, bool add_root, const int32_t* order, int order_len) {
    divide_chunks_impl(masks, out, k, t, max, min, decay, add_root, order, order_len);
}

void divide_chunks(uint32_t* masks, chunk_division& out, int k, int t, int max, int min,
                   int decay, bool add_root, const int32_t* order, int order_len) {
    divide_chunks_impl(masks, out, k, t, max, min, decay, add_root, order, order_len);
}

namespace {

template <class Word> int list_chunk_impl(const Word* masks, int c, int root, int* borders) {
    const Word b = chunk_bit<Word>(c);
    anc_to_lrs(anx);
    int len = 0, marked = 0;
    waglist[len++] = root;
    for (int i = 0; i < len; ++i) {
        const int y = waglist[i];
        deslist[y] = 0;
        if (y >= ntax && (masks[lef[y]] & b)) {
            waglist[len++] = lef[y];
            waglist[len++] = rig[y];
        } else {
            deslist[y] = 2;
            ++marked;
        }
    }
    deslist[root] = 2;
    if (borders) *borders = marked;
    return len;
}

}  // namespace

int list_chunk_as_sector(const uint64_t* masks, int c, int root, int* borders) {
    return list_chunk_impl(masks, c, root, borders);
}

int list_chunk_as_sector(const uint32_t* masks, int c, int root, int* borders) {
    return list_chunk_impl(masks, c, root, borders);
}

int exclusive_chunk_target(int& nchunks) {
    if (nchunks <= 1) error_exit("Tree must be divided in at least 2 chunks");
    if (nchunks > MAX_CHUNKS) {
        error_exit("Can't divide in more than", int_to_str(MAX_CHUNKS), "parts");
    }
    if (nchunks == MAX_CHUNKS && xss_addroot) nchunks = MAX_CHUNKS - 1;
    expected_ntax = nodz;
    int active = 0;
    for (int i = 0; i < nt; ++i)
        if (taxact[i]) ++active;
    const int t = active / nchunks;
    if (t < 10) error_exit("Can't divide tree in chunks of less than 10 nodes");
    return t;
}

int divide_tree_in_chunks(int tree, int nchunks, int keep_mode) {
    const int t = exclusive_chunk_target(nchunks);
    if (keep_mode == 0) xss_use_even_sizes = serial_xss_use_even_sizes;
    if (!xss_use_even_sizes) seed_random();
    const int was_breakable = breakable;
    breakable = 0;
    prepare_search_command(cmd_sectsch, ';');
    breakable = was_breakable;
    int max, min;
    chunk_size_bounds(chunk_variant::exclusive, t, xss_use_even_sizes != 0, &max, &min);
    schgettree(mem_tree[tree]);
    chunk_terminal_counts();
    chunk_division d;
    divide_chunks(nodzx64bits, d, nchunks, t, max, min,
                  chunk_min_decay(chunk_variant::exclusive), xss_addroot != 0, nullptr, 0);
    int count = 0;
    for (int c = 0; c < d.count; ++c) {
        if (d.size[c] >= ntax / 2) continue;
        list_chunk_as_sector(nodzx64bits, c, d.root[c], nullptr);
        ++count;
    }
    end_search();
    return count;
}

}  // namespace zem
