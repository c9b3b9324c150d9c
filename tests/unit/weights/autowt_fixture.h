// The fixture of the auto-weighted tests: a fresh program state, and the weighting and the
// swap settings the tests change put back afterwards.
#pragma once
#include "data/data.h"
#include "search/schsup/search_frame.h"
#include "test_support.h"
#include "weights/autowt.h"
#include "weights/autowt_internal.h"
#include "weights/weights.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>

class AutoWeighted : public ::testing::Test {
protected:
    void SetUp() override { zem::test::init(); }
    void TearDown() override {
        using namespace zem;
        if (datonlytag) wipe_data();
        dovodu = 0;
        doautowt = 0;
        konk = 3.0;
        userdef_weighting_func = 0;
        SLERRMARGIN = 0.5;
        slfwt_autotune = 1;
        slfwt_maxtbr = 5;
        numbackbuf = 0;
        suboptimal = 0;
    }
};

// The tree of clade x of t rerooted above y and moved above d, scored whole: what the move
// evaluation must give that candidate.
inline double autowt_whole_move_score(const std::vector<int32_t>& t, int x, int y, int d) {
    using namespace zem;
    std::vector<int32_t> c = t;
    autowt_reroot_clip(c.data(), y, x);
    if (c[x] == ntax) return autowt_tree_score(c.data(), 1);
    autowt_clip(c.data(), x);
    autowt_paste(c.data(), x, d);
    autowt_clip_node = autowt_clip_parent = -1;
    return autowt_tree_score(c.data(), 1);
}
