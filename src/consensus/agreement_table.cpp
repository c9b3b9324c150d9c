// The agreement-subtree group table: the distinct groups of the listed trees with their counts
// and the smallest number of populated children of their nodes, the strict consensus built
// from the reference tree's groups, its rebuilding under the removed taxa, and the node of
// every listed tree that matches each consensus node. No output but progress.
#include "consensus/agreement_state.h"
#include "data/data.h"
#include "interp/arena.h"
#include "interp/progress.h"
#include "trees/renumber.h"
#include "trees/tree_repr.h"
#include "trees/treebuf.h"
#include <bit>
#include <cstring>

namespace zem {

// Turns the listed trees into one table of distinct taxon sets and derives the strict consensus
// from it under the current cuts. The table is filled once: the first listed tree's groups take
// the lowest indices, and gpis records which group each node of each tree holds. A rebuild leaves
// those sets alone; it applies the cuts, recounts sizes within curmismsk, matches the groups of
// every listed tree to the reference groups again and builds a new consensus. The cut marks,
// curmismsk, the sizes and the masked index must therefore change together and in that order. The
// node mapping comes last, since it walks the child lists of the finished consensus.
int8_t* tree_listed = nullptr;
int8_t* tobewiped = nullptr;
int8_t* node_cut = nullptr;
uint32_t* basmismsk = nullptr;
uint32_t* curmismsk = nullptr;
int mast_words = 0;
int mast_reference = 0;
mast_group_rec* mast_groups = nullptr;
uint32_t* gbits = nullptr;
int mast_gcount = 0, mast_gcapacity = 0, nitgs = 0;
int32_t* groups_after = nullptr;
int32_t** gpis = nullptr;
int32_t* group_minfork = nullptr;
int all_binary = 1;
int taxa_left = 0, listed_count = 0, cut_flag = 0;
int32_t* mast_tree = nullptr;
int32_t* minfork = nullptr;
int32_t* mast_nodes = nullptr;
int mast_inner = 0;
int32_t* mast_nodfork = nullptr;
int32_t* mast_first = nullptr;
int32_t* mast_next = nullptr;
int32_t* mast_terms = nullptr;
int32_t** gotogroup = nullptr;

namespace {

// Work arrays of the tree being read: taxa in play below each node (and their sets while the
// table is built), populated children, and the tree's child lists.
int32_t* mast_read_counts = nullptr;
int32_t* mast_read_forks = nullptr;
uint32_t* mast_read_sets = nullptr;
int32_t* mast_read_first = nullptr;
int32_t* mast_read_next = nullptr;
int32_t* mast_read_order = nullptr;
int32_t* mast_stack = nullptr;
// Smallest number of populated children at the restricted root over the listed trees; it becomes
// the consensus root's minfork.
int32_t mast_root_minfork = 0;

// Index of the stored groups by their full sets (building), and of the reference groups by
// their sets within curmismsk (rebuilds and agreement tests).
int32_t* mast_full_heads = nullptr;
int32_t* mast_full_next = nullptr;
// Bucket count minus one; the count is a power of two, so an AND with this value picks the bucket.
uint32_t mast_full_mask = 0;
int32_t* mast_masked_heads = nullptr;
int32_t* mast_masked_next = nullptr;
uint32_t mast_masked_mask = 0;
uint32_t* mast_masked_row = nullptr;

// With a mask the hash equals that of the already masked row hashed with a null mask.
// find_reference_masked relies on this: the index is built one way and searched the other. The
// size goes in as well, so both sides must pass the same one.
uint32_t mast_set_hash(const uint32_t* set, const uint32_t* mask, uint32_t size) {
    uint32_t h = 0x9E3779B9u ^ size;
    for (int w = 0; w < mast_words; ++w) {
        h = (h ^ (mask ? set[w] & mask[w] : set[w])) * 0x01000193u;
        // Folds high bits into the low ones, the only bits that choose a bucket.
        h ^= h >> 15;
    }
    return h;
}

// Reads the size and bits of the group, so both must be stored before it is entered here.
void mast_index_full_group(int g) {
    uint32_t b = mast_set_hash(gbits_row(g), nullptr, mast_groups[g].size) & mast_full_mask;
    mast_full_next[g] = mast_full_heads[b];
    mast_full_heads[b] = g;
}

void mast_rebuild_full_index() {
    // At least twice as many buckets as groups keeps the chains short: a capacity of 100 gives
    // 256, because 64 and 128 are both below 200.
    uint32_t buckets = 64;
    while (buckets < 2u * static_cast<uint32_t>(mast_gcapacity)) buckets <<= 1;
    mast_full_mask = buckets - 1;
    mast_full_heads = ram_low_array_ff<int32_t>(buckets);
    mast_full_next = ram_low_array<int32_t>(static_cast<uint64_t>(mast_gcapacity));
    for (int g = 0; g < mast_gcount; ++g) mast_index_full_group(g);
}

// Room for more groups: the table moves to a block twice as large.
void grow_mast_table() {
    int capacity = mast_gcapacity * 2;
    auto* groups = ram_low_array<mast_group_rec>(static_cast<uint64_t>(capacity));
    auto* bits = ram_low_array<uint32_t>(static_cast<uint64_t>(capacity) * (mast_words + 1));
    auto* forks = ram_low_array<int32_t>(static_cast<uint64_t>(capacity));
    std::memcpy(groups, mast_groups, sizeof(mast_group_rec) * static_cast<size_t>(mast_gcount));
    std::memcpy(bits, gbits,
                sizeof(uint32_t) * static_cast<size_t>(mast_gcount) * (mast_words + 1));
    std::memcpy(forks, group_minfork, sizeof(int32_t) * static_cast<size_t>(mast_gcount));
    mast_groups = groups;
    gbits = bits;
    group_minfork = forks;
    mast_gcapacity = capacity;
    // The index is sized by the capacity and hashes the rows, so it is remade only after the new
    // table and capacity are in place.
    mast_rebuild_full_index();
}

// Counts of taxa in play below every node of a tree, its populated children (mast_read_forks; a
// node whose set is shared with its only populated child does not count) and, with sets,
// the taxon set of every node. Returns the populated children of the lowest node holding
// every taxon in play (the tree's root once restricted).
int mast_read_tree_nodes(const int32_t* tree, bool sets, bool track_binary) {
    build_child_lists(tree, mast_read_first, mast_read_next, mast_read_order, nullptr);
    int len = 0;
    // Lists internal nodes from the root downwards, parents before children, so reading the list
    // backwards meets every child before its parent.
    mast_read_order[len++] = nt;
    for (int k = 0; k < len; ++k)
        for (int c = mast_read_first[mast_read_order[k]]; c >= 0; c = mast_read_next[c])
            if (c >= nt) mast_read_order[len++] = c;
    for (int t = 0; t < nt; ++t) {
        // A terminal counts as 1 only if the tree holds it and it is not cut; an ancestor of 0
        // marks a terminal outside the tree.
        mast_read_counts[t] = tree[t] != 0 && node_cut[t] == 0;
        if (sets) {
            uint32_t* row = mast_read_sets + static_cast<int64_t>(t) * mast_words;
            std::memset(row, 0, sizeof(uint32_t) * static_cast<size_t>(mast_words));
            if (mast_read_counts[t]) mask_set(row, t);
        }
    }
    for (int k = len - 1; k >= 0; --k) {
        int v = mast_read_order[k];
        int count = 0, forks = 0;
        uint32_t* row = sets ? mast_read_sets + static_cast<int64_t>(v) * mast_words : nullptr;
        if (row) std::memset(row, 0, sizeof(uint32_t) * static_cast<size_t>(mast_words));
        for (int c = mast_read_first[v]; c >= 0; c = mast_read_next[c]) {
            // A child with no taxon in play is no branch: children holding 2, 0 and 1 taxa give a
            // count of 3 and 2 forks.
            if (mast_read_counts[c] == 0) continue;
            count += mast_read_counts[c];
            ++forks;
            if (row) {
                const uint32_t* cr = mast_read_sets + static_cast<int64_t>(c) * mast_words;
                for (int w = 0; w < mast_words; ++w) row[w] |= cr[w];
            }
        }
        mast_read_counts[v] = count;
        mast_read_forks[v] = forks;
        // The root is exempt from the test, so three branches there do not make a tree count as
        // non-binary.
        if (track_binary && v != nt && forks >= 3) all_binary = 0;
    }
    int top = nt;
    // While only one child is populated, the taxa in play all lie below it, so the root moves
    // down. A terminal ends the descent because mast_read_forks is filled for internal nodes only.
    while (mast_read_forks[top] == 1) {
        int c = mast_read_first[top];
        while (c >= 0 && mast_read_counts[c] == 0) c = mast_read_next[c];
        if (c < nt) break;
        top = c;
    }
    return mast_read_forks[top];
}

// The hash only narrows the search; equal size and identical words decide. The extra word at the
// end of each row is not compared.
int mast_find_full_group(const uint32_t* set, uint32_t size) {
    uint32_t b = mast_set_hash(set, nullptr, size) & mast_full_mask;
    for (int g = mast_full_heads[b]; g >= 0; g = mast_full_next[g]) {
        if (mast_groups[g].size != size) continue;
        if (std::memcmp(gbits_row(g), set, sizeof(uint32_t) * static_cast<size_t>(mast_words)) == 0)
            return g;
    }
    return -1;
}

// Enters the groups of listed tree i; first tells whether it is the reference tree.
void register_tree_groups(int i, bool first) {
    const int32_t* tree = mem_tree[i];
    int fork = mast_read_tree_nodes(tree, true, true);
    if (fork < mast_root_minfork) mast_root_minfork = fork;
    // Cut taxa can leave several nodes of one tree with the same set; the seen flag lets such a
    // group count once per tree.
    for (int g = 0; g < mast_gcount; ++g) mast_groups[g].seen = 0;
    int32_t* row = gpis[i];
    row[0] = -1;
    // The root's slot of a tree array holds one past the last node number, so this visits every
    // internal node but the root.
    for (int x = nt + 1; x < tree[nt]; ++x) {
        const uint32_t* set = mast_read_sets + static_cast<int64_t>(x) * mast_words;
        uint32_t size = static_cast<uint32_t>(mast_read_counts[x]);
        int g = mast_find_full_group(set, size);
        if (g >= 0) {
            // Only nodes with two or more populated children may lower the minimum, since a node
            // with one merely repeats its child's set. The test on first also matters because
            // nitgs is not set until the reference tree is done.
            if (!first && g < nitgs && mast_read_forks[x] >= 2 &&
                mast_read_forks[x] < group_minfork[g])
                group_minfork[g] = mast_read_forks[x];
            row[x - nt] = g;
            if (!mast_groups[g].seen) {
                ++mast_groups[g].count;
                mast_groups[g].seen = 1;
            }
            continue;
        }
        // Growing replaces gbits, so the row pointer of the new group is taken only after this.
        if (mast_gcount == mast_gcapacity) grow_mast_table();
        g = mast_gcount++;
        // For a group outside the reference tree nodz stands for no limit found yet.
        group_minfork[g] = first ? mast_read_forks[x] : nodz;
        uint32_t* bits = gbits_row(g);
        std::memcpy(bits, set, sizeof(uint32_t) * static_cast<size_t>(mast_words));
        bits[mast_words] = 0;
        mast_groups[g] = mast_group_rec{size, 1, 1};
        mast_index_full_group(g);
        row[x - nt] = g;
    }
}

}  // namespace

// Walks down with an explicit stack instead of recursion. The child lists must belong to the
// current mast_tree; each node is pushed at most once, so nodz entries are enough.
void set_subtree_taxa(int node, uint32_t* mask, bool on) {
    int depth = 0;
    mast_stack[depth++] = node;
    while (depth > 0) {
        int x = mast_stack[--depth];
        if (x >= nt) {
            for (int c = mast_first[x]; c >= 0; c = mast_next[c]) mast_stack[depth++] = c;
        } else if (on) {
            mask_set(mask, x);
        } else {
            mask_clear(mask, x);
        }
    }
}

void mast_apply_cuts(int masking) {
    // Bits are only added to basmismsk here, so a taxon removed once stays in it on later calls.
    for (int t = 0; t < nt; ++t)
        if (node_cut[t]) mask_set(basmismsk, t);
    if (masking) {
        // Marks already set keep their value; only taxa known from the mask alone become 2.
        for (int t = 0; t < nt; ++t)
            if (mask_has(basmismsk, t) && !node_cut[t]) node_cut[t] = 2;
        for (int w = 0; w < mast_words; ++w) curmismsk[w] = ~basmismsk[w];
    } else {
        for (int w = 0; w < mast_words; ++w) curmismsk[w] = ~0u;
    }
    // Drops the bits beyond the last taxon, which the complement or the all-ones fill has set.
    // With 40 taxa there are two words and the last keeps its low 8 bits; a multiple of 32 needs
    // no trimming.
    if (nt % 32) curmismsk[mast_words - 1] &= (1u << (nt % 32)) - 1;
    taxa_left = 0;
    cut_flag = 0;
    // Counts by node_cut and not by curmismsk, so without masking taxa_left can be smaller than
    // the number of bits in the mask.
    for (int t = 0; t < nt; ++t) {
        taxa_left += node_cut[t] == 0;
        cut_flag = cut_flag || node_cut[t] != 0;
    }
}

// Must run after every change of curmismsk and before find_reference_masked, which trusts both the
// sizes and the index made here.
void mask_group_sizes() {
    for (int g = 0; g < mast_gcount; ++g) {
        const uint32_t* row = gbits_row(g);
        uint32_t size = 0;
        for (int w = 0; w < mast_words; ++w) size += std::popcount(row[w] & curmismsk[w]);
        mast_groups[g].size = size;
    }
    for (uint32_t b = 0; b <= mast_masked_mask; ++b) mast_masked_heads[b] = -1;
    // Entering from last to first puts the lowest index at the head of its chain. When cuts make
    // several reference groups equal, a search thus settles on the same one, the lowest.
    for (int g = nitgs - 1; g >= 0; --g) {
        uint32_t b = mast_set_hash(gbits_row(g), curmismsk, mast_groups[g].size) & mast_masked_mask;
        mast_masked_next[g] = mast_masked_heads[b];
        mast_masked_heads[b] = g;
    }
}

int find_reference_masked(int g) {
    const uint32_t* row = gbits_row(g);
    for (int w = 0; w < mast_words; ++w) mast_masked_row[w] = row[w] & curmismsk[w];
    uint32_t size = mast_groups[g].size;
    // The row is already masked, so a null mask gives the bucket under which mask_group_sizes
    // filed the equal groups.
    uint32_t b = mast_set_hash(mast_masked_row, nullptr, size) & mast_masked_mask;
    for (int h = mast_masked_heads[b]; h >= 0; h = mast_masked_next[h]) {
        if (mast_groups[h].size != size) continue;
        const uint32_t* hr = gbits_row(h);
        bool same = true;
        for (int w = 0; w < mast_words && same; ++w)
            same = (hr[w] & curmismsk[w]) == mast_masked_row[w];
        if (same) return h;
    }
    return -1;
}

void mast_preprocess() {
    uint64_t z = static_cast<uint64_t>(nodz);
    int T = trees_in_mem;
    mast_words = (nt + 31) / 32;
    mast_tree = ram_low_array<int32_t>(z);
    mast_nodes = ram_low_array<int32_t>(z);
    minfork = ram_low_array<int32_t>(z);
    mast_read_counts = ram_low_array<int32_t>(z);
    mast_read_forks = ram_low_array<int32_t>(z);
    mast_read_first = ram_low_array<int32_t>(z);
    mast_read_next = ram_low_array<int32_t>(z);
    mast_read_order = ram_low_array<int32_t>(z);
    mast_stack = ram_low_array<int32_t>(z);
    mast_read_sets = ram_low_array<uint32_t>(z * static_cast<uint64_t>(mast_words));
    groups_after = ram_low_array_zero<int32_t>(static_cast<uint64_t>(T) + 1);
    gpis = ram_rows_of<int32_t>(T, nt);
    basmismsk = ram_low_array_zero<uint32_t>(static_cast<uint64_t>(mast_words));
    curmismsk = ram_low_array<uint32_t>(static_cast<uint64_t>(mast_words));
    mast_masked_row = ram_low_array<uint32_t>(static_cast<uint64_t>(mast_words) + 1);
    for (int w = 0; w < mast_words; ++w) curmismsk[w] = ~0u;
    if (nt % 32) curmismsk[mast_words - 1] = (1u << (nt % 32)) - 1;
    mast_gcapacity = 2 * nodz;
    mast_groups = ram_low_array<mast_group_rec>(static_cast<uint64_t>(mast_gcapacity));
    gbits = ram_low_array<uint32_t>(static_cast<uint64_t>(mast_gcapacity) * (mast_words + 1));
    group_minfork = ram_low_array<int32_t>(static_cast<uint64_t>(mast_gcapacity));
    mast_gcount = 0;
    mast_rebuild_full_index();

    // Taxa absent from the reference tree must be marked before any tree is read, because the sets
    // entered in the table leave out marked taxa.
    const int32_t* ref = mem_tree[mast_reference];
    for (int t = 0; t < nt; ++t)
        if (ref[t] == 0) node_cut[t] = 1;
    taxa_left = 0;
    cut_flag = 0;
    for (int t = 0; t < nt; ++t) {
        taxa_left += node_cut[t] == 0;
        cut_flag = cut_flag || node_cut[t] != 0;
    }
    all_binary = 1;
    mast_root_minfork = nodz;
    listed_count = 0;
    for (int i = 0; i < T; ++i) {
        if (tree_listed[i] < 1) continue;
        report_progress(listed_count, T, "Pre-processing");
        register_tree_groups(i, listed_count == 0);
        // At this point the table holds the reference tree's groups and nothing else, so indices
        // below nitgs are exactly those.
        if (listed_count == 0) nitgs = mast_gcount;
        groups_after[listed_count++] = mast_gcount;
    }
    // Only reference groups enter the masked index, so it is sized by nitgs and never grows.
    uint32_t buckets = 64;
    while (buckets < 2u * static_cast<uint32_t>(nitgs + 1)) buckets <<= 1;
    mast_masked_mask = buckets - 1;
    mast_masked_heads = ram_low_array<int32_t>(buckets);
    mast_masked_next = ram_low_array<int32_t>(static_cast<uint64_t>(nitgs) + 1);
    mask_group_sizes();
    build_mast_consensus();
    clear_progress_line();
    mast_approx_tables();
    // What is allocated before this mark survives a rebuild; everything after it is released and
    // made again.
    mast_bounds_mark = ram_low_mark();
    prepare_mast_bounds();
}

void build_mast_consensus() {
    char* mark = ram_low_mark();
    uint64_t z = static_cast<uint64_t>(nodz);
    int32_t* sizes = ram_low_array_zero<int32_t>(z);
    int32_t* forks = ram_low_array<int32_t>(z);
    uint32_t* set = ram_low_array<uint32_t>(static_cast<uint64_t>(mast_words));
    // Starts as a star with every terminal on the root; groups are then inserted one by one, in
    // any order of size.
    for (int t = 0; t < nt; ++t) mast_tree[t] = nt;
    sizes[nt] = nt;
    int next = nt + 1;
    for (int g = 0; g < nitgs; ++g) {
        const mast_group_rec& rec = mast_groups[g];
        int s = static_cast<int>(rec.size);
        // Skips groups missing from some listed tree, those with fewer than two taxa in play, and
        // those holding every taxon in play, which the root already stands for.
        if (static_cast<int>(rec.count) < listed_count || s < 2 || s == taxa_left) continue;
        if (next >= nodz) break;
        const uint32_t* row = gbits_row(g);
        int lowest = -1;
        for (int w = 0; w < mast_words; ++w) {
            set[w] = row[w] & curmismsk[w];
            if (lowest < 0 && set[w]) lowest = 32 * w + std::countr_zero(set[w]);
        }
        if (lowest < 0) continue;
        // Groups shared by all the trees are nested or disjoint, so climbing from any one member
        // reaches the smallest entered group that can contain this one. The root's size of nt ends
        // the climb.
        int p = mast_tree[lowest];
        while (sizes[p] < s) p = mast_tree[p];
        if (p != nt && sizes[p] == s) continue;  // the same taxa entered already
        int v = next++;
        for (int w = 0; w < mast_words; ++w)
            for (uint32_t bits = set[w]; bits; bits &= bits - 1) {
                // Climbs to the child of p above this taxon and hangs it on v. If p holds 1 to 4
                // and A holds 1 and 2, adding the group 1, 2, 3 moves A and then 3 under v, while
                // 4 stays on p. Stopping at v matters because its own ancestor is set only after
                // the loop.
                int x = 32 * w + std::countr_zero(bits);
                while (mast_tree[x] != p && mast_tree[x] != v) x = mast_tree[x];
                mast_tree[x] = v;
            }
        mast_tree[v] = p;
        sizes[v] = s;
        forks[v] = group_minfork[g];
    }
    mast_tree[nt] = next;
    // A removed terminal still on the root gets 0, the mark of a terminal outside the tree.
    for (int t = 0; t < nt; ++t)
        if ((node_cut[t] || tobewiped[t]) && mast_tree[t] == nt) mast_tree[t] = 0;
    forks[nt] = mast_root_minfork;
    // Renumbering carries the fork values along, so minfork must be copied afterwards to fit the
    // final node numbers.
    renumber_tree_with_values(mast_tree, forks);
    std::memcpy(minfork, forks, sizeof(int32_t) * static_cast<size_t>(nodz));
    ram_release_low(mark);
}

void rebuild_mast_consensus(int masking, int skip_recomputation) {
    mast_apply_cuts(masking);
    mask_group_sizes();
    for (int g = 0; g < mast_gcount; ++g) {
        // The reference tree is counted in advance by this 1; the loop below adds only the other
        // trees.
        mast_groups[g].count = 1;
        group_minfork[g] = nodz;
    }
    mast_root_minfork = nodz;
    bool reference = true;
    for (int i = 0; i < trees_in_mem; ++i) {
        if (tree_listed[i] < 1) continue;
        const int32_t* tree = mem_tree[i];
        int fork = mast_read_tree_nodes(tree, false, false);
        if (fork < mast_root_minfork) mast_root_minfork = fork;
        for (int h = 0; h < nitgs; ++h) mast_groups[h].seen = 0;
        for (int x = tree[nt] - 1; x > nt; --x) {
            // The group numbers stored at preprocessing stay valid, since cuts change sizes but
            // not the table's rows.
            int g = gpis[i][x - nt];
            if (mast_groups[g].size < 2) continue;
            int h = find_reference_masked(g);
            // A group with no equal in the reference tree cannot be in all the trees.
            if (h < 0) continue;
            if (mast_read_forks[x] >= 2 && mast_read_forks[x] < group_minfork[h])
                group_minfork[h] = mast_read_forks[x];
            // Counts collect on the lowest of the reference groups that became equal. The others
            // stay at 1, and if a single listed tree lets them through, the consensus builder
            // skips them as taxa already entered.
            if (!reference && !mast_groups[h].seen) {
                ++mast_groups[h].count;
                mast_groups[h].seen = 1;
            }
        }
        reference = false;
    }
    build_mast_consensus();
    // Leaving here renews the consensus only; bounds and node mapping still describe the earlier
    // one.
    if (skip_recomputation) return;
    // Frees the bounds and the mapping together, so pointers into either are stale until the next
    // two calls have remade them.
    ram_release_low(mast_bounds_mark);
    prepare_mast_bounds();
    map_consensus_nodes();
}

void map_consensus_nodes() {
    uint64_t z = static_cast<uint64_t>(nodz);
    mast_terms = ram_low_array<int32_t>(z);
    count_terminals_per_node(mast_tree, mast_terms);
    deli = ram_low_array<int32_t>(z);
    isin = ram_low_array_zero<uint8_t>(z);
    gotogroup = ram_rows_of<int32_t>(trees_in_mem, nt);
    for (int i = trees_in_mem - 1; i >= 0; --i) {
        if (tree_listed[i] < 1) continue;
        const int32_t* tree = mem_tree[i];
        // Run here only for its counts of taxa in play below each node.
        mast_read_tree_nodes(tree, false, false);
        int32_t* row = gotogroup[i];
        row[0] = nt;
        for (int c = mast_tree[nt] - 1; c > nt; --c) {
            // One terminal is enough to find the match: the group is in every listed tree, so the
            // matching node lies on the path from that terminal to the root.
            int x = c;
            while (x >= nt) x = mast_first[x];
            // The first ancestor with the right count is taken. For a node of 3 terminals, counts
            // of 1, 2, 3 on the way up stop at the 3; the root is the fallback.
            int a = tree[x];
            while (a != nt && mast_read_counts[a] != mast_terms[c]) a = tree[a];
            row[c - nt] = a;
        }
    }
}

// Reads clip_combos, so the bounds must be ready. Nodes with two children pass without a look, and
// an empty node list gives 1.
int mast_fully_decided() {
    for (int i = 0; i < mast_inner; ++i) {
        int v = mast_nodes[i];
        if (mast_nodfork[v] > 2 && clip_combos[v].count == 0) return 0;
    }
    return 1;
}

}  // namespace zem
