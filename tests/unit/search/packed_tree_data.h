// A packed working tree for the search tests: all nt taxa packed (ntax = nt, hinod = nodz),
// the per-node work arrays of the search buffers pointed at vectors of their own, identity
// numbering maps, and branch sets of char_cells words per node.
#pragma once
#include "engine/packed.h"
#include "engine/engine.h"
#include "search/node_clusters.h"
#include "search/schsup/search_frame.h"
#include "trees/tree_repr.h"
#include "trees/tree_shapes.h"
#include <vector>

namespace zem::test {

class packed_tree_data : public tree_data {
public:
    explicit packed_tree_data(int taxa, int cells = 2) : tree_data(taxa) {
        ntax = realntax = nt;
        hinod = nodz;
        const size_t n = static_cast<size_t>(nodz) + 2;
        for (auto* v :
             {&tnodsize_, &cladsz_, &rootlist_, &deslist_, &isinclu_, &buf_isinclu_, &nodzin_,
              &old_isinclu_, &nuclulist_, &gotopack_, &backfrompack_, &nodsuprt_})
            v->assign(n, 0);
        tnodsize = tnodsize_.data();
        cladsz = cladsz_.data();
        rootlist = rootlist_.data();
        deslist = deslist_.data();
        isinclu = isinclu_.data();
        buf_isinclu = buf_isinclu_.data();
        nodzin = nodzin_.data();
        old_isinclu = old_isinclu_.data();
        nuclulist = nuclulist_.data();
        nodsuprt = nodsuprt_.data();
        for (int i = 0; i <= nodz; ++i) gotopack_[i] = backfrompack_[i] = i;
        gotopack = gotopack_.data();
        backfrompack = backfrompack_.data();
        for (int t = 0; t < nt; ++t) tnodsize[t] = 1;
        char_cells = cells;
        nc8 = cells;
        nc16 = nc32 = 0;
        type32shift = cells;
        num_sankoff_chars = num_cont = 0;
        have_unpacked = 0;
        sets_.assign(static_cast<size_t>(nodz) * 5 * cells, 0);
        pem_.resize(static_cast<size_t>(nodz));
        for (int v = 0; v < nodz; ++v)
            for (int k = 0; k < 5; ++k)
                pem_[v].set[k] = sets_.data() + (static_cast<size_t>(v) * 5 + k) * cells;
        pem = pem_.data();
        miss_rows_.assign(static_cast<size_t>(nodz) * 2, 0);
        miss_ptrs_.resize(static_cast<size_t>(nodz));
        for (int v = 0; v < nodz; ++v) miss_ptrs_[v] = miss_rows_.data() + 2 * v;
        onlymissmat = miss_ptrs_.data();
        onlymissmat_size = 1;
        numclusters = 0;
        ands_in_use = 0;
        user_wants_ands = 0;
    }
    ~packed_tree_data() {
        if (mark_) ram_release_low(mark_);
        tnodsize = cladsz = rootlist = deslist = isinclu = buf_isinclu = nodzin = old_isinclu =
            nuclulist = nodsuprt = nullptr;
        gotopack = backfrompack = nullptr;
        pem = nullptr;
        onlymissmat = nullptr;
        clusmat = nullptr;
        ntax = realntax = hinod = char_cells = nc8 = 0;
        ands_in_use = user_wants_ands = 0;
        numclusters = 0;
    }
    // The cluster records from the arena, released when the fixture ends.
    void alloc_clusters(int size, int capacity) {
        clustersize = size;
        maxclustnum = capacity;
        mark_ = ram_low_mark();
        alloc_cluster_records();
    }
    // Loads a tree in packed numbering as the working tree (anx, lef/rig/sis, tnodsize).
    void load(const std::vector<int32_t>& tree) {
        for (int i = 0; i < nodz; ++i) anx[i] = tree[i];
        anc_to_lrs(anx);
        make_nodlist(nodlist);
    }
    char* mark_ = nullptr;

private:
    std::vector<int32_t> tnodsize_, cladsz_, rootlist_, deslist_, isinclu_, buf_isinclu_, nodzin_,
        old_isinclu_, nuclulist_, gotopack_, backfrompack_, nodsuprt_;
    std::vector<uint32_t> sets_, miss_rows_;
    std::vector<node_sets_rec> pem_;
    std::vector<uint32_t*> miss_ptrs_;
};

}  // namespace zem::test
