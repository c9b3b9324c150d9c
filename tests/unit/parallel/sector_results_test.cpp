// Plan: the private set of tree work arrays around a sector task's results. Swapped in, the
// arrays a rerooting writes are the private ones, and the program's own keep what its work
// left there; swapped back, the program's arrays are in place again. A second swap to the same
// side does nothing, and the private set grows with the data.
#include "parallel/sector_data.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <array>
#include <vector>

namespace {

struct program_arrays {
    std::array<std::vector<int32_t>, 8> own;
    std::array<int32_t**, 8> slots{&zem::anx,     &zem::lef,  &zem::rig,     &zem::sis,
                                   &zem::nodfork, &zem::ladd, &zem::htulist, &zem::nodlist};
    std::array<int32_t*, 8> was{};
    explicit program_arrays(int size) {
        for (size_t i = 0; i < own.size(); ++i) {
            own[i].assign(static_cast<size_t>(size), static_cast<int32_t>(100 + i));
            was[i] = *slots[i];
            *slots[i] = own[i].data();
        }
    }
    ~program_arrays() {
        for (size_t i = 0; i < own.size(); ++i) *slots[i] = was[i];
    }
};

TEST(SwapTreeArrays, WorkInThePrivateSetLeavesTheProgramsArrays) {
    const int kept_nodz = zem::nodz;
    zem::nodz = 11;
    {
        program_arrays program(12);
        zem::swap_tree_arrays(0);
        zem::swap_tree_arrays(0);  // already in place: nothing changes
        for (size_t i = 0; i < program.own.size(); ++i) {
            int32_t* in_place = *program.slots[i];
            ASSERT_NE(in_place, program.own[i].data());
            for (int k = 0; k <= zem::nodz; ++k) in_place[k] = -k;  // a rerooting's writes
        }
        zem::swap_tree_arrays(1);
        zem::swap_tree_arrays(1);  // already back: nothing changes
        for (size_t i = 0; i < program.own.size(); ++i) {
            EXPECT_EQ(*program.slots[i], program.own[i].data());
            for (int32_t v : program.own[i]) EXPECT_EQ(v, static_cast<int32_t>(100 + i));
        }
        // A larger data set: the private set grows to hold its nodes.
        zem::nodz = 41;
        zem::swap_tree_arrays(0);
        for (int32_t** slot : program.slots) (*slot)[zem::nodz] = 1;
        zem::swap_tree_arrays(1);
    }
    zem::nodz = kept_nodz;
}

}  // namespace
