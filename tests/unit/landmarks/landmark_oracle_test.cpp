// Point lengths on fixed trees, default minima and TPS files of real landmark data (apes in 2-D,
// macaques in 3-D) against the values of tests/oracle/make_landmark_oracle.R: no length below
// the proven lower bound, lengths within 1e-4 of the optimum where it has no zero-length
// internal branch, no internal node that a move to the Fermat point of its neighbours would
// shorten, the same bounds met by copies turned and moved and by the 2-D data laid in a tilted
// plane of 3-D, lengths that a shaken grid leaves unchanged for the next call without one,
// default minima equal to the largest three-taxon Steiner length, and TPS files that an
// independent reader finds identical to the data.
#include "engine/engine.h"
#include "landmarks/landmarks.h"
#include "test_support.h"
#include "trees/treebuf.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zem {
namespace {

std::string lm_oracle_dir() { return test::repo_dir(); }

// Reads the case's matrix and trees; every point's factor set to 1, so that a point's score
// is its plain length.
void lm_oracle_load(const std::string& name) {
    std::string top = lm_oracle_dir();
    bool ok = false;
    std::string commands = "proc " + top + "/tests/data/lm_" + name + ".dat;\nproc [ " + top +
                           "/tests/oracle/landmark_" + name + ".tre;\nlmark factors =1;\n";
    std::string out = test::run_commands(commands, &ok);
    ASSERT_TRUE(ok) << out;
    ASSERT_EQ(landnc, 1);
}

double lm_oracle_dist(const double* a, const double* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

// The length of the shortest tree joining three points: the two sides that meet at an angle of
// 120 degrees or more, else sqrt((a² + b² + c²) / 2 + 2 sqrt(3) area).
double lm_oracle_steiner3(const double* p, const double* q, const double* r) {
    double s[3] = {lm_oracle_dist(q, r), lm_oracle_dist(p, r), lm_oracle_dist(p, q)};
    std::sort(s, s + 3);
    if (s[0] == 0) return s[1];
    double half = (s[0] * s[0] + s[1] * s[1] - s[2] * s[2]) / 2;
    if (half / (s[0] * s[1]) <= -0.5) return s[0] + s[1];
    double area = 0.5 * std::sqrt(std::fmax(s[0] * s[0] * s[1] * s[1] - half * half, 0.0));
    return std::sqrt((s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) / 2 + 2 * std::sqrt(3.0) * area);
}

// The most a single internal node would gain by moving to the Fermat point of its three
// neighbours (its children and its ancestor; for a child of the root, its sister).
double lm_oracle_node_gain(const int32_t* tree, const land_point_rec& r) {
    double worst = 0;
    int top = tree[nt];
    for (int v = nt + 1; v < top; ++v) {
        if (!tree[v]) continue;
        std::vector<int> near;
        for (int w = 0; w < top; ++w)
            if (w != nt && tree[w] == v) near.push_back(w);
        if (tree[v] != nt) {
            near.push_back(tree[v]);
        } else {
            for (int w = 0; w < top; ++w)
                if (w != v && w != nt && tree[w] == nt) near.push_back(w);
        }
        if (near.size() != 3) continue;
        double now = 0;
        for (int w : near) now += lm_oracle_dist(r.pos[v], r.pos[w]);
        double best = lm_oracle_steiner3(r.pos[near[0]], r.pos[near[1]], r.pos[near[2]]);
        worst = std::fmax(worst, now - best);
    }
    return worst;
}

class LandmarkOracle : public ::testing::TestWithParam<const char*> {};

// Optimizes every point of the case on every tree as the oracle lists them and checks each
// length against R's bounds. A node counts as settled once it moves less than itercut per
// coordinate, so moving it to the Fermat point of its neighbours gains at most the change of
// three distances, under 3 x sqrt(3) x itercut; with itercut at 1e-12 (settled false) no node
// gains over 1e-9, or 1e-10 of the point's largest distance, the scale below which the Fermat
// routine takes coordinates as equal.
void lm_oracle_check_lengths(const std::string& name, bool settled) {
    auto rows = test::read_tsv(lm_oracle_dir() + "/tests/oracle/landmark_" + name + ".tsv");
    EXPECT_GT(rows.size(), 10u);
    double largest_gap = 0, largest_node_gain = 0;
    int clean = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
        int t = std::stoi(rows[i][0]), p = std::stoi(rows[i][1]);
        double length = std::stod(rows[i][2]), lower = std::stod(rows[i][3]);
        double shortest = std::stod(rows[i][4]);
        int32_t* tree = lm_tree_setup(t);
        land_point_rec& r = landlist[landstartpoint[0] + p];
        lm_seed_random(-1);
        double ours = lm_optimize_point(tree, &r);
        SCOPED_TRACE(name + " tree " + rows[i][0] + " point " + rows[i][1]);
        EXPECT_NEAR(ours, lm_tree_length_of_point(tree, &r), 1e-9 * (1 + ours));
        EXPECT_GE(ours, lower - 1e-9);
        double gap = length > 0 ? (ours - length) / length : ours;
        largest_gap = std::fmax(largest_gap, gap);
        if (shortest >= 1e-3) {
            ++clean;
            EXPECT_LE(std::fabs(gap), 1e-4);
        }
        double gain = lm_oracle_node_gain(tree, r);
        EXPECT_LE(gain, settled ? 3 * std::sqrt(3.0) * itercut
                                : std::fmax(1e-9, 1e-10 * r.maxdist));
        largest_node_gain = std::fmax(largest_node_gain, gain);
    }
    ram_unlock(&opttag);
    EXPECT_GT(clean, 0);
    if (settled)
        std::printf("%s: largest relative gap over R's optimum %.3g (%i cases without "
                    "zero-length internal branches), largest single-node gain %.3g\n",
                    name.c_str(), largest_gap, clean, largest_node_gain);
}

TEST_P(LandmarkOracle, PointLengthsOnTrees) {
    std::string name = GetParam();
    lm_oracle_load(name);
    lm_oracle_check_lengths(name, true);
    bool ok = false;
    std::string out = test::run_commands("lmark maxiters 100000 0.000000000001;\n", &ok);
    ASSERT_TRUE(ok) << out;
    ASSERT_EQ(itercut, 1e-12);
    lm_oracle_check_lengths(name, false);
    ok = false;
    out = test::run_commands("lmark maxiters 100000 0.000001;\n", &ok);
    ASSERT_TRUE(ok) << out;
}

// Turns every present point of configuration 0 by the matrix m (rows) about the origin and
// moves it by d; the optimization data are then prepared anew.
void lm_oracle_move(const double m[9], const double d[3]) {
    for (int t = 0; t < nt; ++t) {
        double(*p)[3] = land_matrix[t][0].points;
        for (int i = 0; p && i < gnumrecs[0]; ++i) {
            if (p[i][0] < LM_MISSING_BELOW) continue;
            const double x = p[i][0], y = p[i][1], z = p[i][2];
            for (int a = 0; a < 3; ++a)
                p[i][a] = m[3 * a] * x + m[3 * a + 1] * y + m[3 * a + 2] * z + d[a];
        }
    }
    ram_unlock(&opttag);
}

// The turn by angle about the axis (x, y, z), as the rows of a matrix.
void lm_oracle_turn(double x, double y, double z, double angle, double m[9]) {
    const double n = std::sqrt(x * x + y * y + z * z);
    x /= n, y /= n, z /= n;
    const double c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    const double r[9] = {c + x * x * k,     x * y * k - z * s, x * z * k + y * s,
                         y * x * k + z * s, c + y * y * k,     y * z * k - x * s,
                         z * x * k - y * s, z * y * k + x * s, c + z * z * k};
    std::copy(r, r + 9, m);
}

// The shortest length of a point on a tree does not change when the configuration is turned
// and moved: the lengths of the turned and moved copies meet R's bounds as the data do (in
// 2-D turned in the plane, in 3-D about an oblique axis).
TEST_P(LandmarkOracle, TurnedAndMovedCopiesMeetTheSameBounds) {
    std::string name = GetParam();
    lm_oracle_load(name);
    double m[9];
    if (landims[0] == 2) {
        lm_oracle_turn(0, 0, 1, 0.7, m);
        const double d[3] = {1234.5, -987.25, 0};
        lm_oracle_move(m, d);
    } else {
        lm_oracle_turn(1, 2, 3, 0.9, m);
        const double d[3] = {-250.5, 600.25, 1000};
        lm_oracle_move(m, d);
    }
    lm_oracle_check_lengths(name, true);
}

// A 2-D configuration laid in a tilted plane of 3-D scores as in 2-D: the ape skulls, read
// again as a 3-D block in the plane through (5, -3, 40) turned about an oblique axis, meet the
// bounds that R found for them in 2-D.
TEST(LandmarkPlane, ApesInATiltedPlaneMeetTheBoundsOfTwoDimensions) {
    lm_oracle_load("apes12");
    ASSERT_EQ(landims[0], 2);
    double m[9];
    lm_oracle_turn(2, -1, 1, 1.1, m);
    std::string text = "xread 'The 12 ape skulls in a tilted plane'\n1 " + std::to_string(nt) +
                       "\n&[landmark 3D]\n";
    for (int t = 0; t < nt; ++t) {
        text += taxname[t];
        for (int i = 0; i < gnumrecs[0]; ++i) {
            const double* p = land_matrix[t][0].points[i];
            const double shift[3] = {5, -3, 40};
            char point[96];
            double q[3];
            for (int a = 0; a < 3; ++a) q[a] = m[3 * a] * p[0] + m[3 * a + 1] * p[1] + shift[a];
            std::snprintf(point, sizeof point, " %.17g,%.17g,%.17g", q[0], q[1], q[2]);
            text += point;
        }
        text += "\n";
    }
    text += ";\nproc [ " + lm_oracle_dir() + "/tests/oracle/landmark_apes12.tre;\nlmark factors =1;\n";
    bool ok = false;
    std::string out = test::run_text_as_file(text, &ok);
    ASSERT_TRUE(ok) << out;
    ASSERT_EQ(landims[0], 3);
    lm_oracle_check_lengths("apes12", true);
}

// Shaken grids are laid out anew for every point, but the frame's own grid is prepared once:
// a point optimized with a shaken grid and then again without one gives the length it had
// before any shaking.
TEST_P(LandmarkOracle, ShakenGridsLeaveThePreparedGridAsItWas) {
    std::string name = GetParam();
    lm_oracle_load(name);
    auto rows = test::read_tsv(lm_oracle_dir() + "/tests/oracle/landmark_" + name + ".tsv");
    const int keep = shake_grid;
    int changed = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
        int t = std::stoi(rows[i][0]), p = std::stoi(rows[i][1]);
        int32_t* tree = lm_tree_setup(t);
        land_point_rec& r = landlist[landstartpoint[0] + p];
        shake_grid = 0;
        lm_seed_random(-1);
        double before = lm_optimize_point(tree, &r);
        shake_grid = 3;
        lm_seed_random(-1);
        double shaken = lm_optimize_point(tree, &r);
        changed += shaken != before;
        shake_grid = 0;
        lm_seed_random(-1);
        EXPECT_EQ(lm_optimize_point(tree, &r), before) << name << " tree " << t << " point " << p;
    }
    shake_grid = keep;
    ram_unlock(&opttag);
    // The shaken grids did find other lengths, so they were grids of their own.
    EXPECT_GT(changed, 0);
}

TEST_P(LandmarkOracle, DefaultMinimaAreLargestTripleSpans) {
    std::string name = GetParam();
    lm_oracle_load(name);
    auto rows = test::read_tsv(lm_oracle_dir() + "/tests/oracle/landmark_" + name + "_min.tsv");
    ASSERT_EQ(static_cast<int>(rows.size()) - 1, gnumrecs[0]);
    prepare_optimization();
    for (size_t i = 1; i < rows.size(); ++i) {
        int p = std::stoi(rows[i][0]);
        double expected = std::stod(rows[i][1]);
        EXPECT_NEAR(lm_point_min_length(0, p), expected, 1e-7 * (1 + expected))
            << name << " point " << p;
    }
    ram_unlock(&opttag);
}

// An independent reader of TPS files: "LM=n" or "LM3=n", n lines of coordinates, "ID=name".
struct lm_tps_specimen {
    std::string id;
    std::vector<std::vector<double>> points;
};

std::vector<lm_tps_specimen> lm_read_tps(const std::string& path, int dims) {
    std::vector<lm_tps_specimen> out;
    std::ifstream in(path);
    std::string line;
    std::string head = dims == 3 ? "LM3=" : "LM=";
    while (std::getline(in, line)) {
        if (line.rfind(head, 0) == 0) {
            out.emplace_back();
            int n = std::stoi(line.substr(head.size()));
            for (int k = 0; k < n && std::getline(in, line); ++k) {
                std::istringstream row(line);
                std::vector<double> v(dims);
                for (double& x : v) row >> x;
                out.back().points.push_back(v);
            }
        } else if (line.rfind("ID=", 0) == 0 && !out.empty()) {
            out.back().id = line.substr(3);
        }
    }
    return out;
}

TEST_P(LandmarkOracle, TpsFileReadsBackAsTheData) {
    std::string name = GetParam();
    lm_oracle_load(name);
    int dims = landims[0];
    char path[] = "/tmp/lm_oracle_tps_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    bool ok = false;
    std::string out = test::run_commands(std::string("export | ") + path + " 0;\n", &ok);
    ASSERT_TRUE(ok) << out;
    std::vector<lm_tps_specimen> read = lm_read_tps(path, dims);
    unlink(path);
    auto rows = test::read_tsv(lm_oracle_dir() + "/tests/oracle/landmark_" + name + "_xyz.tsv");
    ASSERT_EQ(read.size() * gnumrecs[0], rows.size() - 1);
    for (size_t i = 1; i < rows.size(); ++i) {
        size_t t = (i - 1) / gnumrecs[0];
        int p = std::stoi(rows[i][1]);
        SCOPED_TRACE(rows[i][0] + " point " + rows[i][1]);
        EXPECT_EQ(read[t].id, rows[i][0]);
        ASSERT_EQ(read[t].points.size(), static_cast<size_t>(gnumrecs[0]));
        for (int a = 0; a < dims; ++a)
            EXPECT_NEAR(read[t].points[p][a], std::stod(rows[i][2 + a]), 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(RealData, LandmarkOracle,
                         ::testing::Values("apes12", "apes50", "macaques9"));

}  // namespace
}  // namespace zem
