// Random orders and the index sort: a seed repeats an order and an unseeded run continues the
// sequence, the first entry stays in front, masks put the excluded entries last (in increasing
// order properly, decreasing in the quick mode), and the index sort's worked cases with ties and
// negative values.
#include "trees/random_order.h"
#include "interp/startup.h"
#include "test_support.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace zem;
using V = std::vector<int>;

namespace {
struct seed_guard {
    int seed = ranseed, quick = quick_randomizations;
    seed_guard() { test::init(); }
    ~seed_guard() {
        ranseed = seed;
        quick_randomizations = quick;
    }
};
V sorted(V v) {
    std::sort(v.begin(), v.end());
    return v;
}
}  // namespace

TEST(RandomOrder, SeedRepeatsAndMinusOneContinues) {
    seed_guard g;
    ranseed = 5;
    V a(10), b(10), c(10);
    random_order(10, a.data(), 0, -1);
    random_order(10, b.data(), 0, -1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(sorted(a), (V{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ranseed = -1;
    random_order(10, c.data(), 0, -1);
    EXPECT_NE(a, c);
}

TEST(RandomOrder, FirstStaysInFrontInBothModes) {
    seed_guard g;
    for (int quick : {0, 1})
        for (int seed : {1, 2, 3, 17}) {
            ranseed = seed;
            quick_randomizations = quick;
            V list(6);
            if (quick)
                random_order_masked(6, list.data(), 3, nullptr);
            else
                random_order(6, list.data(), 0, 3);
            EXPECT_EQ(list[0], 3);
            EXPECT_EQ(sorted(list), (V{0, 1, 2, 3, 4, 5}));
        }
}

TEST(RandomOrder, MaskedEntriesGoLast) {
    seed_guard g;
    const uint8_t mask[5] = {1, 0, 1, 1, 0};
    for (int seed : {1, 9, 23}) {
        ranseed = seed;
        V list(5);
        quick_randomizations = 0;
        random_order_masked(5, list.data(), -1, mask);
        EXPECT_EQ(sorted(V(list.begin(), list.begin() + 3)), (V{0, 2, 3}));
        EXPECT_EQ(V(list.begin() + 3, list.end()), (V{1, 4}));
        quick_randomizations = 1;
        random_order_masked(5, list.data(), -1, mask);
        EXPECT_EQ(sorted(V(list.begin(), list.begin() + 3)), (V{0, 2, 3}));
        EXPECT_EQ(V(list.begin() + 3, list.end()), (V{4, 1}));
        quick_randomizations = 0;
        random_order_masked(5, list.data(), 2, mask);
        EXPECT_EQ(list[0], 2);
        EXPECT_EQ(sorted(V(list.begin(), list.begin() + 3)), (V{0, 2, 3}));
    }
}

// Every order of four entries comes out of the proper shuffle, about equally often.
TEST(RandomOrder, ProperShuffleReachesEveryOrder) {
    seed_guard g;
    ranseed = 99;
    V list(4);
    random_order(4, list.data(), 0, -1);
    ranseed = -1;
    std::vector<int> seen(256, 0);
    for (int i = 0; i < 2400; ++i) {
        random_order(4, list.data(), 0, -1);
        ++seen[list[0] * 64 + list[1] * 16 + list[2] * 4 + list[3]];
    }
    int orders = 0;
    for (int n : seen)
        if (n) {
            ++orders;
            EXPECT_GT(n, 50);
        }
    EXPECT_EQ(orders, 24);
}

TEST(SortIndex, WorkedCases) {
    test::init();
    struct {
        std::vector<double> values;
        V index;
    } cases[] = {
        {{3.0, 1.0, 2.0}, {1, 2, 0}},
        {{2.0, 2.0, 2.0}, {0, 1, 2}},
        {{1.0, 2.0, 1.0}, {2, 0, 1}},
        {{-1.0, -3.0, -2.0}, {1, 2, 0}},
        {{5.0, 0.5, 9.0, 0.5, 7.25}, {3, 1, 0, 4, 2}},
    };
    for (auto& c : cases) {
        V index(c.values.size(), -1);
        sort_index_by_value(c.values.data(), index.data(), static_cast<int>(c.values.size()));
        EXPECT_EQ(index, c.index);
    }
}
