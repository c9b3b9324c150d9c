// The value of a stored continuous bound in the scale it was typed in. Plan: no record, the
// identity, a rescaled and shifted entry, the log form, and characters past the record.
#include "data/data.h"
#include "data/nstates.h"
#include <gtest/gtest.h>
#include <cmath>

using namespace zem;

namespace {

TEST(ContScaleBack, StoredValuesInTheTypedScale) {
    double entries[] = {
        1.0, 0,   0,     0,              // the identity
        0.5, 2.0, 0,     0,              // rescaled by a half, shifted by 2
        1.0, 0,   0.001, std::log(2.0),  // log form: exp(v / 1000 + ln 2)
    };
    cont_scale_back = nullptr;
    EXPECT_DOUBLE_EQ(cont_scale_back_value(0, 1500), 1.5);
    cont_scale_back = entries;
    cont_scale_back_chars = 3;
    EXPECT_DOUBLE_EQ(cont_scale_back_value(0, 1500), 1.5);
    EXPECT_DOUBLE_EQ(cont_scale_back_value(1, 65000), 132.0);
    EXPECT_DOUBLE_EQ(cont_scale_back_value(2, 0), 2.0);
    EXPECT_NEAR(cont_scale_back_value(2, 1000), 2 * std::exp(1.0), 1e-12);
    EXPECT_DOUBLE_EQ(cont_scale_back_value(3, 2500), 2.5);  // past the leading characters
    cont_scale_back = nullptr;
    cont_scale_back_chars = 0;
}

}  // namespace
