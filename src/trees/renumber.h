// Renumbering of the internal nodes of an ancestor vector, in the two orders trees use:
// canonical (climbing from taxon 0 up) and the drawing order of renumber_tree (from the last
// taxon down, optionally dropping nodes). No output; scratch from the arena's low end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zem {

// Canonical numbering: internal nodes take nt+1, nt+2, ... in the order first reached
// climbing from each present taxon, taxa taken from 0 up; entry nt becomes the node count.
void canonical_renumber(int32_t* tree);
// The same, moving values[i] (one 32-bit entry per node; null for none) with its node.
void renumber_tree_with_values(int32_t* tree, int32_t* values);
// The same with items of any size (null for none); the typed forms below wrap it.
void renumber_tree_with_items(int32_t* tree, void* items, size_t item_size);
// The same with one 64-bit entry per node (label pointers, counts, doubles).
template <class T> void renumber_tree_with_labels(int32_t* tree, T* labels) {
    static_assert(sizeof(T) == 8 && std::is_trivially_copyable_v<T>, "64-bit labels");
    renumber_tree_with_items(tree, labels, sizeof(T));
}

// The drawing order: taxa taken from nt-1 down to 0; internal nodes whose removed flag is
// nonzero are dropped (their children hang from the nearest kept ancestor). The root's flag
// is set to 0 first. removed may be null.
void renumber_tree(int32_t* tree, int32_t* removed);

// counts[v]: 1 for every terminal (absent ones too), the number of present terminals below
// every internal node.
void count_terminals_per_node(const int32_t* tree, int32_t* counts);

}  // namespace zem
