// The node-cluster records the engine's passes read and update: the record, the clusters of the
// current division, the ordered intersection filter's buckets, and the row through which the
// search side, which divides the tree and allocates the records, is called. Declarations only.
#pragma once
#include <cstdint>

namespace zem {

// One cluster of neighbouring nodes of the working tree. Set words are char_cells u32 words
// in the layout of a packed node row. The packer allocates every array (search buffers);
// the swappers and the engine's re-optimization read and update them.
struct node_cluster_rec {
    uint32_t* uni;          // OR of the members' branch sets; only widens during a clip
    uint32_t* uni_saved;    // uni for the whole tree
    uint32_t* inter;        // AND of the members' branch sets (intersection filter only)
    uint32_t* inter_saved;  // inter for the whole tree
    // One byte per set word: 1 while the word of inter (uni) is known to be exact; the
    // derived pointers start at word nc8 (16-bit block, indexed by half the 16-bit cell
    // number) and at word type32shift (32-bit block).
    uint8_t* inter_tight;
    uint8_t* inter_tight16;
    uint8_t* inter_tight32;
    uint8_t* uni_tight;
    uint8_t* uni_tight16;
    uint8_t* uni_tight32;
    int32_t inter_from, inter_to;  // changed range of inter; 2000000000 and 0: none
    uint32_t* miss_mask;           // onlymissmat_size words: words missing in every member
    int32_t** san_low;             // per Sankoff character, lowest branch cost per state
    int32_t** san_low_saved;
    int32_t n_dest;           // members that are destination branches of the current clip
                              // (read through destination_members: the free lists leave
                              // them pending)
    int64_t lists_made;       // the member lists that set n_dest and n_reroot; under any
                              // other lists than the current ones both read as 0
    int32_t dest_top;         // the first node the members were last listed from
    int32_t n_reroot;         // members that are rerooting points of the current clip
    int32_t* members;         // clustersize + 17 entries; destination members first
    int32_t* reroot_members;  // inside members, just after the destination members
    uint32_t* cont_hull;      // per continuous character: low 16 bits least lower bound, high 16
                              // bits greatest upper bound
    uint32_t* cont_hull_saved;
    int32_t changed;           // some set changed since the last restore
    int32_t uni_from, uni_to;  // changed range of uni; 2000000000 and 0: none
};

constexpr int32_t CLUSTER_NO_RANGE = 2000000000;
constexpr int32_t SANKOFF_EMPTY_COST = 32700;
constexpr uint32_t CONT_HULL_EMPTY = 0x0000ffffu;  // low half 65535, high half 0

extern node_cluster_rec* clusmat;  // maxclustnum records (maxclustnum: engine/packed.h)
extern int32_t numclusters;        // clusters of the current division
// The ordered filter's buckets: one per count of undecided fields (0 to 16), each with a list
// of word numbers and one of field masks (nc8 entries each) and a write position in each.
struct and_ord_bucket {
    uint32_t* words;
    uint32_t* masks;
    int32_t num_words;
    int32_t num_masks;
};
extern and_ord_bucket* and_ord_list;  // 17 buckets

// The intersection filter is in force (set by the evaluator selection).
extern int ands_in_use;

// The search side's cluster routines as the engine calls them: allocating the records and the
// filter's buckets with the search buffers, and dividing the working tree before a pass
// (flag as build_node_clusters, search/node_clusters.h). The row is defined and filled by
// search/node_clusters.cpp.
struct node_cluster_row {
    void (*alloc_records)();
    void (*alloc_and_ord_list)();
    void (*build)(int flag);
};
extern const node_cluster_row node_cluster_calls;

}  // namespace zem
