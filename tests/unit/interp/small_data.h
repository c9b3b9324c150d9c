// A small data set set up by hand for tests of lists and names: four taxa, twenty characters
// in two blocks (a third block is empty), taxon, character and tree groups, and two trees.
#pragma once
#include "data/data.h"
#include "data/groups.h"
#include "interp/errors.h"
#include "interp/names.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace zem::test {

class small_data {
public:
    small_data() {
        init();
        for (const char* n : {"Homo_sapiens", "Homo_erectus", "Pan_troglodytes", "Gorilla_gorilla"})
            taxa_.push_back(n);
        for (int c = 0; c < 20; ++c) chars_.push_back("c" + std::to_string(c));
        for (const char* n : {"all", "morph", "molec", "empty"}) blocks_.push_back(n);
        for (int g = 0; g < 32; ++g) tgroups_.push_back("Group_" + std::to_string(g));
        tgroups_[0] = "fossils";
        tgroups_[1] = "apes";
        tgroups_[2] = "homo";
        cgroups_ = tgroups_;
        cgroups_[0] = "first_five";
        trgroups_ = tgroups_;
        trgroups_[1] = "partial";
        point(taxa_, taxname_ptrs_);
        point(chars_, char_ptrs_);
        point(blocks_, block_ptrs_);
        point(tgroups_, tgroup_ptrs_);
        point(cgroups_, cgroup_ptrs_);
        point(trgroups_, trgroup_ptrs_);

        nt = 4;
        nc = 20;
        nodz = 7;
        taxname = taxname_ptrs_.data();
        charnames = char_ptrs_.data();
        blockname = block_ptrs_.data();
        nblocks = 3;
        records_.assign(20, char_code_rec{});
        for (int c = 0; c < 20; ++c) records_[c].block = c < 10 ? 1 : 2;
        charcodes = records_.data();

        // fossils {1}, apes {2, 3}, homo {0, 1}
        taxmasks_ = {1u << 2, 1u << 0 | 1u << 2, 1u << 1, 1u << 1};
        taxgroup = taxmasks_.data();
        taxgroupname = tgroup_ptrs_.data();
        charmasks_.assign(20, 0);
        for (int c = 0; c < 5; ++c) charmasks_[c] = 1;
        chargroup = charmasks_.data();
        chargroupname = cgroup_ptrs_.data();

        // Tree 0: ((0 1) (2 3)); tree 1: ((0 1) 2) without taxon 3. The root is node 4 and
        // its entry holds the number of nodes.
        trees_[0] = {5, 5, 6, 6, 7, 4, 4};
        trees_[1] = {5, 5, 4, 0, 6, 4, 0};
        tree_rows_ = {trees_[0].data(), trees_[1].data()};
        mem_tree = tree_rows_.data();
        trees_in_mem = 2;
        tree_groups_[0] = 1u;           // tree 0 in group 0
        tree_groups_[1] = 1u | 1u << 1; // tree 1 in groups 0 and 1
        tree_group_rows_ = {&tree_groups_[0], &tree_groups_[1]};
        treegroup = tree_group_rows_.data();
        treegroupname = trgroup_ptrs_.data();
        treegroupcells = 1;
        num_treegroups = 32;
        ladd_.assign(7, 0);
        ladd = ladd_.data();
    }
    ~small_data() {
        nt = nc = nodz = nblocks = trees_in_mem = 0;
        taxname = charnames = blockname = nullptr;
        charcodes = nullptr;
        taxgroup = chargroup = nullptr;
        taxgroupname = chargroupname = treegroupname = nullptr;
        mem_tree = nullptr;
        treegroup = nullptr;
        ladd = nullptr;
    }

private:
    static void point(std::vector<std::string>& texts, std::vector<char*>& ptrs) {
        for (auto& t : texts) ptrs.push_back(t.data());
    }
    std::vector<std::string> taxa_, chars_, blocks_, tgroups_, cgroups_, trgroups_;
    std::vector<char*> taxname_ptrs_, char_ptrs_, block_ptrs_, tgroup_ptrs_, cgroup_ptrs_,
        trgroup_ptrs_;
    std::vector<char_code_rec> records_;
    std::vector<uint32_t> taxmasks_, charmasks_;
    std::vector<int32_t> trees_[2];
    std::vector<int32_t*> tree_rows_;
    uint32_t tree_groups_[2];
    std::vector<uint32_t*> tree_group_rows_;
    std::vector<int32_t> ladd_;
};

// Runs fn in a recovery frame with errors reported (not ending the process, as they would in
// the background); returns what the output path printed, or "" when fn finished normally.
template <class F> std::string error_of(F fn) {
    int was_background = inbground;
    inbground = 0;
    capture out;
    int finished = framed_call([](void* f) { (*static_cast<F*>(f))(); }, &fn);
    inbground = was_background;
    return finished ? std::string() : out.text();
}

} // namespace zem::test
