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

// Clade x of work clipped as the swap clips it (nothing is clipped when x is a child of the
// root: the whole tree is rerooted), and the reroot points and destinations the swap lists.
struct autowt_clip_lists {
    bool whole;  // x is a child of the root
    int o;       // the branch x was clipped from (0 for the whole tree)
    std::vector<int32_t> roots, dests;
};
inline autowt_clip_lists autowt_clip_and_list(std::vector<int32_t>& work, int x) {
    using namespace zem;
    autowt_clip_lists l;
    l.whole = work[x] == ntax;
    l.o = l.whole ? 0 : autowt_clip(work.data(), x);
    if (l.whole)
        autowt_tree_form(nodlist, work.data());
    else
        autowt_clip_form(nodlist, work.data(), x, work[x]);
    const int nroots = autowt_list_reroots(x, 1);
    const int ndest = autowt_list_destinations(x, l.o, 1);
    l.roots.assign(autowt_reroot_list, autowt_reroot_list + nroots);
    l.dests.assign(autowt_dest_list, autowt_dest_list + ndest);
    return l;
}
