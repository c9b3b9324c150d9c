// The division of the working tree into chunks that do not overlap (each a connected piece
// hanging from one internal node, ending at terminals, at other chunks' roots or at cut-off
// subtrees), with the parameters of its users: the count of exclusive sectors, exclusive
// sectors searched one after the other, and the fixed pinion.
#pragma once
#include <cstdint>

namespace zem {

// Even sizes for exclusive sectors of parallel jobs (the job options set it; the "sectsch"
// setting is serial_xss_use_even_sizes).
extern int xss_use_even_sizes;

constexpr int MAX_CHUNKS = 64;

// The users of the division: their size bounds and the decay of the lower bound.
enum class chunk_variant { exclusive, serial_xss, fixed_pinion };

struct chunk_division {
    int count = 0;                       // chunks made (the root chunk included)
    int32_t root[MAX_CHUNKS + 1] = {};   // root node of each chunk
    int32_t size[MAX_CHUNKS + 1] = {};   // its leaves plus one (the outer HTU)
};

// The size bounds for target size t (max cut to ntax / 2): even sizes 110 and 90 per cent of
// t; randomized ones from two draws of the running generator.
void chunk_size_bounds(chunk_variant v, int t, bool even, int* max, int* min);
// ladd (terminals below every node) from the working tree anx; lef/rig rebuilt.
void chunk_terminal_counts();
// Divides the working tree (ladd and lef/rig built) into k chunks of target size t within
// the bounds, setting one bit per chunk in the masks (64-bit words for exclusive sectors,
// 32-bit for the fixed pinion). Roots are sought among the internal nodes in number order,
// or, with order (n entries, each an internal node minus ntax), from its last entry to its
// first. With add_root a chunk for the top of the tree follows the k others unless it holds
// 5 or fewer. Draws one rand per node whose children a reduction pass queues.
void divide_chunks(uint64_t* masks, chunk_division& out, int k, int t, int max, int min,
                   int decay, bool add_root, const int32_t* order, int order_len);
void divide_chunks(uint32_t* masks, chunk_division& out, int k, int t, int max, int min,
                   int decay, bool add_root, const int32_t* order, int order_len);
// The decay of the lower bound of each variant (per cent).
int chunk_min_decay(chunk_variant v);
// Lists chunk c (bit c of masks) as a sector into waglist from root, deslist marking inner
// nodes 0 and border nodes 2 (the root too, at the end); border nodes met on the walk, the
// root's final mark aside, go to borders when given. Returns the list length.
int list_chunk_as_sector(const uint64_t* masks, int c, int root, int* borders);
int list_chunk_as_sector(const uint32_t* masks, int c, int root, int* borders);
// The refusals of an exclusive-sector division into nchunks (64 with the root chunk becomes
// 63) and its target size, the active taxa / nchunks; expected_ntax set.
int exclusive_chunk_target(int& nchunks);
// How many sectors an exclusive-sector division of stored tree into nchunks makes (chunks
// below half the taxa); keep_mode 0 takes the even-size setting of "sectsch". The tree is
// loaded into the working tree and the search closed again.
int divide_tree_in_chunks(int tree, int nchunks, int keep_mode);

}  // namespace zem
