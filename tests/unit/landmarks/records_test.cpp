// Point records as the preparation builds them, worked by hand: automatic factors with and
// without "inscale" (spans 2, 2, 4 and 0), user factors 0 and "*", a configuration that only
// one taxon has, weights and the implied-weighting share of each point, and the frame drawn
// halfway to an outlier with "shrink".
#include "engine/engine.h"
#include "landmarks/landmarks.h"
#include "test_support.h"
#include <gtest/gtest.h>
#include <string>

namespace zem {
namespace {

// Configuration 0: four points whose largest spans are 2, 2, 4 and 0; configuration 1: one
// point that only taxon A has; configuration 2: x at 0, 1, 2 and 10.
const char* const lm_records_matrix =
    "xread 3 4\n&[landmark 2D]\n"
    "A 0,0 0,0 0,0 5,5 | 1,1 | 0,0\n"
    "B 2,0 0,2 4,0 5,5 | ? | 1,0\n"
    "C 1,0 0,1 1,1 5,5 | ? | 2,0\n"
    "D 1,0 0,1 2,0 5,5 | ? | 10,0\n;\n";

// Reads the matrix (from a file: the command line would not keep the commas of the block),
// runs the settings and prepares the records. An error shows in the output as the caret under
// the place of the error.
void lm_records_prepare(const std::string& settings) {
    bool ok = false;
    std::string out = test::run_text_as_file(lm_records_matrix, &ok);
    ASSERT_TRUE(ok) << out;
    out = test::run_commands("lmark noinscale noshrink;\n" + settings + "\n", &ok);
    ASSERT_TRUE(ok && out.find('^') == std::string::npos) << out;
    ram_unlock(&opttag);
    prepare_optimization();
}

struct lm_records_case {
    const char* settings;
    double factor[4];  // configuration 0
    double iwweight[4];
    double xmin, xmax;  // configuration 2
};

TEST(LandmarkRecords, FactorsWeightsAndFramesWorkedByHand) {
    const double q = 1.0 / 4;  // character weight 1 over 4 points
    const lm_records_case cases[] = {
        {"", {1.0 / 8, 1.0 / 8, 1.0 / 8, 0}, {q, q, q, q}, 0, 10},
        {"lmark inscale;", {1.0 / 6, 1.0 / 6, 1.0 / 12, 0}, {q, q, q, q}, 0, 10},
        {"lmark factors =0 0/2;", {1.0 / 8, 1.0 / 8, 0, 0}, {q, q, q, q}, 0, 10},
        {"lmark factors =0 0/2; lmark factors =* 0/2;", {1.0 / 8, 1.0 / 8, 1.0 / 8, 0}, {q, q, q, q}, 0,
         10},
        {"lmark factors =3 0/3;", {1.0 / 8, 1.0 / 8, 1.0 / 8, 3}, {q, q, q, q}, 0, 10},
        {"lmark wts =0.5 0/1 =* 0/1 =2 0/0 =0 0/3;", {1.0 / 8, 1.0 / 8, 1.0 / 8, 0},
         {2 * q, q, q, 0}, 0, 10},
        {"ccode /3 0; lmark wts =0.5 0/2;", {1.0 / 8, 1.0 / 8, 1.0 / 8, 0},
         {3 * q, 3 * q, 1.5 * q, 3 * q}, 0, 10},
        {"lmark shrink;", {1.0 / 8, 1.0 / 8, 1.0 / 8, 0}, {q, q, q, q}, 0.5, 6},
    };
    for (const lm_records_case& k : cases) {
        SCOPED_TRACE(k.settings);
        ASSERT_NO_FATAL_FAILURE(lm_records_prepare(k.settings));
        ASSERT_EQ(totpoints, 6);
        for (int p = 0; p < 4; ++p) {
            EXPECT_DOUBLE_EQ(landlist[p].factor, k.factor[p]) << "point " << p;
            EXPECT_DOUBLE_EQ(landlist[p].iwweight, k.iwweight[p]) << "point " << p;
        }
        EXPECT_DOUBLE_EQ(landlist[0].maxdist, 2);
        EXPECT_DOUBLE_EQ(landlist[2].maxdist, 4);
        EXPECT_DOUBLE_EQ(landlist[3].maxdist, 0);
        // Only one taxon has configuration 1: no span, no factor.
        EXPECT_DOUBLE_EQ(landlist[4].maxdist, 0);
        EXPECT_DOUBLE_EQ(landlist[4].factor, 0);
        EXPECT_DOUBLE_EQ(landlist[5].xmin, k.xmin);
        EXPECT_DOUBLE_EQ(landlist[5].xmax, k.xmax);
        ram_unlock(&opttag);
    }
    bool ok = false;
    test::run_commands("lmark noinscale noshrink;\n", &ok);
}

}  // namespace
}  // namespace zem
