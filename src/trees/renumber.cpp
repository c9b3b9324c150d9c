// Renumbering the internal nodes of ancestor vectors: the canonical order that stored trees
// keep and the drawing order with dropped nodes. No output and no heap allocation: two work
// tables (and a copy of any items moved) from the arena's low end, given back on return.
#include "trees/renumber.h"
#include "data/data.h"
#include "interp/arena.h"
#include "trees/tree_utils.h"
#include <cstring>

namespace zem {

namespace {

// New numbers by node: the taxa and the root keep theirs, internal nodes start unnumbered.
int32_t* fresh_map() {
    int32_t* map = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    for (int i = 0; i <= nt && i < nodz; ++i) map[i] = i;
    for (int i = nt + 1; i < nodz; ++i) map[i] = -1;
    return map;
}

template <class T> void move_items(T* items, const int32_t* map, int n) {
    T* old = ram_low_array<T>(static_cast<uint64_t>(n));
    std::memcpy(old, items, sizeof(T) * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        if (map[i] >= 0) items[map[i]] = old[i];
}

}  // namespace

void renumber_tree_with_items(int32_t* tree, void* items, size_t item_size) {
    char* mark = ram_low_mark();
    int n = tree[nt];
    int32_t* map = fresh_map();
    int32_t* out = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    int next = nt;
    for (int t = 0; t < nt; ++t)
        for (int a = tree[t]; a != 0 && map[a] < 0; a = tree[a]) map[a] = ++next;
    // Internal nodes no taxon climbs through are not part of the tree any longer.
    for (int i = 0; i < n; ++i)
        if (i != nt && map[i] >= 0) out[map[i]] = map[tree[i]];
    out[nt] = next + 1;
    std::memcpy(tree, out, sizeof(int32_t) * static_cast<size_t>(next + 1));
    if (items) {
        if (item_size == 4) {
            move_items(static_cast<int32_t*>(items), map, n);
        } else if (item_size == 8) {
            move_items(static_cast<int64_t*>(items), map, n);
        } else {
            char* bytes = static_cast<char*>(items);
            char* old = static_cast<char*>(ram_alloc_low(item_size * static_cast<size_t>(n)));
            std::memcpy(old, bytes, item_size * static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                if (map[i] >= 0)
                    std::memcpy(bytes + item_size * static_cast<size_t>(map[i]),
                                old + item_size * static_cast<size_t>(i), item_size);
        }
    }
    ram_release_low(mark);
}

void canonical_renumber(int32_t* tree) { renumber_tree_with_items(tree, nullptr, 0); }

void renumber_tree_with_values(int32_t* tree, int32_t* values) {
    renumber_tree_with_items(tree, values, sizeof(int32_t));
}

// A dropped node passed on a climb is given the new number of the kept node above it once
// that is known, so that later climbs stop there and every node is passed at most twice.
void renumber_tree(int32_t* tree, int32_t* removed) {
    if (removed) removed[nt] = 0;
    char* mark = ram_low_mark();
    int32_t* map = fresh_map();
    int32_t* out = ram_low_array<int32_t>(static_cast<uint64_t>(nodz));
    int next = nt;
    for (int t = nt - 1; t >= 0; --t) {
        int a = tree[t];
        out[t] = 0;
        if (a == 0) continue;
        int cur = t, dropped = -1;
        for (;;) {
            if (map[a] < 0 && removed && removed[a]) {
                if (dropped < 0) dropped = a;
                a = tree[a];
                continue;
            }
            bool numbered = map[a] >= 0;
            if (!numbered) map[a] = ++next;
            out[cur] = map[a];
            for (int d = dropped; d >= 0 && d != a; d = tree[d]) map[d] = map[a];
            dropped = -1;
            if (numbered) break;
            cur = map[a];
            a = tree[a];
        }
    }
    out[nt] = next + 1;
    std::memcpy(tree, out, sizeof(int32_t) * static_cast<size_t>(next + 1));
    ram_release_low(mark);
}

void count_terminals_per_node(const int32_t* tree, int32_t* counts) {
    terminals_below(tree, counts);
}

}  // namespace zem
