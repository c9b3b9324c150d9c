// The fixture of the auto-weighted tests: a fresh program state, and the weighting and the
// swap settings the tests change put back afterwards.
#pragma once
#include "data/data.h"
#include "search/schsup/search_frame.h"
#include "test_support.h"
#include "weights/autowt.h"
#include "weights/weights.h"
#include <gtest/gtest.h>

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
