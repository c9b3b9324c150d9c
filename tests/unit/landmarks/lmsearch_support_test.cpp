// The support marks of landmark branches per tree slot: a child of the root always counts, a
// branch counts when some point moves along it, nothing is recorded without a collapsing rule,
// and the slot read back is the one last set. The default minimum over the packed taxa.
#include "data/data.h"
#include "engine/packed.h"
#include "landmarks/landmarks.h"
#include "landmarks/search/lmsearch.h"
#include "search/schsup/store_trees.h"
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <vector>

namespace zem {
namespace {

// Four taxa, root 4: (0,(1,(2,3))) on nodes 5 and 6; one point that moves only along 6-5.
class LmSupport : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = {landlist, schgnumrecs, landsup_reservoir};
        saved_ints_ = {ntax, hinod, actlandnc, collapse_level, landtree_to_set};
        ntax = 4, hinod = 7, actlandnc = 1, collapse_level = 1;
        pos_ = {{{0, 0, 0}, {4, 0, 0}, {2, 3, 0}, {2, 10, 0}, {1, 1, 0}, {1, 1, 0}, {2, 5, 0}}};
        rec_ = land_point_rec{};
        rec_.dims = 2, rec_.maxdist = 10, rec_.factor = 1, rec_.userwt = 1;
        rec_.pos = reinterpret_cast<double(*)[3]>(pos_.data());
        counts_ = {1};
        rows_.assign(7, 0);
        landlist = &rec_, schgnumrecs = counts_.data(), landsup_reservoir = rows_.data();
        anc_ = {4, 5, 6, 6, 7, 4, 5};
    }
    void TearDown() override {
        landlist = static_cast<land_point_rec*>(saved_[0]);
        schgnumrecs = static_cast<int32_t*>(saved_[1]);
        landsup_reservoir = static_cast<uint32_t*>(saved_[2]);
        ntax = saved_ints_[0], hinod = saved_ints_[1], actlandnc = saved_ints_[2];
        collapse_level = saved_ints_[3], landtree_to_set = saved_ints_[4];
    }
    std::vector<uint8_t> flags_of(int slot) {
        std::vector<uint8_t> f(7, 0);
        landtree_to_set = slot;
        lm_reservoir_get_supported(f.data());
        return f;
    }
    std::array<std::array<double, 3>, 7> pos_{};
    land_point_rec rec_{};
    std::vector<int32_t> counts_, anc_;
    std::vector<uint32_t> rows_;
    std::vector<void*> saved_;
    std::vector<int> saved_ints_;
};

TEST_F(LmSupport, MarksPerSlot) {
    lm_mark_supported_nodes(0, anc_.data());
    EXPECT_EQ(flags_of(0), (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 1}));
    // Slot 3: node 6 at node 5's place carries no change; slot 0 keeps its marks.
    pos_[6] = pos_[5];
    lm_mark_supported_nodes(3, anc_.data());
    EXPECT_EQ(flags_of(3), (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(flags_of(0), (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 1}));
    // A move below min_coord_shif is no change either.
    pos_[6] = {1, 1.5, 0};
    double saved = min_coord_shif;
    min_coord_shif = 1;
    lm_mark_supported_nodes(0, anc_.data());
    min_coord_shif = saved;
    EXPECT_EQ(flags_of(0)[6], 0);
}

TEST_F(LmSupport, NothingWithoutACollapsingRule) {
    collapse_level = 0;
    lm_mark_supported_nodes(0, anc_.data());
    EXPECT_EQ(flags_of(0), std::vector<uint8_t>(7, 0));
}

TEST_F(LmSupport, DefaultMinimumOverThePackedTaxa) {
    // Taxa 0, 1, 2 span a Fermat star; with 3 the widest triple is 0, 1, 3.
    fermat_point_2d(pos_[5].data(), {0, 0, 0}, {4, 0, 0}, {2, 10, 0});
    const double* f = pos_[5].data();
    double span =
        std::hypot(f[0], f[1]) + std::hypot(f[0] - 4, f[1]) + std::hypot(f[0] - 2, f[1] - 10);
    EXPECT_NEAR(lm_search_default_minimum(&rec_), span, 1e-9);
    ntax = 3;  // taxon 3 no longer packed
    fermat_point_2d(pos_[5].data(), {0, 0, 0}, {4, 0, 0}, {2, 3, 0});
    span = std::hypot(f[0], f[1]) + std::hypot(f[0] - 4, f[1]) + std::hypot(f[0] - 2, f[1] - 3);
    EXPECT_NEAR(lm_search_default_minimum(&rec_), span, 1e-9);
}

}  // namespace
}  // namespace zem
